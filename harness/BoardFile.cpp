#include "BoardFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BoardField.h"
#include "BoardFileJson.h"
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
  auto events = top["timeline"].items();
  std::vector<std::pair<double, std::size_t>> order;  // each event's time and place in the file
  order.reserve(events.size());
  for (auto const& e : events) {
    double at = e["at"].number();
    if (at < 0) e["at"].expected("a time of 0 seconds or later");
    if (at > longestRun)
      e["at"].expected("a time up to " + std::to_string(static_cast<long>(longestRun / 3600)) + "h (" +
                       std::to_string(static_cast<long>(longestRun)) + " seconds)");
    order.emplace_back(at, order.size());
  }
  std::sort(order.begin(), order.end());
  TimelineReader timeline(controllers);
  board.timeline.reserve(events.size());
  for (auto const& [at, i] : order) {
    board.timeline.push_back(timeline.read(events[i]));
    board.timeline.back().at = at;
  }
  return board;
}

}  // namespace

bool BoardFile::reachesSwitchover() const {
  return std::any_of(timeline.begin(), timeline.end(), [](BoardEvent const& e) { return e.kind == "reachSwitchover"; });
}

BoardFile parseBoardFile(std::string const& text, std::string const& name) {
  Json root = parseJson(text, name);
  try {
    return readBoard(root, name);
  } catch (Json::exception const& x) {
    throw BoardFileError(name + ": " + x.what());
  }
}

BoardFile readBoardFile(std::string const& path) {
  std::error_code error;
  auto type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::directory)
    throw BoardFileError(path + ": is a directory; expected a board file");
  // Opening a FIFO would wait for a writer; a device may never end.
  if (type != std::filesystem::file_type::regular && type != std::filesystem::file_type::not_found)
    throw BoardFileError(path + ": is not a regular file; expected a board file");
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
