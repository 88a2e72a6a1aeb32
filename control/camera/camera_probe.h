// The settings dialog's connection test: connect to a camera, look at its streams, hang up.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace telvista::camera {

struct ProbeReport {
  bool ok = false;
  std::string text;  // GBK: what was found ("H.264 1280x720 25帧/秒，AAC声音 16000Hz"), or why not
};

// Bounded by `limit` in all (name lookup, RTSP exchange, stream probe and hang-up).
ProbeReport ProbeCamera(const std::string& url, const std::string& transport,
                        std::chrono::milliseconds limit = std::chrono::milliseconds(4000),
                        const std::function<bool()>& stop = {});

}  // namespace telvista::camera
