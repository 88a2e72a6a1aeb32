// File-mode benchmarks, each beside FFmpeg's libraries doing the same work on the same file in
// the same run (libavformat reading the transport stream body, libavcodec decoding):
//   seek RECORDING COUNT     random seeks: time from the command to the picture
//   stepback RECORDING N     N groups: one step back from a group's last picture, then the
//                            rest of the group; frames decoded
//   open RECORDING           opening: first picture, index complete, bytes read
// Our side runs the library's file session on a 352 x 288 headless window (decoding, scaling,
// drawing); FFmpeg's side decodes only. FFmpeg is given the key frame's byte position (from
// our index), so both sides decode the same pictures. Prints "key=value" lines.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/media/cpu_clock.h"
#include "platform/headless_window.h"
#include "tkl_player/file_session.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Summary {
  double median = 0, max = 0, mean = 0;
};

Summary Summarise(std::vector<double> v) {
  Summary s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.median = v[v.size() / 2];
  s.max = v.back();
  for (double x : v) s.mean += x;
  s.mean /= static_cast<double>(v.size());
  return s;
}

// A file session whose pictures are counted as they are shown.
class Ours {
 public:
  explicit Ours(const char* path) {
    tkl::FileSession::Options options;
    options.onPresent = [this](const AVFrame*, int64_t) {
      std::lock_guard lock(mu_);
      ++shown_;
      cv_.notify_all();
    };
    video_.SetWindow(&window_);
    session_ = tkl::FileSession::Open(path, 1, video_, audio_, options);
  }
  tkl::FileSession& operator*() { return *session_; }
  tkl::FileSession* operator->() { return session_.get(); }
  explicit operator bool() const { return session_ != nullptr; }

  // Runs `command` and waits for the picture it shows; the time it took.
  template <typename Fn>
  double Timed(Fn&& command) {
    std::unique_lock lock(mu_);
    const uint64_t before = shown_;
    lock.unlock();
    const auto t0 = Clock::now();
    command();
    lock.lock();
    cv_.wait_for(lock, std::chrono::seconds(30), [&] { return shown_ > before; });
    return Ms(Clock::now() - t0);
  }

 private:
  platform::HeadlessWindow window_{352, 288, false};
  tkl::VideoOutput video_;
  tkl::AudioOutput audio_{"null"};
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t shown_ = 0;
  std::unique_ptr<tkl::FileSession> session_;
};

// FFmpeg's libraries on the body of the same recording.
class Reference {
 public:
  Reference(const std::string& body, int threads) {
    if (avformat_open_input(&fmt_, body.c_str(), nullptr, nullptr) < 0) return;
    avformat_find_stream_info(fmt_, nullptr);
    stream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream_ < 0) return;
    const AVStream* st = fmt_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    dec_ = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(dec_, st->codecpar);
    dec_->thread_count = threads;
    dec_->thread_type = FF_THREAD_FRAME;
    avcodec_open2(dec_, codec, nullptr);
    origin_ = st->start_time;
    pkt_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  ~Reference() {
    av_frame_free(&frame_);
    av_packet_free(&pkt_);
    avcodec_free_context(&dec_);
    avformat_close_input(&fmt_);
  }
  bool Ok() const { return dec_ != nullptr; }

  // Decodes from the key frame at body offset `keyPos` up to the picture at `target` (our time
  // from the first key frame); returns the frames decoded.
  int DecodeTo(uint64_t keyPos, int64_t target) {
    av_seek_frame(fmt_, -1, static_cast<int64_t>(keyPos), AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(dec_);
    int decoded = 0;
    while (av_read_frame(fmt_, pkt_) >= 0) {
      const bool video = pkt_->stream_index == stream_;
      if (video) avcodec_send_packet(dec_, pkt_);
      av_packet_unref(pkt_);
      if (!video) continue;
      while (avcodec_receive_frame(dec_, frame_) == 0) {
        ++decoded;
        const int64_t t = frame_->pts - origin_;
        av_frame_unref(frame_);
        if (t >= target) return decoded;
      }
    }
    return decoded;
  }
  // Opening for a first picture, as an FFmpeg-based player does.
  static double FirstPictureMs(const std::string& body) {
    const auto t0 = Clock::now();
    Reference r(body, 1);
    if (!r.Ok()) return -1;
    while (av_read_frame(r.fmt_, r.pkt_) >= 0) {
      const bool video = r.pkt_->stream_index == r.stream_;
      if (video) avcodec_send_packet(r.dec_, r.pkt_);
      av_packet_unref(r.pkt_);
      if (video && avcodec_receive_frame(r.dec_, r.frame_) == 0) break;
    }
    return Ms(Clock::now() - t0);
  }
  // Reading every packet of the file: what indexing it with libavformat costs.
  static double ReadAllMs(const std::string& body, uint64_t* packets) {
    const auto t0 = Clock::now();
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, body.c_str(), nullptr, nullptr) < 0) return -1;
    AVPacket* pkt = av_packet_alloc();
    *packets = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
      ++*packets;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return Ms(Clock::now() - t0);
  }

 private:
  AVFormatContext* fmt_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVPacket* pkt_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int64_t origin_ = 0;
};

std::string BodyOf(const std::string& recording) {
  // The benchmark content keeps the body beside the recording (make_content.sh).
  const size_t dot = recording.rfind('.');
  return recording.substr(0, dot) + ".ts";
}

void WaitIndexed(tkl::FileSession& s) {
  while (!s.Index().Complete()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int Seek(const char* path, int count) {
  Ours ours(path);
  if (!ours) return 1;
  WaitIndexed(*ours);
  const std::vector<int64_t> frames = ours->Index().FrameTimes();
  std::mt19937 random(12345);
  std::vector<int64_t> targets;
  for (int i = 0; i < count; ++i) targets.push_back(frames[random() % frames.size()]);
  std::vector<double> mine, mineCpu;
  for (int64_t t : targets) {
    const double cpu0 = media_bench::CpuSeconds();
    mine.push_back(ours.Timed([&] { ours->Seek(static_cast<uint64_t>(t / 90)); }));
    mineCpu.push_back((media_bench::CpuSeconds() - cpu0) * 1000);
  }
  const tkl::FileSession::Stats stats = ours->GetStats();
  std::printf("threads=%d\n", stats.decoderThreads);
  for (int threads : {1, 2}) {
    Reference ref(BodyOf(path), threads);
    if (!ref.Ok()) return 1;
    std::vector<double> theirs, theirsCpu;
    for (int64_t t : targets) {
      const tkl::KeyFrame key = *ours->Index().KeyAtOrBefore(t);
      const double cpu0 = media_bench::CpuSeconds();
      const auto t0 = Clock::now();
      ref.DecodeTo(key.pos - 1024, t);
      theirs.push_back(Ms(Clock::now() - t0));
      theirsCpu.push_back((media_bench::CpuSeconds() - cpu0) * 1000);
    }
    const Summary s = Summarise(theirs), c = Summarise(theirsCpu);
    std::printf("ffmpeg_threads%d_median_ms=%.1f max_ms=%.1f cpu_median_ms=%.1f\n", threads,
                s.median, s.max, c.median);
  }
  const Summary s = Summarise(mine), c = Summarise(mineCpu);
  std::printf("ours_median_ms=%.1f max_ms=%.1f cpu_median_ms=%.1f seeks=%d\n", s.median, s.max,
              c.median, count);
  return 0;
}

int StepBack(const char* path, int groups) {
  Ours ours(path);
  if (!ours) return 1;
  WaitIndexed(*ours);
  const std::vector<tkl::KeyFrame> keys = ours->Index().Keys();
  const int64_t frame = ours->Index().FrameDuration();
  std::vector<double> first, rest, naive1, naive2;
  std::vector<double> decodedPerGroup;
  Reference ref1(BodyOf(path), 1), ref2(BodyOf(path), 2);
  for (int g = 0; g < groups && static_cast<size_t>(g + 2) < keys.size(); ++g) {
    const size_t k = static_cast<size_t>(g) * (keys.size() - 2) / static_cast<size_t>(groups);
    const int64_t last = keys[k + 1].pts - frame;  // the group's last picture
    ours.Timed([&] { ours->Seek(static_cast<uint64_t>(last / 90)); });
    const uint64_t before = ours->GetStats().framesDecoded;
    first.push_back(ours.Timed([&] { ours->Step(false); }));
    for (int64_t t = last - frame; t > keys[k].pts; t -= frame)
      rest.push_back(ours.Timed([&] { ours->Step(false); }));
    decodedPerGroup.push_back(static_cast<double>(ours->GetStats().framesDecoded - before));
    // What one step back costs when the group is decoded again for it.
    auto t0 = Clock::now();
    ref1.DecodeTo(keys[k].pos - 1024, last - frame);
    naive1.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    ref2.DecodeTo(keys[k].pos - 1024, last - frame);
    naive2.push_back(Ms(Clock::now() - t0));
  }
  // An operator looks at the picture before stepping back: the session decodes the group
  // below it meanwhile. Seek to the last picture of the next group, wait until it is kept (at
  // most 300 ms, a short human pause), then step back once.
  std::vector<double> ready, paused;
  for (int g = 0; g < groups && static_cast<size_t>(g + 3) < keys.size(); ++g) {
    const size_t k = 1 + static_cast<size_t>(g) * (keys.size() - 3) / static_cast<size_t>(groups);
    const int64_t last = keys[k + 1].pts - frame;
    const auto pictures = static_cast<size_t>((keys[k + 1].pts - keys[k].pts) / frame);
    ours.Timed([&] { ours->Seek(static_cast<uint64_t>(last / 90)); });
    const auto t0 = Clock::now();
    const auto pause = t0 + std::chrono::milliseconds(300);
    while (ours->GetStats().cachedPictures < pictures && Clock::now() < pause)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ready.push_back(Ms(Clock::now() - t0));
    std::this_thread::sleep_until(pause);
    paused.push_back(ours.Timed([&] { ours->Step(false); }));
  }
  const Summary rd = Summarise(ready), p = Summarise(paused);
  std::printf("group_kept_after_seek_median_ms=%.1f max_ms=%.1f (300 = not within the pause)\n",
              rd.median, rd.max);
  std::printf("first_step_back_after_300ms_pause_median_ms=%.1f max_ms=%.1f\n", p.median, p.max);
  const Summary f = Summarise(first), r = Summarise(rest), n1 = Summarise(naive1),
                n2 = Summarise(naive2), d = Summarise(decodedPerGroup);
  const double groupFrames = static_cast<double>(keys[1].pts - keys[0].pts) / double(frame);
  std::printf("group_frames=%.0f groups=%zu\n", groupFrames, first.size());
  std::printf("first_step_back_median_ms=%.1f first_step_back_max_ms=%.1f\n", f.median, f.max);
  std::printf("later_steps_median_ms=%.2f later_steps_max_ms=%.1f\n", r.median, r.max);
  std::printf(
      "frames_decoded_per_group_mean=%.1f max=%.0f (decoding the group again per step: %.0f)\n",
      d.mean, d.max, groupFrames * (groupFrames + 1) / 2);
  std::printf("ffmpeg_decode_group_for_one_step_threads1_median_ms=%.1f threads2_median_ms=%.1f\n",
              n1.median, n2.median);
  return 0;
}

int Open(const char* path) {
  const double cpu0 = media_bench::CpuSeconds();
  const auto t0 = Clock::now();
  Ours ours(path);
  if (!ours) return 1;
  const double openMs = Ms(Clock::now() - t0);
  const double playMs = ours.Timed([&] { ours->Play(); });
  const double firstMs = Ms(Clock::now() - t0);
  (void)playMs;
  const uint64_t bytesFirst = ours->GetStats().bytesRead;
  ours->Pause();
  WaitIndexed(*ours);
  const double indexMs = Ms(Clock::now() - t0);
  const double cpu = media_bench::CpuSeconds() - cpu0;
  const tkl::FileSession::Stats s = ours->GetStats();
  std::printf("file_bytes=%llu frames=%zu\n",
              static_cast<unsigned long long>(ours->Index().FileSize()),
              ours->Index().FrameCount());
  std::printf("ours_open_ms=%.1f ours_first_picture_ms=%.1f bytes_read_at_first_picture=%llu\n",
              openMs, firstMs, static_cast<unsigned long long>(bytesFirst));
  std::printf("ours_index_complete_ms=%.1f bytes_read=%llu cpu_s=%.3f\n", indexMs,
              static_cast<unsigned long long>(s.bytesRead), cpu);
  return 0;
}

int RunReference(const char* which, const char* path) {
  const std::string body = BodyOf(path);
  if (std::string(which) == "first") {
    std::printf("ffmpeg_first_picture_ms=%.1f\n", Reference::FirstPictureMs(body));
  } else {
    uint64_t packets = 0;
    const double cpu0 = media_bench::CpuSeconds();
    const double ms = Reference::ReadAllMs(body, &packets);
    std::printf("ffmpeg_read_all_packets_ms=%.1f packets=%llu cpu_s=%.3f\n", ms,
                static_cast<unsigned long long>(packets), media_bench::CpuSeconds() - cpu0);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_FATAL);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "seek" && argc == 4) return Seek(argv[2], std::stoi(argv[3]));
  if (mode == "stepback" && argc == 4) return StepBack(argv[2], std::stoi(argv[3]));
  if (mode == "open" && argc == 3) return Open(argv[2]);
  if (mode == "ffmpeg" && argc == 4) return RunReference(argv[2], argv[3]);
  std::fprintf(stderr,
               "usage: %s seek RECORDING COUNT | stepback RECORDING GROUPS | open RECORDING |"
               " ffmpeg first|readall RECORDING\n",
               argv[0]);
  return 2;
}
