// The play rate steps of the faster and slower buttons. Every result is a 32-bit float, so
// that repeated steps land on the same values the labels show (0.1 .. 0.9, 1.0 .. 9.0).
#pragma once

namespace pelvora {

inline constexpr float kNormalSpeed = 1.0f;
inline constexpr float kMaxSpeed = 9.0f;
inline constexpr float kMinSpeed = 0.1f;

// Whole steps from 1.0 up, tenths below; never above 9.0.
constexpr float FasterSpeed(float speed) {
  float next = speed >= 1.0f ? static_cast<float>(speed + 1.0f) : static_cast<float>(speed + 0.1f);
  return next >= kMaxSpeed ? kMaxSpeed : next;
}

// Whole steps above 1.0, tenths from 1.0 down; a step that reaches zero gives 0.1.
constexpr float SlowerSpeed(float speed) {
  float next = speed > 1.0f ? static_cast<float>(speed - 1.0f) : static_cast<float>(speed - 0.1f);
  return next <= 0.0f ? kMinSpeed : next;
}

}  // namespace pelvora
