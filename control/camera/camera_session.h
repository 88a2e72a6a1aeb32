// One camera window's connection: connect, stream, and after a fault reconnect with a
// growing wait (1, 2, 4 ... at most 30 s) until it is stopped or meets a fault another try
// cannot mend (see IsPermanent). Runs on the link's worker thread; writes the window's event
// log lines itself. The stream goes to a sink: a header at the start of each session, then
// the body in remuxed pieces.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/stream_header.h"
#include "control/camera/rtsp_input.h"
#include "control/camera/stream_remuxer.h"

namespace telvista::camera {

class CameraSink {
 public:
  virtual ~CameraSink() = default;
  // A session's stream begins. False refuses it: the connection ends (the sink logs why).
  virtual bool OnStreamStart(const common::StreamHeaderBytes& header,
                             const StreamDescription& description) = 0;
  // Body bytes of the current session's stream.
  virtual void OnStreamBytes(const uint8_t* data, size_t size, bool keyFrame) = 0;
  // The stream of the current session has stopped (a new session may follow).
  virtual void OnStreamEnd() = 0;
};

struct SessionOptions {
  int window = 1;          // number shown in log lines (index + 1)
  std::string url;         // as typed (GBK)
  std::string transport;   // "tcp" or "udp"
  std::function<bool()> stop;
  std::chrono::milliseconds openTimeout{5000};
  std::chrono::milliseconds readTimeout{5000};
  // The waits between attempts: first, doubled each time, at most max.
  std::chrono::milliseconds firstRetry{1000};
  std::chrono::milliseconds maxRetry{30000};
};

// The wait before attempt n + 1 after n failed attempts in a row (n >= 1).
std::chrono::milliseconds RetryWait(const SessionOptions& options, int failures);

// Runs until stopped or a permanent fault; returns the last fault (kStopped when stopped).
Fault RunCameraSession(const SessionOptions& options, CameraSink& sink);

}  // namespace telvista::camera
