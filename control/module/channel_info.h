// The live figures of the channel information box (查看通道信息), after the lines that say
// which window and source it is: what the window's live picture does now, pictures shown a
// second, pictures dropped since the connection began, and the current delay from the
// arrival of the data to the picture. GBK bytes, like every text of the control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>


namespace telvista {

struct LiveFigures {
  double picturesPerSecond = 0;
  uint64_t picturesDropped = 0;
  int32_t delayMs = -1;  // of the last picture shown; -1 none
};

// Three lines, each beginning with a line break; `live` is empty while the window shows no
// live stream.
std::string LiveFiguresText(const std::optional<LiveFigures>& live);

// The figures of a link's player (-1 or a player without a live stream: none).
std::optional<LiveFigures> LiveFiguresOf(int32_t player);

}  // namespace telvista
