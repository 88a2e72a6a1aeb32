// Texts of the playback dialog's status panel and slider, as GBK bytes.
#pragma once

#include <cstdint>
#include <string>

namespace pelvora {

// "HH:MM:SS" ("%.2d:%.2d:%.2d") of a count of seconds.
std::string FormatClock(uint32_t seconds);
std::string FormatClock(int hours, int minutes, int seconds);
// "%06d" of a frame count (the count is shown as the signed value the library gave).
std::string FormatFrames(uint32_t frames);
// "%1.1f" of a play rate.
std::string FormatSpeed(float speed);
// "第%d窗口" with the pane index + 1.
std::string FormatWindowLabel(int paneIndex);

// The panel's played time and the slider position for a played time in milliseconds:
// whole seconds + 1, so that the slider counts 1 .. total seconds.
constexpr uint32_t PlayedPosition(uint32_t playedMs) {
  return playedMs / 1000 + 1;
}

// Six blanks: the frame labels of a pane without a player.
inline constexpr const char* kNoFrames = "      ";

}  // namespace pelvora
