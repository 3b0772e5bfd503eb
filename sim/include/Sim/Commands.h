/*
 * Gives the simulated chips one shared set of command bytes, which the modelTransfer() switches of
 * PsocChip and UcdChip dispatch on.
 */
#pragma once

#include <cstdint>

// PMBus and manufacturer command codes the simulated controllers answer.
namespace Sim::Cmd {

inline constexpr uint8_t Page = 0x00;
inline constexpr uint8_t Operation = 0x01;
inline constexpr uint8_t OnOffConfig = 0x02;
inline constexpr uint8_t ClearFaults = 0x03;
inline constexpr uint8_t VoutMode = 0x20;
inline constexpr uint8_t VoutMarginHigh = 0x25;
inline constexpr uint8_t VoutMarginLow = 0x26;
inline constexpr uint8_t VoutOvFaultLimit = 0x40;
inline constexpr uint8_t VoutOvWarnLimit = 0x42;
inline constexpr uint8_t VoutUvWarnLimit = 0x43;
inline constexpr uint8_t VoutUvFaultLimit = 0x44;
inline constexpr uint8_t PowerGoodOff = 0x5F;
inline constexpr uint8_t StatusWord = 0x79;
inline constexpr uint8_t StatusVout = 0x7A;
inline constexpr uint8_t StatusIout = 0x7B;
inline constexpr uint8_t StatusCml = 0x7E;
// PsocChip reports its manufacturer faults here as a plain byte; UcdChip uses MfrStatus and
// answers with a block.
inline constexpr uint8_t StatusMfrSpecific = 0x80;
inline constexpr uint8_t ReadVout = 0x8B;
inline constexpr uint8_t MfrDate = 0x9D;
inline constexpr uint8_t MfrSerial = 0x9E;
// PMBus leaves codes from 0xD0 up to manufacturers, so their meaning depends on the chip.
inline constexpr uint8_t RunTimeClock = 0xD7;
inline constexpr uint8_t LoggedFaults = 0xEA;
// Written before LoggedFaultDetail is read, to choose the log entry.
inline constexpr uint8_t LoggedFaultDetailIndex = 0xEB;
inline constexpr uint8_t LoggedFaultDetail = 0xEC;
inline constexpr uint8_t MfrStatus = 0xF3;
inline constexpr uint8_t PsocClearFaultRecords = 0xF4;
// Takes one row number; each PsocReadRow then returns a row and steps to the next, wrapping to row
// 0.
inline constexpr uint8_t PsocSelectRow = 0xF5;
inline constexpr uint8_t PsocReadRow = 0xF6;
inline constexpr uint8_t DeviceId = 0xFD;

}  // namespace Sim::Cmd
