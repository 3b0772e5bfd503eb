// UCD fault-log records, both layouts: any block decodes into fields in their
// ranges and gives a text; a record the chip stamps decodes into what it stamped.
#include <cstdlib>
#include <iterator>

#include "FuzzInput.h"
#include "Railmarshal/FaultLogEntry.h"
#include "Sim/FaultLogRecord.h"

namespace RM = Hardware::Ucd9012::Railmarshal;

namespace {

char const* const models[] = {"UCD90120", "UCD90124", "UCD9090", "UCD90160", "UCD90320", ""};

// Aborts instead of using assert, so the check stays in builds with NDEBUG and the fuzzer reports
// the input as a crash.
void require(bool ok) {
  if (!ok) std::abort();
}

// Fields masked to what the layout holds, stamped, then decoded.
void checkRoundTrip(RailmarshalFuzz::FuzzInput& in, bool ucd90320) {
  Sim::FaultLogEntry e;
  e.paged = in.byte() & 1;
  e.faultType = in.byte() & 0xF;
  e.page = in.byte() & (ucd90320 ? 0x1F : 0xF);
  e.milliseconds = in.u32() & (ucd90320 ? 0x7FFFFFF : 0xFFFFFFFF);
  e.days = in.u32() & (ucd90320 ? 0xFFFF : 0xFFFFF);
  e.value = in.word();
  auto bytes = Sim::encodeRecord(ucd90320 ? Sim::FaultRecord::ucd90320 : Sim::FaultRecord::ucd9012, e);
  RM::FaultLogBlock block;
  // The block starts with the record's length, and the record's own bytes follow from index 1.
  block.at(0) = static_cast<Kiv::U8>(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) block.at(i + 1) = bytes[i];
  auto d = RM::decodeFaultLogRecord(block, ucd90320 ? RM::FaultRecord::ucd90320 : RM::FaultRecord::ucd9012);
  // Pages are stamped from 0 and decoded from 1: a stamped 0x1F must read back as 32.
  require(d.paged == e.paged && d.faultType == e.faultType && d.faultPage == e.page + 1u &&
          d.faultMilliseconds == e.milliseconds && d.faultDays == e.days && d.faultValue == e.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  RailmarshalFuzz::FuzzInput in(data, size);
  std::uint8_t how = in.byte();
  bool ucd90320 = how & 1;
  // Bit 0 has picked the layout and the other bits pick the model, so the two may disagree: 7
  // gives the ucd90320 layout with models[3], "UCD90160".
  char const* model = models[(how >> 1) % std::size(models)];
  int exponent = static_cast<std::int8_t>(in.byte());
  RM::FaultLogBlock block;
  // Short input leaves zeros here, and the length byte is as arbitrary as the rest.
  for (std::size_t i = 0; i < block.size(); ++i) block.at(i) = in.byte();
  auto e = RM::decodeFaultLogRecord(block, ucd90320 ? RM::FaultRecord::ucd90320 : RM::FaultRecord::ucd9012);
  // The page limit of 32 is the wider one, used for both layouts.
  require(e.paged <= 1 && e.faultType <= 15 && e.faultPage >= 1 && e.faultPage <= 32);
  auto text = RM::faultText(e, model, "rail", exponent);
  require(text.rfind("Fault: ", 0) == 0);
  checkRoundTrip(in, ucd90320);
  return 0;
}
