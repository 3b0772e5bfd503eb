/*
 * Builds a simulated board around the agent library and owns it for the length of a run. The
 * constructor clears process-wide state and publishes the directories that later calls fill.
 * addController turns a plan into a chip, entities and optional parts, publishing the
 * configuration last; removeController takes them all away again. start points the library's
 * exported settings at sandbox files before it starts the agent, and stop puts them back before it
 * lets the host go. As the database and the SMBus backend are shared by the process, a second
 * harness would wipe the state of a first one still alive.
 */
#include "SimHarness.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>

#include "Kiv/Clock.h"
#include "Kiv/Singleton.h"
#include "Korvel/Database.h"
#include "Korvel/Dump.h"
#include "Sim/UcdModel.h"
#include "SmbusClient/SmbusDir.h"
#include "Stage/Stage.h"

namespace RailmarshalTest {

namespace {

using Hardware::Ucd9012::ControllerConfig;

// Keeps the EEPROM's write protection on the level of its Gpo, as the board wires it.
class WriteProtectFollower : public Kiv::Reactor<Fru::Gpo::NotifieeConst, Sim::Eeprom> {
 public:
  using Reactor::Reactor;
  void onAsserted() override { follow(); }
  // Copies the present level rather than a change, so buildEeprom can also call it to set the
  // starting state. Without an owner it does nothing.
  void follow() {
    if (owner()) owner()->writeProtectedIs(watched()->asserted());
  }
};

// The pattern must contain %d, or the replace throws std::out_of_range. For cell 2,
// hardware/cell/%d/ becomes hardware/cell/2/.
std::string cellPath(char const* pattern, unsigned cellId) {
  std::string p = pattern;
  return p.replace(p.find("%d"), 2, std::to_string(cellId));
}

// A count in the plan wins. Otherwise the highest rail id decides, because rail n sits on page n -
// 1: rails 1 and 4 need four pages. A plan without rails still gets one page.
std::size_t psocPagesFor(ControllerPlan const& plan) {
  if (plan.psocPages) return plan.psocPages;
  unsigned highest = 1;
  for (auto const& r : plan.rails) highest = std::max(highest, r.id);
  return highest;
}

// Used by both check and buildRails, so that the name tested is the name created.
std::string railName(ControllerPlan const& plan, RailPlan const& r) {
  return r.name.empty() ? plan.name + "-rail" + std::to_string(r.id) : r.name;
}

// The PSoC kind has a null default, from which no string can be made, so callers ask psocChip()
// before they come here.
std::string chipModelOf(ControllerPlan const& plan) {
  if (!plan.chipModel.empty()) return plan.chipModel;
  return kindInfo(plan.kind).defaultChipModel;
}

// Gives the different configuration types one common signature, so that the table of kinds can
// hold their factories side by side.
template <class Config>
Kiv::Ptr<ControllerConfig> newConfigOf(Kiv::Name const& name) {
  return Kiv::make<Config>(name);
}

using Hardware::Ucd9012::PsocControllerConfig;
using Hardware::Ucd9012::Ucd9012ControllerConfig;
using Hardware::Ucd9012::Ucd9032ControllerConfig;
using Models = Hardware::Ucd9012::Config;

// Ties each kind to its name in board files, its configuration type, its model collection and its
// default chip model. The casts rely on the configuration having come from the factory in the same
// row. A kind without a row makes kindInfo throw.
ControllerKindInfo const kinds[] = {
    {ControllerKind::ucd9012, "ucd9012", newConfigOf<Ucd9012ControllerConfig>,
     [](Models& m, Kiv::Name const& n, Kiv::Ptr<ControllerConfig> const& c) {
       m.realUcd9012ControllerIs(n, Kiv::ptr_cast<Ucd9012ControllerConfig>(c));
     },
     "UCD90120"},
    {ControllerKind::ucd90320, "ucd90320", newConfigOf<Ucd9032ControllerConfig>,
     [](Models& m, Kiv::Name const& n, Kiv::Ptr<ControllerConfig> const& c) {
       m.realUcd9032ControllerIs(n, Kiv::ptr_cast<Ucd9032ControllerConfig>(c));
     },
     "UCD90320"},
    {ControllerKind::psoc, "psoc", newConfigOf<PsocControllerConfig>,
     [](Models& m, Kiv::Name const& n, Kiv::Ptr<ControllerConfig> const& c) {
       m.realPsocControllerIs(n, Kiv::ptr_cast<PsocControllerConfig>(c));
     },
     nullptr},
};

}  // namespace

ControllerKindInfo const& kindInfo(ControllerKind kind) {
  for (auto const& k : kinds)
    if (k.kind == kind) return k;
  throw std::invalid_argument("a controller kind without an entry");
}

// Returns null for an unknown name, leaving the wording and place of the refusal to the caller.
ControllerKindInfo const* kindNamed(std::string const& name) {
  for (auto const& k : kinds)
    if (name == k.name) return &k;
  return nullptr;
}

std::string kindNames() {
  std::string text;
  std::size_t n = std::size(kinds);
  // Puts commas between the names and the word or before the last one, which for this table gives
  // "ucd9012", "ucd90320" or "psoc".
  for (std::size_t i = 0; i < n; ++i)
    text += (i == 0 ? "" : i + 1 == n ? " or " : ", ") + std::string("\"") + kinds[i].name + "\"";
  return text;
}

std::string defaultPluginPath() { return RAILMARSHAL_PLUGIN; }

// buildChip sets exactly one of the two pointers, so this may be called only after it.
Sim::PmbusChip& Controller::chip() const {
  if (ucd) return *ucd;
  return *psoc;
}

Rail const& Controller::rail(unsigned id) const {
  auto it = rails.find(id);
  if (it == rails.end()) throw std::out_of_range(name + " has no rail " + std::to_string(id));
  return it->second;
}

// Rail 1 is page 0. An id of 0 would wrap to page 255, so ids must start at 1.
Sim::Rail& Controller::chipRail(unsigned id) const { return chip().rail(static_cast<std::uint8_t>(id - 1)); }

SimHarness::SimHarness(AgentPlan agent, int traceLevel) : agent_(std::move(agent)) {
  makeSandbox();
  // Has to come before publishDirectories, because it clears the database that the directories are
  // created in.
  reset();
  Kiv::traceLevelIs(traceLevel);
  publishDirectories();
}

// The agent is stopped first, while the board and the entities it uses still exist. The sandbox is
// deleted only if makeSandbox created it; a directory named in the plan is left in place.
SimHarness::~SimHarness() {
  stop();
  controllers_.clear();
  Korvel::database().clear();
  Hardware::smbusBackendIs(nullptr);
  Stage::reset();
  Glintlog::shutdown();
  if (ownSandbox_) std::filesystem::remove_all(sandbox_);
}

std::vector<char const*> settingNames() {
  std::vector<char const*> names(std::begin(writtenFileSettings), std::end(writtenFileSettings));
  names.push_back(readFileSetting);
  return names;
}

void SimHarness::makeSandbox() {
  sandbox_ = agent_.filesDir;
  if (sandbox_.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "railmarshal-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so afterwards pattern holds the path of the
    // directory really made.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory: " + pattern);
    sandbox_ = pattern;
    ownSandbox_ = true;
  }
  // Every setting gets a sandbox file as its default, so a run keeps to its own directory unless
  // settingIs overrides one.
  for (char const* setting : settingNames()) settings_[setting] = sandboxFile(setting);
}

std::string SimHarness::sandboxFile(std::string const& name) const {
  return (std::filesystem::path(sandbox_) / name).string();
}

// Forgets what an earlier test or run left in the process-wide state.
void SimHarness::reset() {
  // Lets work that is already due finish before the database and the other state are cleared
  // beneath it.
  Kiv::eventLoop().runUntil(Kiv::now());
  Korvel::database().clear();
  Stage::reset();
  Kiv::singletonDel(SmbusClient::SmbusDir::kivStaticTypeName());
  Kiv::traceCaptureIs(true);
  Kiv::traceLinesClear();
  Kiv::logRecordsClear();
  Kiv::logPolicyIs(nullptr);
  Kiv::logObserverIs(nullptr);
  Kiv::eventLoop().realtimeIs(false);
  Glintlog::shutdown();
  // A new board for each harness, so that no chip attached by an earlier one remains on a bus.
  board_ = std::make_shared<Sim::Board>();
  Hardware::smbusBackendIs(board_);
}

// For cell 1 the result is hardware/cell/1/powercontroller/config/ucd90120. The last part is fixed
// and does not follow the kinds of the controllers below it.
std::string SimHarness::configPath() const {
  return system() ? "hardware/powercontroller/config/ucd90120"
                  : cellPath("hardware/cell/%d/powercontroller/config/ucd90120", agent_.cellId);
}

std::string SimHarness::statusPath() const {
  return system() ? "hardware/powercontroller/status/ucd90120"
                  : cellPath("hardware/cell/%d/powercontroller/status/ucd90120", agent_.cellId);
}

void SimHarness::publishDirectories() {
  auto& db = Korvel::database();
  config_ = db.newEntity<Hardware::Ucd9012::Config>(configPath());
  status_ = db.newEntity<Hardware::Ucd9012::Status>(statusPath());
  envConfig_ = db.newEntity<Environment::Power::Config>(envConfigPath);
  envStatus_ = db.newEntity<Environment::Power::Status>(envStatusPath);
  gpioDir_ = db.newEntity<Kiv::Dir>(gpioConfigPath);
}

// Everything that could refuse the controller, checked before anything is built.
void SimHarness::check(ControllerPlan const& plan) const {
  if (plan.name.empty()) throw std::invalid_argument("a controller needs a name");
  // The second test also catches a name that was put into the configuration directory without
  // addController.
  if (controllers_.count(plan.name) || config_->controller(plan.name))
    throw std::invalid_argument("controller name in use: " + plan.name);
  // Called only for its exception on an unknown model.
  if (!kindInfo(plan.kind).psocChip()) Sim::ucdModel(chipModelOf(plan));
  std::set<unsigned> addresses{plan.address};
  if (plan.kernelPanicEepromAddress && !addresses.insert(*plan.kernelPanicEepromAddress).second)
    throw std::invalid_argument("the kernel-panic EEPROM and the chip of " + plan.name + " share an address");
  // A bus that does not exist yet has nothing attached, so only the range of the addresses is
  // tested for it.
  Sim::Bus* bus = board_->findBus(plan.bus);
  // The range test comes before the cast to one byte, which would turn 256 into address 0. 0x7F is
  // the top of the seven-bit address range.
  for (unsigned a : addresses)
    if (a > 0x7F || (bus && bus->device(static_cast<std::uint8_t>(a))))
      throw std::invalid_argument("address " + std::to_string(a) + " on " + plan.bus + " is not free");
  std::set<unsigned> ids;
  std::set<std::string> names;
  for (auto const& r : plan.rails) {
    // Compared with its default filled in, so an unnamed rail 2 of a controller main clashes with
    // another rail named main-rail2.
    std::string name = railName(plan, r);
    if (r.id > 255 || !ids.insert(r.id).second) throw std::invalid_argument("bad or repeated rail id on " + plan.name);
    if (!names.insert(name).second || envConfig_->voltageRail(name) || envStatus_->voltageRail(name))
      throw std::invalid_argument("rail name in use: " + name);
  }
}

// check runs first, so a plan it refuses leaves nothing half built. prepare works on a complete
// controller whose configuration is not yet published, so the agent first sees it with all
// settings in place.
Controller& SimHarness::addController(ControllerPlan const& plan) {
  check(plan);
  auto c = std::make_unique<Controller>();
  c->name = plan.name;
  c->kind = plan.kind;
  c->bus = plan.bus;
  c->address = plan.address;
  buildChip(*c, plan);
  // A UCD chip lends its model's name as the default model name, and a PSoC chip gets a fixed
  // text. A modelName in the plan overrides both.
  c->config = newConfig(plan, c->ucd ? c->ucd->model().name : "Psoc");
  buildRails(*c, plan);
  if (plan.resetPin) buildPins(*c);
  if (plan.kernelPanicEepromAddress) buildEeprom(*c, *plan.kernelPanicEepromAddress);
  // The map holds pointers, so the returned reference stays valid while other controllers come and
  // go, until this one is removed.
  Controller& added = *controllers_.emplace(plan.name, std::move(c)).first->second;
  if (plan.prepare) plan.prepare(added);
  publishConfig(added);
  if (plan.withStatus) addStatus(plan.name);
  return added;
}

void SimHarness::buildChip(Controller& c, ControllerPlan const& plan) {
  if (kindInfo(plan.kind).psocChip())
    c.psoc = std::make_shared<Sim::PsocChip>(psocPagesFor(plan));
  else
    c.ucd = std::make_shared<Sim::UcdChip>(chipModelOf(plan));
  Sim::Bus& bus = board_->bus(plan.bus);
  // This can switch the bus log on but not off: a bus that was already logging goes on doing so
  // when a further chip joins it.
  bus.logEnabledIs(busLogEnabled_ || bus.logEnabled());
  if (c.ucd)
    bus.attach(static_cast<std::uint8_t>(plan.address), c.ucd);
  else
    bus.attach(static_cast<std::uint8_t>(plan.address), c.psoc);
}

Kiv::Ptr<ControllerConfig> SimHarness::newConfig(ControllerPlan const& plan, std::string const& model) const {
  Kiv::Ptr<ControllerConfig> cfg = kindInfo(plan.kind).newConfig(plan.name);
  cfg->modelNameIs(plan.modelName.empty() ? model : plan.modelName);
  cfg->controllerStateIs(plan.controllerState);
  cfg->autoStartPowerProgramIs(plan.autoStartPowerProgram);
  cfg->shutdownEnabledIs(plan.shutdownEnabled);
  cfg->configReadyIs(plan.configReady);
  // The descriptor is created in config_ under the controller's name, by which removeController
  // deletes it. The configuration itself stays outside config_ until publishConfig.
  auto desc = config_->newOvraDesc(plan.name);
  desc->busNameIs(plan.bus);
  desc->addressIs(static_cast<Kiv::U8>(plan.address));
  cfg->busDescIs(desc);
  return cfg;
}

// Each rail becomes an entity in the environment's configuration, one in its status and one in the
// controller's configuration, the last linked to the other two. All but the controller's own use
// the full rail name as their key.
void SimHarness::buildRails(Controller& c, ControllerPlan const& plan) {
  for (auto const& r : plan.rails) {
    std::string name = railName(plan, r);
    Rail rail;
    rail.envConfig = envConfig_->newVoltageRail(name);
    rail.envConfig->expectedVoltageIs(r.expectedVoltage);
    rail.envConfig->descriptionIs(r.description);
    rail.status = envStatus_->newVoltageRail(name);
    rail.config = c.config->newVoltageRail(static_cast<Kiv::U8>(r.id), Kiv::Name(name));
    rail.config->voltageRailEnvConfigIs(rail.envConfig);
    rail.config->voltageRailEnvStatusIs(rail.status);
    auto page = static_cast<std::uint8_t>(r.id - 1);
    // A rail beyond the chip's pages keeps its entities but has no simulated output.
    if (page < c.chip().pageCount()) {
      Sim::Rail& chipRail = c.chip().rail(page);
      chipRail.exponentIs(r.exponent);
      // The chip delivers the expected voltage unless the plan gives chipVolts, which lets a test
      // make the two differ.
      chipRail.nominalVolts = r.chipVolts.value_or(r.expectedVoltage);
    }
    c.rails.emplace(r.id, rail);
  }
}

void SimHarness::buildPins(Controller& c) {
  c.resetPinConfig = Kiv::make<Hardware::Gpio::PinConfig>(c.name + "-resetPin");
  c.resetPinStatus = Kiv::make<Hardware::Gpio::PinStatus>(c.name + "-resetPinStatus");
  c.resetPinStatus->pinConfigIs(c.resetPinConfig);
  // Both pin entities are entered under their own names, and removeController uses the same names
  // to take them out.
  gpioDir_->entryIs(c.resetPinConfig->name(), c.resetPinConfig);
  gpioDir_->entryIs(c.resetPinStatus->name(), c.resetPinStatus);
  c.config->resetPinConfigIs(c.resetPinConfig);
  c.config->resetPinStatusIs(c.resetPinStatus);
}

void SimHarness::buildEeprom(Controller& c, unsigned address) {
  c.eeprom = std::make_shared<Sim::Eeprom>();
  c.eepromAddress = address;
  board_->bus(c.bus).attach(static_cast<std::uint8_t>(address), c.eeprom);
  auto desc = config_->newOvraDesc(c.name + "-kernelPanicEeprom");
  desc->busNameIs(c.bus);
  desc->addressIs(static_cast<Kiv::U8>(address));
  c.eepromWriteProtect = Kiv::make<Fru::Gpo>(c.name + "-kernelPanicEepromWp");
  auto follower = Kiv::makeReactor<WriteProtectFollower>(c.eepromWriteProtect, c.eeprom.get());
  // Sets the starting level by hand, since the Gpo has not changed yet and there is nothing to
  // react to.
  follower->follow();
  // The follower got a plain pointer to the EEPROM. Keeping it in the controller, which also holds
  // the EEPROM, ties their lifetimes together.
  c.wpFollower_ = follower;
  c.config->kernelPanicEepromOvraIs(desc);
  c.config->kernelPanicEepromWpIs(c.eepromWriteProtect);
}

// The model collection first, so that the board's view is whole when the
// agent hears of the new controller.
void SimHarness::publishConfig(Controller& c) const {
  kindInfo(c.kind).publish(*config_, c.name, c.config);
  config_->controllerIs(c.name, c.config);
}

Controller& SimHarness::controller(std::string const& name) {
  auto it = controllers_.find(name);
  if (it == controllers_.end()) throw std::out_of_range("no controller " + name);
  return *it->second;
}

Controller const* SimHarness::findController(std::string const& name) const {
  auto it = controllers_.find(name);
  return it == controllers_.end() ? nullptr : it->second.get();
}

// A second call keeps the status entity that is already there.
void SimHarness::addStatus(std::string const& name) {
  Controller& c = controller(name);
  if (!c.status) c.status = status_->newController(name);
}

void SimHarness::removeController(std::string const& name) {
  Controller& c = controller(name);
  // The controller leaves the configuration first, so that it is withdrawn before its rails, pins
  // and chip are taken away.
  config_->controllerDel(name);
  // The name is deleted from all three model collections without asking for the kind, though only
  // one of them was given it.
  config_->realUcd9012ControllerDel(name);
  config_->realUcd9032ControllerDel(name);
  config_->realPsocControllerDel(name);
  config_->ovraDescDel(name);
  config_->ovraDescDel(name + "-kernelPanicEeprom");
  status_->controllerDel(name);
  for (auto const& [id, rail] : c.rails) {
    envConfig_->voltageRailDel(rail.envConfig->name());
    envStatus_->voltageRailDel(rail.status->name());
  }
  if (c.resetPinConfig) {
    gpioDir_->entryDel(c.resetPinConfig->name());
    gpioDir_->entryDel(c.resetPinStatus->name());
  }
  Sim::Bus& bus = board_->bus(c.bus);
  bus.detach(static_cast<std::uint8_t>(c.address));
  if (c.eeprom) bus.detach(static_cast<std::uint8_t>(c.eepromAddress));
  // Erased last, because this destroys the Controller that c refers to.
  controllers_.erase(name);
}

void SimHarness::start(std::string const& pluginPath) {
  if (!host_) host_ = std::make_unique<AgentBase::AgentHost>(pluginPath);
  // Must run after the host exists, since the library has to be loaded for its variables to be
  // found, and before the agent starts, so that it begins with the sandbox paths.
  applySettings();
  AgentBase::AgentOptions o;
  o.name = agent_.name;
  o.agentKorvelName = agent_.korvelName;
  o.cellId = static_cast<Kiv::U16>(agent_.cellId);
  for (auto const& [k, v] : agent_.extraArgs) o.extraArgs[k] = v;
  host_->start(o);
  // The mounts complete on the next turn of the loop.
  runFor(0.0);
}

// Null before start and after stop.
Kiv::Ptr<AgentBase::CAgent> SimHarness::agent() const { return host_ ? host_->agent() : nullptr; }

void SimHarness::stop() {
  if (!host_) return;
  host_->stop();
  // The order counts: work still due runs while the library is held, then the settings are
  // restored while their variables are sure to exist, and only then is the host released.
  Kiv::eventLoop().runUntil(Kiv::now());
  restoreSettings();
  host_.reset();
}

void SimHarness::settingIs(std::string const& name, std::string const& value) {
  settings_[name] = value;
  // The library's variables point into the strings of settings_. Assigning a string can move its
  // buffer, so the pointers must be written again at once. Without a host the value waits for
  // start, which is also when an unknown name is refused.
  if (host_) applySettings();
}

// The exported settings are plain char* variables of the loaded library. A
// program that links the library and names a setting holds the variable
// itself (a copy relocation), and the library uses that copy: the global
// look-up finds it first.
void SimHarness::applySettings() {
  // RTLD_NOLOAD yields a handle only if the library is already loaded. The handle still counts as
  // a reference, so each way out below closes it, which does not unload the library while the host
  // holds it.
  void* library = dlopen(host_->libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) throw std::invalid_argument("the agent library is not loaded");
  for (auto& [name, value] : settings_) {
    // The name is looked up through the library's own handle first, because the global look-up
    // alone would also accept an unrelated symbol of the program.
    if (!dlsym(library, name.c_str())) {
      std::string known;
      for (char const* setting : settingNames())
        if (dlsym(library, setting)) known += (known.empty() ? "" : ", ") + std::string(setting);
      dlclose(library);
      throw UnknownSetting("the agent library exports no setting " + name + "; its settings: " + known);
    }
    void* global = dlsym(RTLD_DEFAULT, name.c_str());
    auto* variable = static_cast<char**>(global ? global : dlsym(library, name.c_str()));
    // try_emplace keeps the first pointer seen, so applying settings again does not overwrite the
    // library's own default with a sandbox path.
    settingDefaults_.try_emplace(variable, *variable);
    *variable = value.data();
  }
  dlclose(library);
}

// Afterwards no variable points into settings_ any more, and the next start records the defaults
// afresh.
void SimHarness::restoreSettings() {
  for (auto const& [variable, original] : settingDefaults_) *variable = original;
  settingDefaults_.clear();
}

void SimHarness::reachSwitchover() const { Stage::reach(switchoverStage); }

double SimHarness::now() { return Kiv::now(); }
void SimHarness::runFor(double seconds) { Kiv::eventLoop().runFor(seconds); }
void SimHarness::runUntil(double time) { Kiv::eventLoop().runUntil(time); }

std::vector<Kiv::TraceLine> const& SimHarness::traces() { return Kiv::traceLines(); }

// Matches part anywhere in the line, with upper and lower case distinct. An empty part matches
// every line.
std::vector<std::string> SimHarness::traceTexts(std::string const& part) {
  std::vector<std::string> out;
  for (auto const& l : Kiv::traceLines())
    if (l.text.find(part) != std::string::npos) out.push_back(l.text);
  return out;
}

bool SimHarness::traced(std::string const& part) { return !traceTexts(part).empty(); }

std::deque<Kiv::LogRecord> const& SimHarness::logs() { return Kiv::logRecords(); }

std::vector<std::string> SimHarness::logNames() {
  std::vector<std::string> out;
  for (auto const& r : Kiv::logRecords()) out.push_back(r.name);
  return out;
}

// Returns a copy of the records. Without an open trace file the list is empty.
std::vector<Glintlog::Record> SimHarness::glintlogRecords() {
  return Glintlog::theTraceFile ? Glintlog::theTraceFile->ringBuf()->records() : std::vector<Glintlog::Record>();
}

namespace {
std::string const stateMarker = ": state has changed to ";
}  // namespace

// Splits the line at the first marker: "railA: state has changed to On" gives railA and On, with
// the time of the line.
std::optional<StateChange> SimHarness::stateChange(Kiv::TraceLine const& line) {
  auto at = line.text.find(stateMarker);
  if (at == std::string::npos) return std::nullopt;
  return StateChange{line.time, line.text.substr(0, at), line.text.substr(at + stateMarker.size())};
}

// Here the two values are the record's arguments, so they are taken from there and the text only
// has to contain the marker. The time is set to -1.0, so these changes cannot be ordered by time.
std::optional<StateChange> SimHarness::stateChange(Glintlog::Record const& record) {
  if (record.args.size() != 2 || record.text.find(stateMarker) == std::string::npos) return std::nullopt;
  return StateChange{-1.0, record.args[0], record.args[1]};
}

// Glintlog is read only if the trace lines show no state change, so a change that reached both is
// not listed twice.
std::vector<StateChange> SimHarness::stateChanges() {
  std::vector<StateChange> out;
  for (auto const& l : Kiv::traceLines())
    if (auto c = stateChange(l)) out.push_back(*c);
  if (!out.empty()) return out;
  for (auto const& r : glintlogRecords())
    if (auto c = stateChange(r)) out.push_back(*c);
  return out;
}

// Applies to the buses present now and is remembered for those that buildChip adds later. Unlike
// there, off really switches each bus off.
void SimHarness::busLogEnabledIs(bool on) {
  busLogEnabled_ = on;
  for (auto const& [name, bus] : board_->buses()) bus->logEnabledIs(on);
}

std::vector<Sim::BusLogRecord> SimHarness::busLog() const {
  std::vector<Sim::BusLogRecord> all;
  for (auto const& [name, bus] : board_->buses()) all.insert(all.end(), bus->log().begin(), bus->log().end());
  // The logs were appended bus by bus. A stable sort keeps records of equal time in that order,
  // and those of one bus in the order they were logged.
  std::stable_sort(all.begin(), all.end(), [](auto const& a, auto const& b) { return a.time < b.time; });
  return all;
}

std::vector<std::string> SimHarness::busLogLines() const {
  std::vector<std::string> out;
  for (auto const& r : busLog()) out.push_back(Sim::formatBusLogRecord(r));
  return out;
}

std::string SimHarness::dumpJson(int indent) { return Korvel::dumpJson(indent); }

std::map<std::string, Kiv::Ptr<ResetCauseSm::ResetCause>> SimHarness::resetCauses() {
  std::string const prefix = ResetCauseSm::ResetCauseMounter::pathOf("");
  std::map<std::string, Kiv::Ptr<ResetCauseSm::ResetCause>> out;
  auto const& all = Korvel::database().entities();
  // The entities are ordered by path, so those under the prefix lie together: the loop starts at
  // the first and ends at the first path that does not begin with it. Entities of another type are
  // skipped, and the keys returned have the prefix cut off.
  for (auto it = all.lower_bound(prefix); it != all.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
    if (auto cause = Kiv::ptr_cast<ResetCauseSm::ResetCause>(it->second)) out[it->first.substr(prefix.size())] = cause;
  return out;
}

}  // namespace RailmarshalTest
