// Export of real recordings (made at test time) to MP4, checked with ffprobe/ffmpeg: every
// frame and its time stamp, the sound, fast start, the wall-clock start, ranges, the
// evidence record, and what bad input and unusable targets give.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>

#include "common/stream_header.h"
#include "player/export/evidence_record.h"
#include "player/export/exporter.h"
#include "player/export/recording_info.h"
#include "player/export/sha256.h"
#include "platform/file_in_use.h"
#include "tests/export/export_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"

namespace export_test {
namespace {

using testing_support::ReadBytes;
using testing_support::RunCommand;
using testing_support::WriteBytes;
using tkl_export::ExportErrorKind;

// UTF-8 text (narrow literals are GBK in this build).
std::string U8(const char8_t* s) {
  // Reinterprets the char8_t bytes as char, so the UTF-8 bytes reach paths and searches unchanged,
  // whatever encoding narrow literals use.
  return reinterpret_cast<const char*>(s);
}

// Relative time stamps of the frames from index `from` to `to` (exclusive).
std::vector<int64_t> Relative(const std::vector<Packet>& p, size_t from, size_t to) {
  std::vector<int64_t> out;
  // Each stamp is measured from p[from].pts. With 25 frames a second at 90 kHz, for example,
  // stamps 900, 4500, 8100 give 0, 3600, 7200. The loop also stops at the end of p.
  for (size_t i = from; i < to && i < p.size(); ++i) out.push_back(p[i].pts - p[from].pts);
  return out;
}

// The part is taken by value and its path overwritten, so callers set only the range fields. Disk
// sync is turned off to keep the tests fast.
std::optional<tkl_export::ExportSummary> Export(const std::filesystem::path& source,
                                                const std::filesystem::path& target,
                                                tkl_export::ExportError* error,
                                                tkl_export::RecordingPart part = {}) {
  tkl_export::ExportRequest r;
  part.path = source;
  r.parts.push_back(part);
  r.target = target;
  r.syncToDisk = false;
  return tkl_export::ExportMp4(r, error);
}

tkl_export::RecordingPart PartOf(const std::filesystem::path& path) {
  tkl_export::RecordingPart part;
  part.path = path;
  return part;
}

// Top-level box types of an MP4, in order.
std::vector<std::string> TopLevelBoxes(const std::filesystem::path& mp4) {
  const std::string bytes = ReadBytes(mp4);
  std::vector<std::string> boxes;
  size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    auto b = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(bytes[pos + i])); };
    uint64_t size = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    if (size == 1 && pos + 16 <= bytes.size()) {
      size = 0;
      for (size_t i = 8; i < 16; ++i) size = size << 8 | b(i);
    }
    boxes.push_back(bytes.substr(pos + 4, 4));
    // A size below 8 (including 0, meaning the box runs to the end of the file) would never
    // advance pos, so the walk stops there.
    if (size < 8) break;
    pos += size;
  }
  return boxes;
}

std::string FormatTag(const std::filesystem::path& f, const char* tag) {
  std::string out = RunCommand(std::string("ffprobe -v error -show_entries format_tags=") + tag +
                               " -of csv=p=0 " + Quote(f));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

struct SoundCase {
  const char* name;
  mediasource::Audio audio;
  const char* exportedCodec;  // "" = no sound stream
};

// Lets gtest print a case by its name in failure messages, not as raw bytes.
void PrintTo(const SoundCase& c, std::ostream* os) {
  *os << c.name;
}

class ExportSound : public ExportTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ExportSound, WholeRecordingKeepsEveryFrameItsTimeAndTheSound) {
  const SoundCase& c = GetParam();
  const auto source = MakeRecording("20061213/03120900.Mp4", 4, c.audio);
  const auto target = Path("out.mp4");
  tkl_export::ExportError error;
  auto summary = Export(source, target, &error);
  ASSERT_TRUE(summary) << tkl_export::DescribeForConsole(error);

  EXPECT_EQ(ProbeErrors(target), "");
  EXPECT_EQ(RunCommand("ffmpeg -v error -i " + Quote(target) + " -f null - 2>&1"), "")
      << "decodes without an error";
  const auto in = VideoPackets(source, true);
  const auto out = VideoPackets(target, false);
  // 4 seconds at 25 frames a second.
  ASSERT_EQ(in.size(), 100u);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(summary->videoFrames, static_cast<int64_t>(out.size()));
  EXPECT_TRUE(out.front().key);
  EXPECT_EQ(Relative(out, 0, out.size()), Relative(in, 0, in.size()));
  EXPECT_EQ(out.front().pts, 0);
  EXPECT_EQ(StreamEntry(target, "v", "codec_tag_string"), "avc1");

  EXPECT_EQ(StreamEntry(target, "a", "codec_name"), c.exportedCodec);
  // An empty exportedCodec means no sound stream, so the sound checks run only when there is one.
  if (*c.exportedCodec) {
    EXPECT_EQ(StreamEntry(target, "a", "sample_rate"), StreamEntry(source, "a", "sample_rate"));
    const double video = std::stod(StreamEntry(target, "v", "duration"));
    const double sound = std::stod(StreamEntry(target, "a", "duration"));
    // Within one sound frame (1024 or 1152 samples at 16 kHz: 64 or 72 ms).
    EXPECT_NEAR(sound, video, 0.075) << "sound " << sound << " s, video " << video << " s";
  }
  // Only MP2 sound is converted; AAC is copied as it is.
  EXPECT_EQ(summary->audioConverted, c.audio == mediasource::Audio::kMp2);

  // Fast start: the index comes before the data.
  const auto boxes = TopLevelBoxes(target);
  const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
  const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
  ASSERT_NE(moov, boxes.end());
  ASSERT_NE(mdat, boxes.end());
  // Iterator order in the list is box order in the file.
  EXPECT_LT(moov, mdat);

  // The wall-clock start from the recording's name, in UTC, and the channel.
  int channel = 0;
  const auto start = tkl_export::StartFromStoreName(source, &channel);
  ASSERT_TRUE(start);
  // The channel comes from the recording's file name, which for this test names channel 3.
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(summary->wallStartMs, *start);
  EXPECT_EQ(FormatTag(target, "creation_time"), tkl_export::FormatUtcIso(*start));
  EXPECT_NE(FormatTag(target, "comment").find("channel=3; window=3;"), std::string::npos);
}

// The last argument names each instance after its case, giving Sounds/ExportSound.Whole.../aac and
// so on.
INSTANTIATE_TEST_SUITE_P(Sounds, ExportSound,
                         ::testing::Values(SoundCase{"aac", mediasource::Audio::kAac, "aac"},
                                           SoundCase{"mp2", mediasource::Audio::kMp2, "aac"},
                                           SoundCase{"none", mediasource::Audio::kNone, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// H.265 is copied too, tagged hvc1 (the tag browsers and Apple's players take).
TEST_F(ExportTest, H265RecordingIsCopiedAsHvc1) {
  const auto source = MakeRecording("20061213/04120000.Mp4", 3, mediasource::Audio::kAac, 25,
                                    common::VideoCodec::kH265);
  tkl_export::ExportError error;
  ASSERT_TRUE(Export(source, Path("hevc.mp4"), &error)) << tkl_export::DescribeForConsole(error);
  EXPECT_EQ(ProbeErrors(Path("hevc.mp4")), "");
  EXPECT_EQ(RunCommand("ffmpeg -v error -i " + Quote(Path("hevc.mp4")) + " -f null - 2>&1"), "");
  EXPECT_EQ(StreamEntry(Path("hevc.mp4"), "v", "codec_name"), "hevc");
  EXPECT_EQ(StreamEntry(Path("hevc.mp4"), "v", "codec_tag_string"), "hvc1");
  const auto in = VideoPackets(source, true);
  const auto out = VideoPackets(Path("hevc.mp4"), false);
  // 3 seconds at 25 frames a second.
  ASSERT_EQ(in.size(), 75u);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_TRUE(out.front().key);
  EXPECT_EQ(Relative(out, 0, out.size()), Relative(in, 0, in.size()));
  const double video = std::stod(StreamEntry(Path("hevc.mp4"), "v", "duration"));
  EXPECT_NEAR(std::stod(StreamEntry(Path("hevc.mp4"), "a", "duration")), video, 0.075);

  // A range out of it begins at its key frame.
  tkl_export::RecordingPart part;
  // With 25-frame groups, key frames fall on whole seconds, so a start at 1.5 s moves back to the
  // key frame at 1 s. That leaves frames 25 to 74 of the source: 50 frames.
  part.startSeconds = 1.5;
  ASSERT_TRUE(Export(source, Path("hevc-range.mp4"), &error, part));
  const auto range = VideoPackets(Path("hevc-range.mp4"), false);
  ASSERT_EQ(range.size(), 50u);
  EXPECT_TRUE(range.front().key);
  EXPECT_EQ(Relative(range, 0, range.size()), Relative(in, 25, 75));
}

// A range in seconds grows to whole groups of pictures; a range of key-frame byte offsets
// (the clip editor's marks) is exactly the clip's frames.
TEST_F(ExportTest, RangesAreWholeGroupsOfPicturesWithTheirTimes) {
  const auto source = MakeRecording("rec.Mp4", 6, mediasource::Audio::kAac);
  const auto in = VideoPackets(source, true);
  ASSERT_EQ(in.size(), 150u);
  auto indexOfKeyAt = [&](double seconds) {
    for (size_t i = 0; i < in.size(); ++i)
      if (in[i].key && in[i].pts - in[0].pts == static_cast<int64_t>(seconds * 90000)) return i;
    ADD_FAILURE() << "no key frame at " << seconds;
    // After reporting the failure, returns 0 so the caller can continue with an index that is
    // still valid.
    return size_t{0};
  };

  struct Case {
    const char* name;
    std::optional<double> start, end;
    double fromKey, toKey;  // the expected key frames, seconds
  };
  // Start moves back and end moves forward to key frames. For example, 2.5–4.2 s becomes the
  // groups from 2 s to the key frame at 5 s (not included). An open end after 4.96 s runs to the
  // recording's end, and an open start before 0.5 s begins at 0.
  const Case cases[] = {
      {"inside groups", 2.5, 4.2, 2, 5},
      {"on key frames", 1.0, 3.0, 1, 3},
      {"open end", 4.96, std::nullopt, 4, 6},
      {"open start", std::nullopt, 0.5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tkl_export::RecordingPart part;
    part.startSeconds = c.start;
    part.endSeconds = c.end;
    const auto target = Path(std::string(c.name) + ".mp4");
    tkl_export::ExportError error;
    ASSERT_TRUE(Export(source, target, &error, part)) << tkl_export::DescribeForConsole(error);
    const size_t from = indexOfKeyAt(c.fromKey);
    // A 6-second recording has no key frame at 6 s, so a toKey of 6 stands for the recording's
    // end.
    const size_t to = c.toKey >= 6 ? in.size() : indexOfKeyAt(c.toKey);
    const auto out = VideoPackets(target, false);
    ASSERT_EQ(out.size(), to - from);
    EXPECT_TRUE(out.front().key);
    EXPECT_EQ(Relative(out, 0, out.size()), Relative(in, from, to));
    EXPECT_EQ(ProbeErrors(target), "");
  }

  // Key-frame offsets of the file (ffprobe counts the skipped header in its positions).
  const uint64_t s = static_cast<uint64_t>(in[indexOfKeyAt(1)].pos);
  const uint64_t e = static_cast<uint64_t>(in[indexOfKeyAt(3)].pos);
  tkl_export::RecordingPart part;
  // Offsets are taken from the source's own packets, so they land exactly on the key frames at 1 s
  // and 3 s.
  part.byteStart = s;
  part.byteEnd = e;
  tkl_export::ExportError error;
  auto summary = Export(source, Path("bytes.mp4"), &error, part);
  ASSERT_TRUE(summary) << tkl_export::DescribeForConsole(error);
  const auto out = VideoPackets(Path("bytes.mp4"), false);
  EXPECT_EQ(Relative(out, 0, out.size()), Relative(in, indexOfKeyAt(1), indexOfKeyAt(3)));
  const double sound = std::stod(StreamEntry(Path("bytes.mp4"), "a", "duration"));
  // The range runs from 1 s to 3 s, so its sound should last about 2 seconds.
  EXPECT_NEAR(sound, 2.0, 0.07);
  // The wall-clock start moves with the range: a second after the file's start.
  auto info = tkl_export::ReadRecordingInfo(source, nullptr);
  ASSERT_TRUE(info);
  EXPECT_EQ(summary->wallStartMs, info->startUnixMs + 1000);
  EXPECT_EQ(summary->wallEndMs, info->startUnixMs + 3000);

  // A range past the recording's end holds nothing.
  tkl_export::RecordingPart late;
  // The recording is 6 seconds long. The failure must be reported as a bad range and must not
  // leave a partial file behind.
  late.startSeconds = 60;
  EXPECT_FALSE(Export(source, Path("late.mp4"), &error, late));
  EXPECT_EQ(error.kind, ExportErrorKind::kBadRange);
  EXPECT_FALSE(std::filesystem::exists(Path("late.mp4")));
}

TEST_F(ExportTest, RecordVerifiesAndFailsAfterOneChangedByte) {
  const auto source = MakeRecording("20061213/05081500.Mp4", 2, mediasource::Audio::kAac);
  std::filesystem::create_directories(Path("hand-over"));
  // A non-ASCII name in a subfolder, so the record's name and its lines are checked as UTF-8.
  const auto target = Path(U8(u8"hand-over/通道05.mp4"));
  tkl_export::ExportError error;
  auto summary = Export(source, target, &error);
  ASSERT_TRUE(summary) << tkl_export::DescribeForConsole(error);
  // The record sits next to the export, named after it plus .sha256.txt.
  const auto record = Path(U8(u8"hand-over/通道05.mp4.sha256.txt"));
  EXPECT_EQ(summary->record, record);
  const std::string text = ReadBytes(record);
  // The hash, two spaces and the bare file name form a sha256sum line. That is why sha256sum -c,
  // run inside the folder, accepts the record.
  EXPECT_NE(text.find(summary->mp4Sha256 + U8(u8"  通道05.mp4\n")), std::string::npos) << text;
  EXPECT_NE(text.find("  " + std::filesystem::absolute(source).string() + "\n"), std::string::npos);
  EXPECT_NE(text.find(U8(u8"# 通道 (channel): 5\n")), std::string::npos);
  EXPECT_NE(text.find("tkl-export 1.0.0.8"), std::string::npos);
  EXPECT_EQ(summary->mp4Sha256,
            RunCommand("sha256sum " + Quote(target) + " | cut -c1-64 | tr -d '\\n'"));

  // Runs inside the folder because the export's line names it without a folder. echo $? turns the
  // exit status into the output: 0 if every line matches, 1 otherwise.
  const std::string check = "cd " + Quote(Path("hand-over")) + " && sha256sum -c " +
                            Quote(record.filename()) + " >/dev/null 2>&1; echo $?";
  EXPECT_EQ(RunCommand(check), "0\n");
  EXPECT_TRUE(tkl_export::VerifyRecord(record).Passed());

  std::string bytes = ReadBytes(target);
  // Flips the lowest bit of the middle byte: one changed bit, and the size stays the same.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  WriteBytes(target, bytes);
  EXPECT_EQ(RunCommand(check), "1\n");
  const auto verdict = tkl_export::VerifyRecord(record);
  EXPECT_FALSE(verdict.Passed());
  ASSERT_FALSE(verdict.entries.empty());
  // Entry 0 is the export and entry 1 the source recording, in the record's order.
  EXPECT_EQ(verdict.entries[0].state, tkl_export::EntryState::kChanged);
  EXPECT_EQ(verdict.entries[1].state, tkl_export::EntryState::kOk) << "the source is unchanged";

  // Handed over without the recording: the export alone is checked.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
  WriteBytes(target, bytes);
  std::filesystem::remove(source);
  const auto alone = tkl_export::VerifyRecord(record);
  EXPECT_TRUE(alone.Passed());
  // A missing source is reported as missing and still lets the check pass.
  EXPECT_EQ(alone.entries[1].state, tkl_export::EntryState::kMissing);
}

TEST(Sha256, BothWaysAgreeWithSha256sumAtEveryBlockBoundary) {
  // A fixed seed gives the same data on every run.
  std::mt19937 rng(7);
  std::string data(1 << 20, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  char tmpl[] = "/tmp/export_sha_XXXXXX";
  // mkstemp only reserves a unique name; the file is closed at once and rewritten by name for each
  // size.
  const int fd = ::mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // The sizes sit around SHA-256's 64-byte block and its padding: 55 bytes pad within one block,
  // while 56 need a second block for the 8-byte length. 0 covers empty input and 1 << 20 a large
  // one.
  for (size_t size : {0, 1, 55, 56, 63, 64, 65, 119, 1000, 1 << 20}) {
    SCOPED_TRACE(size);
    WriteBytes(tmpl, data.substr(0, size));
    const std::string expected =
        RunCommand(std::string("sha256sum ") + tmpl + " | cut -c1-64 | tr -d '\\n'");
    // Runs both implementations the class offers, the CPU's SHA instructions and av_sha, as the
    // failure message labels them.
    for (bool cpu : {true, false}) {
      tkl_export::Sha256 sha(cpu);
      // Pieces of odd sizes, so that every path through the block buffer runs.
      size_t done = 0, piece = 1;
      while (done < size) {
        const size_t n = std::min(piece, size - done);
        sha.Update(data.data() + done, n);
        done += n;
        // Pieces of 1, 4, 13, 40, 121, … bytes cut across block edges in different places.
        piece = piece * 3 + 1;
      }
      EXPECT_EQ(tkl_export::ToHex(sha.Final()), expected) << (cpu ? "SHA instructions" : "av_sha");
    }
    // Hashing the file itself must give the same digest as feeding it in pieces.
    EXPECT_EQ(tkl_export::ToHex(*tkl_export::HashFile(tmpl)), expected);
  }
  std::remove(tmpl);
}

TEST_F(ExportTest, BadRecordingsAreRefusedAndLeaveNothing) {
  const auto good = ReadBytes(MakeRecording("good.Mp4", 2));
  // Only the first frame is a key frame; the file cut after it has none.
  const auto oneKey = MakeRecording("onekey.Mp4", 2, mediasource::Audio::kNone, 1000);
  const auto packets = VideoPackets(oneKey, true);
  ASSERT_GT(packets.size(), 2u);
  // Keeps the 1024-byte header, then starts at the second packet. pos counts the header, so it
  // indexes the whole file directly and the only key frame is dropped.
  const std::string noKey = ReadBytes(oneKey).substr(0, 1024) +
                            ReadBytes(oneKey).substr(static_cast<size_t>(packets[1].pos));
  std::mt19937 rng(3);
  std::string random(64 * 1024, '\0');
  for (char& c : random) c = static_cast<char>(rng());

  struct Case {
    const char* name;
    std::string bytes;
    ExportErrorKind kind;
  };
  // 500 bytes ends inside the 1024-byte header. Exactly 1024 bytes is a complete header with no
  // packets.
  const Case cases[] = {
      {"truncated in its header", good.substr(0, 500), ExportErrorKind::kSourceTruncated},
      {"header only", good.substr(0, 1024), ExportErrorKind::kHeaderOnly},
      {"random bytes", random, ExportErrorKind::kNotARecording},
      {"empty", "", ExportErrorKind::kNotARecording},
      {"no key frame", noKey, ExportErrorKind::kNoKeyFrame},
  };
  std::filesystem::create_directories(Path("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = Path(std::string(c.name) + ".Mp4");
    WriteBytes(source, c.bytes);
    tkl_export::ExportError error;
    EXPECT_FALSE(Export(source, Path("out/x.mp4"), &error));
    EXPECT_EQ(error.kind, c.kind) << tkl_export::DescribeForConsole(error);
    EXPECT_FALSE(tkl_export::DescribeForConsole(error).empty());
    // The target folder stays empty after every failed case: no partial MP4 and no record.
    EXPECT_EQ(FilesIn(Path("out")), std::vector<std::string>{});
  }
  tkl_export::ExportError error;
  EXPECT_FALSE(Export(Path("missing.Mp4"), Path("out/x.mp4"), &error));
  // A missing source is a failure of its own kind, separate from unreadable content.
  EXPECT_EQ(error.kind, ExportErrorKind::kSourceUnreadable);
}

TEST_F(ExportTest, RecordingCutOffMidPacketExportsItsWholeFramesWithANote) {
  const auto source = MakeRecording("cut.Mp4", 2);
  std::string bytes = ReadBytes(source);
  bytes.resize(bytes.size() - 100);  // the last packet is 88 bytes long now
  WriteBytes(source, bytes);
  tkl_export::ExportError error;
  auto summary = Export(source, Path("cut.mp4"), &error);
  ASSERT_TRUE(summary) << tkl_export::DescribeForConsole(error);
  // A cut-off last packet gives exactly one warning and does not make the export fail.
  ASSERT_EQ(summary->warnings.size(), 1u);
  EXPECT_NE(summary->warnings[0].find("88 bytes"), std::string::npos) << summary->warnings[0];
  EXPECT_EQ(ProbeErrors(Path("cut.mp4")), "");
  // At least 49 of the recording's 50 frames; the frame in the cut packet may be lost.
  EXPECT_GE(VideoPackets(Path("cut.mp4"), false).size(), 49u);
  // The warning is also written into the evidence record.
  EXPECT_NE(ReadBytes(Path("cut.mp4.sha256.txt")).find("88 bytes"), std::string::npos);
}

TEST_F(ExportTest, ExistingTargetsAreNeverOverwritten) {
  const auto source = MakeRecording("rec.Mp4", 1);
  WriteBytes(Path("taken.mp4"), "mine");
  WriteBytes(Path("free.mp4.sha256.txt"), "my record");
  struct Case {
    const char* target;
    ExportErrorKind kind;
  };
  // free.mp4 is refused too, because its record name is already taken.
  const Case cases[] = {
      {"taken.mp4", ExportErrorKind::kTargetExists},
      {"free.mp4", ExportErrorKind::kTargetExists},
      {"no-such-folder/x.mp4", ExportErrorKind::kTargetFolderMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    tkl_export::ExportError error;
    EXPECT_FALSE(Export(source, Path(c.target), &error));
    EXPECT_EQ(error.kind, c.kind);
  }
  EXPECT_EQ(ReadBytes(Path("taken.mp4")), "mine");
  EXPECT_EQ(ReadBytes(Path("free.mp4.sha256.txt")), "my record");
  // Nothing new appears and no temporary file is left behind; only the source and the two files
  // made beforehand remain.
  EXPECT_EQ(FilesIn(dir_),
            (std::vector<std::string>{"free.mp4.sha256.txt", "rec.Mp4", "taken.mp4"}));
}

TEST_F(ExportTest, CancelLeavesNoFile) {
  const auto source = MakeRecording("rec.Mp4", 4, mediasource::Audio::kMp2);
  std::atomic<bool> cancel{false};
  std::vector<int> seen;
  tkl_export::ExportRequest r;
  r.parts.push_back(PartOf(source));
  r.target = Path("x.mp4");
  r.cancel = &cancel;
  // Asks to cancel at the first report above 0 percent, so the export stops partway through.
  r.progress = [&](int percent) {
    seen.push_back(percent);
    if (percent > 0) cancel = true;
  };
  tkl_export::ExportError error;
  EXPECT_FALSE(tkl_export::ExportMp4(r, &error));
  EXPECT_EQ(error.kind, ExportErrorKind::kCancelled);
  EXPECT_FALSE(seen.empty());
  // A cancelled export leaves only the source in the folder.
  EXPECT_EQ(FilesIn(dir_), std::vector<std::string>{"rec.Mp4"});

  // Not cancelled: the progress rises to 100. Meanwhile the source is in use: the loop
  // recording's deletion refuses it.
  cancel = false;
  seen.clear();
  bool deleted = false;
  r.progress = [&](int percent) {
    seen.push_back(percent);
    // Once deleted is true, the || stops any further deletion attempts. While the export holds the
    // source open, every attempt must fail.
    deleted = deleted || platform::DeleteIfUnused(source);
  };
  ASSERT_TRUE(tkl_export::ExportMp4(r, &error)) << tkl_export::DescribeForConsole(error);
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(std::filesystem::exists(source));
  // Progress never goes down, and the last report is 100.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
}

// The timeline's entry point: a wall-clock span across two recordings of one channel, one
// continuing the other, gives one MP4 with an unbroken timeline.
TEST_F(ExportTest, WallSpanAcrossTwoRecordingsIsOneUnbrokenTimeline) {
  const auto first = MakeRecording("20061213/01120000.Mp4", 6);
  // The second recording's name starts 6 seconds after the first's, exactly where the first ends.
  const auto second = MakeRecording("20061213/01120006.Mp4", 6);
  int channel = 0;
  const int64_t base = *tkl_export::StartFromStoreName(first, &channel);
  tkl_export::ExportRequest r;
  r.target = Path("span.mp4");
  r.syncToDisk = false;
  tkl_export::ExportError error;
  // Parts are passed out of order. The span 3.5–8.5 s moves out to key frames at 3 s and 9 s: 6
  // seconds, or 150 frames.
  auto summary = tkl_export::ExportWallSpan({PartOf(second), PartOf(first)}, base + 3500,
                                            base + 8500, r, &error);
  ASSERT_TRUE(summary) << tkl_export::DescribeForConsole(error);
  // From the key frame at 3 s of the first to just before the key frame at 3 s of the second.
  const auto out = VideoPackets(Path("span.mp4"), false);
  ASSERT_EQ(out.size(), 150u);
  // 3600 ticks per frame at 90 kHz with no gap or jump. Frame 75 is the second recording's first
  // key frame, 3 seconds in.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].pts, static_cast<int64_t>(i) * 3600);
  EXPECT_TRUE(out[0].key);
  EXPECT_TRUE(out[75].key);
  EXPECT_EQ(summary->wallStartMs, base + 3000);
  EXPECT_EQ(summary->wallEndMs, base + 9000);
  const std::string record = ReadBytes(Path("span.mp4.sha256.txt"));
  EXPECT_NE(record.find(std::filesystem::absolute(first).string()), std::string::npos);
  EXPECT_NE(record.find(std::filesystem::absolute(second).string()), std::string::npos);
  EXPECT_TRUE(tkl_export::VerifyRecord(Path("span.mp4.sha256.txt")).Passed());

  // A span after every recording's end is refused as a bad range.
  EXPECT_FALSE(tkl_export::ExportWallSpan({PartOf(first)}, base + 60000, base + 70000, r, &error));
  EXPECT_EQ(error.kind, ExportErrorKind::kBadRange);
}

// Recordings of one channel that overlap (a copy on a second drive, or a recording that
// began before the last one ended): each moment is written once, at its wall time.
TEST_F(ExportTest, WallSpanWritesOverlappingRecordingsOnce) {
  const auto first = MakeRecording("20061213/01120000.Mp4", 6);
  const auto later = MakeRecording("20061213/01120003.Mp4", 6);  // from 3 s to 9 s
  const std::filesystem::path copy = Path("copy/20061213/01120000.Mp4");
  std::filesystem::create_directories(copy.parent_path());
  // A byte-identical copy under the same name in another folder covers the same 0–6 s.
  std::filesystem::copy_file(first, copy);
  int channel = 0;
  const int64_t base = *tkl_export::StartFromStoreName(first, &channel);
  tkl_export::ExportRequest r;
  r.syncToDisk = false;
  tkl_export::ExportError error;

  r.target = Path("twice.mp4");
  ASSERT_TRUE(tkl_export::ExportWallSpan({PartOf(copy), PartOf(first)}, base, base + 6000, r,
                                         &error))
      << tkl_export::DescribeForConsole(error);
  // The copy and the original overlap completely, so their 6 seconds appear once: 150 frames, not
  // 300.
  EXPECT_EQ(VideoPackets(Path("twice.mp4"), false).size(), 150u);

  // The later recording joins at its key frame at 6 s, where the first ends.
  r.target = Path("overlap.mp4");
  ASSERT_TRUE(tkl_export::ExportWallSpan({PartOf(later), PartOf(first)}, base, base + 9000, r,
                                         &error))
      << tkl_export::DescribeForConsole(error);
  const auto out = VideoPackets(Path("overlap.mp4"), false);
  // 0–9 s is 225 frames. Frame 150, at 6 s, is the later recording's key frame where it takes over
  // from the first.
  ASSERT_EQ(out.size(), 225u);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].pts, static_cast<int64_t>(i) * 3600);
  EXPECT_TRUE(out[150].key);
}

}  // namespace
}  // namespace export_test
