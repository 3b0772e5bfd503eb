// The text readers of the reload-cause records: what they accept writes back
// as a text that reads as the same record, and ends where the writer ended.
#include <cstdlib>

#include "Kiv/Exception.h"
#include "Railmarshal/ReloadCausePublisher.h"

namespace RM = Hardware::Ucd9012::Railmarshal;

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

template <class Record>
void check(Kiv::String8 const& text) {
  auto it = text.cbegin();
  Record r;
  try {
    r = Record(it, text.cend());
  } catch (Kiv::RangeException const&) {
    return;
  }
  require(it >= text.cbegin() && it <= text.cend());
  Kiv::String8 written = RM::valueToStrep(r);
  auto back = written.cbegin();
  require(Record(back, written.cend()) == r);
  require(back == written.cend());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  Kiv::String8 text(reinterpret_cast<char const*>(data + 1), size - 1);
  if (data[0] & 1)
    check<RM::ReloadTypeAndInfo>(text);
  else
    check<RM::ReloadCauseListKey>(text);
  return 0;
}
