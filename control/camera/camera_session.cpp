/*
 * Keeps one camera streaming into a sink. Each attempt opens the RTSP input, describes the
 * streams, announces them to the sink with a built header, then remuxes packets into it until
 * reading fails. RunCameraSession repeats attempts with a doubling wait after failures, ending
 * only on stop or a permanent fault. It passes the remuxer's next timestamp from one attempt to
 * the next, so timestamps continue where the last attempt left them.
 */
#include "control/camera/camera_session.h"

#include <thread>

#include "control/camera/camera_url.h"
#include "control/camera/fault_text.h"
#include "control/settings/ex_settings.h"
#include "control/settings/telvista_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace telvista::camera {
namespace {

using namespace std::chrono_literals;

void LogFault(const SessionOptions& o, const FaultInfo& f, bool streamed) {
  if (f.fault == Fault::kNone || f.fault == Fault::kStopped) return;
  const std::string text = FaultText(f, o.url);
  // After streaming, a non-permanent fault means a reconnect follows, so the line says so.
  // Permanent faults and failures that never streamed are logged plainly.
  if (streamed && !IsPermanent(f.fault))
    LogEvent("窗口%d %s，正在重新连接", o.window, text.c_str());
  else
    LogEvent("窗口%d %s", o.window, text.c_str());
}

// Waits, giving up at once when stopped. True when the whole wait passed.
bool WaitUnlessStopped(const SessionOptions& o, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    if (o.stop && o.stop()) return false;
    // Sleeps at most 20 ms at a time so a stop is seen quickly. The extra 1 ms keeps the last
    // sleep from truncating to zero and spinning.
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
        20ms, std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()) + 1ms));
  }
  return !(o.stop && o.stop());
}

// One session: open, describe, stream until it ends. `nextPts` carries the timestamps on.
FaultInfo RunOnce(const SessionOptions& o, CameraSink& sink, int64_t* nextPts, bool* streamed) {
  InputOptions in;
  in.url = o.url;
  in.udp = o.transport == "udp";
  in.openTimeout = o.openTimeout;
  in.readTimeout = o.readTimeout;
  in.stop = o.stop;
  RtspInput input;
  FaultInfo fault;
  if (!input.Open(in, &fault)) return fault;
  StreamDescription desc;
  if (!DescribeStreams(input.Format(), input.VideoIndex(), input.AudioIndex(), &desc, &fault))
    return fault;
  StreamRemuxer remuxer;
  std::string error;
  if (!remuxer.Open(input.Format(), input.VideoIndex(), input.AudioIndex(), desc, *nextPts, &error))
    return {Fault::kOther, error};
  // A sink that refuses the header ends the attempt before any bytes are sent, and streamed stays
  // false.
  if (!sink.OnStreamStart(common::BuildStreamHeader(desc.info), desc))
    return {Fault::kPlayerRefused, ""};
  *streamed = true;
  LogEvent("窗口%d 收到%s 的视频数据：%s", o.window, RedactCameraUrl(o.url).c_str(),
           desc.Summary().c_str());

  AVPacket* packet = av_packet_alloc();
  const auto toSink = [&sink](const uint8_t* d, size_t n, bool key) { sink.OnStreamBytes(d, n, key); };
  while (true) {
    if (!input.Read(packet, &fault)) break;
    const bool ok = remuxer.Write(packet, toSink);
    av_packet_unref(packet);
    if (!ok) {
      fault = {Fault::kLost, "remux"};
      break;
    }
  }
  av_packet_free(&packet);
  *nextPts = remuxer.NextPts();
  sink.OnStreamEnd();
  return fault;
}

}  // namespace

std::chrono::milliseconds RetryWait(const SessionOptions& o, int failures) {
  auto wait = o.firstRetry;
  // Doubles from firstRetry for each earlier failure, capped at maxRetry. With 1 s and 30 s,
  // failures 1, 2, 3 and 6 wait 1, 2, 4 and 30 s.
  for (int i = 1; i < failures && wait < o.maxRetry; ++i) wait *= 2;
  return std::min(wait, o.maxRetry);
}

Fault RunCameraSession(const SessionOptions& o, CameraSink& sink) {
  int64_t nextPts = 0;
  int failures = 0;
  Fault lastLogged = Fault::kNone;
  while (true) {
    bool streamed = false;
    const FaultInfo fault = RunOnce(o, sink, &nextPts, &streamed);
    if (fault.fault == Fault::kStopped || (o.stop && o.stop())) return Fault::kStopped;
    // A session that streamed starts the count again; repeated failures of the same kind are
    // logged once, so a camera that stays away does not fill the log.
    if (streamed) failures = 0;
    if (streamed || fault.fault != lastLogged || IsPermanent(fault.fault)) LogFault(o, fault, streamed);
    // Reset after a stream, so the next failure of any kind is logged again.
    lastLogged = streamed ? Fault::kNone : fault.fault;
    if (IsPermanent(fault.fault)) return fault.fault;
    ++failures;
    if (!WaitUnlessStopped(o, RetryWait(o, failures))) return Fault::kStopped;
  }
}

}  // namespace telvista::camera
