// tkl-mkmedia: writes a recording file (stream header plus transport stream) made by the
// media source, for tests, benchmarks and demos.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mediasource/media_source.h"
#include "tools/mediasource/remux.h"
#include "tools/program_options/program_options.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Both texts go to AnswerHelpOrVersion and to Usage, so the help output and error output are the
// same text.
constexpr const char* kProgram = "tkl-mkmedia";
constexpr const char* kUsage =
    "usage: tkl-mkmedia -o FILE [-s SECONDS] [--channel N] [--size WxH] [--fps N]\n"
    "                   [--gop FRAMES] [--bitrate KBPS] [--audio none|aac|mp2]\n"
    "                   [--rate HZ] [--codec h264|h265] [--input VIDEO [--reencode]]\n"
    "       tkl-mkmedia --help | --version\n"
    "Defaults: 10 s, channel 1, 352x288, 25 fps, a key frame every 25 frames,\n"
    "constant quality, no audio, H.264, the generated test picture.\n"
    "--input wraps a video file's H.264 or H.265 stream as it is (no re-encoding;\n"
    "its sound is copied when AAC or MP2, else converted to AAC; -s limits the\n"
    "length, 0 = the whole file; --audio none drops it); with --reencode its pictures\n"
    "are encoded again like the test picture (size, rate, codec and sound options apply).\n";

void Usage() {
  std::fputs(kUsage, stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered before parsing, so --help anywhere on the line wins, even beside
  // options that would be rejected.
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  mediasource::SourceConfig c;
  std::string out;
  double seconds = 10;
  bool secondsGiven = false;
  bool reencode = false;
  bool audioGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option except --reencode takes the next word as its value, which is why the loop skips
    // one extra word at its end.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--reencode") {
      reencode = true;
      continue;
    }
    // An option with no word after it ends with usage and status 2.
    if (v == nullptr && a != "-h" && a != "--help") {
      Usage();
      return 2;
    }
    if (a == "-o")
      out = v;
    else if (a == "-s")
      seconds = std::atof(v), secondsGiven = true;
    else if (a == "--channel")
      c.channel = std::atoi(v);
    else if (a == "--size") {
      // "--size 640x480" sets width 640 and height 480; anything that does not yield both numbers
      // is a usage error.
      if (std::sscanf(v, "%dx%d", &c.width, &c.height) != 2) {
        Usage();
        return 2;
      }
    } else if (a == "--fps")
      c.fps = std::atoi(v);
    else if (a == "--gop")
      c.gopFrames = std::atoi(v);
    else if (a == "--bitrate")
      c.bitrateKbps = std::atoi(v);
    else if (a == "--rate")
      c.sampleRate = std::atoi(v);
    else if (a == "--input")
      c.inputPath = v, c.loopInput = true;
    else if (a == "--codec") {
      const std::string k = v;
      if (k != "h264" && k != "h265") {
        Usage();
        return 2;
      }
      c.codec = k == "h265" ? common::VideoCodec::kH265 : common::VideoCodec::kH264;
    } else if (a == "--audio") {
      const std::string k = v;
      audioGiven = true;
      // c.audio is set before the word is checked, but an unknown word returns status 2 at once,
      // so that value is never used.
      c.audio = k == "aac"   ? mediasource::Audio::kAac
                : k == "mp2" ? mediasource::Audio::kMp2
                             : mediasource::Audio::kNone;
      if (k != "aac" && k != "mp2" && k != "none") {
        Usage();
        return 2;
      }
    } else {
      Usage();
      return a == "-h" || a == "--help" ? 0 : 2;
    }
    // Skips the value word just consumed.
    ++i;
  }
  // Remuxing is the default for --input; --reencode sends the input through the same path as the
  // test picture.
  const bool remux = !c.inputPath.empty() && !reencode;
  // Zero seconds is allowed only when remuxing, where it means the whole file; generated output
  // needs a positive length.
  if (out.empty() || seconds < 0 || (seconds == 0 && !remux)) {
    Usage();
    return 2;
  }
  // FFmpeg's own log prints errors only.
  av_log_set_level(AV_LOG_ERROR);
  std::string error;
  if (remux) {
    mediasource::RemuxOptions r;
    r.input = c.inputPath;
    r.output = out;
    // Without -s a remux takes the whole file, not the 10-second default.
    r.seconds = secondsGiven ? seconds : 0;
    // Sound is dropped only on an explicit --audio none; c.audio's default of none does not drop
    // the input's sound.
    r.withAudio = !(audioGiven && c.audio == mediasource::Audio::kNone);
    if (!mediasource::RemuxToRecording(r, &error)) {
      std::fprintf(stderr, "tkl-mkmedia: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (!mediasource::WriteRecording(c, seconds, out, &error)) {
    std::fprintf(stderr, "tkl-mkmedia: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
