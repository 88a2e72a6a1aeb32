// The simulated camera's view, moved by the link's camera codes: "0101"/"0201"/"0301"/"0401"
// start panning left/right and tilting up/down, "0801"/"0901" start zooming in/out; the
// matching "xx02" stops. A press moves one step at once and the view keeps moving while the
// button is held. Focus and iris codes are logged only.
#pragma once

#include <chrono>
#include <string_view>

namespace dvrsim {

class CameraView {
 public:
  // Applies a code; false for a code that does not move the view.
  bool Apply(std::string_view code);
  // Moves the view on by the time held buttons have been down.
  void Advance(std::chrono::microseconds elapsed);

  int Pan() const { return static_cast<int>(pan_); }
  int Tilt() const { return static_cast<int>(tilt_); }
  int Zoom() const { return static_cast<int>(zoom_); }

 private:
  static constexpr double kStep = 8;          // pixels per press
  static constexpr double kSpeed = 80;        // pixels per second while held
  static constexpr double kZoomSpeed = 2;     // steps per second while held
  static constexpr double kMaxOffset = 4096;  // pixels either way
  static constexpr double kMaxZoom = 8;
  void Clamp();

  double pan_ = 0, tilt_ = 0, zoom_ = 0;
  int panDir_ = 0, tiltDir_ = 0, zoomDir_ = 0;
};

}  // namespace dvrsim
