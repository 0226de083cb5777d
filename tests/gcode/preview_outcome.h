// Everything a preview leaves that the window, a later run or a later preview reads, as one
// text, for comparing two ways of previewing a program: the result rows as the parse timer
// leaves them (from `results`, the rows the reporter added), its outcome, the error count, the
// flow mark, the parse's mode and line count, the run-line limit, the store (every record with
// its file, active mark, return point, codes and local variables), the extents, the time as a
// hexadecimal float, the resume state with its saved block, the interpreter's positions and
// every global variable that is not 0. Calls updateParseRows, as the window does at the end.
#pragma once

#include "core/run_state.h"
#include "gcode/errors.h"
#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "gcode/parser.h"
#include "gcode/program_store.h"
#include "motion/track_list.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarnex::gcode::test {

inline std::string previewOutcome(const std::vector<std::string>& results) {
  std::string out;
  char buf[256];
  std::vector<std::string> rows = {"p.nc", "Preview..."};
  rows.insert(rows.end(), results.begin(), results.end());
  const ParseOutcome next = updateParseRows(rows, [](const std::string& s) { return s; });
  for (const std::string& r : rows) out += "row " + r + "\n";
  std::snprintf(buf, sizeof buf, "outcome %d errors %d flow %d mode %d blocks %d limit %d\n",
                static_cast<int>(next), static_cast<int>(errorCount.load()), programFlowFlag ? 1 : 0,
                static_cast<int>(parseContext.parseMode), static_cast<int>(parseContext.blockCount),
                runLineLimitReached() ? 1 : 0);
  out += buf;
  for (const ProgramRecord* r = store.head(); r; r = r->next) {
    std::snprintf(buf, sizeof buf, "program %d pos %d line %d active %d file %s return %d %d %d %s\n",
                  r->number, r->pos, r->line, r->active, r->fileName.c_str(), r->returnCaller,
                  r->returnPos, r->returnLine, r->returnFile.c_str());
    out += buf;
    for (const CodeRecord* k = r->codesHead; k; k = k->next) {
      std::snprintf(buf, sizeof buf, "  code %d pos %d line %d\n", k->label, k->pos, k->line);
      out += buf;
    }
    for (int i = 0; i < kLocalVars; ++i) {
      if (r->localVars[i] != 0.0f) out += "  local " + std::to_string(i) + "\n";
    }
  }
  const ProgramExtents& e = previewTrack.extents;
  std::snprintf(buf, sizeof buf, "extents %d %d %d %d %d %d\n", e.min[0], e.max[0], e.min[1], e.max[1],
                e.min[2], e.max[2]);
  out += buf;
  std::snprintf(buf, sizeof buf, "time %a reached %d\n", static_cast<double>(previewTrack.estimatedTime),
                startBlockReached.load() ? 1 : 0);
  out += buf;
  const ResumeState& s = resumeState;
  std::snprintf(buf, sizeof buf, "resume %d pos %d phys %d line %d at %d %d %d %d from %d %d offset %d ws %d g92 %d\n",
                s.valid ? 1 : 0, s.filePos, s.physicalLine, s.lineNo, s.programPos[0], s.programPos[1],
                s.programPos[2], s.programPos[3], s.travelPos[0], s.travelPos[1], s.appliedOffset[0],
                s.workSystemIndex, s.g92Active);
  out += buf;
  out += "saved block";
  for (unsigned char b : s.savedBlock) {
    std::snprintf(buf, sizeof buf, " %02x", b);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "interp %d %d %d %d\n", interp.programPos[0], interp.programPos[1],
                interp.travelPos[2], interp.workSystemIndex);
  out += buf;
  for (int n = kFirstGlobalVar; n < kVariables; ++n) {
    const float v = parseContext.globalVars[n - kFirstGlobalVar];
    if (v == 0.0f) continue;
    std::snprintf(buf, sizeof buf, "#%d=%a ", n, static_cast<double>(v));
    out += buf;
  }
  return out + "\n";
}

}  // namespace tarnex::gcode::test
