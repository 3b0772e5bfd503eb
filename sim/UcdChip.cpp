/*
 * Answers the UCD models' own commands, with sizes and record layout taken from the UcdModel
 * looked up by name. Fault state lives in three places: a status word per page, the chip and page
 * fault bytes behind the LoggedFaults summary, and the log of detailed entries. A host picks an
 * entry through LoggedFaultDetailIndex and then reads LoggedFaultDetail, which encodes it on the
 * spot. Clearing the logged faults leaves the status words alone.
 */
#include "Sim/UcdChip.h"

#include "Sim/Commands.h"
#include "Sim/MfrStatusFields.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Sim {

namespace {

constexpr uint8_t RunTimeClockBytes = 8;

// Needs at + 3 to lie inside data, as operator[] does not check; the caller tests the length
// first.
uint32_t bigEndian32(std::vector<uint8_t> const& data, size_t at) {
  return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
}

bool anyNonZero(std::vector<uint8_t> const& bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

}  // namespace

// An unknown model name throws before the base is built. The base then supplies pageCount(), and
// model_ must be declared ahead of chipFaults_, whose size is read from it.
UcdChip::UcdChip(std::string const& modelName)
    : PmbusChip(ucdModel(modelName).pages()),
      model_(ucdModel(modelName)),
      deviceId_(modelName + "|1.0.0.0000|000000"),
      mfrStatus_(pageCount(), 0),
      chipFaults_(model_.pageFaultBase - 1u, 0),
      pageFaults_(pageCount(), 0) {}

void UcdChip::deviceIdIs(std::string text) { deviceId_ = fitText(std::move(text), DeviceIdLength); }

void UcdChip::serialIs(std::string text) { serial_ = fitText(std::move(text), SerialLength); }

uint64_t UcdChip::mfrStatus(uint8_t page) const { return mfrStatus_.at(page); }

namespace {

uint64_t fieldMask(UcdModel const& model, std::string const& field) {
  auto const& f = mfrStatusField(model.mfrStatusBytes, field);
  // Field bytes count from 1, so bits 0 to 7 of the word stay unused: byte 2, bit 3 is bit 19.
  return uint64_t{1} << (8u * f.byte + f.bit);
}

}  // namespace

bool UcdChip::mfrFault(uint8_t page, std::string const& field) const {
  return (mfrStatus_.at(page) & fieldMask(model_, field)) != 0;
}

void UcdChip::mfrFaultIs(uint8_t page, std::string const& field, bool set) {
  uint64_t mask = fieldMask(model_, field);
  auto& v = mfrStatus_.at(page);
  v = set ? v | mask : v & ~mask;
}

uint8_t UcdChip::pageFaults(uint8_t page) const { return pageFaults_.at(page); }

void UcdChip::pageFaultsIs(uint8_t page, uint8_t bits) { pageFaults_.at(page) = bits; }

// Block indexes start at 1; 0 wraps round to the largest size_t and at() throws.
uint8_t UcdChip::chipFaults(size_t blockIndex) const { return chipFaults_.at(blockIndex - 1); }

void UcdChip::chipFaultsIs(size_t blockIndex, uint8_t bits) {
  if (blockIndex == 0) throw std::out_of_range("block byte 0 is the count");
  chipFaults_.at(blockIndex - 1) = bits;
}

bool UcdChip::faultLogged() const { return !faultLog_.empty() || anyNonZero(pageFaults_) || anyNonZero(chipFaults_); }

std::vector<uint8_t> UcdChip::loggedFaultsBlock() const {
  std::vector<uint8_t> data(chipFaults_);
  data.insert(data.end(), pageFaults_.begin(), pageFaults_.end());
  // Bit 0 of the first byte says that something is logged; it is set in this copy, so chipFaults_
  // itself does not change.
  if (faultLogged()) data[0] |= 0x01;
  return block(data);
}

bool UcdChip::faultLogAdd(FaultLogEntry const& entry) {
  encodeRecord(entry);  // refuses fields that do not fit the model's record
  bool logged = faultLog_.size() < FaultLogCapacity;
  if (logged) faultLog_.push_back(entry);
  // Runs for the entry that fills the log and again for refused ones, flagging every page.
  if (faultLog_.size() == FaultLogCapacity)
    for (uint8_t page = 0; page < pageCount(); ++page) mfrFaultIs(page, "loggedFaultDetailFull");
  return logged;
}

std::vector<uint8_t> UcdChip::faultDetailBlock(size_t index) const {
  // Past the end of the log, as with an empty one, the answer is a zero record of the usual
  // length.
  if (index >= faultLog_.size()) return block(std::vector<uint8_t>(model_.faultDetailBytes, 0));
  return block(encodeRecord(faultLog_[index]));
}

void UcdChip::clearLoggedFaults() {
  std::fill(chipFaults_.begin(), chipFaults_.end(), 0);
  std::fill(pageFaults_.begin(), pageFaults_.end(), 0);
  faultLog_.clear();
  // The index is kept below the log size or at 0, so it must fall back when the log empties.
  faultLogIndex_ = 0;
}

std::vector<uint8_t> UcdChip::encodeRecord(FaultLogEntry const& entry) const {
  // The qualifier is needed because the member of the same name hides the free function.
  return Sim::encodeRecord(model_.faultRecord, entry);
}

bool UcdChip::mfrStatusPending() const {
  return std::any_of(mfrStatus_.begin(), mfrStatus_.end(), [](uint64_t v) { return v != 0; });
}

void UcdChip::clearMfrStatus() { std::fill(mfrStatus_.begin(), mfrStatus_.end(), 0); }

PmbusChip::Answer UcdChip::modelTransfer(Transfer& t, double now) {
  switch (t.command) {
    case Cmd::DeviceId:
      return readOnly(t, textBlock(deviceId_));
    case Cmd::MfrSerial:
      return readOnly(t, textBlock(serial_));
    case Cmd::MfrStatus:
      return mfrStatusTransfer(t);
    case Cmd::RunTimeClock:
      return runTimeClockTransfer(t, now);
    case Cmd::LoggedFaults:
      return loggedFaultsTransfer(t);
    case Cmd::LoggedFaultDetailIndex:
      return faultDetailIndexTransfer(t);
    case Cmd::LoggedFaultDetail:
      return readOnly(t, faultDetailBlock(faultLogIndex_));
    default:
      return Answer::Unknown;
  }
}

PmbusChip::Answer UcdChip::mfrStatusTransfer(Transfer& t) {
  return readSelected(t, [this](uint8_t page) {
    std::vector<uint8_t> data(model_.mfrStatusBytes);
    // Shifting starts at 8 to skip the unused low byte; bit 19 goes out as bit 3 of data[1].
    for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<uint8_t>(mfrStatus_[page] >> (8 * (k + 1)));
    return block(data);
  });
}

PmbusChip::Answer UcdChip::runTimeClockTransfer(Transfer& t, double now) {
  if (t.isRead() || t.data.size() != RunTimeClockBytes + 1u || t.data[0] != RunTimeClockBytes) {
    return Answer::BadData;
  }
  // The two big-endian words follow the count byte, at offsets 1 and 5, and are kept with the time
  // of the write.
  runTimeClock_ = RunTimeClock{bigEndian32(t.data, 1), bigEndian32(t.data, 5), now};
  return Answer::Ack;
}

PmbusChip::Answer UcdChip::loggedFaultsTransfer(Transfer& t) {
  if (t.isRead()) return readOnly(t, loggedFaultsBlock());
  // Only the all-zero block clears; the summary cannot be written otherwise.
  bool clearBlock = t.data.size() == model_.loggedFaultsBytes + 1u && t.data[0] == model_.loggedFaultsBytes &&
                    std::all_of(t.data.begin() + 1, t.data.end(), [](uint8_t b) { return b == 0; });
  if (!clearBlock) return Answer::BadData;
  clearLoggedFaults();
  return Answer::Ack;
}

PmbusChip::Answer UcdChip::faultDetailIndexTransfer(Transfer& t) {
  // With three entries the indexes 0 to 2 are accepted; with an empty log even 0 is refused.
  auto count = static_cast<uint8_t>(faultLog_.size());
  if (t.isRead()) return readOnly(t, std::array<uint8_t, 2>{faultLogIndex_, count});
  // [index, count]: the count is the chip's own and is not taken from the write.
  if (t.data.size() != 2 || t.data[0] >= count) return Answer::BadData;
  faultLogIndex_ = t.data[0];
  return Answer::Ack;
}

}  // namespace Sim
