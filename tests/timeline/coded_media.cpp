/*
 * Builds recordings whose frames carry their number and reads that number back from a decoded
 * picture. Frame N carries N+firstNumber as 10-pixel-wide stripes, level 235 for a set bit and 16
 * for a clear one. The stream is encoded to a side .ts file, then copied behind the stream header
 * into the target, and the side file is deleted.
 */
#include "tests/timeline/coded_media.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/stream_header.h"
#include "tests/support/run_command.h"

namespace timeline_test {

void MakeCodedRecording(const std::filesystem::path& host, int firstNumber, double seconds, int gop,
                        int bframes) {
  std::filesystem::create_directories(host.parent_path());
  const std::filesystem::path ts = host.string() + ".ts";
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"color=black:s="
      << kCodedWidth << "x" << kCodedHeight << ":r=25:d=" << seconds
      << ",format=gray,geq=lum='if(bitand(floor((N+" << firstNumber
      << ")/pow(2\\,floor(X/10)))\\,1)\\,235\\,16)'\" -pix_fmt yuv420p -c:v libx264 "
         "-preset ultrafast -g "
      << gop << " -bf " << bframes << " -f mpegts '" << ts.string() << "' && echo done";
  // The echo runs only if ffmpeg succeeds, so any other output means the encode failed.
  ASSERT_EQ(testing_support::RunCommand(cmd.str()), "done\n") << cmd.str();
  common::StreamInfo info;
  info.width = kCodedWidth;
  info.height = kCodedHeight;
  const common::StreamHeaderBytes header = common::BuildStreamHeader(info);
  std::ifstream in(ts, std::ios::binary);
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out << in.rdbuf();
  std::filesystem::remove(ts);
}

int ReadNumber(const platform::VideoFrame& frame) {
  if (frame.width < 16 || frame.height < 1) return -1;
  const int y = frame.height / 2;
  int n = 0;
  for (int bit = 0; bit < 16; ++bit) {
    // Stripe centres 5, 15, … 155 in coded pixels are scaled to the frame width; at width 320, bit
    // 3 samples x = 35 * 320 / 160 = 70.
    const int x = (bit * 10 + 5) * frame.width / kCodedWidth;
    const uint8_t* px = &frame.pixels[static_cast<size_t>(y * frame.stride + x * 4)];
    const int level = (px[0] + px[1] + px[2]) / 3;
    // One unreadable stripe rejects the whole number instead of guessing a bit.
    if (level > 96 && level < 160) return -1;  // neither black nor white
    if (level >= 160) n |= 1 << bit;
  }
  return n;
}

}  // namespace timeline_test
