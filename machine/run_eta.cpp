#include "machine/run_eta.h"

#include <algorithm>

namespace tarnex {

void RunEta::start(std::shared_ptr<const gcode::RecordPlan> plan, std::size_t first) {
  *this = RunEta{};
  plan_ = std::move(plan);
  if (plan_) {
    current_ = std::min(first, plan_->size());
    plan_->rest();  // the sums to the end, added up now rather than at the first display
  }
}

void RunEta::clear() { *this = RunEta{}; }

void RunEta::resume(bool withinRecord) {
  streamSeen_ = false;
  if (!plan_) return;
  // The records the pause's last tick retired: all of them are done, except the one the pause
  // interrupted when the resume goes on inside it (it is executing again, its part cut kept).
  const std::int32_t done = withinRecord && pending_ > 0 ? pending_ - 1 : pending_;
  advance(done);
  pending_ = 0;
}

void RunEta::advance(std::int32_t records) {
  const std::size_t n = plan_->size();
  for (std::int32_t k = 0; k < records && current_ < n; ++k, ++current_) {
    const double whole = plan_->motionSeconds[current_] + plan_->dwellSeconds[current_];
    progress_ = std::max(0.0, progress_ - whole);
  }
}

double RunEta::factor(std::size_t record) const {
  return plan_->feed[record] ? feed_ : rapid_;
}

void RunEta::tick(double nowSeconds, bool streaming, std::int32_t retired, int feedSlider,
                  int rapidSlider, bool ended, std::int32_t executingLine) {
  if (!plan_) return;
  feed_ = std::max(feedSlider, 1) / 10.0;
  rapid_ = std::max(rapidSlider, 1) / 10.0;
  const std::size_t n = plan_->size();
  // [Time] the machine time since the last tick goes to the executing record while a stream runs.
  if (streaming && wasStreaming_ && !ended_) {
    const double dt = std::max(0.0, nowSeconds - lastNow_);
    elapsed_ += dt;
    if (current_ < n) progress_ += dt * factor(current_);
  }
  // [Retired] the records the monitor retired since. A count lower than the last is a new
  // stream's. Counts are taken from the first streaming tick of the job or of a resume on:
  // until the feeder opens its stream, the counter still holds the last stream's. What the tick
  // that ends a stream retires (a pause retires the record it interrupted there) waits for the
  // resume, which knows whether that record runs on.
  if (streaming) streamSeen_ = true;
  if (retired < lastRetired_) lastRetired_ = 0;
  if (!ended_ && streaming && pending_ > 0) {
    advance(pending_);  // a new stream without a resume: the pause's records were all done
    pending_ = 0;
  }
  if (!ended_ && streamSeen_ && retired > lastRetired_) {
    if (streaming) {
      advance(pending_ + (retired - lastRetired_));
      pending_ = 0;
    } else {
      pending_ += retired - lastRetired_;
    }
  }
  lastRetired_ = std::max(lastRetired_, retired);
  // [Line] back onto the plan when the count has drifted: the nearest record of the line.
  if (!ended_ && streamSeen_ && executingLine >= 0 && current_ < n &&
      plan_->lineNo[current_] != executingLine) {
    constexpr std::size_t kReach = 64;
    for (std::size_t d = 1; d <= kReach; ++d) {
      if (current_ + d < n && plan_->lineNo[current_ + d] == executingLine) {
        current_ += d;
        break;
      }
      if (d <= current_ && plan_->lineNo[current_ - d] == executingLine) {
        // The first record of that line, as a new line starts there.
        std::size_t j = current_ - d;
        while (j > 0 && current_ - j < kReach && plan_->lineNo[j - 1] == executingLine) --j;
        current_ = j;
        break;
      }
    }
  }
  if (ended) {
    ended_ = true;
    current_ = n;
    progress_ = 0;
  }
  lastNow_ = nowSeconds;
  wasStreaming_ = streaming && !ended_;
}

double RunEta::remainingSeconds() const {
  if (!plan_ || ended_) return 0.0;
  const gcode::RecordPlan& p = *plan_;
  if (current_ >= p.size()) return 0.0;
  const double whole = p.motionSeconds[current_] + p.dwellSeconds[current_];
  const double here = std::max(0.0, whole - progress_) / factor(current_);
  const std::size_t next = current_ + 1;
  const gcode::RecordPlan::Rest& rest = p.rest();
  return here + rest.feedAfter[next] / feed_ + rest.rapidAfter[next] / rapid_ + rest.dwellAfter[next];
}

double RunEta::fractionDone() const {
  const double left = remainingSeconds();
  const double all = elapsed_ + left;
  return all > 0 ? elapsed_ / all : (ended_ ? 1.0 : 0.0);
}

}  // namespace tarnex
