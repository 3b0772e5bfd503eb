#pragma once

#include "Sim/PmbusChip.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Sim {

// One fault record of the PSoC fault EEPROM.
struct PsocFaultRecord {
  uint8_t rail = 0;            // rail number from 0
  uint8_t faultType = 0;       // 1 UV, 2 OV, 4 TONMAX, 5 control pin, 8 watchdog, 16 SEU
  uint16_t inputSnapshot = 0;  // the controller's inputs when the fault struck

  bool operator==(PsocFaultRecord const&) const = default;
};

// A PSoC-based power controller: the standard PMBus commands, MFR_DATE,
// MFR_SERIAL, STATUS_MFR_SPECIFIC and the fault EEPROM read row by row.
//
// EEPROM rows are 17 bytes. Record k fills rows 2k and 2k+1: first row byte 8
// the rail, byte 9 the fault type; second row bytes 9 (low) and 10 the input
// snapshot; byte 0 of a written row is 16, the rest 0. Row 0x7D holds the
// record count in bytes 1 to 4, little-endian. Rows never written read 0xFF.
class PsocChip : public PmbusChip {
 public:
  static constexpr size_t RowBytes = 17;
  static constexpr size_t RowCount = 128;
  static constexpr uint8_t CountRow = 0x7D;
  static constexpr size_t RecordCapacity = CountRow / 2;
  static constexpr size_t TextLength = 16;  // MFR_DATE and MFR_SERIAL text bytes

  explicit PsocChip(size_t pages);

  std::string const& mfrDate() const { return mfrDate_; }
  void mfrDateIs(std::string text);
  std::string const& serial() const { return serial_; }
  void serialIs(std::string text);

  uint8_t statusMfrSpecific(uint8_t page) const;
  // A field of the page's STATUS_MFR_SPECIFIC by name (Sim/MfrStatusFields.h);
  // an unknown name throws std::invalid_argument.
  bool mfrFault(uint8_t page, std::string const& field) const;
  void mfrFaultIs(uint8_t page, std::string const& field, bool set = true);

  std::vector<PsocFaultRecord> const& faultRecords() const { return records_; }
  // A full EEPROM takes no more: the record is dropped (false).
  bool faultRecordAdd(PsocFaultRecord const& record);
  // What the clear command does: no records, count 0, overrides dropped.
  void clearFaultRecords();

  // A row as a read of it answers.
  std::vector<uint8_t> row(uint8_t row) const;
  // Stored bytes that stand in for a row until the records are cleared,
  // e.g. an erased count row of all 0xFF; shorter content reads 0xFF beyond.
  void rowOverrideIs(uint8_t row, std::vector<uint8_t> bytes);
  uint8_t selectedRow() const { return selectedRow_; }

 private:
  Answer modelTransfer(Transfer& transfer, double now) override;
  bool mfrStatusPending() const override;
  void clearMfrStatus() override;

  std::vector<uint8_t> recordRow(uint8_t row) const;
  Answer selectRow(Transfer& transfer);
  Answer readRow(Transfer& transfer);

  std::string mfrDate_ = "2024-01-01";
  std::string serial_ = "SIMPSOC000000001";
  std::vector<uint8_t> statusMfrSpecific_;
  std::vector<PsocFaultRecord> records_;
  std::map<uint8_t, std::vector<uint8_t>> rowOverrides_;
  uint8_t selectedRow_ = 0;
};

}  // namespace Sim
