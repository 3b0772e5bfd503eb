// The random-fault soak: a board of every controller kind under every fault
// the board file offers, power, margin and diagnostics requests, over days of
// simulated time; after a quiet hour every controller must be where its
// configuration asks. SEEDS (a count, "1,5,9" or "4-20"; default 1,2,3) and
// DAYS (default 30) choose the runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "BoardFile.h"
#include "Sim/UcdModel.h"
#include "SoakRun.h"

namespace RailmarshalTest {
namespace {

// Reads SEEDS as a comma list whose parts are single seeds or ranges with both ends included:
// "1,4-6" gives 1, 4, 5, 6, and "5" gives seed 5 alone. A range that runs downwards adds nothing,
// and a part that does not start with a number makes std::stoul throw.
std::vector<std::uint32_t> seeds() {
  char const* env = std::getenv("SEEDS");
  std::string text = env ? env : "1,2,3";
  std::vector<std::uint32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(',', pos);
    std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    auto dash = part.find('-');
    std::uint32_t from = static_cast<std::uint32_t>(std::stoul(part.substr(0, dash)));
    std::uint32_t to = dash == std::string::npos ? from : static_cast<std::uint32_t>(std::stoul(part.substr(dash + 1)));
    for (std::uint32_t s = from; s <= to; ++s) out.push_back(s);
    // After the last part, pos is set to the text's length, which ends the loop.
    pos = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

unsigned days() {
  char const* env = std::getenv("DAYS");
  return env ? static_cast<unsigned>(std::stoul(env)) : 30;
}

// The dumped text is compared, so the whole board has to repeat. That is what lets a failing seed
// be run again.
TEST(SoakBoard, ASeedGivesOneBoardAndAnotherSeedAnother) {
  EXPECT_EQ(soakBoard(7, 2).file.dump(), soakBoard(7, 2).file.dump());
  EXPECT_NE(soakBoard(7, 2).file.dump(), soakBoard(8, 2).file.dump());
}

// What the soak is for depends on its board: every controller kind and model,
// every fault and request the board file offers, and a quiet hour that only
// clears and settles.
TEST(SoakBoard, HoldsEveryKindOfControllerFaultAndRequestThenAQuietHour) {
  // Seed and length are fixed here and do not follow SEEDS and DAYS, because the exact sets below
  // are compared with what this one board draws.
  SoakBoard soak = soakBoard(1, 30);
  EXPECT_NO_THROW(parseBoardFile(soak.file.dump(), "soak", soak.end));
  std::set<std::string> types, models, autoStart;
  for (auto const& c : soak.file["controllers"]) {
    types.insert(c["type"]);
    // A chip entry may come without a model, so the key is looked up only where it exists.
    if (c["chip"].contains("model")) models.insert(c["chip"]["model"]);
    // A missing setting counts as off; both values must turn up on the board.
    autoStart.insert(c.value("autoStartPowerProgram", false) ? "on" : "off");
  }
  EXPECT_EQ(types, (std::set<std::string>{"psoc", "ucd90320", "ucd9012"}));
  std::set<std::string> allModels;
  // The expected models come from the simulation's list, so a model added there must also appear
  // on the soak board.
  for (auto const& m : Sim::ucdModels()) allModels.insert(m.name);
  EXPECT_EQ(models, allModels);
  EXPECT_EQ(autoStart.size(), 2u);

  // Events are reduced to short descriptions and sorted by time; one exactly at quietStart already
  // counts as quiet.
  std::set<std::string> kinds, quietKinds;
  double last = 0;
  for (auto const& e : soak.file["timeline"]) {
    double at = e["at"];
    EXPECT_GE(at, last);
    last = at;
    std::string kind = e["event"];
    // The order of these steps matters, as each may extend the text the next one compares:
    // "setConfig" becomes "setConfig controllerState" and only then gets its value, such as
    // "powerOff". A fault without a device is listed under "chip".
    if (kind == "injectFault") kind += " " + e["fault"].get<std::string>() + " " + e.value("device", "chip");
    if (kind == "setConfig") kind += " " + e["attribute"].get<std::string>();
    if (kind == "setConfig controllerState") kind += " " + e["value"].get<std::string>();
    // A null voltage hands the rail back to its normal level, so it belongs to the quiet hour too.
    if (kind == "setRailVoltage") kind += e["volts"].is_null() ? " back" : " bad";
    (at < soak.quietStart ? kinds : quietKinds).insert(kind);
  }
  EXPECT_EQ(kinds, (std::set<std::string>{
                       "addFaultLogEntry", "diagCommand", "injectFault clear chip", "injectFault delay chip",
                       "injectFault nack chip", "injectFault nack kernelPanicEeprom", "injectFault offline chip",
                       "injectFault patchRead chip", "injectFault replaceRead chip", "setChipStatus",
                       "setConfig controllerState emergencyShutdown", "setConfig controllerState powerOff",
                       "setConfig controllerState powerOn", "setConfig generationIdReadVoltage",
                       "setConfig marginLevel", "setConfig operationalMode", "setRailVoltage back",
                       "setRailVoltage bad"}));
  EXPECT_EQ(quietKinds, (std::set<std::string>{"injectFault clear chip", "injectFault clear kernelPanicEeprom",
                                               "setChipStatus", "setConfig marginLevel",
                                               "setConfig operationalMode", "setRailVoltage back"}));
  EXPECT_FALSE(soak.settledRails.empty());
  EXPECT_EQ(soak.end, soak.quietStart + 3600);
}

TEST(RandomFaultSoak, EndsWhereTheConfigurationAsks) {
  // Failures are reported with EXPECT, so one bad seed does not keep the later ones from running.
  for (std::uint32_t seed : seeds()) {
    auto begin = std::chrono::steady_clock::now();
    SoakOutcome out = runSoak(soakBoard(seed, days()), "soak seed " + std::to_string(seed));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The first and last samples are printed to show growth in objects and memory over the run;
    // only the findings decide whether the test passes.
    auto const& first = out.samples.front();
    auto const& lastDay = out.samples.back();
    std::cout << "seed " << seed << ", " << days() << " days: " << wall << " s; objects " << first.objects << " -> "
              << lastDay.objects << ", RSS " << first.rssKb << " -> " << lastDay.rssKb << " kB\n";
    std::string found;
    for (auto const& f : out.findings) found += "  " + f + "\n";
    EXPECT_TRUE(out.findings.empty()) << "seed " << seed << " (railmarshal-soakboard " << seed << " " << days()
                                      << " writes its board):\n"
                                      << found;
  }
}

}  // namespace
}  // namespace RailmarshalTest
