// The board-file reader: any text is read or refused with a BoardFileError,
// and a board it accepts can be built.
#include "BoardFile.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string text(reinterpret_cast<char const*>(data), size);
  RailmarshalTest::BoardFile board;
  try {
    board = RailmarshalTest::parseBoardFile(text, "fuzz.json");
  } catch (RailmarshalTest::BoardFileError const&) {
    return 0;
  }
  RailmarshalTest::SimHarness harness(board.agent);
  RailmarshalTest::buildBoard(board, harness);
  return 0;
}
