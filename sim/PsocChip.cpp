/*
 * Answers the PSoC model's own commands from stored texts, one status byte per page and a list of
 * fault records. EEPROM rows are built from that list on each read, unless an override stands in
 * for the row. A host writes a row number with PsocSelectRow and then reads with PsocReadRow; the
 * two share selectedRow_.
 */
#include "Sim/PsocChip.h"

#include "Sim/Commands.h"
#include "Sim/MfrStatusFields.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Sim {

namespace {

constexpr uint8_t Erased = 0xFF;
constexpr uint8_t WrittenRowMark = PsocChip::RowBytes - 1;

std::vector<uint8_t> writtenRow() {
  std::vector<uint8_t> r(PsocChip::RowBytes, 0);
  r[0] = WrittenRowMark;
  return r;
}

}  // namespace

PsocChip::PsocChip(size_t pages) : PmbusChip(pages), statusMfrSpecific_(pages, 0) {}

void PsocChip::mfrDateIs(std::string text) { mfrDate_ = fitText(std::move(text), TextLength); }

void PsocChip::serialIs(std::string text) { serial_ = fitText(std::move(text), TextLength); }

uint8_t PsocChip::statusMfrSpecific(uint8_t page) const { return statusMfrSpecific_.at(page); }

namespace {

// The 1 picks the field table of the one-byte PSoC register; an unknown field name throws here,
// before a status byte is changed.
uint8_t fieldMask(std::string const& field) { return static_cast<uint8_t>(1u << mfrStatusField(1, field).bit); }

}  // namespace

bool PsocChip::mfrFault(uint8_t page, std::string const& field) const {
  return (statusMfrSpecific_.at(page) & fieldMask(field)) != 0;
}

void PsocChip::mfrFaultIs(uint8_t page, std::string const& field, bool set) {
  uint8_t mask = fieldMask(field);
  auto& v = statusMfrSpecific_.at(page);
  v = static_cast<uint8_t>(set ? v | mask : v & ~mask);
}

// RecordCapacity is 125 / 2 = 62, so the last record fills rows 122 and 123 and stays clear of the
// count row 125.
bool PsocChip::faultRecordAdd(PsocFaultRecord const& record) {
  if (records_.size() >= RecordCapacity) return false;
  records_.push_back(record);
  return true;
}

// The row selection and the status bytes keep their values.
void PsocChip::clearFaultRecords() {
  records_.clear();
  rowOverrides_.clear();
}

void PsocChip::rowOverrideIs(uint8_t row, std::vector<uint8_t> bytes) {
  if (row >= RowCount) throw std::out_of_range("no such EEPROM row");
  if (bytes.size() > RowBytes) throw std::invalid_argument("a row holds 17 bytes");
  bytes.resize(RowBytes, Erased);
  rowOverrides_[row] = std::move(bytes);
}

std::vector<uint8_t> PsocChip::row(uint8_t row) const {
  if (row >= RowCount) throw std::out_of_range("no such EEPROM row");
  // Overrides come first, so one on the count row hides the real count, even after further records
  // are added.
  if (auto it = rowOverrides_.find(row); it != rowOverrides_.end()) return it->second;
  if (row == CountRow) {
    auto r = writtenRow();
    auto count = static_cast<uint32_t>(records_.size());
    for (int i = 0; i < 4; ++i) r[1 + i] = static_cast<uint8_t>(count >> (8 * i));
    return r;
  }
  return recordRow(row);
}

std::vector<uint8_t> PsocChip::recordRow(uint8_t row) const {
  // Two rows per record: row 5 is the odd row of record 2 and carries its input snapshot.
  size_t index = row / 2u;
  if (index >= records_.size()) return std::vector<uint8_t>(RowBytes, Erased);
  auto const& rec = records_[index];
  auto r = writtenRow();
  if (row % 2 == 0) {
    r[8] = rec.rail;
    r[9] = rec.faultType;
  } else {
    r[9] = static_cast<uint8_t>(rec.inputSnapshot & 0xFF);
    r[10] = static_cast<uint8_t>(rec.inputSnapshot >> 8);
  }
  return r;
}

// A bit on any page counts, whichever page is selected.
bool PsocChip::mfrStatusPending() const {
  return std::any_of(statusMfrSpecific_.begin(), statusMfrSpecific_.end(), [](uint8_t b) { return b != 0; });
}

void PsocChip::clearMfrStatus() { std::fill(statusMfrSpecific_.begin(), statusMfrSpecific_.end(), 0); }

PmbusChip::Answer PsocChip::modelTransfer(Transfer& t, double) {
  switch (t.command) {
    case Cmd::MfrDate:
      return readOnly(t, textBlock(mfrDate_));
    case Cmd::MfrSerial:
      return readOnly(t, textBlock(serial_));
    case Cmd::StatusMfrSpecific:
      return readSelected(t, [this](uint8_t page) { return std::array<uint8_t, 1>{statusMfrSpecific_[page]}; });
    case Cmd::PsocClearFaultRecords:
      if (t.isRead() || !t.data.empty()) return Answer::BadData;
      clearFaultRecords();
      return Answer::Ack;
    case Cmd::PsocSelectRow:
      return selectRow(t);
    case Cmd::PsocReadRow:
      return readRow(t);
    default:
      return Answer::Unknown;
  }
}

PmbusChip::Answer PsocChip::selectRow(Transfer& t) {
  // The length check precedes the use of data[0]; a refused write leaves the earlier selection in
  // place.
  if (t.isRead() || t.data.size() != 1 || t.data[0] >= RowCount) return Answer::BadData;
  selectedRow_ = t.data[0];
  return Answer::Ack;
}

PmbusChip::Answer PsocChip::readRow(Transfer& t) {
  // A refused write returns before the selection moves; after row 127 the selection wraps to 0.
  if (readOnly(t, row(selectedRow_)) != Answer::Ack) return Answer::BadData;
  // Each row read moves the selection on, so consecutive reads walk the rows.
  selectedRow_ = static_cast<uint8_t>((selectedRow_ + 1) % RowCount);
  return Answer::Ack;
}

}  // namespace Sim
