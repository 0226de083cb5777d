// libFuzzer target: arbitrary bytes as a break file, and the resume it prepares.
//
// The first byte picks the form. Even: the bytes are the whole file, as a damaged disk leaves it;
// a file that reads must encode and read back to the same record. Odd: the rest are the 332
// bytes of words (cut or padded with zeros) of a file of an earlier release (no check line) for
// the fuzz job, its path and size put in so that the record belongs to it. A record that reads
// is then resumed as "Curve Break" does: the tool carried to the break point with the limits
// on, the job run from the record's segment on the simulated machine in virtual time. Whatever
// the words held, the run ends, the machine rests, and the tool never leaves the soft limits or
// the step range.
#include "machine/break_file.h"
#include "machine/break_points.h"
#include "machine/break_resume.h"
#include "tests/fuzz/run_support.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

tarnex::QuietHost quietHost;
tarnex::fuzz::RunBench bench;

void putWord(std::string& bytes, std::size_t offset, std::uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes[offset + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bench.setUp(quietHost);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnex;
  if (size < 1) return 0;
  const bool resume = (data[0] & 1) != 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  if (!resume) {
    BreakRecord r;
    if (decodeBreakFile(bytes, &r) == BreakFileState::Ok) {
      BreakRecord back;
      if (decodeBreakFile(encodeBreakFile(r), &back) != BreakFileState::Ok || !(back == r)) {
        std::fputs("a record that reads does not read back the same\n", stderr);
        std::abort();
      }
    }
    return 0;
  }

  bytes.resize(kBreakPathOffset, '\0');
  putWord(bytes, 300, static_cast<std::uint32_t>(std::strlen(fuzz::kRunJob)));
  bytes += fuzz::programPath() + "\n";
  BreakRecord record;
  if (decodeBreakFile(bytes, &record) != BreakFileState::Ok) return 0;
  if (!writeBreakFile(0, record)) std::abort();

  bench.freshMachine();
  RunSession run;
  BreakResume b;
  const BreakUse use = prepareBreakResume(run, 0, &b);
  if (use == BreakUse::Done && b.programMatches) {
    for (int k = 0; k < 4; ++k) run.frame.position[k] = bench.counters()[k];
    moveToBreakTarget(run.breakTarget, run.frame.position);
    bench.machine().runUntilIdle();
    bench.checkInside("at the break point");
    for (auto& v : run.resumePoint) v = 0;
    HeadlessOptions o;
    o.mode = RunMode::FromBreak;
    o.maxMachineSeconds = 120;
    runHeadless(bench.machine(), run, o, false);
    bench.checkInside("after the resumed run");
  }
  bench.finish();
  breakStep = 0;
  gcode::resumeState = gcode::ResumeState{};
  return 0;
}
