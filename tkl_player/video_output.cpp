/*
 * Keeps the last decoded picture, shown under mu_, and presents it scaled to BGRA at the window
 * surface's size with a rising sequence number. Show filters, scales and presents in one call;
 * Prepare makes the scaled picture and ShowReady commits it, presenting the prepared copy only
 * when the window and target size are unchanged, otherwise scaling last_ again. The swscale
 * context is cached and rebuilt when source size, format or target size change. SetWindow presents
 * the held picture on a new window; Capture writes it as a bitmap.
 */
#include "tkl_player/video_output.h"

#include "tkl_player/bmp_writer.h"
#include "tkl_player/smoothing_filter.h"

namespace tkl {

VideoOutput::VideoOutput() : last_(av_frame_alloc()) {}

VideoOutput::~VideoOutput() = default;

void VideoOutput::SetWindow(platform::Window* window) {
  std::lock_guard lock(mu_);
  // The same window is a no-op; a new one gets the held picture at once.
  if (window == window_) return;
  if (window_ != nullptr && window_->Surface() != nullptr) window_->Surface()->ClearFrame();
  window_ = window;
  // A non-null first buffer means a picture is held.
  if (last_->buf[0] != nullptr) PresentLocked();
}

void VideoOutput::Detach() {
  std::lock_guard lock(mu_);
  window_ = nullptr;
}

void VideoOutput::SetFilter(int level) {
  std::lock_guard lock(mu_);
  filter_ = level;
}

bool VideoOutput::RefFilteredLocked(AVFrame* dst, const AVFrame* decoded) const {
  // The reference shares the decoder's buffers; if the writable copy fails the picture is used
  // unfiltered.
  if (av_frame_ref(dst, decoded) < 0) return false;
  // The decoder still references its pictures, so filtering works on a private copy.
  if (filter_ != 0 && av_frame_make_writable(dst) == 0) SmoothLuma(dst);
  return true;
}

bool VideoOutput::TargetLocked(platform::VideoSurface** surface, int* w, int* h) const {
  *surface = window_ != nullptr ? window_->Surface() : nullptr;
  if (*surface == nullptr) return false;
  (*surface)->TargetSize(w, h);
  // Sizes are then capped at 8192 on each side.
  if (*w <= 0 || *h <= 0) return false;  // a hidden or collapsed window draws nothing
  *w = std::min(*w, 8192);
  *h = std::min(*h, 8192);
  return true;
}

void VideoOutput::Show(const AVFrame* decoded, int64_t ptsMs) {
  std::lock_guard lock(mu_);
  // av_frame_ref needs an empty destination; on failure last_ stays empty.
  av_frame_unref(last_.get());
  if (!RefFilteredLocked(last_.get(), decoded)) return;
  lastPtsMs_ = ptsMs;
  PresentLocked();
  shown_.fetch_add(1);
}

bool VideoOutput::Capture(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  if (last_->buf[0] == nullptr) return false;
  return WriteBmp24(last_.get(), path);
}

void VideoOutput::Clear() {
  std::lock_guard lock(mu_);
  av_frame_unref(last_.get());
  if (window_ != nullptr && window_->Surface() != nullptr) window_->Surface()->ClearFrame();
}

VideoOutput::Placement VideoOutput::Where() const {
  std::lock_guard lock(mu_);
  Placement p;
  if (window_ != nullptr) {
    if (const platform::VideoSurface* surface = window_->Surface()) {
      surface->TargetSize(&p.width, &p.height);
      // Negative surface sizes are reported as 0.
      p.width = std::max(p.width, 0);
      p.height = std::max(p.height, 0);
    }
    p.role = GetViewRole(window_);
  }
  if (last_->buf[0] != nullptr) {
    p.pictureWidth = last_->width;
    p.pictureHeight = last_->height;
  }
  return p;
}

VideoOutput::Ready VideoOutput::Prepare(const AVFrame* decoded, int64_t ptsMs) {
  std::lock_guard lock(mu_);
  Ready r;
  r.ptsMs = ptsMs;
  r.window = window_;
  r.picture.reset(av_frame_alloc());
  // On failure the picture is null and ShowReady ignores it.
  if (!r.picture || !RefFilteredLocked(r.picture.get(), decoded)) {
    r.picture.reset();
    return r;
  }
  // scaled is null when there is no target; ShowReady then presents via PresentLocked.
  r.scaled = ScaleLocked(r.picture.get(), ptsMs);
  return r;
}

void VideoOutput::ShowReady(Ready ready) {
  if (!ready.picture) return;
  std::lock_guard lock(mu_);
  av_frame_unref(last_.get());
  // The prepared picture becomes last_, leaving ready.picture empty.
  av_frame_move_ref(last_.get(), ready.picture.get());
  lastPtsMs_ = ready.ptsMs;
  shown_.fetch_add(1);
  platform::VideoSurface* surface = nullptr;
  int w = 0, h = 0;
  // A window change or resize since Prepare makes the prepared scale unusable.
  if (ready.scaled && ready.window == window_ && TargetLocked(&surface, &w, &h) &&
      ready.scaled->width == w && ready.scaled->height == h) {
    // Sequence numbers are given when a frame is presented, so they follow presentation order.
    ready.scaled->sequence = ++sequence_;
    surface->PresentFrame(std::move(ready.scaled));
    return;
  }
  PresentLocked();
}

void VideoOutput::PresentLocked() {
  std::shared_ptr<platform::VideoFrame> frame = ScaleLocked(last_.get(), lastPtsMs_);
  // ScaleLocked returns null without a surface, so window_->Surface() is non-null below.
  if (!frame) return;
  frame->sequence = ++sequence_;
  window_->Surface()->PresentFrame(std::move(frame));
}

std::shared_ptr<platform::VideoFrame> VideoOutput::ScaleLocked(const AVFrame* src, int64_t ptsMs) {
  platform::VideoSurface* surface = nullptr;
  int w = 0, h = 0;
  if (!TargetLocked(&surface, &w, &h)) return nullptr;
  if (!sws_ || swsSrcW_ != src->width || swsSrcH_ != src->height || swsSrcFmt_ != src->format ||
      swsDstW_ != w || swsDstH_ != h) {
    // Shrinking to half or less (the panes of a wall): averaging over areas, as smooth as
    // bilinear filtering there and 12 to 17 % cheaper (bench/live/decode_cost_bench.cpp);
    // the fast bilinear filter would be cheaper still but shimmers on fine detail.
    const int flags = w * 2 <= src->width && h * 2 <= src->height ? SWS_AREA : SWS_BILINEAR;
    sws_.reset(sws_getContext(src->width, src->height, static_cast<AVPixelFormat>(src->format), w,
                              h, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr));
    swsSrcW_ = src->width;
    swsSrcH_ = src->height;
    swsSrcFmt_ = src->format;
    swsDstW_ = w;
    swsDstH_ = h;
    // A null context makes the check above rebuild it on the next call.
    if (!sws_) return nullptr;
  }
  auto frame = std::make_shared<platform::VideoFrame>();
  frame->width = w;
  frame->height = h;
  // Four bytes per BGRA pixel, e.g. 640 wide gives a 2560-byte stride.
  frame->stride = w * 4;
  frame->pixels.resize(static_cast<size_t>(frame->stride) * static_cast<size_t>(h));
  frame->ptsMs = ptsMs;
  uint8_t* dst[4] = {frame->pixels.data()};
  int dstStride[4] = {frame->stride};
  // sws_scale returns the output rows written; fewer than h yields no frame.
  if (sws_scale(sws_.get(), src->data, src->linesize, 0, src->height, dst, dstStride) != h)
    return nullptr;
  return frame;
}

}  // namespace tkl
