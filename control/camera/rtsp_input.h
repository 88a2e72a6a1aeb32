// The receiving end of a camera: FFmpeg's RTSP client with deadlines on every blocking step.
// Opening, probing the streams and each read are bounded by a deadline and by a stop
// predicate checked by FFmpeg's interrupt callback (every ~100 ms inside its waits), so a
// worker in here notices a disconnect quickly. Host names are resolved here, on a helper
// thread the caller does not wait for beyond its deadline, and the RTSP client gets the
// numeric address, so nothing inside FFmpeg waits on DNS.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

extern "C" {
struct AVFormatContext;
struct AVPacket;
struct AVStream;
}

namespace telvista::camera {

enum class Fault {
  kNone,
  kStopped,           // the stop predicate said so
  kBadUrl,            // see PrepareCameraUrl
  kUrlTooLong,
  kUnknownHost,
  kRefused,           // nothing listens on the port
  kNoAnswer,          // no RTSP answer within the deadline
  kAuthRefused,       // 401 / 403
  kNotFound,          // 404: no stream under that path
  kNoVideo,           // the camera answers but sends no video within the deadline
  kUnsupportedVideo,  // a video codec we do not decode (detail: its name)
  kBadStream,         // a picture size or format the stream format cannot describe
  kPlayerRefused,     // the media library refused the stream header
  kLost,              // the stream ended or stopped coming
  kOther,             // anything else; detail: FFmpeg's text
};

// Faults that another attempt cannot mend: the window stops trying.
bool IsPermanent(Fault fault);

struct FaultInfo {
  Fault fault = Fault::kNone;
  std::string detail;
};

struct InputOptions {
  std::string url;      // as typed (GBK); prepared and resolved by Open
  bool udp = false;     // RTP over UDP; otherwise interleaved in the RTSP connection (TCP)
  std::chrono::milliseconds openTimeout{5000};  // resolving, RTSP exchange and stream probe
  std::chrono::milliseconds readTimeout{5000};  // longest silence while streaming
  std::function<bool()> stop;                   // true = give up now
};

class RtspInput {
 public:
  RtspInput() = default;
  ~RtspInput();
  RtspInput(const RtspInput&) = delete;
  RtspInput& operator=(const RtspInput&) = delete;

  // Connects, sets up and plays, and probes the streams. False with the reason.
  bool Open(const InputOptions& options, FaultInfo* why);
  // The next packet of any stream (the caller owns and unrefs it). False with the reason.
  bool Read(AVPacket* packet, FaultInfo* why);
  void Close();

  AVFormatContext* Format() const { return fmt_; }
  int VideoIndex() const { return video_; }
  int AudioIndex() const { return audio_; }  // -1 without sound

 private:
  static int Interrupt(void* self);
  FaultInfo Classify(int rc, const char* step) const;
  void Arm(std::chrono::milliseconds timeout);

  AVFormatContext* fmt_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  InputOptions options_;
  std::chrono::steady_clock::time_point deadline_{};
  bool stopped_ = false;
  bool timedOut_ = false;
  bool closing_ = false;
};

}  // namespace telvista::camera
