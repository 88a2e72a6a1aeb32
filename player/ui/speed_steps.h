// The play rate steps of the faster and slower buttons. Every result is a 32-bit float, so
// that repeated steps land on the same values the labels show (0.1 .. 0.9, 1.0 .. 9.0, and
// then 16.0, 32.0, 64.0 for scanning, where only key frames are shown).
#pragma once

namespace pelvora {

inline constexpr float kNormalSpeed = 1.0f;
// The fastest speed at which every picture can be shown; the media library's contract
// function takes speeds up to here, its extension the scanning speeds above.
inline constexpr float kMaxEveryFrameSpeed = 9.0f;
inline constexpr float kMaxSpeed = 64.0f;
inline constexpr float kMinSpeed = 0.1f;

// Tenths below 1.0, whole steps up to 9.0, then doubling from 16 to 64 (9 -> 16 -> 32 -> 64).
constexpr float FasterSpeed(float speed) {
  if (speed >= kMaxEveryFrameSpeed)
    return speed < 16.0f ? 16.0f : speed < 32.0f ? 32.0f : kMaxSpeed;
  float next = speed >= 1.0f ? static_cast<float>(speed + 1.0f) : static_cast<float>(speed + 0.1f);
  return next >= kMaxEveryFrameSpeed ? kMaxEveryFrameSpeed : next;
}

// The same steps down: 64 -> 32 -> 16 -> 9, whole steps above 1.0, tenths from 1.0 down; a
// step that reaches zero gives 0.1.
constexpr float SlowerSpeed(float speed) {
  if (speed > kMaxEveryFrameSpeed)
    return speed > 32.0f ? 32.0f : speed > 16.0f ? 16.0f : kMaxEveryFrameSpeed;
  float next = speed > 1.0f ? static_cast<float>(speed - 1.0f) : static_cast<float>(speed - 0.1f);
  return next <= 0.0f ? kMinSpeed : next;
}

}  // namespace pelvora
