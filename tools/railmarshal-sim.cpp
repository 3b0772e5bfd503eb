// railmarshal-sim: runs the Railmarshal agent on a simulated board.
#include <exception>
#include <iostream>

#include "AgentBase/AgentHost.h"
#include "BoardFile.h"
#include "Options.h"
#include "SimRun.h"

int main(int argc, char** argv) {
  using namespace RailmarshalSim;
  Options options;
  RailmarshalTest::BoardFile board;
  try {
    options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usage();
      return 0;
    }
    board = RailmarshalTest::readBoardFile(options.boardFile);
  } catch (UsageError const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 2;
  } catch (RailmarshalTest::BoardFileError const& e) {
    std::cerr << "railmarshal-sim: " << e.what() << '\n';
    return 2;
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
