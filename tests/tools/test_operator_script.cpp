// The operator script's words: what each one means, and what is refused with which reason.
#include "tools/operator_script.h"

#include <gtest/gtest.h>

namespace tarnex {
namespace {

TEST(OperatorScript, ActionsAreReadAndWrittenBackTheSameWay) {
  // The percent column is compared only for the two override kinds, and axis and plus only for
  // limit switches; in other rows those values are filler.
  struct Case {
    const char* text;
    OperatorAction::Kind kind;
    double atMs;
    int percent, axis;
    bool plus;
    const char* written;  // formatOperatorAction
  };
  using A = OperatorAction;
  // Times are given in seconds and held in milliseconds, so "12.000001" becomes 12000.001. The
  // written form drops trailing zeros, adds a zero before a bare point and uses a capital axis
  // letter; X, Y, Z and A are axes 0 to 3.
  const Case cases[] = {
      {"0:pause", A::Pause, 0, 100, 0, true, "0:pause"},
      {"2:resume", A::Resume, 2000, 100, 0, true, "2:resume"},
      {"0.35:stop", A::Stop, 350, 100, 0, true, "0.35:stop"},
      {"12.000001:release", A::LimitRelease, 12000.001, 100, 0, true, "12.000001:release"},
      {".5:pause", A::Pause, 500, 100, 0, true, "0.5:pause"},
      {"3.:pause", A::Pause, 3000, 100, 0, true, "3:pause"},
      {"1.25000000:pause", A::Pause, 1250, 100, 0, true, "1.25:pause"},
      {"1:feed=10", A::FeedOverride, 1000, 10, 0, true, "1:feed=10"},
      {"1:feed=150", A::FeedOverride, 1000, 150, 0, true, "1:feed=150"},
      {"1:rapid=100", A::RapidOverride, 1000, 100, 0, true, "1:rapid=100"},
      {"4:limit=X+", A::LimitSwitch, 4000, 100, 0, true, "4:limit=X+"},
      {"4:limit=y-", A::LimitSwitch, 4000, 100, 1, false, "4:limit=Y-"},
      {"4:limit=A-", A::LimitSwitch, 4000, 100, 3, false, "4:limit=A-"},
      {"9999999.999999:limit=Z+", A::LimitSwitch, 9999999999.999, 100, 2, true, "9999999.999999:limit=Z+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OperatorAction a;
    // An empty string means success. A failure here ends the whole test, so later rows are not
    // tried.
    ASSERT_EQ(parseOperatorAction(c.text, &a), "");
    EXPECT_EQ(a.kind, c.kind);
    EXPECT_DOUBLE_EQ(a.atMs, c.atMs);
    if (c.kind == A::FeedOverride || c.kind == A::RapidOverride) {
      EXPECT_EQ(a.percent, c.percent);
      // The slider counts in tens of percent: 150 gives 15.
      EXPECT_EQ(a.sliderValue(), c.percent / 10);
    }
    if (c.kind == A::LimitSwitch) {
      EXPECT_EQ(a.axis, c.axis);
      EXPECT_EQ(a.plusSide, c.plus);
    }
    EXPECT_EQ(formatOperatorAction(a), c.written);
    OperatorAction again;
    // The written text must itself be accepted and come out unchanged when written a second time.
    ASSERT_EQ(parseOperatorAction(formatOperatorAction(a), &again), "");
    EXPECT_EQ(formatOperatorAction(again), c.written);
  }
}

TEST(OperatorScript, WrongWordsAreRefusedWithTheirReasonAndChangeNothing) {
  struct Case {
    const char* text;
    const char* reasonPart;
  };
  // Several rows sit just past a limit: "1.0000001" has a seventh significant decimal, while
  // "1.25000000" above passes because its extra digits are zeros. "0100" is refused although its
  // value is in range, so the spelling counts too.
  const Case cases[] = {
      {"pause", "T:ACTION"},
      {"", "T:ACTION"},
      {":pause", "number of seconds"},
      {"-1:pause", "number of seconds"},
      {"1e3:pause", "number of seconds"},
      {"0x10:pause", "number of seconds"},
      {"nan:pause", "number of seconds"},
      {"inf:pause", "number of seconds"},
      {"1..2:pause", "number of seconds"},
      {".:pause", "number of seconds"},
      {"10000000:pause", "number of seconds"},
      {"1.0000001:pause", "number of seconds"},
      {" 1:pause", "number of seconds"},
      {"1:Pause", "unknown action"},
      {"1:pause ", "unknown action"},
      {"1:", "unknown action"},
      {"1:pause:resume", "unknown action"},
      {"1:feed=", "10 to 150"},
      {"1:feed=5", "10 to 150"},
      {"1:feed=155", "10 to 150"},
      {"1:feed=160", "10 to 150"},
      {"1:feed=0100", "10 to 150"},
      {"1:feed=+50", "10 to 150"},
      {"1:rapid=110", "10 to 100"},
      {"1:rapid=0", "10 to 100"},
      {"1:limit=", "axis and a side"},
      {"1:limit=X", "axis and a side"},
      {"1:limit=B+", "axis and a side"},
      {"1:limit=X+-", "axis and a side"},
      {"1:limit=+X", "axis and a side"},
      {"1:limit=X*", "axis and a side"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OperatorAction a;
    // No row asks for a stop or for 77 ms, so a parser that stored part of its result before
    // refusing the text would show up below.
    a.kind = OperatorAction::Stop;
    a.atMs = 77;
    const std::string why = parseOperatorAction(c.text, &a);
    // Only a fragment is matched, which leaves the rest of the message free to be reworded.
    EXPECT_NE(why.find(c.reasonPart), std::string::npos) << why;
    EXPECT_EQ(a.kind, OperatorAction::Stop);
    EXPECT_EQ(a.atMs, 77);
  }
}

TEST(OperatorScript, SortingKeepsTheGivenOrderOfActionsAtTheSameTime) {
  std::vector<OperatorAction> script;
  // The ties run in opposite orders, pause before resume at 1 and resume before pause at 3, so a
  // sort that broke ties by kind would fail on one of them.
  for (const char* t : {"3:resume", "1:pause", "3:pause", "0:feed=50", "1:resume"}) {
    OperatorAction a;
    ASSERT_EQ(parseOperatorAction(t, &a), "");
    script.push_back(a);
  }
  sortScript(script);
  std::vector<std::string> order;
  for (const auto& a : script) order.push_back(formatOperatorAction(a));
  // The parentheses around the vector keep the macro from splitting its arguments at the commas
  // inside the braces.
  EXPECT_EQ(order, (std::vector<std::string>{"0:feed=50", "1:pause", "1:resume", "3:resume", "3:pause"}));
}

}  // namespace
}  // namespace tarnex
