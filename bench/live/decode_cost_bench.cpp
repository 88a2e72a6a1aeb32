// What small live panes cost and what makes them cheaper, measured in CPU time on one
// recording (a transport stream of H.264 or H.265), so that the live library keeps only the
// options that pay:
//   skip   — decoding with FFmpeg's skip_loop_filter / skip_frame settings, one thread;
//   scale  — the scaler's algorithms from the picture to a pane size, to 32-bit BGRA;
//   pool   — N streams of the same file decoded by one thread each against a pool of P
//            threads taking turns over the N decoders (whole pictures, round robin).
//   decode_cost_bench FILE.ts skip|scale|pool [N P] [WxH]
// Prints CPU milliseconds per picture (thread CPU time for skip and scale, process CPU time
// for pool) and the pictures each variant produced.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/media/cpu_clock.h"
#include "tkl_player/av_ptr.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Input {
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::vector<std::vector<uint8_t>> units;  // access units in decoding order
};

bool ReadInput(const char* path, Input& in) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v < 0) return false;
  in.codec = fmt->streams[v]->codecpar->codec_id;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == v) in.units.emplace_back(pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return !in.units.empty();
}

struct Decoder {
  tkl::CodecPtr ctx;
  tkl::PacketPtr pkt{av_packet_alloc()};
  tkl::FramePtr frame{av_frame_alloc()};
  size_t next = 0;
  long pictures = 0;

  bool Open(AVCodecID id, int threads, AVDiscard loop, AVDiscard frames) {
    const AVCodec* c = avcodec_find_decoder(id);
    ctx.reset(avcodec_alloc_context3(c));
    ctx->thread_count = threads;
    ctx->skip_loop_filter = loop;
    ctx->skip_frame = frames;
    return avcodec_open2(ctx.get(), c, nullptr) >= 0;
  }
  // One access unit in; pictures that come out are counted (and handed to `out`).
  template <typename Out>
  void Step(const Input& in, Out&& out) {
    const auto& u = in.units[next++ % in.units.size()];
    if (next % in.units.size() == 0) avcodec_flush_buffers(ctx.get());
    av_new_packet(pkt.get(), static_cast<int>(u.size()));
    std::memcpy(pkt->data, u.data(), u.size());
    avcodec_send_packet(ctx.get(), pkt.get());
    av_packet_unref(pkt.get());
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      ++pictures;
      out(frame.get());
      av_frame_unref(frame.get());
    }
  }
};

void Skip(const Input& in) {
  struct Variant {
    const char* name;
    AVDiscard loop, frames;
  };
  const Variant variants[] = {
      {"full decoding", AVDISCARD_DEFAULT, AVDISCARD_DEFAULT},
      {"skip_loop_filter=all", AVDISCARD_ALL, AVDISCARD_DEFAULT},
      {"skip_loop_filter=nonref", AVDISCARD_NONREF, AVDISCARD_DEFAULT},
      {"skip_frame=nonref", AVDISCARD_DEFAULT, AVDISCARD_NONREF},
      {"skip_frame=nonref + no loop filter", AVDISCARD_ALL, AVDISCARD_NONREF},
      {"skip_frame=nonkey (key frames only)", AVDISCARD_DEFAULT, AVDISCARD_NONKEY},
  };
  double full = 0;  // the first variant's
  for (const Variant& v : variants) {
    double best = 1e18;
    long pictures = 0;
    for (int run = 0; run < 3; ++run) {
      Decoder d;
      d.Open(in.codec, 1, v.loop, v.frames);
      const double t0 = ThreadCpuMs();
      for (size_t i = 0; i < in.units.size(); ++i) d.Step(in, [](AVFrame*) {});
      best = std::min(best, ThreadCpuMs() - t0);
      pictures = d.pictures;
    }
    if (full == 0) full = best;
    std::printf("%-38s %5ld of %zu pictures, %7.1f ms CPU for the stream = %5.2f of full, "
                "%.2f ms a unit\n",
                v.name, pictures, in.units.size(), best, best / full,
                best / static_cast<double>(in.units.size()));
  }
}

void Scale(const Input& in, int w, int h) {
  // 25 decoded pictures, scaled again and again.
  std::vector<tkl::FramePtr> pictures;
  Decoder d;
  d.Open(in.codec, 1, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT);
  for (size_t i = 0; i < in.units.size() && pictures.size() < 25; ++i)
    d.Step(in, [&](AVFrame* f) { pictures.emplace_back(av_frame_clone(f)); });
  const AVFrame* f0 = pictures.front().get();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  struct Algo {
    const char* name;
    int flags;
  };
  const Algo algos[] = {{"fast_bilinear", SWS_FAST_BILINEAR}, {"bilinear", SWS_BILINEAR},
                        {"bicubic", SWS_BICUBIC},             {"area", SWS_AREA},
                        {"point", SWS_POINT},                 {"gauss", SWS_GAUSS}};
  for (const Algo& a : algos) {
    tkl::SwsPtr sws(sws_getContext(f0->width, f0->height, static_cast<AVPixelFormat>(f0->format),
                                   w, h, AV_PIX_FMT_BGRA, a.flags, nullptr, nullptr, nullptr));
    uint8_t* dst[4] = {out.data()};
    int stride[4] = {w * 4};
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
      const double t0 = ThreadCpuMs();
      for (int rep = 0; rep < 8; ++rep)
        for (const auto& p : pictures)
          sws_scale(sws.get(), p->data, p->linesize, 0, p->height, dst, stride);
      best = std::min(best, (ThreadCpuMs() - t0) / (8.0 * static_cast<double>(pictures.size())));
    }
    std::printf("scale %dx%d -> %dx%d BGRA, %-14s %.3f ms a picture\n", f0->width, f0->height, w,
                h, a.name, best);
  }
}

// N decoders over `seconds` worth of units each, by N threads or by a pool of P threads.
void Pool(const Input& in, int n, int poolThreads) {
  const size_t units = in.units.size();
  auto run = [&](int threads, int codecThreads, const char* what) {
    std::vector<Decoder> decs(static_cast<size_t>(n));
    for (auto& d : decs) d.Open(in.codec, codecThreads, AVDISCARD_DEFAULT, AVDISCARD_DEFAULT);
    std::atomic<size_t> turn{0};
    std::vector<std::mutex> locks(static_cast<size_t>(n));
    const double cpu0 = media_bench::CpuSeconds(), wall0 = media_bench::WallSeconds();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        if (threads == n) {  // one thread a stream
          for (size_t i = 0; i < units; ++i) decs[static_cast<size_t>(t)].Step(in, [](AVFrame*) {});
          return;
        }
        // The pool: each worker takes the next decoder in turn and decodes one unit of it.
        for (;;) {
          const size_t k = turn.fetch_add(1);
          if (k >= units * static_cast<size_t>(n)) return;
          const size_t which = k % static_cast<size_t>(n);
          std::lock_guard lock(locks[which]);
          decs[which].Step(in, [](AVFrame*) {});
        }
      });
    }
    for (auto& w : workers) w.join();
    const double cpu = media_bench::CpuSeconds() - cpu0, wall = media_bench::WallSeconds() - wall0;
    long pictures = 0;
    for (auto& d : decs) pictures += d.pictures;
    std::printf("%-44s %ld pictures, CPU %.2f s = %.3f ms a picture, wall %.1f s\n", what, pictures,
                cpu, 1e3 * cpu / static_cast<double>(pictures), wall);
  };
  char what[96];
  std::snprintf(what, sizeof what, "%d streams, one thread each (threads=1)", n);
  run(n, 1, what);
  std::snprintf(what, sizeof what, "%d streams, a pool of %d threads", n, poolThreads);
  run(poolThreads, 1, what);
  std::snprintf(what, sizeof what, "%d streams, one thread each + %d codec threads", n,
                poolThreads);
  run(n, poolThreads, what);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FILE.ts skip|scale|pool [N P] [WxH]\n", argv[0]);
    return 2;
  }
  av_log_set_level(AV_LOG_ERROR);
  Input in;
  if (!ReadInput(argv[1], in)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string mode = argv[2];
  if (mode == "skip") {
    Skip(in);
  } else if (mode == "scale") {
    int w = 224, h = 160;
    if (argc > 3) std::sscanf(argv[3], "%dx%d", &w, &h);
    Scale(in, w, h);
  } else if (mode == "pool") {
    Pool(in, argc > 3 ? std::atoi(argv[3]) : 16, argc > 4 ? std::atoi(argv[4]) : 2);
  } else {
    return 2;
  }
  return 0;
}
