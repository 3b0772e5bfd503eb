/*
 * Changes power-controller configuration entities through their setters and compares what
 * listeners record and getters return with literal expectations. Small recorder classes attach to
 * an entity, turn its callbacks into strings or a count, and have to be attached before the change
 * they are meant to see. Other tests pin defaults, values set from text, reads of absent keys, and
 * setters that find or create an entry by name. Entities are built afresh inside each test, so no
 * state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Hardware/Ucd9012/Config.h"
#include "PowerControllerShutdownAgent/PowerControllerShutdownSm.h"

namespace {

using namespace Hardware::Ucd9012;
using Calls = std::vector<std::string>;

// Overrides, by their exact names, the callbacks that the controller's
// configuration reactor relies on; any other callback records nothing.
class ControllerConfigCalls : public ControllerConfig::NotifieeConst {
 public:
  // Attaching must not record anything by itself: the "unwatched" row below expects an empty list
  // straight after construction and one unrelated change.
  explicit ControllerConfigCalls(Kiv::Ptr<ControllerConfig const> const& c) {
    notifierIs(c);
    isRegisteredNotifieeIs(true);
  }
  void onAutoStartPowerProgram() override { calls.push_back("autoStartPowerProgram"); }
  void onControllerState() override { calls.push_back("controllerState"); }
  void onGenerationIdReadVoltage() override { calls.push_back("generationIdReadVoltage"); }
  // std::to_string writes the id as digits, so rail 3 becomes "voltageRail 3". Appending the id
  // directly would add the character with that code.
  void onVoltageRail(Kiv::U8 id) override { calls.push_back("voltageRail " + std::to_string(id)); }
  // Runs for a notification about the collection as a whole, which carries no id; the text "all"
  // keeps it distinct from a change to one rail.
  void onVoltageRailkivImmediate() override { calls.push_back("voltageRail all"); }
  void onOperationalMode() override { calls.push_back("operationalMode"); }
  void onDiagModeConfig(Kiv::Name n) override { calls.push_back("diagModeConfig " + n); }
  void onDiagModeConfigkivImmediate() override { calls.push_back("diagModeConfig all"); }
  void onConfigReady() override { calls.push_back("configReady"); }
  void onReady() override { calls.push_back("ready"); }
  void onDebugPowerOff() override { calls.push_back("debugPowerOff"); }
  Calls calls;
};

// One row of the table: a single change and the complete, ordered list of callbacks it may cause.
// An extra callback fails the row just as a missing one does.
struct Change {
  char const* what;
  // Takes the base type, so the generic lambdas in the table can use only members reachable
  // through ControllerConfig, whichever model is passed in.
  std::function<void(ControllerConfig&)> apply;
  Calls expected;
};

TEST(ControllerConfig, ChangesReachTheCallbacksOfTheAgentsReactor) {
  // The "rail added" row captures this helper by reference, so it has to stay in scope for as long
  // as the table is used.
  auto rail = [](Kiv::U8 id) { return Kiv::make<VoltageRailConfig>(id, Kiv::Name("rail" + std::to_string(id))); };
  std::vector<Change> const changes = {
      {"power program", [](auto& c) { c.autoStartPowerProgramIs(true); }, {"autoStartPowerProgram"}},
      {"state",
       [](auto& c) { c.controllerStateIs(Hardware::PowerController::ControllerState::powerOn); },
       {"controllerState"}},
      {"read voltage", [](auto& c) { c.generationIdReadVoltageIs(5); }, {"generationIdReadVoltage"}},
      {"rail added", [&](auto& c) { c.voltageRailIs(3, rail(3)); }, {"voltageRail 3"}},
      {"rails resynced", [](auto& c) { c.voltageRailNotifyAll(); }, {"voltageRail all"}},
      {"mode", [](auto& c) { c.operationalModeIs(OperationalMode::diagnostics); }, {"operationalMode"}},
      {"diag mode entry", [](auto& c) { c.diagModeConfigIs(Kiv::Name("c1")); }, {"diagModeConfig c1"}},
      {"diag modes resynced", [](auto& c) { c.diagModeConfigNotifyAll(); }, {"diagModeConfig all"}},
      {"config ready", [](auto& c) { c.configReadyIs(true); }, {"configReady"}},
      {"ready", [](auto& c) { c.readyIs(true); }, {"ready"}},
      {"debug power off", [](auto& c) { c.debugPowerOffIs(true); }, {"debugPowerOff"}},
      {"unwatched", [](auto& c) { c.pollingEnabledIs(false); }, {}},
  };
  // Each row gets its own configuration and recorder, so a value set by one row can neither hide
  // nor add a callback in the next.
  for (auto const& change : changes) {
    auto cfg = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("c1"));  // the reactor watches a model's configuration
    // The recorder has to be in place before apply runs, or the change would go unrecorded.
    auto calls = Kiv::make<ControllerConfigCalls>(cfg);
    change.apply(*cfg);
    EXPECT_EQ(calls->calls, change.expected) << change.what;
  }
}

TEST(ControllerConfig, DefaultsLeaveTheControllerWaitingAndPolled) {
  auto cfg = Kiv::make<PsocControllerConfig>(Kiv::Name("c1"));
  EXPECT_EQ(cfg->controllerState(), Hardware::PowerController::ControllerState::unknown);
  EXPECT_FALSE(cfg->autoStartPowerProgram());
  EXPECT_FALSE(cfg->configReady());
  EXPECT_FALSE(cfg->ready());
  // Polling is the one flag here that starts out on, which is why the "unwatched" row above sets
  // it to false to make a real change.
  EXPECT_TRUE(cfg->pollingEnabled());
  EXPECT_FALSE(cfg->shutdownEnabled());
  EXPECT_EQ(cfg->operationalMode(), OperationalMode::normal);
  auto rail = Kiv::make<VoltageRailConfig>(Kiv::Name("r"));
  // std::isinf accepts both signs, so the comparison with zero is needed to pin the limits to
  // negative infinity.
  for (double limit : {rail->overrideVoutUvLimit(), rail->overrideVoutOvLimit(), rail->overridePowerGoodOff()})
    EXPECT_TRUE(std::isinf(limit) && limit < 0);
  auto status = Kiv::make<ControllerStatus>(Kiv::Name("c1"));
  EXPECT_EQ(status->kernelPanicEepromState(), 0u);
  EXPECT_FALSE(status->kernelPanicEepromCleared());
}

TEST(ControllerConfig, BoardFilesSetValuesByText) {
  auto cfg = Kiv::make<Ucd9032ControllerConfig>(Kiv::Name("c1"));
  EXPECT_TRUE(cfg->kivValueIs("controllerState", "powerOn"));
  EXPECT_EQ(cfg->controllerState(), Hardware::PowerController::ControllerState::powerOn);
  // Text may be a value's name or its number: "3" gives emergencyShutdown. "on" is neither, so the
  // setter returns false.
  EXPECT_TRUE(cfg->kivValueIs("controllerState", "3"));
  EXPECT_EQ(cfg->controllerState(), Hardware::PowerController::ControllerState::emergencyShutdown);
  EXPECT_FALSE(cfg->kivValueIs("controllerState", "on"));
  EXPECT_TRUE(cfg->kivValueIs("operationalMode", "diagnostics"));
  // The model name is plain text and is not tied to the class: a Ucd9032 configuration accepts
  // "Psoc5".
  EXPECT_TRUE(cfg->kivValueIs("modelName", "Psoc5"));
  EXPECT_EQ(cfg->modelName(), "Psoc5");
  auto rail = Kiv::make<VoltageRailConfig>(Kiv::Name("r"));
  // Moves the limit off its default of negative infinity first, so that the infinity read at the
  // end must come from parsing "-inf".
  EXPECT_TRUE(rail->kivValueIs("overrideVoutUvLimit", "0.9"));
  EXPECT_TRUE(rail->kivValueIs("overrideVoutUvLimit", "-inf"));
  EXPECT_TRUE(std::isinf(rail->overrideVoutUvLimit()));
}

TEST(ControllerConfig, RailsAreWalkedInAscendingIdAndDescribedByTheirEnvironment) {
  auto cfg = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("c1"));
  // Inserted out of order on purpose: 3, 1, 2 must come back as 1, 2, 3, so the walk follows the
  // ids and not the order of insertion.
  for (Kiv::U8 id : {3, 1, 2}) cfg->newVoltageRail(id, Kiv::Name("rail" + std::to_string(id)));
  std::vector<int> ids;
  for (auto const& [id, rail] : cfg->voltageRail()) ids.push_back(rail->id());
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));

  auto rail = cfg->voltageRail(2);
  EXPECT_EQ(rail->name(), "rail2");
  // The rail has no description until an environment configuration is attached. It then answers
  // with that object's text, "VCC 1.2V".
  EXPECT_EQ(rail->description(), "");
  auto env = Kiv::make<Environment::Power::VoltageRailConfig>(Kiv::Name("vcc"));
  env->descriptionIs("VCC 1.2V");
  rail->voltageRailEnvConfigIs(env);
  EXPECT_EQ(rail->description(), "VCC 1.2V");
}

TEST(ControllerConfig, CauseTablesAnswerAbsentKeysWithNoCause) {
  auto cfg = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("c1"));
  // Key 7 goes in before key 2, so the final check that the table begins at 2 shows ordering by
  // key.
  cfg->reloadCauseIs(7, {ReloadCauses::overTemp, CauseType::rail, 4, true});
  cfg->reloadCauseIs(2, {ReloadCauses::powerLoss, CauseType::gpi, 1, false});
  EXPECT_EQ(cfg->reloadCause(7).matchPage, 4u);
  // Reading an absent key yields a default record instead of failing, so callers have to look at
  // the cause to tell whether there is one.
  EXPECT_EQ(cfg->reloadCause(3), UcdCause{});
  // The cause "none" has the number 1, not 0, so a default record has to set it explicitly; zero
  // filling would give another cause.
  EXPECT_EQ(cfg->psocReloadCause(0).cause, ReloadCauses::none);
  EXPECT_EQ(cfg->reloadCause().begin()->first, 2u);
}

// Collects the text of every value-collection element of a dump.
class ElementTexts : public Kiv::AttrVisitor {
 public:
  // These three overrides drop plain values, references and entity elements, leaving texts with
  // just the keyed value records.
  void value(char const*, std::string const&, Kiv::TextKind) override {}
  void reference(char const*, Kiv::Entity const*) override {}
  void element(char const*, std::string const&, Kiv::Entity const*) override {}
  void elementValue(char const* attr, std::string const& key, std::string const& text, Kiv::TextKind) override {
    texts.push_back(std::string(attr) + "[" + key + "] " + text);
  }
  std::vector<std::string> texts;
};

TEST(ControllerConfig, DumpsShowCauseRecords) {
  auto cfg = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("c1"));
  // The mask is given in hexadecimal but dumped in decimal: 0x81 is 128 + 1, shown as 129.
  cfg->pageFaultCauseIs(1, {ReloadCauses::internalRail, 3, 0x81});
  cfg->externalVoltageRailIs(0, {3, 1});
  ElementTexts dump;
  cfg->kivVisit(dump);
  EXPECT_EQ(dump.texts, (std::vector<std::string>{
                            "pageFaultCause[1] cause internalRail faultByte 3 faultMask 129",
                            "externalVoltageRail[0] railNum 3 railFaultType 1",
                        }));
}

TEST(DiagEntries, InstantiatingSettersFindTheEntryOfANameOrMakeIt) {
  auto cfg = Kiv::make<Ucd9012ControllerConfig>(Kiv::Name("c1"));
  auto calls = Kiv::make<ControllerConfigCalls>(cfg);
  // The first call creates the entry and notifies. The second finds it and returns the same
  // object, so the recorder still holds a single "diagModeConfig c1".
  auto mode = cfg->diagModeConfigIs(Kiv::Name("c1"));
  EXPECT_EQ(cfg->diagModeConfigIs(Kiv::Name("c1")), mode);
  EXPECT_EQ(calls->calls, (Calls{"diagModeConfig c1"}));

  auto command = mode->diagCommandConfigIs(Kiv::Name("c1"));
  // Stops the test here on a null pointer, because the following lines dereference the command.
  ASSERT_TRUE(command);
  EXPECT_EQ(command->name(), "c1");
  EXPECT_EQ(mode->diagCommandConfigIs(Kiv::Name("c1")), command);
  // A mode has one current command: asking for "c2" makes a new object, and diagCommandConfig()
  // then returns it in place of "c1".
  auto other = mode->diagCommandConfigIs(Kiv::Name("c2"));
  EXPECT_NE(other, command);
  EXPECT_EQ(mode->diagCommandConfig(), other);

  auto status = Kiv::make<ControllerStatus>(Kiv::Name("c1"));
  auto diag = status->diagStatusIs(Kiv::Name("c1"));
  EXPECT_EQ(status->diagStatusIs(Kiv::Name("c1")), diag);
  // Statuses are kept as a collection, so its size of 1 confirms that the repeated name added
  // nothing.
  EXPECT_EQ(status->diagStatusSize(), 1u);
}

// The diagnostics client's handshake: only the epoch starts work.
class DiagConfigCalls : public Ucd9012DiagConfig::NotifieeConst {
 public:
  explicit DiagConfigCalls(Kiv::Ptr<Ucd9012DiagConfig const> const& c) {
    notifierIs(c);
    isRegisteredNotifieeIs(true);
  }
  void onEpoch() override { ++epochs; }
  int epochs = 0;
};

TEST(DiagEntries, ACommandIsWrittenBeforeItsEpoch) {
  auto command = Kiv::make<Ucd9012DiagConfig>(Kiv::Name("c1"));
  auto calls = Kiv::make<DiagConfigCalls>(command);
  // Command and parameters are written first, and the epoch last. A listener that acts in onEpoch
  // can then read a complete request; raising the epoch earlier could start work on stale
  // parameters.
  command->commandIs(1);
  command->parameterIs(0, "5");
  command->parameterIs(1, "2");
  EXPECT_EQ(calls->epochs, 0);
  command->epochIs(1);
  EXPECT_EQ(calls->epochs, 1);
  EXPECT_EQ(command->parameter(1), "2");
  // An index that was not written reads as empty text.
  EXPECT_EQ(command->parameter(2), "");
}

// Records the names a directory reports. Additions and removals arrive through the same callback
// with just the name, so a listener has to look the name up to tell which happened.
class DirCalls : public Config::NotifieeConst {
 public:
  explicit DirCalls(Kiv::Ptr<Config const> const& c) {
    notifierIs(c);
    isRegisteredNotifieeIs(true);
  }
  void onController(Kiv::Name n) override { calls.push_back(n); }
  void onControllerkivImmediate() override { calls.push_back("all"); }
  Calls calls;
};

TEST(ConfigDir, KeepsEachControllersModelAndReportsItsChanges) {
  auto dir = Kiv::make<Config>(Kiv::Name("ucd90120"));
  auto calls = Kiv::make<DirCalls>(dir);
  dir->newController<PsocControllerConfig>(Kiv::Name("psoc"));
  // Creating the model and then setting it under the same name yields one "ucd" record in total.
  dir->controllerIs(Kiv::Name("ucd"), dir->newRealUcd9012Controller(Kiv::Name("ucd")));
  dir->controllerNotifyAll();
  dir->controllerDel(Kiv::Name("psoc"));
  // In order: "psoc" added, "ucd" added, the resync as "all", then "psoc" again for its deletion.
  EXPECT_EQ(calls->calls, (Calls{"psoc", "ucd", "all", "psoc"}));
  // The directory hands back a general controller pointer; the cast succeeds for the stored model
  // and gives null for the other.
  EXPECT_TRUE(Kiv::ptr_cast<Ucd9012ControllerConfig>(dir->controller(Kiv::Name("ucd"))));
  EXPECT_FALSE(Kiv::ptr_cast<PsocControllerConfig>(dir->controller(Kiv::Name("ucd"))));
}

TEST(EnvironmentRail, MarginLimitsReadUnderEitherName) {
  auto rail = Kiv::make<Environment::Power::VoltageRailConfig>(Kiv::Name("vcc"));
  EXPECT_EQ(rail->marginLowPercentLimit(), 0);  // nothing may be margined until the board allows it
  // Both text names write one attribute: 7 set through maxMarginLowPercent is read by
  // marginLowPercentLimit(), and 3 set through the other name replaces it.
  EXPECT_TRUE(rail->kivValueIs("maxMarginLowPercent", "7"));
  EXPECT_TRUE(rail->kivValueIs("maxMarginHighPercent", "9"));
  EXPECT_EQ(rail->marginLowPercentLimit(), 7);
  EXPECT_EQ(rail->marginHighPercentLimit(), 9);
  EXPECT_TRUE(rail->kivValueIs("marginLowPercentLimit", "3"));
  EXPECT_EQ(rail->marginLowPercentLimit(), 3);
  // An oversized number is refused rather than cut down to fit.
  EXPECT_FALSE(rail->kivValueIs("maxMarginLowPercent", "300"));
  EXPECT_TRUE(rail->kivValueIs("marginLevel", "low"));
  EXPECT_EQ(rail->marginLevel(), Environment::Power::MarginLevel::low);
  EXPECT_FALSE(rail->kivValueIs("maxMarginPercent", "1"));
}

TEST(ShutdownSm, KeepsWhatItIsMadeWithAndShowsItsSwitch) {
  auto cfg = Kiv::make<PsocControllerConfig>(Kiv::Name("c1"));
  auto fuse = Kiv::make<Power::SoftwareFuse>(Kiv::Name("thermoPowerCtrl"));
  auto sm =
      PowerControllerShutdownAgent::PowerControllerShutdownSm::PowerControllerShutdownSmIs(Kiv::Name("c1"), cfg, fuse);
  EXPECT_EQ(sm->name(), "c1");
  EXPECT_EQ(sm->powerControllerCfg(), cfg);
  EXPECT_EQ(sm->thermoPowerFuse(), fuse);
  EXPECT_FALSE(sm->notificationActive());
  // The setter and getter names differ: hasNotificationActiveIs writes the switch that
  // notificationActive reads.
  sm->hasNotificationActiveIs(true);
  EXPECT_TRUE(sm->notificationActive());
}

}  // namespace
