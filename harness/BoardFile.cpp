#include "BoardFile.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "BoardField.h"
#include "TimelineReader.h"

namespace RailmarshalTest {

namespace {

using namespace BoardReading;

AgentPlan agent(Field const& f) {
  f.only({"name", "korvelName", "cell", "extraArgs"});
  AgentPlan a;
  a.name = f.textOr("name", a.name);
  if (a.name.empty()) f["name"].expected("a non-empty name");
  a.korvelName = f.textOr("korvelName", a.korvelName);
  a.cellId = f.integerOr<unsigned>("cell", 0xFFFF, a.cellId);
  if (f.has("extraArgs"))
    for (auto const& [k, v] : f["extraArgs"].members()) a.extraArgs[k] = v.scalarText();
  return a;
}

// The whole file; the timeline is read in time order.
BoardFile readBoard(Json const& root, std::string const& name) {
  Field top(root, "", name);
  top.only({"agent", "controllers", "timeline"});
  BoardFile board;
  board.path = name;
  if (top.has("agent")) board.agent = agent(top["agent"]);
  ControllerReader controllers(name);
  if (top.has("controllers"))
    for (auto const& c : top["controllers"].items()) board.controllers.push_back(controllers.read(c));
  if (!top.has("timeline")) return board;
  std::vector<std::pair<double, Field>> events;
  for (auto const& e : top["timeline"].items()) {
    double at = e["at"].number();
    if (at < 0) e["at"].expected("a time of 0 seconds or later");
    events.emplace_back(at, e);
  }
  std::stable_sort(events.begin(), events.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
  TimelineReader timeline(controllers);
  for (auto const& [at, e] : events) {
    board.timeline.push_back(timeline.read(e));
    board.timeline.back().at = at;
  }
  return board;
}

}  // namespace

bool BoardFile::reachesSwitchover() const {
  return std::any_of(timeline.begin(), timeline.end(), [](BoardEvent const& e) { return e.kind == "reachSwitchover"; });
}

BoardFile parseBoardFile(std::string const& text, std::string const& name) {
  Json root;
  try {
    root = Json::parse(text);
  } catch (Json::parse_error const& x) {
    throw BoardFileError(name + ": not valid JSON: " + x.what());
  }
  return readBoard(root, name);
}

BoardFile readBoardFile(std::string const& path) {
  std::ifstream in(path);
  if (!in) throw BoardFileError(path + ": cannot be read");
  std::stringstream text;
  text << in.rdbuf();
  return parseBoardFile(text.str(), path);
}

void buildBoard(BoardFile const& board, SimHarness& harness) {
  for (auto const& c : board.controllers) harness.addController(c);
}

}  // namespace RailmarshalTest
