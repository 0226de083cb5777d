// The overlay texts: the title of each coordinate kind, the zero-padded magnitudes with their
// separate signs, and the run lines.
#include "track/status_texts.h"

#include <gtest/gtest.h>

namespace tarnex {
namespace {

// The sign is dropped and four integer digits are a minimum width, so 12345 keeps all five. Floats
// just below 10000 lie about 0.001 apart, so the literal 9999.9996f is already 10000.0f before it
// is formatted.
TEST(StatusTexts, MagnitudesArePaddedWithZeros) {
  const struct {
    float v;
    const char* text;
  } cases[] = {{0, "0000.000"},        {12.5f, "0012.500"},  {-0.25f, "0000.250"},
               {-1234.5f, "1234.500"}, {12345, "12345.000"}, {9999.9996f, "10000.000"}};
  for (const auto& c : cases) EXPECT_EQ(paddedMagnitude(c.v), c.text) << c.v;
}

TEST(StatusTexts, WorkAndMachineCoordinates) {
  StatusValues v;
  v.workSystem = 1;
  v.stepPulse[0] = 400, v.stepPulse[1] = 200, v.stepPulse[2] = 100;
  // Positions are in pulses: work X is (1000 - 200 - 800) / 400 = 0 mm, and work Z is (1234500 +
  // 1000) / 100 = 12355 mm, since a negative offset adds.
  v.position[0] = 1000, v.machineZero[0] = 200, v.workOffset[0] = 800;  // X: work 0
  v.position[1] = -246900, v.machineZero[1] = 0;                        // Y: -1234.5 mm
  v.position[2] = 1234500, v.workOffset[2] = -1000;                     // Z: 12345 machine
  StatusTexts t = statusTexts(v);
  EXPECT_EQ(t.title, "WORK(G55):");
  EXPECT_FALSE(t.negative[0]);
  EXPECT_EQ(t.value[0], "0000.000");
  EXPECT_TRUE(t.negative[1]);
  EXPECT_EQ(t.value[1], "1234.500");
  EXPECT_EQ(t.value[2], "12355.000");
  EXPECT_FALSE(t.runLines) << "no run lines while idle";

  // Without the work offset X becomes (1000 - 200) / 400 = 2 mm; the machine zero is still
  // subtracted.
  v.workCoordinates = false;
  t = statusTexts(v);
  EXPECT_EQ(t.title, "MACHINE:");
  EXPECT_EQ(t.value[0], "0002.000");
  EXPECT_EQ(t.value[2], "12345.000");
}

TEST(StatusTexts, RunLines) {
  StatusValues v;
  v.runActive = true;
  v.stepPeriod = 1000;
  v.measuredSpeed = 1500;
  // The elapsed time is cut to whole seconds, so 5.9 s shows as 05, while the remaining time is
  // rounded up.
  v.runMs = 3725900;  // 1 h 2 min 5.9 s
  const StatusTexts t = statusTexts(v);
  EXPECT_TRUE(t.runLines);
  EXPECT_EQ(t.frequency, "frequency:25.000(KHz)");
  EXPECT_EQ(t.speed, "Speed:1500(mm/min)");
  EXPECT_EQ(t.time, "01:02:05");
  v.stepPeriod = 0;
  EXPECT_EQ(statusTexts(v).frequency, "frequency:inf(KHz)");
}

TEST(StatusTexts, TheRemainingTimeLine) {
  StatusValues v;
  v.runActive = true;
  v.stepPeriod = 1000;
  EXPECT_EQ(statusTexts(v).remaining, "") << "no plan, no line";
  v.remainingShown = true;
  v.remainingS = 3725.2;  // rounded up: 1:02:06
  // The percentage is cut, not rounded: 37.6 shows as 37.
  v.fractionDone = 0.376;
  v.finishClock = "14:32";
  EXPECT_EQ(statusTexts(v).remaining, "remaining 1:02:06  37%  finish 14:32");
  EXPECT_EQ(clockText(0), "0:00:00");
  EXPECT_EQ(clockText(-3), "0:00:00");
  EXPECT_EQ(clockText(59.01), "0:01:00");
  // Placeholders may come in any order, the "%" after %2 stays literal, and a fraction of 1.5 is
  // held at 100%.
  EXPECT_EQ(remainingText("%3 / %1 (%2%)", 61, 1.5, "09:05"), "09:05 / 0:01:01 (100%)");
}

TEST(StatusTexts, TranslatedTextsTakeTheirValuesWithoutBeingFormats) {
  // The catalogue's texts get the values in place of their placeholder; any other "%" in a
  // translation is shown as it is, never read as a format.
  StatusValues v;
  v.runActive = true;
  v.stepPeriod = 1000;
  v.measuredSpeed = 1500;
  v.workSystem = 2;
  const OverlayTranslator tr = [](const char* key) -> std::string {
    const std::string k = key;
    // The extra "%s%n" has no arguments behind it, so a printf-style call on this text would be
    // undefined behaviour; it must come out literally.
    if (k == "WORK(G%d):") return "Work G%d %s%n:";
    if (k == "MACHINE:") return "Machine:";
    if (k == "frequency:%.3f(KHz)") return "Pulses %.3f kHz";
    if (k == "Speed:%d(mm/min)") return "Speed %d mm/min (100%)";
    return k;
  };
  StatusTexts t = statusTexts(v, tr);
  EXPECT_EQ(t.title, "Work G56 %s%n:");
  EXPECT_EQ(t.frequency, "Pulses 25.000 kHz");
  EXPECT_EQ(t.speed, "Speed 1500 mm/min (100%)");
  v.workCoordinates = false;
  EXPECT_EQ(statusTexts(v, tr).title, "Machine:");
}

}  // namespace
}  // namespace tarnex
