// railmarshal-sim: runs the Railmarshal agent on a simulated board.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <vector>

#include "AgentBase/AgentHost.h"
#include "BoardFile.h"
#include "Options.h"
#include "Outputs.h"
#include "SimRun.h"

namespace {

// A board of a thousand controllers keeps tens of megabytes on the heap and
// walks through all of it every simulated minute; on 4 KiB pages that walk
// misses the TLB at nearly every controller. So the heap grows in one large
// step and asks for transparent huge pages over it. Untouched parts take no
// memory; where the system gives no huge pages nothing changes.
void heapOnHugePages() {
  constexpr std::uintptr_t kHugePage = 2u << 20;
  constexpr int kReserve = 256 << 20;
  if (::mallopt(M_TOP_PAD, kReserve) != 1) return;
  auto* start = static_cast<char*>(::sbrk(0));
  std::vector<void*> blocks;  // small enough for the heap, not for a mapping of their own
  while (static_cast<char*>(::sbrk(0)) == start && blocks.size() < 64) blocks.push_back(std::malloc(64 << 10));
  for (void* b : blocks) std::free(b);
  auto from = (reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) & ~(kHugePage - 1);
  auto to = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kHugePage - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// A timeline event the run ends before is named, rather than left out unseen.
void warnOfLateEvents(RailmarshalTest::BoardFile const& board, double duration) {
  for (auto const& e : board.timeline)
    if (e.at > duration)
      std::cerr << "railmarshal-sim: warning: the timeline's " << e.kind << " at " << e.at << " s"
                << (e.controller.empty() ? "" : " (" + e.controller + ")") << " lies beyond --for " << duration
                << " s: it does not happen\n";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace RailmarshalSim;
  heapOnHugePages();
  Options options;
  RailmarshalTest::BoardFile board;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usage();
      return 0;
    }
    board = RailmarshalTest::readBoardFile(options.boardFile);
    if (!options.filesDir.empty()) options.filesDir = givenFilesDirectory(options.filesDir);
    checkOutputs(options);
    if (options.filesDir.empty()) options.filesDir = newFilesDirectory();
    warnOfLateEvents(board, options.duration);
  } catch (UsageError const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 2;
  } catch (RailmarshalTest::BoardFileError const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 2;
  } catch (std::exception const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 1;
  }
  try {
    SimRun run(board, options, std::cout);
    run.run();
  } catch (RailmarshalTest::UnknownSetting const& e) {
    std::cerr << "railmarshal-sim: --setting: " << e.what() << '\n';
    return 2;
  } catch (std::exception const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
