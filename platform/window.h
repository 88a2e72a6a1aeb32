// The window handle of the original platform, as the core code and the media library see it:
// an opaque pointer to a window object that can take posted messages, be invalidated and,
// for a video window, receive decoded pictures. The Qt layer implements it for widgets
// (platform/qt/); tests may use a headless one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

// One decoded picture, already scaled for its target; 32-bit BGRA rows (QImage::Format_RGB32
// on little-endian hosts). Shared read-only between the media threads and the UI thread.
struct VideoFrame {
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  std::vector<uint8_t> pixels;
  int64_t ptsMs = 0;      // presentation time in the stream, milliseconds
  uint64_t sequence = 0;  // counts the frames given to this surface
};

// What a video window offers the media library. All functions may be called from any
// thread and must not block on the UI thread.
class VideoSurface {
 public:
  virtual ~VideoSurface() = default;
  // The size the picture is drawn at now (the window's current client size).
  virtual void TargetSize(int* width, int* height) const = 0;
  // Hands over the newest picture; a picture not yet drawn is replaced (newest wins).
  virtual void PresentFrame(std::shared_ptr<const VideoFrame> frame) = 0;
  // Drops the picture: the window shows its own idle content again.
  virtual void ClearFrame() = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // Queues a message that the window's owner handles later on the UI thread. Thread-safe.
  virtual bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Asks for a repaint; `erase` also clears the background first. Thread-safe.
  virtual void Invalidate(bool erase) = 0;
  // The video surface of a video window, null for others.
  virtual VideoSurface* Surface() { return nullptr; }
};

using HWND = Window*;

}  // namespace platform
