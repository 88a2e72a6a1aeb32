/*
 * Turns the link's camera codes into a view position: Apply splits a code into a two-character
 * function and a two-character phase ("01" press, "02" release), and Advance moves the view by
 * each held direction times the elapsed time. Both paths end in Clamp, so pan and tilt stay within
 * ±kMaxOffset and zoom within 0..kMaxZoom.
 */
#include "tools/dvr_sim/camera_view.h"

#include <algorithm>

namespace dvrsim {

bool CameraView::Apply(std::string_view code) {
  if (code.size() < 4) return false;
  std::string_view function = code.substr(0, 2), phase = code.substr(2, 2);
  const bool press = phase == "01";
  if (!press && phase != "02") return false;
  int* dir = nullptr;
  int sign = 0;
  if (function == "01")
    dir = &panDir_, sign = -1;
  else if (function == "02")
    dir = &panDir_, sign = 1;
  else if (function == "03")
    dir = &tiltDir_, sign = -1;
  else if (function == "04")
    dir = &tiltDir_, sign = 1;
  else if (function == "08")
    dir = &zoomDir_, sign = 1;
  else if (function == "09")
    dir = &zoomDir_, sign = -1;
  if (dir == nullptr) return false;
  // A press moves one step at once and sets the direction that Advance keeps applying.
  if (press) {
    *dir = sign;
    if (dir == &zoomDir_)
      zoom_ += sign;
    else if (dir == &panDir_)
      pan_ += sign * kStep;
    else
      tilt_ += sign * kStep;
    Clamp();
  } else if (*dir == sign) {
    *dir = 0;
  }
  return true;
}

void CameraView::Advance(std::chrono::microseconds elapsed) {
  double seconds = elapsed.count() / 1e6;
  pan_ += panDir_ * kSpeed * seconds;
  tilt_ += tiltDir_ * kSpeed * seconds;
  zoom_ += zoomDir_ * kZoomSpeed * seconds;
  Clamp();
}

void CameraView::Clamp() {
  pan_ = std::clamp(pan_, -kMaxOffset, kMaxOffset);
  tilt_ = std::clamp(tilt_, -kMaxOffset, kMaxOffset);
  zoom_ = std::clamp(zoom_, 0.0, kMaxZoom);
}

}  // namespace dvrsim
