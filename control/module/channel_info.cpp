#include "control/module/channel_info.h"

#include <cstdio>

namespace telvista {

std::string ChannelInfoText(int window, const ChannelConfig& channel,
                            const std::optional<LiveFigures>& live) {
  char text[512];
  int n = std::snprintf(text, sizeof text, "当前窗口：%d\n服务器端地址：%s\n服务器端口：%d", window,
                        channel.ServerIP, channel.ServerPort);
  const LiveFigures f = live.value_or(LiveFigures{});
  n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n),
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
