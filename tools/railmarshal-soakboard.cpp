// railmarshal-soakboard SEED DAYS: writes the random-fault soak's board for
// that seed to standard output, to run a failing soak seed with railmarshal-sim.
#include <cstdlib>
#include <iostream>
#include <string>

#include "SoakBoard.h"

int main(int argc, char** argv) {
  char* end1 = nullptr;
  char* end2 = nullptr;
  unsigned long seed = argc == 3 ? std::strtoul(argv[1], &end1, 10) : 0;
  unsigned long days = argc == 3 ? std::strtoul(argv[2], &end2, 10) : 0;
  if (argc != 3 || *end1 || *end2 || !*argv[1] || !*argv[2] || seed > 0xFFFFFFFFul || days < 1 || days > 3650) {
    std::cerr << "usage: railmarshal-soakboard SEED DAYS (SEED a 32-bit number, DAYS 1 to 3650)\n";
    return 2;
  }
  auto soak = RailmarshalTest::soakBoard(static_cast<std::uint32_t>(seed), static_cast<unsigned>(days));
  std::cout << soak.file.dump(1) << "\n";
  std::cerr << "quiet hour from " << soak.quietStart << " s to " << soak.end << " s\n";
}
