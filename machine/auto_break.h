// Break point 6, the automatic one: once a paused run has come to rest the run monitor records
// where it stopped, so that the job can be resumed even after the program restarts; and while a
// program runs, the break journal keeps it current (machine/break_journal.h), so that a power cut
// or a crash loses at most the segment that was executing.
//
// Threads: GUI thread (the run monitor's ticks), or the headless run in its place.
#pragma once

#include <cstdint>

namespace tarnex {

struct BreakRecord;
struct RunSession;

// Records break point 6 (index 5) from `run.savedNode`, `run.savedProgram`, `breakStep` and
// `run.resumePoint`. Called once per pause, when the pause button is toggled on, the controller
// is not busy and `autoBreakPending` is set; the monitor clears the flag afterwards.
void recordAutomaticBreak(RunSession& run);

// The journal's parts of the monitor's streaming tick, for program runs (MDI lines have none).
// Each returns true when it wrote the file.
//   - the first tick of a stream: the program origin, from the counters at the stream's start
//     when no steps of the first segment are done; the held record of a run resumed from inside
//     a segment;
//   - after the executed segments are retired: the segment now executing, at most every 2 s;
//   - a confirmed pause: the segment a resume restarts from, at once.
bool journalStreamStart(RunSession& run, std::int64_t nowMs);
bool journalTick(RunSession& run, std::int64_t nowMs);
bool journalPause(RunSession& run, std::int64_t nowMs);
//   - the program's end: the record last written is marked finished (BreakJournal::finish).
bool journalEnd(RunSession& run, std::int64_t nowMs);

// The next run resumes from `record` of a break file: unless it starts with no steps of its
// segment done (the origin is then exact again), its journal holds that record.
void journalResumeFrom(RunSession& run, const BreakRecord& record);

}  // namespace tarnex
