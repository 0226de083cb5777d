// Small machines for the record, planner and cross-check tests: settings with round numbers and
// a ramp table whose levels are easy to read off. Level k of an axis is the speed
// tv + k * levelStepMmMin, so with 100 steps/mm, tv 60 and steps of 60 mm/min the period of
// level k is 1.5e9 / (100 * 60 * (k + 1)) = 250000 / (k + 1) ticks.
#pragma once

#include "motion/machine_settings.h"
#include "motion/segments.h"
#include "motion/updown_table.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tarnex::test {

inline MachineSettings roundSettings() {
  MachineSettings s;
  for (int a = 0; a < 4; ++a) {
    s.stepPulse[a] = 100;
    s.tv[a] = 60;
    s.acc[a] = 300;
  }
  s.mv[0] = 3000;
  s.mv[1] = 3000;
  s.mv[2] = 1200;
  s.mv[3] = 600;
  s.g0Speed = 2400;
  s.maxProcessSpeed = 1800;
  s.zUpSpeed = 900;
  s.zDownSpeed = 300;
  s.polylineAcc = 1000;
  s.shareUdList = 0;
  return s;
}

// One block per axis (or one shared block, from X) with levels every `levelStepMmMin` from tv up
// to mv; confirmed, as after a successful upload.
inline std::shared_ptr<UpDownTable> levelTable(const MachineSettings& s, float levelStepMmMin = 60) {
  auto t = std::make_shared<UpDownTable>();
  t->shared = s.shareUdList != 0;
  std::vector<std::uint32_t> words{0};
  const int blocks = t->shared ? 1 : 4;
  for (int a = 0; a < blocks; ++a) {
    const int src = t->shared ? 0 : a;
    std::vector<std::uint32_t> periods;
    for (float v = s.tv[src]; v <= s.mv[src] + 1e-3f; v += levelStepMmMin)
      periods.push_back(static_cast<std::uint32_t>(1.5e9 / (static_cast<double>(s.stepPulse[src]) * v)));
    t->udBlockSizes[a] = static_cast<std::int32_t>(periods.size() + 1);
    words.push_back(static_cast<std::uint32_t>(periods.size() + 1));
    words.insert(words.end(), periods.begin(), periods.end());
  }
  words[0] = static_cast<std::uint32_t>(words.size());
  t->udConfirmedTable = words;
  t->udUploadBuffer = words;
  return t;
}

// A node of the given motion with counts (or arc words) filled in.
inline void setLine(TrackControl& n, Motion m, int dx, int dy, int dz, int da, float feedMmMin) {
  n.kind = kind::make(m);
  n.dx = dx;
  n.dy = dy;
  n.dz = dz;
  n.da = da;
  n.mv = feedMmMin;
}

inline void setArc(TrackControl& n, bool ccw, int plane, int x0, int y0, int x1, int y1, float feedMmMin,
                   int helix = 0) {
  n.kind = kind::make(Motion::Circular, ccw, plane);
  n.x0() = x0;
  n.y0() = y0;
  n.x1() = x1;
  n.y1() = y1;
  n.helixTravel = helix;
  n.mv = feedMmMin;
}

}  // namespace tarnex::test
