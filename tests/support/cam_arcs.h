// Chains of arcs as CAM programs write them: each arc starts where the one before ended, its
// centre and end point are given to three decimals of a millimetre (so the end lies off the
// exact circle by up to half a micrometre on each axis, which is a step or so at fine
// resolutions), radii from 0.2 to 5 mm, both directions, in the three planes. The same seed gives
// the same program. Used by the arc property test and by the tool that counts rejections over
// many arcs.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace tarnex::test {

// `count` arcs as G-code (G90 G21, millimetres), starting with a move to the first start point.
inline std::string camArcProgram(std::uint32_t seed, int count) {
  std::mt19937 random(seed);
  auto unit = [&random] { return std::uniform_real_distribution<double>(0, 1)(random); };
  auto three = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  const double kPi = 3.14159265358979323846;
  double pos[3] = {three(20 + 100 * unit()), three(20 + 100 * unit()), -5.0};
  std::string out = "G90 G21 G17\n";
  char line[160];
  std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f Z%.3f\nG1 F800\n", pos[0], pos[1], pos[2]);
  out += line;
  static const char* kPlaneCodes[3] = {"G17", "G18", "G19"};
  static const int kAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  static const char kLetters[3] = {'X', 'Y', 'Z'};
  static const char kCentres[3] = {'I', 'J', 'K'};
  for (int i = 0; i < count; ++i) {
    // Back to the middle of the table when the chain wanders off it.
    if (pos[0] < 10 || pos[0] > 190 || pos[1] < 10 || pos[1] > 190 || pos[2] < -40 || pos[2] > 0) {
      pos[0] = three(20 + 100 * unit());
      pos[1] = three(20 + 100 * unit());
      pos[2] = -5.0;
      std::snprintf(line, sizeof line, "G0 X%.3f Y%.3f Z%.3f\nG1\n", pos[0], pos[1], pos[2]);
      out += line;
    }
    const int plane = static_cast<int>(unit() * 3) % 3;
    const int a = kAxes[plane][0], b = kAxes[plane][1];
    const double radius = 0.2 + 4.8 * unit();
    const double towards = unit() * 2 * kPi;
    const double ci = three(radius * std::cos(towards)), cj = three(radius * std::sin(towards));
    const double cx = pos[a] + ci, cy = pos[b] + cj;
    const double r = std::hypot(ci, cj);
    const bool ccw = unit() < 0.5;
    const double start = std::atan2(-cj, -ci);
    const double sweep = (5 + 340 * unit()) * kPi / 180;
    const double end = start + (ccw ? sweep : -sweep);
    const double ex = three(cx + r * std::cos(end)), ey = three(cy + r * std::sin(end));
    std::snprintf(line, sizeof line, "%s G%d %c%.3f %c%.3f %c%.3f %c%.3f\n", kPlaneCodes[plane], ccw ? 3 : 2,
                  kLetters[a], ex, kLetters[b], ey, kCentres[a], ci, kCentres[b], cj);
    out += line;
    pos[a] = ex;
    pos[b] = ey;
  }
  out += "M30\n";
  return out;
}

}  // namespace tarnex::test
