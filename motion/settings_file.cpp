#include "motion/settings_file.h"

#include "core/data_dir.h"
#include "core/safe_save.h"
#include "motion/value_file.h"

namespace tarnex {
namespace {

// The eleven groups of the file, in the order they are written and read.
valuefile::Layout layoutOf(MachineSettings& s) {
  valuefile::Group axes;  // lines 1-21
  for (int a = 0; a < kAxisCount; ++a) {
    axes.push_back(&s.stepPulse[a]);
    axes.push_back(&s.acc[a]);
    axes.push_back(&s.mv[a]);
    axes.push_back(&s.tv[a]);
  }
  axes.insert(axes.end(), {&s.stepPer, &s.dirPulse, &s.updownStyle, &s.outType, &s.dda});

  valuefile::Group handSpeeds;  // lines 22-29
  for (auto& v : s.handHiSpeed) handSpeeds.push_back(&v);
  for (auto& v : s.handLoSpeed) handSpeeds.push_back(&v);

  valuefile::Group speeds;  // lines 30-39
  for (auto& v : s.zeroSpeed) speeds.push_back(&v);
  speeds.insert(speeds.end(), {&s.defProcessSpeed, &s.maxProcessSpeed, &s.zUpSpeed,
                               &s.zDownSpeed, &s.g0Speed, &s.polylineAcc});

  valuefile::Group directions;  // lines 40-48
  for (auto& v : s.motorPolarity) directions.push_back(&v);
  for (auto& v : s.machZeroDir) directions.push_back(&v);
  directions.push_back(&s.machZeroValid);

  valuefile::Group zeroSignals;  // lines 60-63
  for (auto& v : s.zeroPolarity) zeroSignals.push_back(&v);
  zeroSignals.push_back(&s.graPolarity);

  return {
      axes,
      handSpeeds,
      speeds,
      directions,
      {&s.graCmdValid, &s.graSignalValid, &s.floatGra, &s.graX, &s.graY},  // 49-53
      {&s.shareUdList},                                                  // 54
      {&s.graSpeed, &s.graZUp},                                          // 55-56
      {&s.returnZeroZHigh},                                              // 57
      {&s.mainAxisCtrlValid, &s.coolingCtrlValid},                       // 58-59
      zeroSignals,                                                       // 60-63
      {&s.mainAxisTime, &s.psenPolarity},                                // 64-65
  };
}

}  // namespace

std::string formatSettingsFile(const MachineSettings& s) {
  MachineSettings copy = s;
  return valuefile::format(layoutOf(copy));
}

int parseSettingsFile(const std::string& text, MachineSettings& s) {
  return valuefile::parse(text, layoutOf(s));
}

int readSettingsFile(const std::string& path, MachineSettings& s) {
  std::string text;
  if (!valuefile::readWhole(path, text)) return -1;
  return parseSettingsFile(text, s);
}

MachineSettings loadSettingsFile() {
  MachineSettings s;
  readSettingsFile(datadir::settingsFile(), s);
  return s;
}

bool saveSettingsFile(const MachineSettings& s) {
  return saveFileAtomically(datadir::settingsFile(), formatSettingsFile(s));
}

}  // namespace tarnex
