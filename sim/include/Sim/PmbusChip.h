#pragma once

#include "Sim/Device.h"
#include "Sim/Rail.h"

#include <cstdint>
#include <span>
#include <optional>
#include <string>
#include <vector>

namespace Sim {

// The standard PMBus part of a power controller: PAGE, OPERATION,
// ON_OFF_CONFIG, CLEAR_FAULTS, VOUT_MODE, margins and limits, READ_VOUT and
// the standard status registers. A model adds its own commands through
// modelTransfer(); a command neither knows is NACKed and flagged in STATUS_CML.
// A read longer than the register's content reads zero bytes beyond it.
class PmbusChip : public Device {
 public:
  static constexpr uint8_t AllPages = 0xFF;
  // STATUS_CML bits a refused transfer sets.
  static constexpr uint8_t CmlInvalidCommand = 0x80;
  static constexpr uint8_t CmlInvalidData = 0x40;
  // STATUS_WORD summary bits the chip derives from its registers.
  static constexpr uint16_t WordVout = 1u << 15;
  static constexpr uint16_t WordIout = 1u << 14;
  static constexpr uint16_t WordMfr = 1u << 12;
  static constexpr uint16_t WordCml = 1u << 1;

  bool transfer(Transfer& transfer, double now) final;

  size_t pageCount() const { return rails_.size(); }
  Rail& rail(uint8_t page);
  Rail const& rail(uint8_t page) const;
  uint8_t page() const { return page_; }

  // STATUS_WORD as read: the bits set here plus the summary bits of the
  // detail registers (VOUT, IOUT, CML, manufacturer).
  uint16_t statusWord() const;
  uint16_t statusWordBits() const { return statusWordBits_; }
  void statusWordBitsIs(uint16_t bits) { statusWordBits_ = bits; }
  uint8_t statusCml() const { return statusCml_; }
  void statusCmlIs(uint8_t bits) { statusCml_ = bits; }
  // What CLEAR_FAULTS does.
  void clearFaults();

 protected:
  enum class Answer { Ack, BadData, Unknown };

  explicit PmbusChip(size_t pages);

  virtual Answer modelTransfer(Transfer& transfer, double now) = 0;
  virtual bool mfrStatusPending() const = 0;
  virtual void clearMfrStatus() = 0;

  // An SMBus block: the count byte, then the data.
  static std::vector<uint8_t> block(std::vector<uint8_t> const& data);
  static std::vector<uint8_t> textBlock(std::string const& text);
  // Answers a read with `content`; a write to the command is refused.
  static Answer readOnly(Transfer& transfer, std::span<uint8_t const> content);
  // Answers a read of a per-page register from the content of the selected
  // page; refused after PAGE 0xFF, which names no single page.
  // `content(page)` gives the bytes (a vector or an array).
  template <class Content>
  Answer readSelected(Transfer& transfer, Content const& content) const {
    if (!transfer.isRead() || allPagesSelected()) return Answer::BadData;
    answer(transfer, content(page_));
    return Answer::Ack;
  }
  // `text`, refused with std::invalid_argument when longer than `maxLength`.
  static std::string fitText(std::string text, size_t maxLength);

 private:
  // The pages a per-page write goes to: the selected one, or all of them.
  std::vector<uint8_t> selectedPages() const;
  bool allPagesSelected() const { return page_ == AllPages; }
  // Copies `content` into a read, zero bytes beyond it.
  static void answer(Transfer& read, std::span<uint8_t const> content);
  Answer standardTransfer(Transfer& transfer);
  Answer pageTransfer(Transfer& transfer);
  Answer byteRegister(Transfer& transfer, uint8_t Rail::*field, bool writable);
  Answer wordRegister(Transfer& transfer, std::optional<uint16_t> Rail::*field);
  Answer readVout(Transfer& transfer);

  std::vector<Rail> rails_;
  uint8_t page_ = 0;
  uint16_t statusWordBits_ = 0;
  uint8_t statusCml_ = 0;
};

}  // namespace Sim
