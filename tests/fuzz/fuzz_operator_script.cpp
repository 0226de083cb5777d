// libFuzzer target: a headless run of a fixed job driven by a fuzzed operator script.
//
// Each line of the input is one "T:ACTION" of tarnex-check's --at (pause, resume, stop, the two
// overrides, limit switches); lines that do not parse are skipped, at most 24 actions are taken.
// The job runs on the simulated machine in virtual time from the first block on. Whatever the
// script does, the run ends, its threads end, the machine rests, the tool never leaves the soft
// limits or the step range, and a run that reached the program's end ended where the job ends
// without an operator.
#include "tests/fuzz/run_support.h"
#include "tools/operator_script.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

tarnex::QuietHost quietHost;
tarnex::fuzz::RunBench bench;
std::array<std::int32_t, 4> wholeEnd{};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bench.setUp(quietHost);
  bench.freshMachine();
  tarnex::RunSession run;
  tarnex::setParseStartAtTop(0);
  const tarnex::HeadlessResult r = tarnex::runHeadless(bench.machine(), run, {}, false);
  if (!r.reachedEnd) std::abort();
  wholeEnd = r.endCounters;
  bench.finish();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnex;
  std::vector<OperatorAction> script;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  bool overrides = false, limits = false;
  while (!text.empty() && script.size() < 24) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    OperatorAction a;
    if (!parseOperatorAction(line, &a).empty() || a.atMs > 60000.0) continue;
    overrides |= a.kind == OperatorAction::FeedOverride || a.kind == OperatorAction::RapidOverride;
    limits |= a.kind == OperatorAction::LimitSwitch;
    script.push_back(a);
  }
  sortScript(script);

  bench.freshMachine();
  RunSession run;
  setParseStartAtTop(0);
  HeadlessOptions o;
  o.script = script;
  o.scriptClock = ScriptClock::FirstBlock;
  o.maxMachineSeconds = 300;
  const HeadlessResult r = runHeadless(bench.machine(), run, o, false);
  if (!limits) bench.checkInside("after the run");
  if (r.reachedEnd && !limits && !overrides && r.endCounters != wholeEnd) {
    std::fprintf(stderr, "the job ended at %d %d %d %d instead of %d %d %d %d\n", r.endCounters[0],
                 r.endCounters[1], r.endCounters[2], r.endCounters[3], wholeEnd[0], wholeEnd[1], wholeEnd[2],
                 wholeEnd[3]);
    std::abort();
  }
  bench.finish();
  return 0;
}
