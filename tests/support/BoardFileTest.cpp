// Board files: what a bad file is refused with, and what a good one builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "BoardFile.h"
#include "Sim/Commands.h"

namespace RailmarshalTest {
namespace {

// A controller of the given fields, inside a board with it alone.
std::string board(std::string const& controllerFields, std::string const& timeline = "") {
  // The literal leaves the controller object open, and the closing brace comes after the caller's
  // fields. Those fields must therefore be empty or start with a comma: a call with ,
  // "pollingEnabled": 2 gives a controller of name, type and pollingEnabled.
  std::string s = R"({"controllers": [{"name": "ucd0", "type": "ucd9012")" + controllerFields + "}]";
  // The timeline argument is the events alone, separated by commas and without brackets. An empty
  // one leaves the field out of the file altogether, which is not the same text as an empty array.
  if (!timeline.empty()) s += R"(, "timeline": [)" + timeline + "]";
  // Closes the top-level object, which stays open until now so that the timeline can be added to
  // it.
  return s + "}";
}

// One row of the refusal table: a complete board file that has something wrong with it, and a part
// of the error it must give. A row should be wrong in one way only, or the reader may stop at
// another fault before it reaches the one the row is about.
struct BadFile {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores, as GoogleTest demands of parameter names.
  char const* what;
  // The file's content, not a path. Line breaks inside the raw strings stand between JSON tokens,
  // where they are plain white space.
  std::string text;
  std::string message;  // the error must contain this
};

// These rows go through parsing alone, without a harness or a built board. So mistakes that need
// the whole board to be seen, such as a taken address or an event for a controller removed
// earlier, must also be found by the parser and not left for the moment an event is applied.
class RefusedBoardFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(RefusedBoardFile, NamesTheFileTheFieldAndWhatWasExpected) {
  auto const& c = GetParam();
  try {
    // The second argument is only the name that errors begin with. The text is handed over
    // directly and no board.json has to exist.
    parseBoardFile(c.text, "board.json");
    // Runs only if the parser returned without throwing. Printing the text shows which input got
    // through.
    FAIL() << "accepted: " << c.text;
  } catch (BoardFileError const& e) {
    // Copied into a string for the two searches below, and shown whole when either of them fails.
    std::string m = e.what();
    // With a start of 0 the backward search can match only at the first character, so this asks
    // for a prefix. A file name later in the message would not do.
    EXPECT_EQ(m.rfind("board.json: ", 0), 0u) << m;
    // A row may give just a fragment. Some leave out the start of the path, as
    // reloadCause.1.matchPage does, and some stop at "unknown field" so that the list of accepted
    // names can grow without changing the row.
    EXPECT_NE(m.find(c.message), std::string::npos) << m;
  }
}

// Starts with a comma because it is passed to board() as controller fields. Events about a rail
// need existing rails to get as far as the field under test: UnknownRail asks for rail 3, which is
// not here, while BadVolts asks for rail 1 and so reaches the bad volts.
std::string const twoRails =
    R"(, "voltageRail": [{"id": 1, "expectedVoltage": 1.0}, {"id": 2, "expectedVoltage": 3.3}])";

// Events are checked in time order but named by their place in the file: in ControllerGoneByThen
// the event at 20 is written first, so the error says timeline[0], though the removal at 10 is
// what makes it wrong. For DeepValue, the top object, the controllers array and the controller
// take 3 of the 16 levels, which leaves 13 for the value and so 13 indexes in the path. The cut at
// 60 characters counts the quotes and the dots: 58 letters and two quotes are shown whole, and a
// longer key keeps 57 letters before its three dots.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedBoardFile,
    ::testing::Values(
        BadFile{"NotJson", "{", "not valid JSON"},
        BadFile{"UnknownTopField", R"({"agnt": {}})",
                "agnt: unknown field; expected one of agent, buses, controllers, timeline"},
        BadFile{"AgentCell", R"({"agent": {"cell": -1}})", "agent.cell: expected an integer from 0 to 65535, got -1"},
        BadFile{"NoName", R"({"controllers": [{"type": "ucd9012"}]})", "controllers[0]: missing field \"name\""},
        BadFile{"BadType", R"({"controllers": [{"name": "a", "type": "ucd"}]})",
                "controllers[0].type: expected \"ucd9012\", \"ucd90320\" or \"psoc\", got \"ucd\""},
        BadFile{"SameName", R"({"controllers": [{"name": "a", "type": "psoc"}, {"name": "a", "type": "psoc",
                "chip": {"address": 1}}]})",
                "controllers[1].name: controller name \"a\" is already in use"},
        BadFile{"UnknownAttribute", board(R"(, "pollingEnabld": true)"),
                "controllers[0].pollingEnabld: unknown field; expected a configuration attribute or one of"},
        BadFile{"BadEnumValue", board(R"(, "controllerState": "on")"),
                "controllers[0].controllerState: expected a value for the configuration attribute controllerState "
                "(unknown, powerOff, powerOn or emergencyShutdown), got \"on\""},
        BadFile{"BadBoolValue", board(R"(, "pollingEnabled": 2)"),
                "controllers[0].pollingEnabled: expected a value for the configuration attribute pollingEnabled"},
        BadFile{"ObjectAsValue", board(R"(, "location": {})"),
                "controllers[0].location: expected a boolean, number or text, got {}"},
        BadFile{"AddressRange", board(R"(, "chip": {"address": 200})"),
                "controllers[0].chip.address: expected an integer from 0 to 127, got 200"},
        BadFile{"AddressText", board(R"(, "chip": {"address": "0x3g"})"),
                "controllers[0].chip.address: expected an integer from 0 to 127, got \"0x3g\""},
        BadFile{"UnknownModel", board(R"(, "chip": {"model": "UCD9999"})"),
                "controllers[0].chip.model: expected a UCD model"},
        BadFile{"PsocHasNoModel", R"({"controllers": [{"name": "p", "type": "psoc", "chip": {"model": "x"}}]})",
                "controllers[0].chip.model: unknown field; expected one of address, bus, date, faultRecords"},
        BadFile{"AddressTaken", R"({"controllers": [{"name": "a", "type": "ucd9012"}, {"name": "b", "type": "psoc"}]})",
                "controllers[1]: address 52 on bus0 is already taken by another device"},
        BadFile{"EepromAddressTaken", board(R"(, "kernelPanicEeprom": {"address": 52})"),
                "controllers[0].kernelPanicEeprom.address: address 52 on bus0 is already taken"},
        BadFile{"SerialTooLong", board(R"(, "chip": {"serial": "1234567890123"})"),
                "controllers[0].chip.serial: expected at most 12 characters"},
        BadFile{"RailWithoutPage", board(R"(, "voltageRail": [{"id": 13, "chip": {"volts": 1.0}}])"),
                "controllers[0].voltageRail[0].chip: rail 13 has no page on this chip (rails 1 to 12)"},
        BadFile{"RailIdTwice", board(R"(, "voltageRail": [{"id": 1}, {"id": 1}])"),
                "controllers[0].voltageRail[1].id: rail id 1 is already in use on ucd0"},
        BadFile{"RailNameTwice", board(R"(, "voltageRail": [{"id": 1, "name": "v"}, {"id": 2, "name": "v"}])"),
                "controllers[0].voltageRail[1]: rail name \"v\" is already in use"},
        BadFile{"RailNameOnAnotherController",
                R"({"controllers": [{"name": "a", "type": "psoc", "voltageRail": [{"id": 1,
                "name": "v"}]}, {"name": "b", "type": "psoc", "chip": {"address": 1}, "voltageRail": [{"id": 1,
                "name": "v"}]}]})",
                "controllers[1].voltageRail[0]: rail name \"v\" is already in use"},
        BadFile{"UnknownRailAttribute", board(R"(, "voltageRail": [{"id": 1, "expectedVoltag": 1.0}])"),
                "controllers[0].voltageRail[0].expectedVoltag: unknown rail attribute; expected one of"},
        BadFile{"BadMarginLevel", board(R"(, "voltageRail": [{"id": 1, "marginLevel": "middle"}])"),
                "controllers[0].voltageRail[0].marginLevel: expected a value for the rail attribute marginLevel"},
        BadFile{"ExponentRange", board(R"(, "voltageRail": [{"id": 1, "chip": {"exponent": 16}}])"),
                "controllers[0].voltageRail[0].chip.exponent: expected an integer from -16 to 15, got 16"},
        BadFile{"VoutModeAndExponent",
                board(R"(, "voltageRail": [{"id": 1, "chip": {"exponent": -12, "voutMode": 20}}])"),
                "controllers[0].voltageRail[0].chip.voutMode: give either voutMode or exponent, not both"},
        BadFile{"StatusVoutPastAByte", board(R"(, "voltageRail": [{"id": 1, "chip": {"statusVout": 256}}])"),
                "controllers[0].voltageRail[0].chip.statusVout: expected an integer from 0 to 255, got 256"},
        BadFile{"MfrFieldOfAnotherModel",
                board(R"(, "voltageRail": [{"id": 1, "chip": {"mfrStatus": ["gpi1Fault"]}}])"),
                "controllers[0].voltageRail[0].chip.mfrStatus[0]: no manufacturer status field 'gpi1Fault'"},
        BadFile{"MfrStatusAsNumber", board(R"(, "voltageRail": [{"id": 1, "chip": {"mfrStatus": 256}}])"),
                "controllers[0].voltageRail[0].chip.mfrStatus: expected an array"},
        BadFile{"FaultTypeRange", board(R"(, "chip": {"faultLog": [{"faultType": 16}]})"),
                "controllers[0].chip.faultLog[0].faultType: expected an integer from 0 to 15, got 16"},
        BadFile{"FaultEntryTooWide", board(R"(, "chip": {"faultLog": [{"paged": true, "page": 16}]})"),
                "controllers[0].chip.faultLog[0]: entry does not fit the UCD90120 record"},
        BadFile{"CauseKey", board(R"(, "reloadCause": {"x": {"cause": "powerLoss"}})"),
                "controllers[0].reloadCause.x: the key must be a decimal number"},
        BadFile{"UnknownCause", board(R"(, "reloadCause": {"1": {"cause": "meteor"}})"),
                "controllers[0].reloadCause.1.cause: expected a reload cause name (unknown, none, powerLoss, "
                "watchdog, reserved4, reserved5, overTemp, jfdSeuError, dpmSeuError, cpldSeuError, upperDpmSeuError, "
                "upperJfdSeuError, internalRail, plxError, fansMissing, reserved15, reserved16, reserved17, "
                "lowerJfdSeuError, systemPowerLoss, systemOverTemp or systemWatchdog) or number, got \"meteor\""},
        BadFile{"CauseWithoutCause", board(R"(, "pageFaultCause": {"1": {"faultByte": 3}})"),
                "controllers[0].pageFaultCause.1: missing field \"cause\""},
        BadFile{"ResetPin", board(R"(, "resetPin": 1)"), "controllers[0].resetPin: expected true, false or an object"},
        BadFile{"BusSpeed", R"({"buses": {"bus0": {"speedKHz": 1000}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus0.speedKHz: expected 100 or 400 (kHz), got 1000"},
        // 1000 times this is 100 kHz in 32 bits.
        BadFile{"BusSpeedWrapping",
                R"({"buses": {"bus0": {"speedKHz": 536871012}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus0.speedKHz: expected 100 or 400 (kHz), got 536871012"},
        BadFile{"BusSpeedInHz",
                R"({"buses": {"bus0": {"speedKHz": 400000}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus0.speedKHz: expected 100 or 400 (kHz), got 400000"},
        BadFile{"BusWithoutSpeed", R"({"buses": {"bus0": {}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus0: missing field \"speedKHz\""},
        BadFile{"UnknownBusField", R"({"buses": {"bus0": {"speed": 400}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus0.speed: unknown field; expected one of speedKHz"},
        BadFile{"BusWithoutChip", R"({"buses": {"bus1": {"speedKHz": 400}}, "controllers": [{"name": "a", "type": "psoc"}]})",
                "buses.bus1: no chip of the board is on this bus"},
        BadFile{"EventWithoutTime", board("", R"({"event": "reachSwitchover"})"), "timeline[0]: missing field \"at\""},
        BadFile{"EventBeforeStart", board("", R"({"at": -1, "event": "reachSwitchover"})"),
                "timeline[0].at: expected a time of 0 seconds or later, got -1"},
        BadFile{"UnknownEvent", board("", R"({"at": 1, "event": "explode"})"),
                "timeline[0].event: expected one of addController, addFaultLogEntry, addStatus"},
        BadFile{"UnknownController", board("", R"({"at": 1, "event": "addStatus", "controller": "x"})"),
                "timeline[0].controller: no controller \"x\" on the board at this time"},
        BadFile{"RemovedTwice", board("", R"({"at": 1, "event": "removeController", "controller": "ucd0"},
                {"at": 2, "event": "removeController", "controller": "ucd0"})"),
                "timeline[1].controller: no controller \"ucd0\" on the board at this time"},
        BadFile{"ControllerGoneByThen", board("", R"({"at": 20, "event": "addStatus", "controller": "ucd0"},
                {"at": 10, "event": "removeController", "controller": "ucd0"})"),
                "timeline[0].controller: no controller \"ucd0\" on the board at this time"},
        BadFile{"UnknownRail",
                board(twoRails, R"({"at": 1, "event": "setRailVoltage", "controller": "ucd0", "rail": 3, "volts": 1})"),
                "timeline[0].rail: the controller has no rail 3"},
        BadFile{
            "BadVolts",
            board(twoRails, R"({"at": 1, "event": "setRailVoltage", "controller": "ucd0", "rail": 1, "volts": "low"})"),
            "timeline[0].volts: expected a number, got \"low\""},
        BadFile{"BadConfigChange", board("", R"({"at": 1, "event": "setConfig", "controller": "ucd0",
                "attribute": "controllerState", "value": "sideways"})"),
                "timeline[0].value: expected a value for the configuration attribute controllerState"},
        BadFile{"UnknownConfigChange", board("", R"({"at": 1, "event": "setConfig", "controller": "ucd0",
                "attribute": "polingEnabled", "value": true})"),
                "timeline[0].attribute: unknown field; expected a configuration attribute or one of"},
        BadFile{"NoEeprom", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "device": "kernelPanicEeprom", "fault": "nack"})"),
                "timeline[0].device: the controller has no kernel-panic EEPROM"},
        BadFile{"UnknownFault",
                board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0", "fault": "smoke"})"),
                "timeline[0].fault: expected \"nack\", \"offline\", \"delay\", \"replaceRead\", \"patchRead\" or "
                "\"clear\""},
        BadFile{"PatchWithoutBytes",
                board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0", "fault": "patchRead"})"),
                "timeline[0]: missing field \"bytes\""},
        BadFile{"ByteTooLarge", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "replaceRead", "bytes": [1, 256]})"),
                "timeline[0].bytes[1]: expected an integer from 0 to 255, got 256"},
        BadFile{"NoCount", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0", "fault": "nack",
                "count": 0})"),
                "timeline[0].count: expected an integer from 1 to 1000000, got 0"},
        BadFile{"DelayWithoutSeconds",
                board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0", "fault": "delay"})"),
                "timeline[0]: missing field \"seconds\""},
        BadFile{"AddedNameInUse", board("", R"({"at": 5, "event": "addController",
                "controller": {"name": "ucd0", "type": "psoc", "chip": {"address": 9}}})"),
                "timeline[0].controller.name: controller name \"ucd0\" is already in use"},
        BadFile{"StrangerInEvent", board("", R"({"at": 1, "event": "addStatus", "controller": "ucd0", "rail": 1})"),
                "timeline[0].rail: unknown field; expected one of at, controller, event"},
        BadFile{"DiagCommandRange", board("", R"({"at": 1, "event": "diagCommand", "controller": "ucd0",
                "command": 6})"),
                "timeline[0].command: expected an integer from 0 to 5, got 6"},
        // Numbers beyond a double are refused where they stand.
        BadFile{"HugeNumber", "2e308", "top level: expected a number a double can hold, got 2e308"},
        BadFile{"HugeVoltage", board(R"(, "voltageRail": [{"id": 1, "expectedVoltage": 1e400}])"),
                "controllers[0].voltageRail[0].expectedVoltage: expected a number a double can hold, got 1e400"},
        BadFile{"HugeConfigValue", board("", R"({"at": 1, "event": "reachSwitchover"}, {"at": 1, "event": "setConfig",
                "controller": "ucd0", "attribute": "reloadCauseSortKey", "value": 2e308})"),
                "timeline[1].value: expected a number a double can hold, got 2e308"},
        // A map of names is an object: an array's indexes are no names.
        BadFile{"ExtraArgsNotAnObject", R"({"agent": {"extraArgs": ["dontDieOnDisconnect"]}})",
                "agent.extraArgs: expected an object, got [\"dontDieOnDisconnect\"]"},
        BadFile{"HugeExponent", board(R"(, "voltageRail": [{"id": 1, "chip": {"exponent": 18446744073709551615}}])"),
                "controllers[0].voltageRail[0].chip.exponent: expected an integer from -16 to 15, got "
                "18446744073709551615"},
        // Every object of the file refuses a field it does not know, a misspelt one most of all.
        BadFile{"UnknownAgentField", R"({"agent": {"nmae": "rm"}})", "agent.nmae: unknown field"},
        BadFile{"UnknownCauseField", board(R"(, "reloadCause": {"1": {"cause": "powerLoss", "page": 1}})"),
                "controllers[0].reloadCause.1.page: unknown field"},
        BadFile{"UnknownPsocCauseField", board(R"(, "psocReloadCause": {"1": {"cause": 3, "mask": 1}})"),
                "controllers[0].psocReloadCause.1.mask: unknown field"},
        BadFile{"UnknownPageCauseField", board(R"(, "pageFaultCause": {"1": {"cause": 3, "byte": 1}})"),
                "controllers[0].pageFaultCause.1.byte: unknown field"},
        BadFile{"UnknownExternalRailField", board(R"(, "externalVoltageRail": {"1": {"rail": 1}})"),
                "controllers[0].externalVoltageRail.1.rail: unknown field"},
        BadFile{"UnknownSwitchoverField", board("", R"({"at": 1, "event": "reachSwitchover", "stage": "x"})"),
                "timeline[0].stage: unknown field"},
        BadFile{"UnknownRailVoltageField", board(twoRails, R"({"at": 1, "event": "setRailVoltage",
                "controller": "ucd0", "rail": 1, "volts": 1, "volt": 2})"),
                "timeline[0].volt: unknown field"},
        BadFile{"UnknownConfigChangeField", board("", R"({"at": 1, "event": "setConfig", "controller": "ucd0",
                "attribute": "configReady", "value": true, "rails": 1})"),
                "timeline[0].rails: unknown field"},
        BadFile{"UnknownFaultField", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "nack", "times": 2})"),
                "timeline[0].times: unknown field"},
        // Each bounded integer refuses the first value past its bound, rather than wrapping it.
        BadFile{"MatchPageRange", board(R"(, "reloadCause": {"1": {"cause": 3, "matchPage": 4294967296}})"),
                "reloadCause.1.matchPage: expected an integer from 0 to 4294967295, got 4294967296"},
        BadFile{"InputMaskRange", board(R"(, "psocReloadCause": {"1": {"cause": 3, "inputMask": 65536}})"),
                "psocReloadCause.1.inputMask: expected an integer from 0 to 65535, got 65536"},
        BadFile{"FaultByteRange", board(R"(, "pageFaultCause": {"1": {"cause": 3, "faultByte": 4294967296}})"),
                "pageFaultCause.1.faultByte: expected an integer from 0 to 4294967295, got 4294967296"},
        BadFile{"FaultMaskRange", board(R"(, "pageFaultCause": {"1": {"cause": 3, "faultMask": 256}})"),
                "pageFaultCause.1.faultMask: expected an integer from 0 to 255, got 256"},
        BadFile{"RailNumRange", board(R"(, "externalVoltageRail": {"1": {"railNum": 256}})"),
                "externalVoltageRail.1.railNum: expected an integer from 0 to 255, got 256"},
        BadFile{"RailFaultTypeRange", board(R"(, "externalVoltageRail": {"1": {"railFaultType": 256}})"),
                "externalVoltageRail.1.railFaultType: expected an integer from 0 to 255, got 256"},
        BadFile{"CauseKeyRange", board(R"(, "reloadCause": {"4294967296": {"cause": 3}})"),
                "reloadCause.4294967296: the key must be a decimal number from 0 to 4294967295"},
        BadFile{"NegativeZeroCauseKey", board(R"(, "reloadCause": {"-0": {"cause": 3}})"),
                "reloadCause.-0: the key must be a decimal number from 0 to 4294967295"},
        BadFile{"FaultCommandRange", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "nack", "command": 256})"),
                "timeline[0].command: expected an integer from 0 to 255, got 256"},
        BadFile{"FaultCountRange", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "nack", "count": 1000001})"),
                "timeline[0].count: expected an integer from 1 to 1000000, got 1000001"},
        BadFile{"FaultFillRange", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "replaceRead", "fill": 256})"),
                "timeline[0].fill: expected an integer from 0 to 255, got 256"},
        BadFile{"FaultOffsetRange", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "patchRead", "bytes": [1], "offset": 256})"),
                "timeline[0].offset: expected an integer from 0 to 255, got 256"},
        BadFile{"FaultForNoTime", board("", R"({"at": 1, "event": "injectFault", "controller": "ucd0",
                "fault": "offline", "seconds": 0})"),
                "timeline[0].seconds: expected a number of seconds above 0, got 0"},
        BadFile{"StatusWordRange", board("", R"({"at": 1, "event": "setChipStatus", "controller": "ucd0",
                "statusWord": 65536})"),
                "timeline[0].statusWord: expected an integer from 0 to 65535, got 65536"},
        BadFile{"UnknownChipStatusField", board("", R"({"at": 1, "event": "setChipStatus", "controller": "ucd0",
                "statusByte": 1})"),
                "timeline[0].statusByte: unknown field"},
        BadFile{"PageStatusWithoutRail", board("", R"({"at": 1, "event": "setChipStatus", "controller": "ucd0",
                "statusVout": 8})"),
                "timeline[0]: missing field \"rail\" for the rail's status registers"},
        BadFile{"RailVoltageWithoutChipPage",
                board(R"(, "voltageRail": [{"id": 13, "expectedVoltage": 1.0}])",
                      R"({"at": 1, "event": "setRailVoltage", "controller": "ucd0", "rail": 13, "volts": 1})"),
                "timeline[0].rail: rail 13 has no page on this chip (rails 1 to 12)"},
        // A value is shown whole up to 60 characters, and cut with "..." past them.
        BadFile{"ValueShownWhole", R"({"agent": {"cell": ")" + std::string(58, 'x') + R"("}})",
                "got \"" + std::string(58, 'x') + "\""},
        BadFile{"ValueCutAfterAnElement", R"({"agent": {"cell": [")" + std::string(57, 'x') + R"(", "y"]}})",
                "got [\"" + std::string(55, 'x') + "..."},
        BadFile{"ObjectValueShownWithItsKeys", R"({"agent": {"cell": {"key": 1}}})", "got {\"key\":1}"},
        // A field given twice: neither value can be taken for the one meant.
        BadFile{"FieldGivenThrice", board(R"(, "chip": {"address": 52, "bus": "b", "address": 53, "address": 54})"),
                "controllers[0].chip.address: field given twice, first as 52, then as 53"},
        BadFile{"ObjectGivenTwice", R"({"agent": {"name": "a"}, "agent": {"name": "a"}})",
                "agent: field given twice, first as {\"name\":\"a\"}, then as {\"name\":\"a\"}"},
        // Number texts are decimal or 0x hexadecimal, nothing else.
        BadFile{"NumberTextWithSign", board(R"(, "chip": {"address": "+5"})"),
                "controllers[0].chip.address: expected an integer from 0 to 127, got \"+5\""},
        BadFile{"NumberTextAfterASpace", board(R"(, "chip": {"address": " 5"})"),
                "controllers[0].chip.address: expected an integer from 0 to 127, got \" 5\""},
        BadFile{"CauseKeyAfterASpace", board(R"(, "reloadCause": {" 1": {"cause": 3}})"),
                "reloadCause. 1: the key must be a decimal number from 0 to 4294967295"},
        BadFile{"HexadecimalCauseKey", board(R"(, "reloadCause": {"0x1": {"cause": 3}})"),
                "reloadCause.0x1: the key must be a decimal number from 0 to 4294967295"},
        BadFile{"ChipFaultKeyWithSign", board(R"(, "chip": {"chipFaults": {"+1": 1}})"),
                "controllers[0].chip.chipFaults.+1: the key must be a LOGGED_FAULTS byte from 1 to"},
        // A controller's name is a line of the timeline and a part of paths.
        BadFile{"ControllerNameWithTab", R"({"controllers": [{"name": "a\tb", "type": "psoc"}]})",
                "controllers[0].name: expected a name without \"/\" or control characters, got \"a\\tb\""},
        BadFile{"ControllerNameWithDelete", R"({"controllers": [{"name": "a\u007fb", "type": "psoc"}]})",
                "controllers[0].name: expected a name without \"/\" or control characters"},
        BadFile{"AddedControllerNameWithSlash", board("", R"({"at": 5, "event": "addController",
                "controller": {"name": "x/y", "type": "psoc", "chip": {"address": 9}}})"),
                "timeline[0].controller.name: expected a name without \"/\" or control characters, got \"x/y\""},
        BadFile{"EventAfterTheLongestRun", board("", R"({"at": 2592000.5, "event": "reachSwitchover"})"),
                "timeline[0].at: expected a time up to 720h (2592000 seconds), got 2592000.5"},
        // A bound above 0 is named alike below and above the range.
        BadFile{"PagesAboveTheirRange", R"({"controllers": [{"name": "p", "type": "psoc", "chip": {"pages": 256}}]})",
                "controllers[0].chip.pages: expected an integer from 1 to 255, got 256"},
        BadFile{"NoPages", R"({"controllers": [{"name": "p", "type": "psoc", "chip": {"pages": 0}}]})",
                "controllers[0].chip.pages: expected an integer from 1 to 255, got 0"},
        // A long key in a path is cut like a value, while parsing too.
        BadFile{"LongKeyCutWhileParsing", R"({"agent": {")" + std::string(100, 'k') + R"(": 2e308}})",
                "board.json: agent." + std::string(57, 'k') + "...: expected a number a double can hold, got 2e308"},
        // Refused while parsing, at the element's own index.
        BadFile{"HugeNumberInAList", board(R"(, "location": [1, 2e308])"),
                "controllers[0].location[1]: expected a number a double can hold, got 2e308"},
        // Refused while parsing; the nesting never reaches the reader.
        BadFile{"DeepNesting", std::string(100000, '['),
                "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16 levels"},
        BadFile{"DeepValue", board(R"(, "location": )" + std::string(16, '[') + std::string(16, ']')),
                "controllers[0].location[0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16 levels"},
        // A long value is shown cut, whatever it holds.
        BadFile{
            "LongValueShownCut",
            board(R"(, "location": [)" + std::string(12, '[') + std::string(12, ']') + R"(, ")" +
                  std::string(100000, 'x') + R"("])"),
            R"(controllers[0].location: expected a boolean, number or text, got [[[[[[[[[[[[[]]]]]]]]]]]],"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...)"}),
    [](auto const& info) { return std::string(info.param.what); });

// Unlike the table above, this goes through the function that opens a file, and the path given to
// it is the name in the error.
TEST(BoardFile, AnUnreadableFileIsNamed) {
  try {
    // The directory must not exist on the machine that runs the test, since the expected text is
    // the system's message for a missing file and not the one for a denied access.
    readBoardFile("/nonexistent/board.json");
    FAIL();
  } catch (BoardFileError const& e) {
    // Compares the whole message, so the path, the reader's own words and the system's reason are
    // all fixed here, with nothing before or after them.
    EXPECT_STREQ(e.what(), "/nonexistent/board.json: cannot be read: No such file or directory");
  }
}

// A number text with leading zeros is decimal; the latest event is at 720 h.
TEST(BoardFile, NumberTextsAreDecimalOrHexadecimal) {
  // Three spellings of one address: "034" is decimal 34 (read as octal it would be 28), and "0X22"
  // and "0x0022" are 2 * 16 + 2 = 34. Since two devices cannot share an address on one bus, the
  // second and third controllers are put on buses of their own.
  BoardFile file = parseBoardFile(R"({"controllers": [
      {"name": "a", "type": "psoc", "chip": {"address": "034"}}, {"name": "b", "type": "psoc", "chip": {"address": "0X22", "bus": "b1"}},
      {"name": "c", "type": "psoc", "chip": {"address": "0x0022", "bus": "b2"}}],
    "timeline": [{"at": 2592000, "event": "reachSwitchover"}]})",
                                  "numbers.json");
  // An assertion rather than an expectation, because the lines below index the list and must not
  // run on a shorter one.
  ASSERT_EQ(file.controllers.size(), 3u);
  EXPECT_EQ(file.controllers[0].address, 34u);
  EXPECT_EQ(file.controllers[1].address, 34u);
  EXPECT_EQ(file.controllers[2].address, 34u);
  ASSERT_EQ(file.timeline.size(), 1u);
  // The upper bound itself is accepted: 720 * 3600 = 2592000 seconds. The row
  // EventAfterTheLongestRun refuses the time half a second later. Both numbers are whole and exact
  // in a double, so plain equality is right.
  EXPECT_EQ(file.timeline[0].at, 720 * 3600.0);
}

// The bounded fields take their largest values, and the defaults when left out.
TEST(BoardFile, BoundedFieldsTakeTheirLimitsAndTheirDefaults) {
  // Most fields appear twice, once at their bound and once left out, so that one board shows both
  // the limit and the default. The PSoC gets address 64 because both types would otherwise take
  // address 52 on bus0 and be refused. The key "09" has a leading zero and must still be a decimal
  // number, and 4294967295 is the largest key.
  BoardFile file = parseBoardFile(R"({"controllers": [
      {"name": "ucd0", "type": "ucd9012", "resetPin": {"stuckAt": 255},
       "voltageRail": [{"id": 1, "chip": {"exponent": 15}}, {"id": 2, "chip": {"exponent": -16}}],
       "reloadCause": {"09": {"cause": 3}, "4294967295": {"cause": 3, "matchPage": 4294967295}},
       "pageFaultCause": {"1": {"cause": 3, "faultByte": 4294967295, "faultMask": 255}, "2": {"cause": 3}}},
      {"name": "psoc0", "type": "psoc", "chip": {"address": 64},
       "psocReloadCause": {"1": {"cause": 3, "inputMask": 65535}, "2": {"cause": 3}},
       "externalVoltageRail": {"1": {"railNum": 255, "railFaultType": 255}, "2": {}}}],
    "timeline": [
      {"at": 1, "event": "injectFault", "controller": "ucd0", "fault": "nack", "command": 255, "count": 1000000},
      {"at": 2, "event": "injectFault", "controller": "ucd0", "fault": "nack"},
      {"at": 3, "event": "injectFault", "controller": "ucd0", "fault": "offline", "seconds": 0.5},
      {"at": 4, "event": "injectFault", "controller": "ucd0", "fault": "offline"},
      {"at": 5, "event": "injectFault", "controller": "ucd0", "fault": "replaceRead", "fill": 0},
      {"at": 6, "event": "injectFault", "controller": "ucd0", "fault": "replaceRead"},
      {"at": 7, "event": "injectFault", "controller": "ucd0", "fault": "patchRead", "bytes": [1], "offset": 255},
      {"at": 8, "event": "setChipStatus", "controller": "ucd0", "statusWord": 65535, "statusCml": 255}]})",
                                  "limits.json");
  // Each parsed event carries a description of what it will do. Collecting these shows the limits
  // and defaults of the fault fields without applying the faults.
  std::vector<std::string> texts;
  for (auto const& e : file.timeline) texts.push_back(e.text);
  // The events come in pairs, a given value and then a missing one. Without a count one request is
  // refused, without a command the text names none, without seconds the offline state has no end,
  // and without a fill byte the rest of an answer is 0xff. An explicit fill of 0 must not be
  // mistaken for a missing one.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "fault on the chip: NACK 1000000 request(s) of 0xff", "fault on the chip: NACK 1 request(s)",
                       "fault on the chip: offline for 0.5 s", "fault on the chip: offline",
                       "fault on the chip: reads answered with 0 byte(s), the rest 0x00",
                       "fault on the chip: reads answered with 0 byte(s), the rest 0xff",
                       "fault on the chip: reads patched with 1 byte(s) at byte 255", "chip status registers set"}));
  // The checked at() throws if there is no controller at all, and the size assertion guards the
  // indexing of the rails below.
  ASSERT_EQ(file.controllers.at(0).rails.size(), 2u);
  // Rails are indexed here by their position in the parsed list, not by rail id: entry 0 is rail
  // 1. The two exponents are the ends of the accepted range, -16 to 15.
  EXPECT_EQ(file.controllers[0].rails[0].exponent, 15);
  EXPECT_EQ(file.controllers[0].rails[1].exponent, -16);
  // Parsing shows only that the values were accepted. Building the board shows that they also
  // arrive unchanged in the configuration and in the simulated chips, where a narrower type would
  // cut them.
  SimHarness h(file.agent);
  buildBoard(file, h);
  // Applies only the last event, the one that sets the status registers. The faults before it have
  // been checked by their texts, and applying them would disturb nothing that is read below but
  // prove nothing either.
  file.timeline.back().apply(h);
  // The largest values of a 16-bit and an 8-bit register, written by the event just applied and
  // read back from the chip.
  EXPECT_EQ(h.controller("ucd0").chip().statusWord(), 0xFFFF);
  EXPECT_EQ(h.controller("ucd0").chip().statusCml(), 0xFF);
  // The pin's level comes from stuckAt and is kept as a number up to 255, not reduced to high or
  // low.
  EXPECT_EQ(h.controller("ucd0").resetPinStatus->value(), 255);
  auto const& ucd = h.controller("ucd0").config;
  // The file gives this cause as the number 3 and not by name, so the expected value is made from
  // the same number.
  EXPECT_EQ(ucd->reloadCause(9).cause, Hardware::Ucd9012::ReloadCauses(3)) << "\"09\" is decimal 9";
  // The entry for key 9 gives nothing but its cause. What is left out must come out as page 0 and
  // as not setting the origin, not as whatever the entry of another key holds.
  EXPECT_EQ(ucd->reloadCause(9).matchPage, 0u);
  EXPECT_FALSE(ucd->reloadCause(9).setsOrigin);
  // Key and page are both 4294967295, that is 2^32 - 1, so a signed or narrower step anywhere
  // between the file and the table would show here.
  EXPECT_EQ(ucd->reloadCause(4294967295u).matchPage, 4294967295u);
  EXPECT_EQ(ucd->pageFaultCause(1).faultByte, 4294967295u);
  EXPECT_EQ(ucd->pageFaultCause(1).faultMask, 255);
  // The second entry has only a cause, so its byte and mask must be zero and must not repeat the
  // limits given to the first entry.
  EXPECT_EQ(ucd->pageFaultCause(2).faultByte, 0u);
  EXPECT_EQ(ucd->pageFaultCause(2).faultMask, 0);
  // The same check for the two tables that this board gives to the PSoC: entry 1 holds the limits
  // and entry 2 the defaults. The second external rail is an empty object in the file, which is
  // accepted because none of its fields is required.
  auto const& psoc = h.controller("psoc0").config;
  EXPECT_EQ(psoc->psocReloadCause(1).inputMask, 65535);
  EXPECT_EQ(psoc->psocReloadCause(2).inputMask, 0);
  EXPECT_EQ(psoc->externalVoltageRail(1).railNum, 255);
  EXPECT_EQ(psoc->externalVoltageRail(1).railFaultType, 255);
  EXPECT_EQ(psoc->externalVoltageRail(2).railNum, 0);
  EXPECT_EQ(psoc->externalVoltageRail(2).railFaultType, 0);
}

// A board of every kind of field, built into a harness without the agent.
class BuiltBoard : public ::testing::Test {
 protected:
  // Both controllers share bus b4, at 0x34 = 52 and at 64. The timeline is written out of order on
  // purpose: the removal at 30 comes first in the text and must end up after the events at 10, 20,
  // 25 and 26. The controller psoc0 comes back at 40 with the same name and address, which is
  // possible only because the removal has freed both by then. Tests below depend on these exact
  // values and on the events' order, so a change here has to be followed there.
  static constexpr char const* text = R"({
    "agent": {"name": "rm", "korvelName": "rm-cell", "cell": 4, "extraArgs": {"dontDieOnDisconnect": ""}},
    "controllers": [
      {"name": "ucd0", "type": "ucd90320", "location": "slot 4", "isMainController": true,
       "reloadCauseSortKey": 7, "pollingEnabled": false, "controllerState": "powerOff", "shutdownEnabled": true,
       "configReady": false,
       "chip": {"bus": "b4", "address": "0x34", "deviceId": "UCD90320|9.9.9.9999|000001", "serial": "S1",
                "statusWord": "0x0004", "statusCml": 255, "faultLog": [{"paged": true, "faultType": 3, "page": 1, "value": 7}]},
       "voltageRail": [
         {"id": 1, "name": "core", "expectedVoltage": 0.9, "description": "core rail", "marginLevel": "low",
          "marginLevelPercent": 4, "maxMarginLowPercent": 6, "marginHighPercentLimit": 8,
          "overrideVoutUvLimit": 0.81, "chip": {"volts": 0.88, "voutMode": 20, "statusVout": 8, "mfrStatus": ["gpi25Fault"]}},
         {"id": 2, "expectedVoltage": 3.3}],
       "reloadCause": {"2": {"cause": "powerLoss", "matchType": "rail", "matchPage": 1, "setsOrigin": true}},
       "pageFaultCause": {"1": {"cause": "overTemp", "faultByte": 6, "faultMask": "0x80"}},
       "resetPin": {"stuckAt": 0},
       "kernelPanicEeprom": {"address": 80, "record": [1, "0xdeadbeef"]}},
      {"name": "psoc0", "type": "psoc", "modelName": "PsocX", "status": false,
       "chip": {"bus": "b4", "address": 64, "date": "2025-01-02", "faultRecords": [{"rail": 1, "faultType": 2}]},
       "voltageRail": [{"id": 3, "expectedVoltage": 12.0, "chip": {"statusMfrSpecific": ["controlPin1", "controlPin3"]}}],
       "psocReloadCause": {"1": {"cause": 3, "inputMask": 4}},
       "externalVoltageRail": {"1": {"railNum": 2, "railFaultType": 1}}}
    ],
    "timeline": [
      {"at": 30, "event": "removeController", "controller": "psoc0"},
      {"at": 10, "event": "setRailVoltage", "controller": "ucd0", "rail": 2, "volts": 2.5},
      {"at": 10, "event": "setConfig", "controller": "ucd0", "rail": 1, "attribute": "expectedVoltage", "value": 1.0},
      {"at": 20, "event": "setConfig", "controller": "ucd0", "attribute": "configReady", "value": true},
      {"at": 20, "event": "injectFault", "controller": "ucd0", "fault": "nack", "command": "0x79", "count": 2},
      {"at": 25, "event": "addFaultLogEntry", "controller": "psoc0", "entry": {"rail": 2, "faultType": 1}},
      {"at": 26, "event": "diagCommand", "controller": "ucd0", "command": 1, "parameters": [1, "5"]},
      {"at": 40, "event": "addController", "controller": {"name": "psoc0", "type": "psoc",
                                                          "chip": {"bus": "b4", "address": 64}}},
      {"at": 41, "event": "addStatus", "controller": "psoc0"}
    ]})";

  // Members are initialised in the order of their declaration, so file is complete when h is made
  // from its agent section. The board is built in the body, once both exist, and each test starts
  // with a freshly built one.
  BuiltBoard() : file(parseBoardFile(text, "built.json")), h(file.agent) { buildBoard(file, h); }

  // Must stay declared before h, whose construction reads it. It is kept for the whole test
  // because the tests apply its timeline events one by one.
  BoardFile file;
  SimHarness h;
};

// The agent section is checked on both sides: in the parsed file, and in a path that the harness
// derives from it.
TEST_F(BuiltBoard, TheAgentSectionNamesTheInstance) {
  EXPECT_EQ(file.agent.name, "rm");
  EXPECT_FALSE(file.agent.system());
  EXPECT_EQ(file.agent.cellId, 4u);
  // The argument is given with an empty text. It must still be present in the map: at() throws for
  // a missing key, so a dropped entry fails the test and does not pass as an empty one.
  EXPECT_EQ(file.agent.extraArgs.at("dontDieOnDisconnect"), "");
  // The cell number 4 from the file becomes part of the path. The last element is ucd90120 even
  // though the UCD on this board is a UCD90320, so the path does not follow the chip's model.
  EXPECT_EQ(h.configPath(), "hardware/cell/4/powercontroller/config/ucd90120");
}

TEST_F(BuiltBoard, ConfigurationAttributesAndTablesReachTheConfiguration) {
  auto const& cfg = h.controller("ucd0").config;
  // The type "ucd90320" must give a configuration of this more specific class. An assertion,
  // because the remaining checks mean little on the wrong kind of object.
  ASSERT_TRUE(Kiv::ptr_cast<Hardware::Ucd9012::Ucd9032ControllerConfig>(cfg));
  EXPECT_EQ(cfg->location(), "slot 4");
  EXPECT_TRUE(cfg->isMainController());
  // The values in the file are picked to be easy to tell from a field that was not carried over,
  // such as 7 for the sort key and powerOff for the state.
  EXPECT_EQ(cfg->reloadCauseSortKey(), 7u);
  EXPECT_FALSE(cfg->pollingEnabled());
  EXPECT_EQ(cfg->controllerState(), Hardware::PowerController::ControllerState::powerOff);
  EXPECT_TRUE(cfg->shutdownEnabled());
  EXPECT_FALSE(cfg->configReady());
  // The file gives ucd0 no modelName, so this one follows from the controller's type. The PSoC
  // below does give one, and its own text is used.
  EXPECT_EQ(cfg->modelName(), "UCD90320");
  // A cause with every optional field given: the cause and the match type by name, the page as a
  // number, and the origin flag.
  auto cause = cfg->reloadCause(2);
  EXPECT_EQ(cause.cause, Hardware::Ucd9012::ReloadCauses::powerLoss);
  EXPECT_EQ(cause.matchType, Hardware::Ucd9012::CauseType::rail);
  EXPECT_EQ(cause.matchPage, 1u);
  EXPECT_TRUE(cause.setsOrigin);
  // Written as the text "0x80" in the file, so hexadecimal texts work in the cause tables' values
  // too, although their keys must be decimal.
  EXPECT_EQ(cfg->pageFaultCause(1).faultMask, 0x80);
  auto const& psoc = h.controller("psoc0").config;
  EXPECT_EQ(psoc->modelName(), "PsocX");
  // The file says 3 here. Counting from 0 in the list of names that the UnknownCause row expects
  // (unknown, none, powerLoss, watchdog), that is watchdog, so numbers and names mean the same
  // causes.
  EXPECT_EQ(psoc->psocReloadCause(1).cause, Hardware::Ucd9012::ReloadCauses::watchdog);
  EXPECT_EQ(psoc->externalVoltageRail(1).railNum, 2);
  // The file sets status to false for psoc0, so the harness must not have one for it, while its
  // configuration is there. The last timeline event is the one that adds a status.
  EXPECT_FALSE(h.controller("psoc0").status);
}

// A rail's fields are split over two objects. Name, voltage, description and margins are read from
// envConfig, and the override limits from config.
TEST_F(BuiltBoard, RailAttributesReachTheRailAndTheEnvironment) {
  auto const& core = h.controller("ucd0").rail(1);
  EXPECT_EQ(core.envConfig->name(), "core");
  EXPECT_DOUBLE_EQ(core.envConfig->expectedVoltage(), 0.9);
  EXPECT_EQ(core.envConfig->description(), "core rail");
  EXPECT_EQ(core.envConfig->marginLevel(), Environment::Power::MarginLevel::low);
  EXPECT_EQ(core.envConfig->marginLevelPercent(), 4);
  // The names differ here: maxMarginLowPercent in the file is read back as marginLowPercentLimit,
  // while the limit on the high side has the same name in both places. The values 4, 6 and 8 are
  // all different, so a mix-up of the three percentages shows.
  EXPECT_EQ(core.envConfig->marginLowPercentLimit(), 6);
  EXPECT_EQ(core.envConfig->marginHighPercentLimit(), 8);
  EXPECT_DOUBLE_EQ(core.config->overrideVoutUvLimit(), 0.81);
  // The file gives only the lower override limit. The upper one must then read as unset, not as 0,
  // which would be a limit of its own.
  EXPECT_EQ(core.config->overrideVoutOvLimit(), Hardware::Ucd9012::unsetLimit);
  // A rail without a name gets one made of the controller's name and the rail's id.
  EXPECT_EQ(h.controller("ucd0").rail(2).envConfig->name(), "ucd0-rail2");
}

// The fields under "chip" describe what the simulated device answers, separately from the
// configuration, so the two may disagree. A test can use that to set up a mismatch.
TEST_F(BuiltBoard, ChipFieldsReachTheSimulatedChips) {
  auto& c = h.controller("ucd0");
  EXPECT_EQ(c.ucd->deviceId(), "UCD90320|9.9.9.9999|000001");
  EXPECT_EQ(c.ucd->serial(), "S1");
  EXPECT_EQ(c.ucd->statusWordBits(), 0x0004);
  EXPECT_EQ(c.ucd->statusCml(), 0xFF);
  // The file gives voutMode directly. Giving an exponent as well would be refused, as the row
  // VoutModeAndExponent shows.
  EXPECT_EQ(c.chipRail(1).voutMode, 20);
  // Taken from the chip's own volts, 0.88, and not from the rail's expectedVoltage of 0.9. Without
  // the difference the test could not tell which of them was used.
  EXPECT_DOUBLE_EQ(c.chipRail(1).nominalVolts, 0.88);
  EXPECT_EQ(c.chipRail(1).statusVout, 8);
  // Pages count from 0 and these rail ids from 1, so rail 1 is page 0. The single field name in
  // the file becomes one set bit, 256 = 1 << 8, and the next line asks for the same bit by its
  // name.
  EXPECT_EQ(c.ucd->mfrStatus(0), 256u);
  EXPECT_TRUE(c.ucd->mfrFault(0, "gpi25Fault"));
  // Guards the access to the first entry below.
  ASSERT_EQ(c.ucd->faultLog().size(), 1u);
  EXPECT_EQ(c.ucd->faultLog()[0].faultType, 3);
  EXPECT_EQ(c.eeprom->word(0), 1u);
  // The second word of the record is given as hexadecimal text and uses the top bit, so it must be
  // kept as an unsigned 32-bit value.
  EXPECT_EQ(c.eeprom->word(1), 0xdeadbeefu);
  // The record in the file has two words. Words after them read as all ones.
  EXPECT_EQ(c.eeprom->word(2), 0xffffffffu);
  EXPECT_EQ(c.resetPinStatus->value(), 0) << "stuck low, not at the pin's idle high";
  // Drives the pin high through its configuration. An ordinary pin would follow, but this one is
  // stuck at 0, so the status has to stay as it was.
  c.resetPinConfig->valueIs(1);
  EXPECT_EQ(c.resetPinStatus->value(), 0) << "a stuck pin keeps its level";
  auto& p = h.controller("psoc0");
  EXPECT_EQ(p.psoc->mfrDate(), "2025-01-02");
  // Rail 3 is page 2. The named bits add up: controlPin1 is 1 and controlPin3 is 4, which makes 5.
  EXPECT_EQ(p.psoc->statusMfrSpecific(2), 5);
  ASSERT_EQ(p.psoc->faultRecords().size(), 1u);
  EXPECT_EQ(p.psoc->faultRecords()[0].faultType, 2);
}

TEST_F(BuiltBoard, TheTimelineIsInTimeOrderAndDoesWhatItSays) {
  // The events' times are collected in the order the parser left them, to compare with the file,
  // where the event at 30 is written first.
  std::vector<double> times;
  for (auto const& e : file.timeline) times.push_back(e.at);
  // An assertion, because the rest of the test picks events by index and would apply the wrong
  // ones if the order or the number were different.
  ASSERT_EQ(times, (std::vector<double>{10, 10, 20, 20, 25, 26, 30, 40, 41}));
  // Two events are at 10. The voltage change is written before the configuration change, so it
  // must come first: the sort has to be stable.
  EXPECT_EQ(file.timeline[0].kind, "setRailVoltage") << "equal times keep the file's order";
  auto& c = h.controller("ucd0");
  // Applies the events from 10 up to 25 in turn. An event returns an empty text when it worked,
  // and otherwise the reason it did not, so the comparison with "" also prints that reason.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(file.timeline[i].apply(h), "") << file.timeline[i].kind;
  // The event changes the voltage that the chip currently puts out on rail 2, from the 3.3
  // expected in the file to 2.5.
  EXPECT_EQ(c.chipRail(2).presentVolts, 2.5);
  // The second event names a rail, so it changes an attribute of rail 1, from 0.9 to 1.0. The
  // configReady event names none and changes the controller itself.
  EXPECT_DOUBLE_EQ(c.rail(1).envConfig->expectedVoltage(), 1.0);
  EXPECT_TRUE(c.config->configReady());
  // One record comes from the file and one from the event at 25, so adding an entry keeps the
  // earlier ones.
  EXPECT_EQ(h.controller("psoc0").psoc->faultRecords().size(), 2u);
  // Event 5 is the diagnostics command. The harness runs without the agent here, so the command
  // has nothing to go to and must say so in its result instead of throwing or passing silently.
  EXPECT_NE(file.timeline[5].apply(h), "") << "no diagnostics entry before the agent made one";
  // The NACK was injected for command 0x79 only, so the transfer has to be a read of the status
  // word to meet it.
  std::vector<Sim::Transfer> read{Sim::Transfer::read(Sim::Cmd::StatusWord, 2)};
  // The event allowed for two refused requests, and this uses one of them. The fault has no
  // duration, so the time given to the bus does not matter.
  EXPECT_FALSE(h.board().bus("b4").execute(0x34, read, 0.0).ok) << "the injected NACK";
  // Removes psoc0. The two checks after it look at the harness and at the bus separately, since a
  // device left on the bus would still hold address 64 and stand in the way of the later event
  // that adds a controller there.
  file.timeline[6].apply(h);
  EXPECT_FALSE(h.findController("psoc0"));
  EXPECT_FALSE(h.board().bus("b4").device(64));
  // Adds psoc0 again at its old address, and the next event gives it a status. They must be
  // applied in this order, because the second one refers to the controller the first one makes.
  file.timeline[7].apply(h);
  file.timeline[8].apply(h);
  // Looked up with findController first, as an assertion, so that the line below does not ask for
  // a controller that is absent.
  ASSERT_TRUE(h.findController("psoc0"));
  EXPECT_TRUE(h.controller("psoc0").status);
}

// A bus runs at the speed the file gives it, also one that only a later controller uses.
TEST(BoardFile, BusesRunAtTheirSpeeds) {
  // The buses "fast" and "slow" have chips from the start, "late" gets its chip only from the
  // event at 5, and "plain" is used but has no speed of its own. A listed bus without any chip is
  // refused, so this file also shows that a controller in the timeline counts as one. The four
  // controllers share the default address, which is allowed because each is on its own bus.
  BoardFile file = parseBoardFile(R"({"buses": {"fast": {"speedKHz": 400}, "late": {"speedKHz": 400},
      "slow": {"speedKHz": 100}},
    "controllers": [{"name": "a", "type": "psoc", "chip": {"bus": "fast"}},
                    {"name": "b", "type": "psoc", "chip": {"bus": "slow"}},
                    {"name": "c", "type": "psoc", "chip": {"bus": "plain"}}],
    "timeline": [{"at": 5, "event": "addController", "controller": {"name": "d", "type": "psoc",
                                                                    "chip": {"bus": "late"}}}]})",
                                  "speeds.json");
  SimHarness h(file.agent);
  buildBoard(file, h);
  // Applied before the speeds are read, so that the chip on "late" is there and the bus is seen as
  // the added controller uses it.
  file.timeline[0].apply(h);
  // The first pair spells out its type because the element type of the list is deduced from it;
  // the braces after it could not be deduced alone. The file's kHz are compared in Hz, 400
  // becoming 400000, and the unlisted bus runs at 100000.
  for (auto [bus, hz] : {std::pair{"fast", 400000u}, {"late", 400000u}, {"slow", 100000u}, {"plain", 100000u}})
    EXPECT_EQ(h.board().bus(bus).speedHz(), hz) << bus;
  // The address is the default 52, written as 0x34.
  EXPECT_TRUE(h.board().bus("late").device(0x34)) << "the added controller's chip is on it";
}

// Every kind of scripted fault, from a timeline event to what the bus answers.
TEST(BoardFileFaults, EveryKindIsReachableFromTheTimeline) {
  using Sim::Transfer;
  // One fault, one transfer made under it, and what must come back. The rows share a single test
  // and are run by the loop at its end.
  struct Case {
    char const* what;
    std::string event;  // the injectFault event's own fields
    // Copied for the run, so the table itself stays as written.
    Transfer transfer;
    double at;  // virtual time of the transfer, from the fault's injection
    // Gets the bus result for success and delay, and the transfer after it has run, because the
    // bytes that were read are stored in the transfer's data and not in the result.
    std::function<void(Sim::BusResult const&, Transfer const&)> check;
  };
  // Short form for the table. The count is the number of bytes asked for, and it decides how far a
  // replaced answer is filled up.
  auto read = [](std::uint32_t command, std::size_t n) { return Transfer::read(command, n); };
  // The rows come partly in pairs that show where a fault ends: a NACK for command 0x79 hits that
  // command but not the device id, and a chip offline for 5 seconds refuses at 4 and answers at 6.
  // Faults that alter data leave the transfer successful, so those rows must look at the bytes as
  // well.
  std::vector<Case> const cases{
      {"Nack", R"("fault": "nack", "command": "0x79")", read(Sim::Cmd::StatusWord, 2), 0,
       [](auto const& r, auto const&) { EXPECT_FALSE(r.ok); }},
      {"NackOtherCommand", R"("fault": "nack", "command": "0x79")", read(Sim::Cmd::DeviceId, 33), 0,
       [](auto const& r, auto const&) { EXPECT_TRUE(r.ok); }},
      {"OfflineForAWhile", R"("fault": "offline", "seconds": 5)", read(Sim::Cmd::StatusWord, 2), 4,
       [](auto const& r, auto const&) { EXPECT_FALSE(r.ok); }},
      {"BackAfterOffline", R"("fault": "offline", "seconds": 5)", read(Sim::Cmd::StatusWord, 2), 6,
       [](auto const& r, auto const&) { EXPECT_TRUE(r.ok); }},
      {"Delay", R"("fault": "delay", "seconds": 2.5)", read(Sim::Cmd::StatusWord, 2), 0,
       [](auto const& r, auto const&) {
         EXPECT_TRUE(r.ok);
         // The delay is reported in the result. The bus does not wait, so the row takes no real
         // time.
         EXPECT_DOUBLE_EQ(r.extraDelay, 2.5);
       }},
      {"DeviceIdWithoutSeparator", "\"fault\": \"replaceRead\", \"command\": \"0xFD\", \"bytes\": \"\\bUCD90120\"",
       read(Sim::Cmd::DeviceId, 33), 0,
       [](auto const& r, Transfer const& t) {
         EXPECT_TRUE(r.ok);
         // The bytes are given as a JSON text whose first escape is the byte 8. That is the block
         // count for the 8 characters of UCD90120, so the name stands at positions 1 to 8.
         EXPECT_EQ(std::string(t.data.begin() + 1, t.data.begin() + 9), "UCD90120");
         EXPECT_EQ(std::count(t.data.begin(), t.data.end(), '|'), 0);
         // Of the 33 bytes asked for, the event supplies 9. The remaining 24 are filled with the
         // default 0xFF, and the last one stands for them.
         EXPECT_EQ(t.data.back(), 0xFF);
       }},
      {"AllOnes", R"("fault": "replaceRead")", read(Sim::Cmd::StatusWord, 2), 0,
       [](auto const& r, Transfer const& t) {
         EXPECT_TRUE(r.ok);
         // With neither bytes nor a fill value given, the whole answer is the default fill byte.
         EXPECT_EQ(t.data, (std::vector<std::uint8_t>{0xFF, 0xFF}));
       }},
      {"WrongBlockCount", R"("fault": "patchRead", "command": "0xEA", "bytes": [3])", read(Sim::Cmd::LoggedFaults, 14),
       0,
       [](auto const& r, Transfer const& t) {
         EXPECT_TRUE(r.ok);
         // No offset is given, so the patch starts at byte 0, which here is the block count. The
         // chip's own count is 13, as the next row shows.
         EXPECT_EQ(t.data[0], 3);
       }},
      {"CorruptByte", R"("fault": "patchRead", "command": "0xEA", "offset": 1, "bytes": ["0x01"])",
       read(Sim::Cmd::LoggedFaults, 14), 0,
       [](auto const& r, Transfer const& t) {
         EXPECT_TRUE(r.ok);
         // The read of 14 bytes is one count byte and 13 data bytes. The patch starts at offset 1
         // and must leave the count alone.
         EXPECT_EQ(t.data[0], 13) << "the count byte is left as the chip answered";
         EXPECT_EQ(t.data[1], 1);
       }},
  };
  // Each case parses its own file and builds its own harness and board, so a fault left over from
  // one case cannot reach the next.
  for (auto const& c : cases) {
    // Adds the row's name to each failure inside the loop, which otherwise would not tell which
    // case it came from.
    SCOPED_TRACE(c.what);
    // The literal ends inside the injectFault event, after a comma. The row's fields complete it,
    // and the closing text then ends the event, the timeline and the file, so a row must not bring
    // its own braces or a leading comma.
    std::string text = R"({"controllers": [{"name": "ucd0", "type": "ucd9012", "chip": {"bus": "b"}}],
        "timeline": [{"at": 0, "event": "injectFault", "controller": "ucd0", )" +
                       c.event + "}]}";
    BoardFile file = parseBoardFile(text, "faults.json");
    SimHarness h(file.agent);
    buildBoard(file, h);
    ASSERT_EQ(file.timeline.size(), 1u);
    // The test applies the event itself, so the "at" of 0 in the file starts nothing. The fault
    // begins at the harness's current time.
    file.timeline[0].apply(h);
    // The bus takes a list and writes the bytes it reads into its elements, so the check below
    // must look at this copy and not at the row's transfer.
    std::vector<Transfer> ops{c.transfer};
    // The loop's clock goes on from earlier tests: the fault counts from now.
    Sim::BusResult r = h.board().bus("b").execute(0x34, ops, SimHarness::now() + c.at);
    c.check(r, ops[0]);
  }
}

// A controller can have two devices on its bus, the chip and the EEPROM. This shows that the
// event's device field picks one of them and leaves the other working.
TEST(BoardFileFaults, TheKernelPanicEepromTakesItsOwnFaults) {
  BoardFile file = parseBoardFile(
      R"({"controllers": [{"name": "ucd0", "type": "ucd9012", "chip": {"bus": "b"},
          "kernelPanicEeprom": {"address": 80}}],
          "timeline": [{"at": 0, "event": "injectFault", "controller": "ucd0", "device": "kernelPanicEeprom",
                        "fault": "nack"}]})",
      "faults.json");
  SimHarness h(file.agent);
  buildBoard(file, h);
  ASSERT_EQ(file.timeline.size(), 1u);
  file.timeline[0].apply(h);
  // The EEPROM is asked at its own address, 80, for 64 bytes from command 0. No command is named
  // in the event, so the NACK applies to whatever is requested next.
  std::vector<Sim::Transfer> eeprom{Sim::Transfer::read(0, 64)};
  EXPECT_FALSE(h.board().bus("b").execute(80, eeprom, 0).ok);
  // The control half of the test. The chip sits on the same bus at 0x34 and is asked after the
  // refusal, so a fault put on the whole bus or on the wrong device would show up here.
  std::vector<Sim::Transfer> chip{Sim::Transfer::read(Sim::Cmd::StatusWord, 2)};
  EXPECT_TRUE(h.board().bus("b").execute(0x34, chip, 0).ok) << "the chip beside it answers";
}

}  // namespace
}  // namespace RailmarshalTest
