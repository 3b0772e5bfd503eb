#include "BoardFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "BoardField.h"
#include "Sim/Bus.h"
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

// The timeline, in time order; equal times keep file order. Each event's part
// of the document is let go once it is read, so that the events take the
// memory it held.
std::vector<BoardEvent> timeline(Field const& events, Json& list, ControllerReader& controllers, double latest) {
  std::vector<std::pair<double, std::size_t>> order;  // each event's time and place in the file
  order.reserve(events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    Field e = events.item(i);
    double at = e["at"].number();
    if (at < 0) e["at"].expected("a time of 0 seconds or later");
    if (at > latest)
      e["at"].expected("a time up to " + std::to_string(static_cast<long>(latest / 3600)) + "h (" +
                       std::to_string(static_cast<long>(latest)) + " seconds)");
    order.emplace_back(at, i);
  }
  // A generated timeline is mostly written in time order already.
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  TimelineReader reader(controllers);
  std::vector<BoardEvent> out;
  out.reserve(order.size());
  for (auto const& [at, i] : order) {
    out.push_back(reader.read(events.item(i)));
    out.back().at = at;
    list[i] = nullptr;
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
BoardFile readBoard(Json& root, std::string const& name, double latest) {
  Field top(root, "", name);
  top.only({"agent", "buses", "controllers", "timeline"});
  BoardFile board;
  board.path = name;
  if (top.has("agent")) board.agent = agent(top["agent"]);
  ControllerReader controllers(name);
  if (top.has("controllers"))
    for (auto const& c : top["controllers"].items()) board.controllers.push_back(controllers.read(c));
  if (top.has("timeline")) board.timeline = timeline(top["timeline"], root.at("timeline"), controllers, latest);
  if (top.has("buses")) board.busSpeedsKHz = busSpeeds(top["buses"], controllers.buses());
  return board;
}

}  // namespace

bool BoardFile::reachesSwitchover() const {
  return std::any_of(timeline.begin(), timeline.end(), [](BoardEvent const& e) { return e.kind == "reachSwitchover"; });
}

namespace {

BoardFile boardOf(Json& root, std::string const& name, double latest = longestRun) {
  try {
    return readBoard(root, name, latest);
  } catch (Json::exception const& x) {
    throw BoardFileError(name + ": " + x.what());
  }
}

}  // namespace

BoardFile parseBoardFile(std::string const& text, std::string const& name, double latest) {
  Json root = parseJson(text, name);
  return boardOf(root, name, latest);
}

BoardFile readBoardFile(std::string const& path) {
  // The system's reason, from errno as the failed call left it.
  auto cannotRead = [&] { return BoardFileError(path + ": cannot be read: " + std::strerror(errno)); };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw cannotRead();
  if (S_ISDIR(st.st_mode)) throw BoardFileError(path + ": is a directory; expected a board file");
  // Opening a FIFO would wait for a writer; a device may never end.
  if (!S_ISREG(st.st_mode)) throw BoardFileError(path + ": is not a regular file; expected a board file");
  std::unique_ptr<int, void (*)(int*)> fd(new int(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), [](int* f) {
    if (*f >= 0) ::close(*f);
    delete f;
  });
  if (*fd < 0) throw cannotRead();
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(*fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n > 0)
      text.append(buffer, static_cast<std::size_t>(n));
    else if (errno != EINTR)
      throw cannotRead();
  }
  Json root = parseJson(text, path);
  text = std::string();  // its memory for the reading
  return boardOf(root, path);
}

void buildBoard(BoardFile const& board, SimHarness& harness) {
  for (auto const& [name, kHz] : board.busSpeedsKHz) harness.board().bus(name, kHz * 1000);
  for (auto const& c : board.controllers) harness.addController(c);
}

}  // namespace RailmarshalTest
