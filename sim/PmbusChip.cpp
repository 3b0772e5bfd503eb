/*
 * Answers PMBus commands for a simulated chip with several rails. transfer() tries the standard
 * commands first and hands the unknown ones to the model, then turns a refusal into a status bit
 * and a nack. PAGE sets the page that later register accesses use, so the order of transfers
 * matters. Register writes go to the selected page or, with AllPages, to every rail.
 */
#include "Sim/PmbusChip.h"

#include "Sim/Commands.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Sim {

namespace {

// Words travel low byte first: 0x1234 is sent as 34 12.
std::array<uint8_t, 2> word(uint16_t value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
}

// Reads two bytes unchecked; wordRegister() verifies the length before calling.
uint16_t wordOf(std::vector<uint8_t> const& data) { return static_cast<uint16_t>(data[0] | (data[1] << 8)); }

bool isWrite(Transfer const& t, size_t length) { return !t.isRead() && t.data.size() == length; }

}  // namespace

PmbusChip::PmbusChip(size_t pages) : rails_(pages) {
  // The page count stays below AllPages so that no real page number can be mistaken for it.
  if (pages == 0 || pages >= AllPages) throw std::invalid_argument("page count out of range");
}

Rail& PmbusChip::rail(uint8_t page) {
  if (page >= rails_.size()) throw std::out_of_range("no such page");
  return rails_[page];
}

Rail const& PmbusChip::rail(uint8_t page) const {
  if (page >= rails_.size()) throw std::out_of_range("no such page");
  return rails_[page];
}

uint16_t PmbusChip::statusWord() const {
  // The summary bits are worked out from the rails and other registers at each read, so they drop
  // as soon as their source is cleared. statusWordBits_ holds just the bits stored directly.
  uint16_t word = statusWordBits_;
  auto any = [this](uint8_t Rail::*field) {
    return std::any_of(rails_.begin(), rails_.end(), [field](const Rail& r) { return r.*field != 0; });
  };
  if (any(&Rail::statusVout)) word |= WordVout;
  if (any(&Rail::statusIout)) word |= WordIout;
  if (mfrStatusPending()) word |= WordMfr;
  if (statusCml_) word |= WordCml;
  return word;
}

void PmbusChip::clearFaults() {
  statusWordBits_ = 0;
  statusCml_ = 0;
  for (auto& r : rails_) r.statusVout = r.statusIout = 0;
  clearMfrStatus();
}

std::vector<uint8_t> PmbusChip::selectedPages() const {
  // With 4 rails, AllPages yields 0, 1, 2 and 3, which lets the register writes use one loop for
  // both cases.
  if (!allPagesSelected()) return {page_};
  std::vector<uint8_t> pages(rails_.size());
  for (size_t i = 0; i < pages.size(); ++i) pages[i] = static_cast<uint8_t>(i);
  return pages;
}

void PmbusChip::answer(Transfer& read, std::span<uint8_t const> content) {
  // The requester fixes the read length: shorter content is padded with zeros and longer content
  // is cut.
  std::fill(read.data.begin(), read.data.end(), 0);
  std::copy_n(content.begin(), std::min(content.size(), read.data.size()), read.data.begin());
}

std::vector<uint8_t> PmbusChip::block(std::vector<uint8_t> const& data) {
  std::vector<uint8_t> b(data.size() + 1);
  // The count has 8 bits, so data must not exceed 255 bytes.
  b[0] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), b.begin() + 1);
  return b;
}

std::vector<uint8_t> PmbusChip::textBlock(std::string const& text) {
  return block(std::vector<uint8_t>(text.begin(), text.end()));
}

std::string PmbusChip::fitText(std::string text, size_t maxLength) {
  // Text of exactly maxLength bytes is accepted, and longer text throws instead of being cut.
  if (text.size() > maxLength) {
    throw std::invalid_argument("'" + text + "' is longer than " + std::to_string(maxLength) + " bytes");
  }
  return text;
}

bool PmbusChip::transfer(Transfer& t, double now) {
  Answer a = standardTransfer(t);
  // The model is asked only about commands the standard set does not know, so it cannot replace a
  // standard one, nor is it asked again after BadData.
  if (a == Answer::Unknown) a = modelTransfer(t, now);
  // Tested again after the model's turn, so the invalid-command bit is set only if both rejected
  // the command.
  if (a == Answer::Unknown) statusCml_ |= CmlInvalidCommand;
  if (a == Answer::BadData) statusCml_ |= CmlInvalidData;
  return a == Answer::Ack;
}

PmbusChip::Answer PmbusChip::standardTransfer(Transfer& t) {
  switch (t.command) {
    case Cmd::Page:
      return pageTransfer(t);
    case Cmd::Operation:
      return byteRegister(t, &Rail::operation, true);
    case Cmd::OnOffConfig:
      return byteRegister(t, &Rail::onOffConfig, true);
    case Cmd::ClearFaults:
      // CLEAR_FAULTS carries no data, so a read or a write with bytes is refused and the faults
      // stay.
      if (!isWrite(t, 0)) return Answer::BadData;
      clearFaults();
      return Answer::Ack;
    case Cmd::VoutMode:
      return byteRegister(t, &Rail::voutMode, false);
    case Cmd::VoutMarginHigh:
      return wordRegister(t, &Rail::marginHigh);
    case Cmd::VoutMarginLow:
      return wordRegister(t, &Rail::marginLow);
    case Cmd::VoutOvFaultLimit:
      return wordRegister(t, &Rail::voutOvFault);
    case Cmd::VoutOvWarnLimit:
      return wordRegister(t, &Rail::voutOvWarn);
    case Cmd::VoutUvWarnLimit:
      return wordRegister(t, &Rail::voutUvWarn);
    case Cmd::VoutUvFaultLimit:
      return wordRegister(t, &Rail::voutUvFault);
    case Cmd::PowerGoodOff:
      return wordRegister(t, &Rail::powerGoodOff);
    case Cmd::StatusWord:
      // The temporary array lives until the call returns, and answer() has copied it by then.
      return readOnly(t, word(statusWord()));
    case Cmd::StatusVout:
      return byteRegister(t, &Rail::statusVout, false);
    case Cmd::StatusIout:
      return byteRegister(t, &Rail::statusIout, false);
    case Cmd::StatusCml:
      return readOnly(t, std::array<uint8_t, 1>{statusCml_});
    case Cmd::ReadVout:
      return readVout(t);
    default:
      return Answer::Unknown;
  }
}

PmbusChip::Answer PmbusChip::pageTransfer(Transfer& t) {
  if (t.isRead()) {
    answer(t, std::array<uint8_t, 1>{page_});
    return Answer::Ack;
  }
  if (t.data.size() != 1) return Answer::BadData;
  uint8_t page = t.data[0];
  // With 4 rails, page 3 is accepted and page 4 refused; a refusal leaves the earlier selection in
  // place.
  if (page != AllPages && page >= rails_.size()) return Answer::BadData;
  page_ = page;
  return Answer::Ack;
}

PmbusChip::Answer PmbusChip::byteRegister(Transfer& t, uint8_t Rail::*field, bool writable) {
  if (t.isRead()) return readSelected(t, [&](uint8_t p) { return std::array<uint8_t, 1>{rails_[p].*field}; });
  // A write to a read-only register counts as bad data, not as an unknown command.
  if (!writable || t.data.size() != 1) return Answer::BadData;
  for (uint8_t p : selectedPages()) rails_[p].*field = t.data[0];
  return Answer::Ack;
}

PmbusChip::Answer PmbusChip::wordRegister(Transfer& t, std::optional<uint16_t> Rail::*field) {
  // A limit that was never written reads as 0 but stays unset in the rail, so the two remain
  // distinguishable inside the chip.
  if (t.isRead()) return readSelected(t, [&](uint8_t p) { return word((rails_[p].*field).value_or(0)); });
  if (t.data.size() != 2) return Answer::BadData;
  for (uint8_t p : selectedPages()) rails_[p].*field = wordOf(t.data);
  return Answer::Ack;
}

PmbusChip::Answer PmbusChip::readVout(Transfer& t) {
  return readSelected(t, [this](uint8_t p) { return word(rails_[p].readVout()); });
}

PmbusChip::Answer PmbusChip::readOnly(Transfer& t, std::span<uint8_t const> content) {
  if (!t.isRead()) return Answer::BadData;
  answer(t, content);
  return Answer::Ack;
}

}  // namespace Sim
