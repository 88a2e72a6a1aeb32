// dvr-sim: simulated DVR servers (and a locating service) on the loopback interface.
// Run `dvr-sim --help` for the options. The run ends by itself after --run-seconds.
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "control/link/link_datagram.h"
#include "platform/gbk.h"
#include "tools/dvr_sim/dvr_sim.h"
#include "tools/program_options/program_options.h"

namespace {

// Written only by the signal handler and read by the wait loop in main; volatile sig_atomic_t is
// the type a handler may set.
volatile std::sig_atomic_t g_interrupted = 0;
void OnSignal(int) {
  g_interrupted = 1;
}

// 24 hours, the upper bound accepted for --run-seconds.
constexpr double kLongestRun = 24 * 3600;

constexpr const char* kProgram = "dvr-sim";
constexpr const char* kUsage =
    "usage: dvr-sim [options]\n"
    "       dvr-sim --help | --version\n"
    "  --address A            loopback address to serve on (127.0.0.1)\n"
    "  --base-port P          channel k serves on P + k (9100; 0 = ports the system picks)\n"
    "  --channels N           number of channels (16)\n"
    "  --password TEXT        password MsgConnect must carry (empty)\n"
    "  --locate               run the locating service too\n"
    "  --locate-port P        its port (9000)\n"
    "  --secu-rand R          channel k's locate number is \"%.4d%d\" of R and base + k (0)\n"
    "  --secu-id-base B       (1)\n"
    "  --media KIND           picture (test picture, H.264) or synthetic (null packets)\n"
    "  --bitrate BPS          stream bit rate (2000000; 0 = constant quality, picture only)\n"
    "  --size WxH             picture size (352x288)\n"
    "  --tone                 add a sound track (picture only)\n"
    "  --codec h264|h265      video codec of the test picture (h264)\n"
    "  --watchdog S           end a session after S seconds without a datagram (180)\n"
    "  --run-seconds S        end the run after S seconds (600; at most 86400)\n"
    "  --log FILE             log every datagram sent and every event to FILE\n"
    "  --notice S:TEXT        send TEXT as MsgNotice to every client after S seconds\n"
    "faults:\n"
    "  --loss R --duplicate R --reorder R   rates 0..1 on stream datagrams\n"
    "  --silence-after S      a session falls silent after S seconds\n"
    "  --disconnect-after S   the server ends a session after S seconds\n"
    "  --abrupt-end-after S   the whole run stops dead after S seconds\n"
    "  --refuse-header        send a header no player accepts\n"
    "  --error-text TEXT      answer MsgConnect with MsgError TEXT\n"
    "  --seed N               random seed of the faults (1)\n";

void Usage() {
  std::fputs(kUsage, stderr);
}

// One --notice: seconds after start, its text in GBK, and whether it has gone out, so that each
// one is sent once.
struct Notice {
  double at;
  std::string text;
  bool sent = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  dvrsim::DvrSimOptions options;
  // The tool's own defaults replace some of DvrSimOptions': 16 channels instead of 1.
  options.channels = 16;
  options.log.keepDatagrams = false;
  options.maxRunTime = std::chrono::seconds(600);
  std::string media = "picture";
  int64_t bitrate = 2000000;
  bool tone = false;
  common::VideoCodec codec = common::VideoCodec::kH264;
  int width = 352, height = 288;
  std::vector<Notice> notices;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Consumes the next argument by advancing i, so the outer loop skips it; an option given last
    // without its value ends the program with status 2.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "dvr-sim: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (arg == "--address")
      options.address = value();
    else if (arg == "--base-port")
      options.basePort = static_cast<uint16_t>(std::stoi(value()));
    else if (arg == "--channels")
      options.channels = std::stoi(value());
    else if (arg == "--password")
      options.password = platform::Utf8ToGbk(value());
    else if (arg == "--locate")
      options.locate = true;
    else if (arg == "--locate-port")
      options.locatePort = static_cast<uint16_t>(std::stoi(value()));
    else if (arg == "--secu-rand")
      options.secuRand = std::stoi(value());
    else if (arg == "--secu-id-base")
      options.secuIdBase = std::stoi(value());
    else if (arg == "--media")
      media = value();
    else if (arg == "--bitrate")
      bitrate = std::stoll(value());
    else if (arg == "--tone")
      tone = true;
    else if (arg == "--codec") {
      const std::string c = value();
      if (c != "h264" && c != "h265") {
        std::fprintf(stderr, "dvr-sim: --codec is h264 or h265\n");
        return 2;
      }
      codec = c == "h265" ? common::VideoCodec::kH265 : common::VideoCodec::kH264;
    }
    else if (arg == "--size") {
      const std::string v = value();
      // "640x480" gives two fields; "640" gives one and is refused, as are zero or negative sizes.
      if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
        std::fprintf(stderr, "dvr-sim: --size is WIDTHxHEIGHT\n");
        return 2;
      }
    } else if (arg == "--watchdog")
      options.heartbeatTimeout = std::chrono::milliseconds(std::llround(std::stod(value()) * 1000));
    else if (arg == "--run-seconds") {
      double s = std::stod(value());
      // Accepts the range (0, 86400]; zero, negative and longer runs are refused with status 2.
      if (s <= 0 || s > kLongestRun) {
        std::fprintf(stderr, "dvr-sim: --run-seconds must be in (0, %.0f]\n", kLongestRun);
        return 2;
      }
      options.maxRunTime = std::chrono::milliseconds(std::llround(s * 1000));
    } else if (arg == "--log")
      options.log.textPath = value();
    else if (arg == "--notice") {
      std::string v = value();
      // Splits at the first colon, so the text may hold colons: "5:a:b" is sent after 5 seconds as
      // "a:b".
      auto colon = v.find(':');
      if (colon == std::string::npos) {
        std::fprintf(stderr, "dvr-sim: --notice wants SECONDS:TEXT\n");
        return 2;
      }
      notices.push_back({std::stod(v.substr(0, colon)), platform::Utf8ToGbk(v.substr(colon + 1))});
    } else if (arg == "--loss")
      options.faults.loss = std::stod(value());
    else if (arg == "--duplicate")
      options.faults.duplicate = std::stod(value());
    else if (arg == "--reorder")
      options.faults.reorder = std::stod(value());
    else if (arg == "--silence-after")
      options.faults.silenceAfter = std::stod(value());
    else if (arg == "--disconnect-after")
      options.faults.disconnectAfter = std::stod(value());
    else if (arg == "--abrupt-end-after")
      options.faults.abruptEndAfter = std::stod(value());
    else if (arg == "--refuse-header")
      options.faults.refuseHeader = true;
    else if (arg == "--error-text")
      options.faults.errorText = platform::Utf8ToGbk(value());
    else if (arg == "--seed")
      options.faults.seed = static_cast<uint32_t>(std::stoul(value()));
    else {
      std::fprintf(stderr, "dvr-sim: unknown option %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }

  if (media == "synthetic") {
    // Each channel's source is made through this factory, with the bit rate captured by value.
    options.source = [bitrate](int channel) {
      return dvrsim::MakeSyntheticSource(channel, bitrate);
    };
  } else if (media == "picture") {
    dvrsim::PictureOptions picture;
    picture.width = width;
    picture.height = height;
    picture.bitsPerSecond = bitrate;
    picture.tone = tone;
    picture.codec = codec;
    std::string error;
    // One picture source is tried up front for channel 0, so bad picture options fail here, before
    // any socket is bound.
    if (!dvrsim::MakePictureSource(0, picture, &error)) {
      std::fprintf(stderr, "dvr-sim: cannot make the test picture: %s\n", error.c_str());
      return 1;
    }
    options.source = dvrsim::PictureSourceFactory(picture);
  } else {
    std::fprintf(stderr, "dvr-sim: --media is picture or synthetic\n");
    return 2;
  }
  // Event lines are GBK and are turned back into UTF-8 for the terminal.
  options.log.eventSink = [](const std::string& line) {
    std::cerr << "dvr-sim: " << platform::GbkToUtf8(line) << "\n";
  };

  // Installed before Start, so an interrupt during the run only sets the flag and the loop below
  // ends it in order.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  dvrsim::DvrSim sim(options);
  if (!sim.Start()) {
    std::fprintf(stderr, "dvr-sim: cannot start (is %s a loopback address, are the ports free?)\n",
                 options.address.c_str());
    return 1;
  }
  // Shows the first and last channel's ports; with --base-port 0 the system picks them, and the
  // ones between need not be consecutive. The temporary string lives until the end of the
  // statement, so its c_str stays valid during the call.
  std::fprintf(stderr, "dvr-sim: %d channel(s) on %s:%d..%d%s\n", options.channels,
               options.address.c_str(), sim.ChannelPort(0), sim.ChannelPort(options.channels - 1),
               options.locate
                   ? (", locating service on port " + std::to_string(sim.LocatePort())).c_str()
                   : "");
  auto start = std::chrono::steady_clock::now();
  // WaitEnded also acts as the loop's 100 ms sleep, so a notice goes out up to about 100 ms after
  // its time; the loop ends on a signal or when the run ends by itself.
  while (!g_interrupted && !sim.WaitEnded(std::chrono::milliseconds(100))) {
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto& n : notices) {
      if (n.sent || elapsed < n.at) continue;
      // A channel without a current client sends nothing, and such a notice is still marked as
      // sent.
      for (int k = 0; k < options.channels; ++k) sim.SendNotice(k, n.text);
      n.sent = true;
    }
  }
  // Needed after an interrupt, when the threads are still running; after a natural end the call is
  // harmless because Stop is idempotent.
  sim.Stop();
  // The counts come from the sent log, so they include repeated datagrams from --duplicate and
  // leave out ones dropped by --loss.
  for (int k = 0; k < options.channels; ++k)
    std::fprintf(stderr, "dvr-sim: ch%d stream datagrams %llu\n", k + 1,
                 static_cast<unsigned long long>(sim.Log().Count(k, telvista::MsgStream)));
  std::fprintf(stderr, "dvr-sim: ended, %llu datagrams sent\n",
               static_cast<unsigned long long>(sim.Log().TotalSent()));
  return 0;
}
