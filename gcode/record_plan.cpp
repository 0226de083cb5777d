#include "gcode/record_plan.h"

#include "gcode/interpreter.h"
#include "gcode/parse_runs.h"
#include "motion/motion_record.h"
#include "motion/record_time.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

namespace tarnex::gcode {
namespace {

// The smallest block a record stands for in practice ("G1X1\n" and a little), and a bound on
// what a huge file reserves (a record keeps 13 bytes in the lists being recorded).
constexpr std::uintmax_t kReservedBytesPerRecord = 16;
constexpr std::uintmax_t kMostReservedRecords = std::uintmax_t{1} << 24;

}  // namespace

void RecordPlan::add(const MotionRecord& r, std::int32_t line, std::uint64_t motionTicks) {
  motionSeconds.push_back(static_cast<float>(static_cast<double>(motionTicks) / 25e6));
  dwellSeconds.push_back(r.dwell > 0 ? static_cast<float>(r.dwell) / 1000.0f : 0.0f);
  feed.push_back((r.ctl & ctl::kFeed) ? 1 : 0);
  lineNo.push_back(line);
}

void RecordPlan::reserve(std::size_t records) {
  motionSeconds.reserve(records);
  dwellSeconds.reserve(records);
  feed.reserve(records);
  lineNo.reserve(records);
}

const RecordPlan::Rest& RecordPlan::rest() const {
  std::call_once(restOnce_, [this] {
    const std::size_t n = size();
    Rest& r = rest_;
    r.feedAfter.assign(n + 1, 0.0);
    r.rapidAfter.assign(n + 1, 0.0);
    r.dwellAfter.assign(n + 1, 0.0);
    for (std::size_t i = n; i-- > 0;) {
      r.feedAfter[i] = r.feedAfter[i + 1] + (feed[i] ? motionSeconds[i] : 0.0);
      r.rapidAfter[i] = r.rapidAfter[i + 1] + (feed[i] ? 0.0 : motionSeconds[i]);
      r.dwellAfter[i] = r.dwellAfter[i + 1] + dwellSeconds[i];
    }
  });
  return rest_;
}

std::size_t RecordPlan::firstRecordFrom(std::int32_t line) const {
  for (std::size_t i = 0; i < size(); ++i)
    if (lineNo[i] >= line) return i;
  return size();
}

void beginRecordPlan() {
  RecordPlan& plan = *(passPlanning.recordPlan = std::make_unique<RecordPlan>());
  plan.path = programFilePath();
  plan.program = selectedProgram.load();
  // Room for about as many records as the file could hold blocks, so that a long program's
  // lists are not copied and faulted in again each time they double. A block takes some
  // 20 bytes in the usual CAM output; what is reserved and never reached is never touched. A
  // program with loops that makes more records simply grows on.
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(plan.path, error);
  if (!error) plan.reserve(static_cast<std::size_t>(std::min<std::uintmax_t>(bytes / kReservedBytesPerRecord, kMostReservedRecords)));
}

void recordPlanned(const MotionRecord& r, std::int32_t line, std::uint64_t motionTicks) {
  if (passPlanning.recordPlan) passPlanning.recordPlan->add(r, line, motionTicks);
}

void endRecordPlan(bool commit) {
  if (passPlanning.recordPlan && commit) {
    std::shared_ptr<const RecordPlan> plan(std::move(passPlanning.recordPlan));
    std::lock_guard lock(passPlanning.committedLock);
    passPlanning.committedPlan = std::move(plan);
  }
  passPlanning.recordPlan.reset();
}

std::shared_ptr<const RecordPlan> plannedRecords() {
  std::lock_guard lock(passPlanning.committedLock);
  return passPlanning.committedPlan;
}

std::shared_ptr<const RecordPlan> plannedRecordsOf(const std::string& path, std::int32_t program) {
  std::shared_ptr<const RecordPlan> plan = plannedRecords();
  if (!plan || plan->path != path || plan->program != program) return nullptr;
  return plan;
}

}  // namespace tarnex::gcode
