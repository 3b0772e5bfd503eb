#pragma once

#include "Sim/FaultLogRecord.h"
#include "Sim/PmbusChip.h"
#include "Sim/UcdModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

// A TI UCD9012-family sequencer or a UCD90320: the standard PMBus commands
// plus identification, MFR_STATUS, RUN_TIME_CLOCK, the fault summary
// (LOGGED_FAULTS) and the fault-detail log.
//
// The page fault bytes and the log entries are set independently: which bit
// of a page byte a fault type sets is the board's matter. A detail read does
// not move the detail index; only a LOGGED_FAULT_DETAIL_INDEX write with an
// index below the entry count does.
class UcdChip : public PmbusChip {
 public:
  static constexpr size_t DeviceIdLength = 32;  // DEVICE_ID text bytes
  static constexpr size_t SerialLength = 12;    // MFR_SERIAL text bytes
  static constexpr size_t FaultLogCapacity = 255;

  struct RunTimeClock {
    uint32_t milliseconds;  // of the UTC day
    uint32_t days;          // since 1970-01-01
    double writtenAt;       // virtual time of the write
  };

  // `model` is the model name as DEVICE_ID shows it, e.g. "UCD90124A".
  explicit UcdChip(std::string const& model);

  UcdModel const& model() const { return model_; }

  // "model|version|..." text; the default is "<model>|1.0.0.0000|000000".
  std::string const& deviceId() const { return deviceId_; }
  void deviceIdIs(std::string text);
  std::string const& serial() const { return serial_; }
  void serialIs(std::string text);

  // MFR_STATUS of a page as the block reads: block byte k in bits 8k to
  // 8k+7, so bits 0-7 (the count byte, which the chip supplies) stay 0.
  // Data bytes: 2 or 4 by UCD9012 model, 6 for the UCD90320.
  uint64_t mfrStatus(uint8_t page) const;
  // A fault field of the page's MFR_STATUS by name, at the model's
  // position (Sim/MfrStatusFields.h); an unknown name throws
  // std::invalid_argument.
  bool mfrFault(uint8_t page, std::string const& field) const;
  void mfrFaultIs(uint8_t page, std::string const& field, bool set = true);

  std::optional<RunTimeClock> const& runTimeClock() const { return runTimeClock_; }

  // LOGGED_FAULTS: one fault byte per page, and the chip-wide bytes 1 to
  // B-1 of the block. Byte 1 bit 0 reads set whenever anything is logged.
  uint8_t pageFaults(uint8_t page) const;
  void pageFaultsIs(uint8_t page, uint8_t bits);
  uint8_t chipFaults(size_t blockIndex) const;
  void chipFaultsIs(size_t blockIndex, uint8_t bits);
  bool faultLogged() const;
  std::vector<uint8_t> loggedFaultsBlock() const;  // N+1 bytes, count first

  // The fault-detail log, oldest first. A full log takes no more, as the
  // chip's does not: the entry is dropped (false). Whenever an entry leaves
  // the log full or finds it full, loggedFaultDetailFull is set in MFR_STATUS
  // (on every page; CLEAR_FAULTS clears it as the other fields).
  std::vector<FaultLogEntry> const& faultLog() const { return faultLog_; }
  bool faultLogAdd(FaultLogEntry const& entry);
  uint8_t faultLogIndex() const { return faultLogIndex_; }
  std::vector<uint8_t> faultDetailBlock(size_t index) const;  // D+1 bytes, count first
  // What the LOGGED_FAULTS clear write does: summary and log emptied.
  void clearLoggedFaults();

 private:
  Answer modelTransfer(Transfer& transfer, double now) override;
  bool mfrStatusPending() const override;
  void clearMfrStatus() override;

  std::vector<uint8_t> encodeRecord(FaultLogEntry const& entry) const;
  Answer mfrStatusTransfer(Transfer& transfer);
  Answer runTimeClockTransfer(Transfer& transfer, double now);
  Answer loggedFaultsTransfer(Transfer& transfer);
  Answer faultDetailIndexTransfer(Transfer& transfer);

  UcdModel const& model_;
  std::string deviceId_;
  std::string serial_ = "SIM000000001";
  std::vector<uint64_t> mfrStatus_;
  std::optional<RunTimeClock> runTimeClock_;
  std::vector<uint8_t> chipFaults_;  // block bytes 1 to B-1
  std::vector<uint8_t> pageFaults_;
  std::vector<FaultLogEntry> faultLog_;
  uint8_t faultLogIndex_ = 0;
};

}  // namespace Sim
