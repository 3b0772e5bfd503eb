#include "BoardFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "BoardField.h"
#include "Sim/Bus.h"
#include "TimelineReader.h"

namespace RailmarshalTest {

namespace {

using namespace BoardReading;

// No board nests its values this deep; a text that does is refused as it is
// parsed, before anything recurses over it.
constexpr int maxNesting = 16;

// Where the parser is, as a field path, for the errors it raises.
class JsonPlace {
 public:
  bool follow(int depth, Json::parse_event_t event, Json const& parsed, std::string const& file) {
    using E = Json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        if (depth >= maxNesting)
          throw BoardFileError(file + ": " + path() + ": nested deeper than " + std::to_string(maxNesting) +
                               " levels; expected a board file");
        levels_.push_back({event == E::array_start, 0, ""});
        break;
      case E::key:
        levels_.back().key = parsed.get<std::string>();
        break;
      case E::object_end:
      case E::array_end:
        levels_.pop_back();
        next();
        break;
      case E::value:
        next();
        break;
    }
    return true;
  }

  std::string path() const {
    std::string p;
    for (auto const& l : levels_) p += l.array ? "[" + std::to_string(l.index) + "]" : (p.empty() ? "" : ".") + l.key;
    return p.empty() ? "top level" : p;
  }

 private:
  struct Level {
    bool array;
    std::size_t index;
    std::string key;
  };
  void next() {
    if (!levels_.empty() && levels_.back().array) ++levels_.back().index;
  }
  std::vector<Level> levels_;
};

// The number in the parser's "number overflow parsing '...'".
std::string overflowingNumber(std::string const& what) {
  auto begin = what.find('\'');
  auto end = what.rfind('\'');
  return begin < end ? what.substr(begin + 1, end - begin - 1) : what;
}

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

// The timeline, in time order; equal times keep file order.
std::vector<BoardEvent> timeline(Field const& f, ControllerReader& controllers) {
  std::vector<std::pair<double, Field>> events;
  for (auto const& e : f.items()) {
    double at = e["at"].number();
    if (at < 0) e["at"].expected("a time of 0 seconds or later");
    events.emplace_back(at, e);
  }
  std::stable_sort(events.begin(), events.end(), [](auto const& a, auto const& b) { return a.first < b.first; });
  TimelineReader reader(controllers);
  std::vector<BoardEvent> out;
  for (auto const& [at, e] : events) {
    out.push_back(reader.read(e));
    out.back().at = at;
  }
  return out;
}

// The speeds of the buses the file names; each must carry a chip of the file.
std::map<std::string, unsigned> busSpeeds(Field const& f, std::set<std::string> const& used) {
  std::map<std::string, unsigned> out;
  for (auto const& [name, bus] : f.members()) {
    if (!used.count(name)) bus.fail("no chip of the board is on this bus");
    bus.only({"speedKHz"});
    Field speed = bus["speedKHz"];
    auto const& j = speed.json();
    auto kHz = j.is_number_unsigned() ? j.get<unsigned long long>() : 0;
    if (kHz > 400 || !Sim::Bus::speedSupported(static_cast<std::uint32_t>(kHz * 1000)))
      speed.expected("100 or 400 (kHz)");
    out[name] = static_cast<unsigned>(kHz);
  }
  return out;
}

// The whole file.
BoardFile readBoard(Json const& root, std::string const& name) {
  Field top(root, "", name);
  top.only({"agent", "buses", "controllers", "timeline"});
  BoardFile board;
  board.path = name;
  if (top.has("agent")) board.agent = agent(top["agent"]);
  ControllerReader controllers(name);
  if (top.has("controllers"))
    for (auto const& c : top["controllers"].items()) board.controllers.push_back(controllers.read(c));
  if (top.has("timeline")) board.timeline = timeline(top["timeline"], controllers);
  if (top.has("buses")) board.busSpeedsKHz = busSpeeds(top["buses"], controllers.buses());
  return board;
}

}  // namespace

bool BoardFile::reachesSwitchover() const {
  return std::any_of(timeline.begin(), timeline.end(), [](BoardEvent const& e) { return e.kind == "reachSwitchover"; });
}

BoardFile parseBoardFile(std::string const& text, std::string const& name) {
  Json root;
  JsonPlace place;
  try {
    root = Json::parse(text, [&](int depth, Json::parse_event_t event, Json& parsed) {
      return place.follow(depth, event, parsed, name);
    });
  } catch (Json::out_of_range const& x) {
    // The one error the parser raises for a well-formed text: a number beyond a double.
    throw BoardFileError(name + ": " + place.path() + ": expected a number a double can hold, got " +
                         overflowingNumber(x.what()));
  } catch (Json::exception const& x) {
    throw BoardFileError(name + ": not valid JSON: " + x.what());
  }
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
  for (auto const& [name, kHz] : board.busSpeedsKHz) harness.board().bus(name, kHz * 1000);
  for (auto const& c : board.controllers) harness.addController(c);
}

}  // namespace RailmarshalTest
