// A real browser plays the H.264 export: Debian's Chromium, headless, opens a page on
// 127.0.0.1 with a <video> element on the MP4, plays it, seeks to a chosen time, and its
// screenshot is compared with FFmpeg's frame at that time (mean absolute difference, which
// tolerates the two decoders' colour conversion but not a neighbouring frame of the noisy
// camera-like picture). Skipped with a message when Chromium cannot start.
#include <gtest/gtest.h>

#include <sstream>

#include "player/export/exporter.h"
#include "tests/export/export_fixture.h"
#include "tests/support/run_command.h"

namespace export_test {
namespace {

using testing_support::RunCommand;

// The value of "key": in a one-line JSON object (numbers and plain strings only).
std::string JsonField(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  size_t from = at + key.size() + 4;
  if (json[from] == '"') {
    const size_t end = json.find('"', from + 1);
    return json.substr(from + 1, end - from - 1);
  }
  const size_t end = json.find_first_of(",}", from);
  return json.substr(from, end - from);
}

// ImageMagick's normalised mean absolute difference of two pictures (0 = equal, 1 = opposite).
double MeanAbsoluteDifference(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::string out =
      RunCommand("compare -metric MAE " + Quote(a) + " " + Quote(b) + " null: 2>&1");
  const size_t open = out.find('(');
  return open == std::string::npos ? 1.0 : std::stod(out.substr(open + 1));
}

class BrowserTest : public ExportTest {};

TEST_F(BrowserTest, ChromiumPlaysTheExportAndShowsFfmpegsFrameAtTheChosenTime) {
  // Camera-like: noisy moving picture, x264 veryfast High profile with B-frames, AAC.
  const auto ts = Path("camera.ts");
  RunCommand(
      "ffmpeg -v error -f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=12:allf=t "
      "-f lavfi -i sine=frequency=440:sample_rate=16000 -t 4 -c:v libx264 -preset veryfast "
      "-profile:v high -g 25 -pix_fmt yuv420p -c:a aac -b:a 32k -f mpegts " +
      Quote(ts));
  ASSERT_TRUE(std::filesystem::exists(ts));
  const auto recording = Path("20061213/01120000.Mp4");
  std::filesystem::create_directories(recording.parent_path());
  RunCommand(std::string(TKL_MKMEDIA_PATH) + " -o " + Quote(recording) + " -s 4 --input " +
             Quote(ts));
  ASSERT_TRUE(std::filesystem::exists(recording));
  tkl_export::ExportRequest r;
  tkl_export::RecordingPart part;
  part.path = recording;
  r.parts.push_back(part);
  r.target = Path("out.mp4");
  r.syncToDisk = false;
  tkl_export::ExportError error;
  ASSERT_TRUE(tkl_export::ExportMp4(r, &error)) << tkl_export::DescribeForConsole(error);

  const double chosen = 2.02;
  std::filesystem::create_directories(Path("browser"));
  const std::string json =
      RunCommand("/usr/bin/python3 " BROWSER_FRAME_SCRIPT " " + Quote(Path("out.mp4")) +
                 " 2.02 352 288 " + Quote(Path("browser")));
  if (JsonField(json, "skip") == "true") GTEST_SKIP() << JsonField(json, "why");
  ASSERT_EQ(JsonField(json, "ok"), "true") << json;
  EXPECT_GT(std::stod(JsonField(json, "played_to")), 0.1) << "the video played before the seek";
  EXPECT_DOUBLE_EQ(std::stod(JsonField(json, "current")), chosen);

  // FFmpeg's frame at the chosen time: the last whose time is not after it.
  std::istringstream times(
      RunCommand("ffprobe -v error -select_streams v -show_entries frame=pts_time "
                 "-of csv=p=0 " +
                 Quote(Path("out.mp4"))));
  int index = -1, n = 0;
  for (std::string line; std::getline(times, line);) {
    if (line.empty()) continue;  // ffprobe's blank line after a frame's side data
    if (std::stod(line) <= chosen + 1e-6) index = n;
    ++n;
  }
  ASSERT_GT(index, 1);
  auto frame = [&](int i) {
    const auto png = Path("frame" + std::to_string(i) + ".png");
    RunCommand("ffmpeg -v error -i " + Quote(Path("out.mp4")) + " -vf 'select=eq(n\\," +
               std::to_string(i) + ")' -frames:v 1 -y " + Quote(png));
    return png;
  };
  const auto shot = Path("browser/screenshot.png");
  const double right = MeanAbsoluteDifference(shot, frame(index));
  const double before = MeanAbsoluteDifference(shot, frame(index - 1));
  const double after = MeanAbsoluteDifference(shot, frame(index + 1));
  EXPECT_LT(right, 0.02) << "screenshot against frame " << index;
  EXPECT_LT(right * 3, before) << "the frame before fits as well";
  EXPECT_LT(right * 3, after) << "the frame after fits as well";
}

}  // namespace
}  // namespace export_test
