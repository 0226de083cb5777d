// Writes a chain of CAM-like arcs (tests/support/cam_arcs.h) as a G-code program to standard
// output: cam_arcs SEED COUNT. For the rejection figure over many arcs:
//   cam_arcs 7 100000 > arcs.nc && tarnex-check --data-dir DIR arcs.nc
#include "tests/support/cam_arcs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cam_arcs SEED COUNT\n");
    return 2;
  }
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const int count = std::atoi(argv[2]);
  const std::string text = tarnex::test::camArcProgram(seed, count);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
