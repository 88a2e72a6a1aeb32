// Where a player's pictures go: the window's surface, scaled to the window's current size
// (32-bit BGRA), after the optional post filter. Keeps the last picture at its native size
// for snapshots and for a window that is set later. Thread-safe: decode threads show
// pictures while the UI thread changes the window or the filter. Once SetWindow returns, no
// thread uses the previous window any more, so the caller may destroy it.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>

#include "platform/window.h"
#include "tkl_player/av_ptr.h"
#include "tkl_player/view_roles.h"

namespace tkl {

class VideoOutput {
 public:
  VideoOutput();
  ~VideoOutput();

  // The old window's picture is cleared; the new one shows the last picture at once.
  void SetWindow(platform::Window* window);
  // Lets go of the window without clearing it: its picture stays until another player draws
  // there.
  void Detach();
  // 0 = off, anything else = the smoothing filter. Applies from the next picture on.
  void SetFilter(int level);
  // Shows a decoded picture (pts in milliseconds of the stream).
  void Show(const AVFrame* decoded, int64_t ptsMs);

  // A picture made ready for the window ahead of its time, so that showing it then only hands
  // it over (a pane that follows a clock prepares its next picture while it waits for it).
  struct Ready {
    FramePtr picture;                              // native size, filtered
    std::shared_ptr<platform::VideoFrame> scaled;  // for the window as it was; may be null
    platform::Window* window = nullptr;
    int64_t ptsMs = 0;
  };
  Ready Prepare(const AVFrame* decoded, int64_t ptsMs);
  // As Show; the picture is scaled again only when the window changed meanwhile.
  void ShowReady(Ready ready);
  // Writes the last picture as a 24-bit BMP at its native size; false when there is none.
  bool Capture(const std::filesystem::path& path);
  // Forgets the last picture and clears the window (a file or stream was closed).
  void Clear();

  uint64_t FramesShown() const { return shown_.load(); }

  // Where pictures go now: the window's size (0 x 0 for none or a hidden one), its role on
  // the wall, and the size of the last picture shown (0 x 0 before the first).
  struct Placement {
    int width = 0, height = 0;
    ViewRole role = ViewRole::kNormal;
    int pictureWidth = 0, pictureHeight = 0;
  };
  Placement Where() const;

 private:
  void PresentLocked();
  // A reference to `decoded` in `dst`, filtered when the filter is on.
  bool RefFilteredLocked(AVFrame* dst, const AVFrame* decoded) const;
  // The window's surface and the size pictures are scaled to; false when it draws nothing.
  bool TargetLocked(platform::VideoSurface** surface, int* w, int* h) const;
  // `src` scaled to the window's size now; null when it draws nothing.
  std::shared_ptr<platform::VideoFrame> ScaleLocked(const AVFrame* src, int64_t ptsMs);

  mutable std::mutex mu_;
  platform::Window* window_ = nullptr;
  int filter_ = 0;
  FramePtr last_;  // native size, filtered; empty (no buffers) when there is no picture
  int64_t lastPtsMs_ = 0;
  SwsPtr sws_;
  int swsSrcW_ = 0, swsSrcH_ = 0, swsSrcFmt_ = -1, swsDstW_ = 0, swsDstH_ = 0;
  uint64_t sequence_ = 0;
  std::atomic<uint64_t> shown_{0};
};

}  // namespace tkl
