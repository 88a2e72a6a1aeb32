// A video window for Qt: a QWidget that is a platform::Window with a video surface. Media
// threads hand pictures over with PresentFrame; they reach the UI thread through one queued
// call at a time, where they are drawn at the widget's current size. Pictures that come
// closer together than the UI thread draws them are drawn in turn, each on screen for a
// moment; at most four wait, older ones give way to the newest.
// Without a picture the widget shows its idle picture (if set) or black. Messages posted to
// the window reach the handler on the UI thread.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/window.h"

namespace platform {

class VideoWidget : public QWidget, public Window, public VideoSurface {
  Q_OBJECT

 public:
  using Handler = std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)>;

  explicit VideoWidget(QWidget* parent = nullptr);
  ~VideoWidget() override;

  // Both are for the UI thread.
  void SetIdlePicture(const QPixmap& picture);
  void SetHandler(Handler handler);

  // Window
  bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void Invalidate(bool erase) override;
  VideoSurface* Surface() override { return this; }

  // VideoSurface (any thread)
  void TargetSize(int* width, int* height) const override;
  void PresentFrame(std::shared_ptr<const VideoFrame> frame) override;
  void ClearFrame() override;

  // The picture on screen (UI thread); null when idle.
  std::shared_ptr<const VideoFrame> ShownFrame() const { return shown_; }
  uint64_t FramesDrawn() const { return drawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void TakePending();  // UI thread

  std::atomic<int> width_{0}, height_{0};
  std::mutex mu_;
  std::deque<std::shared_ptr<const VideoFrame>> pending_;
  bool callQueued_ = false;  // a queued call to TakePending is on its way
  bool timerArmed_ = false;  // the next picture waiting is drawn when the timer fires
  bool clearPending_ = false;
  std::shared_ptr<Handler> handler_;  // guarded by mu_

  std::shared_ptr<const VideoFrame> shown_;  // UI thread
  QPixmap idle_;
  uint64_t drawn_ = 0;
};

}  // namespace platform
