// The limit alarm as a value: which axis a report names (from the soft limits and the counters
// of the polls before it), its states from the report to the operator's confirmation, and the
// jogs it holds back.
#include "device/motion_device.h"
#include "machine/limit_alarm.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tarnex {
namespace {

using Counters = std::array<std::int32_t, 4>;

// Default settings: 400 steps/mm, soft limits +-400 mm in X and Y (160000 steps), +-50 mm in Z.
LimitAlarm::Change poll(LimitAlarm& a, std::uint16_t status, Counters c) {
  return a.observe(status, c.data(), MachineSettings{});
}

TEST(LimitAlarm, TheReportNamesTheAxisThatRanIntoIt) {
  struct Case {
    const char* name;
    std::vector<Counters> before;  // polls before the report, at rest
    Counters atReport;
    std::uint16_t status;
    const char* sides;
  };
  const Case cases[] = {
      {"X on its soft limit", {{159000, 0, 0, 0}}, {160000, 0, 0, 0}, kStatusLimitPlus, "X+"},
      {"Z on its minus soft limit, X passing", {{100, 0, -19000, 0}}, {300, 0, -20000, 0}, kStatusLimitMinus, "Z-"},
      {"Y running down into a switch", {{500, 900, 0, 0}}, {500, 700, 0, 0}, kStatusLimitMinus, "Y-"},
      {"a diagonal into a plus switch", {{0, 0, 0, 0}}, {300, 200, -5, 0}, kStatusLimitPlus, "X+/Y+"},
      {"the other axis moving away", {{0, 0, 0, 0}}, {300, -200, 0, 0}, kStatusLimitPlus, "X+"},
      {"stopped two polls before the report", {{0, 0, 0, 0}, {0, 0, 80, 0}, {0, 0, 80, 0}},
       {0, 0, 80, 0}, kStatusLimitPlus, "Z+"},
      {"a switch pressed at rest", {{7, 8, 9, 0}, {7, 8, 9, 0}}, {7, 8, 9, 0}, kStatusLimitPlus, "X+/Y+/Z+"},
      {"moved long ago", {{0, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}, {50, 0, 0, 0}},
       {50, 0, 0, 0}, kStatusLimitPlus, "X+/Y+/Z+"},
      {"both sides at once", {{0, 0, 0, 0}}, {100, -100, 0, 0}, kStatusLimitMask, "X+/Y-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitAlarm a;
    for (const Counters& b : c.before) EXPECT_FALSE(poll(a, 0, b).tripped);
    const LimitAlarm::Change change = poll(a, c.status, c.atReport);
    EXPECT_TRUE(change.tripped);
    EXPECT_EQ(a.state(), LimitAlarm::State::Pressed);
    EXPECT_EQ(a.sidesText(), c.sides);
  }
}

TEST(LimitAlarm, OnlyAJogAwayFromTheTrippedSideIsFree) {
  LimitAlarm a;
  poll(a, 0, {0, 0, 0, 0});
  poll(a, kStatusLimitPlus, {400, 0, 0, 0});
  ASSERT_EQ(a.sidesText(), "X+");
  EXPECT_TRUE(a.refusesJog(0, 1));
  EXPECT_FALSE(a.refusesJog(0, 0));
  for (int axis : {1, 2})
    for (int direction : {0, 1}) EXPECT_FALSE(a.refusesJog(axis, direction));
  LimitAlarm clear;
  EXPECT_FALSE(clear.refusesJog(0, 1));
}

TEST(LimitAlarm, ItEndsOnlyWhenTheSwitchIsReleasedAndTheOperatorConfirms) {
  LimitAlarm a;
  poll(a, 0, {0, 0, 0, 0});
  EXPECT_TRUE(poll(a, kStatusLimitPlus, {400, 0, 0, 0}).tripped);
  // Held: reported once, and not to be confirmed.
  EXPECT_FALSE(poll(a, kStatusLimitPlus, {400, 0, 0, 0}).tripped);
  EXPECT_FALSE(a.confirm());
  EXPECT_FALSE(a.confirmationDue());
  // A jog away: the report goes away while the axis still moves; the question waits for rest.
  const LimitAlarm::Change released = poll(a, kStatusDirectMotion, {300, 0, 0, 0});
  EXPECT_TRUE(released.released);
  EXPECT_EQ(a.state(), LimitAlarm::State::Released);
  EXPECT_FALSE(a.confirmationDue());
  EXPECT_TRUE(a.refusesJog(0, 1)) << "still on until confirmed";
  poll(a, 0, {200, 0, 0, 0});
  EXPECT_TRUE(a.confirmationDue());
  a.decline();
  EXPECT_FALSE(a.confirmationDue()) << "not asked again by itself";
  EXPECT_TRUE(a.active());
  // Back onto the switch: pressed again, and its release asks again.
  EXPECT_TRUE(poll(a, kStatusLimitPlus, {400, 0, 0, 0}).tripped);
  EXPECT_EQ(a.state(), LimitAlarm::State::Pressed);
  EXPECT_TRUE(poll(a, 0, {400, 0, 0, 0}).released);
  EXPECT_TRUE(a.confirmationDue());
  EXPECT_TRUE(a.confirm());
  EXPECT_FALSE(a.active());
  EXPECT_EQ(a.sidesText(), "");
  EXPECT_FALSE(a.refusesJog(0, 1));
}

TEST(LimitAlarm, AReportThatDoesNotCountLeavesItAlone) {
  LimitAlarm a;
  poll(a, 0, {0, 0, 0, 0});
  EXPECT_FALSE(a.observe(kStatusLimitPlus, Counters{100, 0, 0, 0}.data(), MachineSettings{}, true).tripped);
  EXPECT_FALSE(a.active());
}

}  // namespace
}  // namespace tarnex
