/*
 * Opens an RTSP camera through FFmpeg with every blocking step bounded. Open prepares the URL,
 * resolves the host on a detached thread, puts the numeric address in place of the host, then
 * opens and probes the input, and Read fetches packets. Arm sets a fresh deadline before each step
 * and clears the flags that the interrupt callback sets. Classify reads those flags before the
 * FFmpeg return code, so a stop or a timeout is reported as such whatever error FFmpeg returned.
 * Close tears down under a short deadline of its own, with the stop predicate ignored.
 */
#include "control/camera/rtsp_input.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "control/camera/camera_url.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace telvista::camera {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string AvText(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  return text;
}

// A name lookup on a thread of its own: getaddrinfo cannot be interrupted, and the caller
// must be able to give up (disconnect) at once. The state is shared, so the lookup may end
// after the caller has left.
struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::string address;  // numeric, "" when the name is unknown
};

bool IsNumeric(const std::string& host) {
  in6_addr a6;
  in_addr a4;
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 || inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

// A numeric host skips the lookup. Otherwise the thread holds its own shared_ptr to the state, so
// if the caller returns on a stop or the deadline, the thread still writes into live memory. The
// state is freed by whichever side lets go last.
FaultInfo Resolve(const std::string& host, Clock::time_point deadline,
                  const std::function<bool()>& stop, std::string* address) {
  if (IsNumeric(host)) {
    *address = host;
    return {};
  }
  auto lookup = std::make_shared<Lookup>();
  std::thread([lookup, host] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    std::string found;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0) {
      // IPv4 first: the cameras of a site are reached that way almost always.
      for (int family : {AF_INET, AF_INET6}) {
        for (addrinfo* a = list; a != nullptr && found.empty(); a = a->ai_next) {
          if (a->ai_family != family) continue;
          char text[INET6_ADDRSTRLEN] = {};
          const void* raw = family == AF_INET
                                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
                                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
          if (inet_ntop(family, raw, text, sizeof text) != nullptr) found = text;
        }
      }
      freeaddrinfo(list);
    }
    std::lock_guard lock(lookup->mutex);
    lookup->address = found;
    lookup->finished = true;
    lookup->done.notify_all();
  }).detach();
  // The caller polls every 20 ms rather than waiting on the notify alone, so the stop predicate
  // and the deadline are checked while getaddrinfo blocks. wait_for releases the mutex during the
  // wait, which lets the thread publish its result.
  std::unique_lock lock(lookup->mutex);
  while (!lookup->finished) {
    if (stop && stop()) return {Fault::kStopped, ""};
    if (Clock::now() >= deadline) return {Fault::kNoAnswer, "name lookup"};
    lookup->done.wait_for(lock, 20ms);
  }
  // An empty address means getaddrinfo failed or returned no IPv4 or IPv6 entry that inet_ntop
  // could format.
  if (lookup->address.empty()) return {Fault::kUnknownHost, host};
  *address = lookup->address;
  return {};
}

}  // namespace

// Every other value falls to default and is retried by the session: kRefused, kNoAnswer,
// kUnknownHost, kNoVideo, kLost, kOther, and also kNone.
bool IsPermanent(Fault fault) {
  switch (fault) {
    case Fault::kStopped:
    case Fault::kBadUrl:
    case Fault::kUrlTooLong:
    case Fault::kAuthRefused:
    case Fault::kNotFound:
    case Fault::kUnsupportedVideo:
    case Fault::kBadStream:
    case Fault::kPlayerRefused:
      return true;
    default:
      return false;
  }
}

RtspInput::~RtspInput() {
  Close();
}

// FFmpeg calls this inside its blocking waits, and a nonzero return aborts the call. While
// closing_ is set a stop is ignored, so only the deadline can cut the teardown short. The flags it
// sets tell Classify why the call failed.
int RtspInput::Interrupt(void* opaque) {
  auto* self = static_cast<RtspInput*>(opaque);
  if (!self->closing_ && self->options_.stop && self->options_.stop()) {
    self->stopped_ = true;
    return 1;
  }
  if (Clock::now() >= self->deadline_) {
    self->timedOut_ = true;
    return 1;
  }
  return 0;
}

// Must run before each blocking FFmpeg call; otherwise the flags left by the previous step would
// be read as the cause of this one.
void RtspInput::Arm(std::chrono::milliseconds timeout) {
  deadline_ = Clock::now() + timeout;
  stopped_ = false;
  timedOut_ = false;
}

// The order matters: a stop wins over a timeout, and a timeout wins over the return code. HTTP 401
// and 403 map to kAuthRefused and 404 to kNotFound. Any other code becomes kOther, with the step
// name and FFmpeg's error text as its detail.
FaultInfo RtspInput::Classify(int rc, const char* step) const {
  if (stopped_) return {Fault::kStopped, ""};
  if (timedOut_ || rc == AVERROR(ETIMEDOUT)) return {Fault::kNoAnswer, step};
  switch (rc) {
    case AVERROR(ECONNREFUSED):
      return {Fault::kRefused, ""};
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
      return {Fault::kAuthRefused, ""};
    case AVERROR_HTTP_NOT_FOUND:
      return {Fault::kNotFound, ""};
    case AVERROR_EOF:
      return {Fault::kLost, "end of stream"};
    default:
      return {Fault::kOther, std::string(step) + ": " + AvText(rc)};
  }
}

bool RtspInput::Open(const InputOptions& options, FaultInfo* why) {
  Close();
  options_ = options;
  FaultInfo fault;
  // Every failure path reports and closes, so a failed Open leaves no context open.
  auto fail = [&](FaultInfo f) {
    if (why != nullptr) *why = f;
    Close();
    return false;
  };

  std::string prepared;
  switch (PrepareCameraUrl(options.url, &prepared)) {
    case UrlProblem::kNone:
      break;
    case UrlProblem::kTooLong:
      return fail({Fault::kUrlTooLong, ""});
    default:
      return fail({Fault::kBadUrl, ""});
  }
  // One deadline, armed once, covers resolving, the RTSP exchange and the stream probe, so a slow
  // lookup leaves less time for the rest.
  Arm(options.openTimeout);
  std::string address;
  // The host is read from the prepared URL, and ReplaceUrlHost keeps its userinfo, port and path
  // around the numeric address.
  fault = Resolve(CameraUrlHost(prepared).host, deadline_, options.stop, &address);
  if (fault.fault != Fault::kNone) return fail(fault);
  const std::string target = ReplaceUrlHost(prepared, address);

  fmt_ = avformat_alloc_context();
  if (fmt_ == nullptr) return fail({Fault::kOther, "out of memory"});
  // The callback is installed before opening, so the connect and the RTSP exchange are already
  // bounded by the deadline and the stop predicate.
  fmt_->interrupt_callback = {&RtspInput::Interrupt, this};
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "rtsp_transport", options.udp ? "udp" : "tcp", 0);
  // The stream probe reads no more than it needs: the parameter sets tell the size, and
  // the frame rate comes from the stream's timing information or defaults.
  av_dict_set(&opts, "analyzeduration", "1000000", 0);
  av_dict_set(&opts, "probesize", "1000000", 0);
  av_dict_set(&opts, "fpsprobesize", "0", 0);
  // Keep packets in arrival order; the reorder queue of UDP would add delay.
  av_dict_set(&opts, "reorder_queue_size", options.udp ? "16" : "0", 0);
  int rc = avformat_open_input(&fmt_, target.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (rc < 0) {
    fmt_ = nullptr;  // freed by avformat_open_input
    return fail(Classify(rc, "RTSP"));
  }
  rc = avformat_find_stream_info(fmt_, nullptr);
  // A probe cut short by the deadline means the camera answered but sent no usable video in time,
  // so it is reported as kNoVideo rather than kNoAnswer.
  if (rc < 0 && (timedOut_ || stopped_)) {
    return fail(stopped_ ? FaultInfo{Fault::kStopped, ""} : FaultInfo{Fault::kNoVideo, ""});
  }
  if (rc < 0) return fail(Classify(rc, "stream probe"));

  video_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  audio_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // Turns any negative error code into -1, the value AudioIndex promises when there is no sound.
  if (audio_ < 0) audio_ = -1;
  if (video_ < 0) return fail({Fault::kNoVideo, ""});
  return true;
}

bool RtspInput::Read(AVPacket* packet, FaultInfo* why) {
  // Each read gets a full readTimeout, so the deadline measures the silence between packets, not
  // the session's length. A timeout becomes kLost "silence" and an unclassified error becomes
  // kLost, so both are retried by the session. Stops and HTTP errors pass through unchanged.
  Arm(options_.readTimeout);
  const int rc = av_read_frame(fmt_, packet);
  if (rc >= 0) return true;
  FaultInfo f = Classify(rc, "read");
  if (f.fault == Fault::kNoAnswer) f = {Fault::kLost, "silence"};
  if (f.fault == Fault::kOther) f.fault = Fault::kLost;
  if (why != nullptr) *why = f;
  return false;
}

void RtspInput::Close() {
  if (fmt_ != nullptr) {
    // The teardown is sent without waiting for its answer, also after a stop: a short
    // deadline of its own bounds it.
    Arm(300ms);
    // closing_ makes Interrupt ignore the stop predicate, which may already be true after a
    // disconnect, so only the 300 ms deadline can end the teardown.
    closing_ = true;
    avformat_close_input(&fmt_);
    closing_ = false;
  }
  // Both indices are reset even when no input was open.
  video_ = audio_ = -1;
}

}  // namespace telvista::camera
