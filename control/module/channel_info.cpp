#include "control/module/channel_info.h"

#include <cstdio>

namespace telvista {

std::string LiveFiguresText(const std::optional<LiveFigures>& live) {
  char text[256];
  const LiveFigures f = live.value_or(LiveFigures{});
  const int n = std::snprintf(text, sizeof text,
                     "\n显示帧率：%.1f 帧/秒\n丢弃帧数：%llu", f.picturesPerSecond,
                     static_cast<unsigned long long>(f.picturesDropped));
  // A delay belongs to a picture on screen: none before the first, none while the picture
  // stands still.
  if (f.delayMs >= 0 && f.picturesPerSecond > 0)
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n当前延时：%d 毫秒", f.delayMs);
  else
    std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "\n当前延时：无");
  return text;
}

}  // namespace telvista
