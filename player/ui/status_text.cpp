/*
 * Formats the status texts with snprintf into small fixed buffers.
 */
#include "player/ui/status_text.h"

#include <cstdio>

namespace pelvora {

std::string FormatClock(int hours, int minutes, int seconds) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", hours, minutes, seconds);
  return buf;
}

std::string FormatClock(uint32_t seconds) {
  // 3725 seconds gives 01:02:05; hours are not wrapped at 24.
  return FormatClock(static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
                     static_cast<int>(seconds % 60));
}

std::string FormatFrames(uint32_t frames) {
  char buf[32];
  // A count above INT_MAX prints as a negative number.
  std::snprintf(buf, sizeof buf, "%06d", static_cast<int>(frames));
  return buf;
}

std::string FormatSpeed(float speed) {
  char buf[32];
  // One decimal place, so 0.1f prints as 0.1 and 16.0f as 16.0.
  std::snprintf(buf, sizeof buf, "%1.1f", static_cast<double>(speed));
  return buf;
}

std::string FormatWindowLabel(int paneIndex) {
  char buf[32];
  // Panes are numbered from 1 on screen.
  std::snprintf(buf, sizeof buf, "第%d窗口", paneIndex + 1);
  return buf;
}

}  // namespace pelvora
