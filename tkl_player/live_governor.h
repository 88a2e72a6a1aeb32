// Even degradation of the live panes under load. Every live stream's decode thread reports
// what it did once a period (how long it was busy, whether it had to skip a backlog, how many
// pictures it showed); the governor turns the reports of all streams of the process into one
// pressure, stepped up under overload and down again, one step at a time, when the load falls.
// Each pane derives its decoding step from the pressure and its role, so panes degrade
// together instead of some freezing while others run. Thread-safe.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tkl {

using LiveTime = std::chrono::steady_clock::time_point;
// Where live streams read the time; tests give a clock they set.
using LiveClock = std::function<LiveTime()>;
// The process's live clock (platform/live_clock.h): steady_clock unless a test set it.
LiveTime SteadyNow();

// How a pane decodes, from full quality to key frames only.
enum class DecodeStep : int {
  kFull = 0,
  kNoLoopFilter = 1,  // the in-loop deblocking filter is skipped (panes much smaller than
                      // the picture only; larger panes decode in full at this step)
  kReferenceOnly = 2,  // + frames that no other frame refers to are skipped
  kKeyOnly = 3,        // key frames only
};

// The step of one pane at a pressure. Ordinary panes follow the pressure up to key frames
// only (3); the selected or full-screen pane keeps full quality until every other pane is at
// key frames only, then follows (pressure 4 to 6). A pane that is not shown decodes key
// frames only, whatever the pressure, so it has a picture the moment it is shown again.
DecodeStep PaneStep(int pressure, bool priority, bool visible);

// What one stream did over a period, from its decode thread.
struct LiveReport {
  std::chrono::nanoseconds period{0};  // wall time covered
  std::chrono::nanoseconds busy{0};    // of that, time spent decoding and showing pictures
  uint32_t backlogSkips = 0;           // times the backlog was dropped for a key frame
  uint32_t shown = 0;                  // pictures shown
  uint32_t keyFrames = 0;              // key frames that arrived
  bool visible = true;                 // the pane has a size on screen
  bool priority = false;               // the selected or full-screen pane
};

class LiveGovernor {
 public:
  static constexpr int kMaxPressure = 6;
  static constexpr std::chrono::milliseconds kPeriod{1000};
  // Overload: the streams were busy more than this share of the time, or one of them had to
  // skip its backlog.
  static constexpr double kBusyHigh = 0.85;
  // A step down is taken when the busy share foreseen at the lower step stays below this.
  static constexpr double kBusyLow = 0.6;

  // The one governor of the process, used by every live stream.
  static LiveGovernor& Process();

  // Adds a stream's report. Once a period has passed since the last decision, first decides on
  // the reports gathered since. Returns the pressure now.
  int Report(const LiveReport& report, LiveTime now);
  int Pressure() const;

  // For the figures and tests: the decisions so far.
  uint64_t StepsUp() const;
  uint64_t StepsDown() const;

 private:
  void DecideLocked(LiveTime now);

  mutable std::mutex mu_;
  int pressure_ = 0;
  bool started_ = false;
  LiveTime lastDecision_{};
  LiveTime holdUntil_{};  // no decision before: the last step takes effect first
  LiveTime lastStepDown_{};
  LiveTime lastChange_{};
  // Gathered since the last decision, visible panes only; pictures of ordinary panes only.
  std::chrono::nanoseconds period_{0}, busy_{0};
  uint32_t skips_ = 0, shown_ = 0, keys_ = 0, reports_ = 0;
  int calmPeriods_ = 0;
  int calmNeeded_ = 3;  // doubles when a step down is soon followed by a step up again
  uint64_t up_ = 0, down_ = 0;
};

}  // namespace tkl
