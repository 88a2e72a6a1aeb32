#include "tkl_player/live_governor.h"

#include <algorithm>

#include "platform/live_clock.h"

namespace tkl {
namespace {

using namespace std::chrono_literals;

// What an ordinary pane costs at each step, relative to full decoding: measured on noisy
// 1080p and D1 H.264 (bench/live/decode_cost_bench.cpp), rounded up.
constexpr double kStepCost[] = {1.0, 0.8, 0.55, 0.1};

// A step up this soon after a step down means the lower step could not be held: the calm
// needed before the next step down doubles, up to kMaxCalm periods.
constexpr auto kRelapse = 10s;
constexpr int kMinCalm = 3;
constexpr int kMaxCalm = 32;
// After this long without a change, the calm needed is back to its minimum.
constexpr auto kSettled = 60s;

}  // namespace

LiveTime SteadyNow() {
  return platform::LiveNow();
}

DecodeStep PaneStep(int pressure, bool priority, bool visible) {
  if (!visible) return DecodeStep::kKeyOnly;
  const int p = std::clamp(pressure, 0, LiveGovernor::kMaxPressure);
  return static_cast<DecodeStep>(priority ? std::max(0, p - 3) : std::min(p, 3));
}

LiveGovernor& LiveGovernor::Process() {
  static LiveGovernor* governor = new LiveGovernor;  // never destroyed: streams may end at exit
  return *governor;
}

int LiveGovernor::Report(const LiveReport& report, LiveTime now) {
  std::lock_guard lock(mu_);
  if (!started_) {
    started_ = true;
    lastDecision_ = now;
    lastChange_ = now;
    holdUntil_ = now;
    lastStepDown_ = now - 2 * kRelapse;  // none yet
  }
  // A decision weighs the reports of the period that has passed, not this one.
  if (now - lastDecision_ >= kPeriod) DecideLocked(now);
  if (report.visible) {
    period_ += report.period;
    busy_ += report.busy;
    skips_ += report.backlogSkips;
    // Pictures a key frame are weighed for the ordinary panes that fell behind only: panes
    // that keep up, and the priority panes, say nothing of what key frames only would cost.
    if (!report.priority && report.backlogSkips > 0) {
      shown_ += report.shown;
      keys_ += report.keyFrames;
    }
    ++reports_;
  }
  return pressure_;
}

int LiveGovernor::Pressure() const {
  std::lock_guard lock(mu_);
  return pressure_;
}

uint64_t LiveGovernor::StepsUp() const {
  std::lock_guard lock(mu_);
  return up_;
}

uint64_t LiveGovernor::StepsDown() const {
  std::lock_guard lock(mu_);
  return down_;
}

void LiveGovernor::DecideLocked(LiveTime now) {
  lastDecision_ = now;
  const double share = period_.count() > 0 ? static_cast<double>(busy_.count()) /
                                                 static_cast<double>(period_.count())
                                           : 0.0;
  const uint32_t skips = skips_, shown = shown_, keys = keys_, reports = reports_;
  period_ = busy_ = std::chrono::nanoseconds{0};
  skips_ = shown_ = keys_ = reports_ = 0;
  if (now - lastChange_ > kSettled) calmNeeded_ = kMinCalm;
  if (reports == 0 || now < holdUntil_) return;

  const bool overload = share > kBusyHigh || skips > 0;
  if (overload) {
    calmPeriods_ = 0;
    if (pressure_ >= kMaxPressure) return;
    // Next would be key frames only for the ordinary panes. While a decoder that falls
    // behind still shows clearly more pictures than key frames only would (it decodes the
    // start of each group of pictures and skips the rest), that is the better picture.
    if (pressure_ == 2 && shown * 2 > keys * 3) return;
    ++pressure_;
    ++up_;
    if (now - lastStepDown_ < kRelapse) calmNeeded_ = std::min(calmNeeded_ * 2, kMaxCalm);
    lastChange_ = now;
    // The streams learn the new pressure with their next report; the period after that is
    // the first to show its effect.
    holdUntil_ = now + 2 * kPeriod;
    return;
  }
  if (pressure_ == 0) return;
  // The busy share the step below is expected to need; steps of the priority pane change one
  // pane only and are taken as costing the same.
  const double foreseen =
      pressure_ <= 3 ? share * kStepCost[pressure_ - 1] / kStepCost[pressure_] : share;
  if (foreseen >= kBusyLow) {
    calmPeriods_ = 0;
    return;
  }
  if (++calmPeriods_ < calmNeeded_) return;
  calmPeriods_ = 0;
  --pressure_;
  ++down_;
  lastStepDown_ = now;
  lastChange_ = now;
  // Leaving key frames only, decoding resumes at the next key frame: give it time to show.
  holdUntil_ = now + 3 * kPeriod;
}

}  // namespace tkl
