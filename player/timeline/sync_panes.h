// The panes of the timeline view and the media library: each pane plays the recording its
// channel has at the master clock, in a player that follows the library's copy of the clock.
// The player of the channel's next recording is opened ahead of its start and draws into
// the same window from its first frame on, so a pane crosses from file to file at a frame's
// time without a visible stop. Files open on worker threads; the caller (the UI thread)
// calls Update often, and it never waits for a file.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "platform/window.h"
#include "player/timeline/transport.h"

namespace timeline {

inline constexpr int kPanes = 9;

class SyncPanes : public FrameTimes {
 public:
  explicit SyncPanes(const std::array<platform::Window*, kPanes>& windows);
  ~SyncPanes() override;
  SyncPanes(const SyncPanes&) = delete;
  SyncPanes& operator=(const SyncPanes&) = delete;

  // The library's clock, set to the master clock's state now. Call after every change of the
  // transport (Transport::Changes()).
  void SyncClock(const MasterClock& clock);
  int32_t ClockHandle() const { return clock_; }

  // Pane i shows channel channels[i] (0 = none): opens, follows, hands over and releases
  // players for the clock's time. Also how far ahead the next recording is opened.
  void Update(const Transport& transport, const std::array<int, kPanes>& channels);

  // The player drawing pane i's picture now (-1 = none), and whether its channel has a
  // recording at the last update's time.
  int32_t ShownPlayer(int pane) const;
  bool HasFootage(int pane) const { return panes_[static_cast<size_t>(pane)].footage; }
  // Clock time of the picture pane i shows, if it shows one.
  std::optional<int64_t> ShownTime(int pane) const;

  // FrameTimes: from the player of the channel's pane that plays the recording at t.
  std::optional<int64_t> NextFrame(int channel, int64_t t) override;
  std::optional<int64_t> PreviousFrame(int channel, int64_t t) override;

  // Clock milliseconds ahead of a recording's start at which its player is opened, per unit
  // of speed.
  static constexpr int64_t kPrerollMs = 5000;
  // How far a recording's new end may lie past the last picture its player read before the
  // file is opened again (it grew while being recorded).
  static constexpr int64_t kGrowthMs = 1000;

 private:
  struct Slot {
    Segment segment;
    std::future<int32_t> opening;
    int32_t player = -1;  // once opened
    bool following = false;
    bool stale = false;  // the file has grown past what this player read: opened again
  };
  struct Pane {
    platform::Window* window = nullptr;
    int channel = 0;
    std::vector<std::unique_ptr<Slot>> players;
    Slot* visible = nullptr;  // the slot whose picture is on screen
    bool footage = false;
  };

  void UpdatePane(Pane& pane, const Transport& transport, int64_t t);
  // The slot playing this recording placed so (its span may have changed), or null.
  Slot* Find(Pane& pane, const Segment& s);
  static bool SameRecording(const Segment& a, const Segment& b) {
    return a.path == b.path && a.firstFrameMs == b.firstFrameMs;
  }
  void Open(Pane& pane, const Segment& s);
  // Releases a slot; `clear` blanks the window (its idle picture shows) when it drew there.
  void Release(Pane& pane, Slot* slot, bool clear);
  void ReleaseAll(Pane& pane, bool clear);
  const Slot* SlotAt(int channel, int64_t t) const;

  int32_t clock_ = -1;
  std::array<Pane, kPanes> panes_;
  // Players being closed on threads of their own (see Release).
  std::vector<std::future<void>> closing_;
};

// Opens a recording in a new player drawing into `window`; -1 on failure. Blocking: runs on
// the openers' threads.
int32_t OpenRecording(const std::string& path, platform::Window* window);

}  // namespace timeline
