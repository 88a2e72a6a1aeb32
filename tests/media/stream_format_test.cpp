// The stream header and the transport stream demuxer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/stream_header.h"
#include "tests/media/media_files.h"
#include "tests/media/shared_media.h"
#include "tkl_player/ts_demuxer.h"

namespace {

TEST(StreamHeader, RoundTripsEveryFieldLittleEndian) {
  common::StreamInfo in;
  in.width = 704;
  in.height = 576;
  in.frameRateNum = 30000;
  in.frameRateDen = 1001;
  in.audioCodec = common::AudioCodec::kMp2;
  in.sampleRate = 32000;
  in.channels = 2;
  const auto bytes = common::BuildStreamHeader(in);
  EXPECT_EQ(0, std::memcmp(bytes.data(), "TVSH", 4));
  // Fields are little-endian: 704 is 0x02C0, so byte 12 holds 0xC0 and byte 13 holds 0x02.
  EXPECT_EQ(bytes[12], 704 & 0xff);
  EXPECT_EQ(bytes[13], 704 >> 8);
  // Everything after the ten 4-byte fields, from byte 40 to the end, must be zero.
  for (size_t i = 40; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  const auto out = common::ParseStreamHeader(bytes.data(), bytes.size());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 704u);
  EXPECT_EQ(out->height, 576u);
  EXPECT_EQ(out->frameRateNum, 30000u);
  EXPECT_EQ(out->frameRateDen, 1001u);
  EXPECT_EQ(out->audioCodec, common::AudioCodec::kMp2);
  EXPECT_EQ(out->sampleRate, 32000u);
  EXPECT_EQ(out->channels, 2u);
  EXPECT_EQ(out->StreamType(), common::kStreamTypeVideoAudio);
}

// Each case overwrites one 4-byte field of a valid AAC header with a value the parser must refuse.
// The parser must also fill in a reason for refusing it.
TEST(StreamHeader, RefusesWhatItCannotUse) {
  struct Case {
    const char* name;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"magic", 0, 0x48535654 ^ 1}, {"version", 4, 2},
      {"video codec", 8, 7},        {"width", 12, 8},
      {"height", 16, 5000},         {"frame rate", 20, 0},
      {"frame rate base", 24, 0},   {"audio codec", 28, 9},
      {"sample rate", 32, 100},     {"channels", 36, 5},
      {"channels", 36, 0},
  };
  common::StreamInfo aac;
  aac.audioCodec = common::AudioCodec::kAac;
  aac.sampleRate = 16000;
  aac.channels = 1;
  for (const Case& c : cases) {
    auto bytes = common::BuildStreamHeader(aac);
    // Writes the value low byte first. For example, 5000 (0x1388) at offset 16 becomes 88 13 00
    // 00.
    for (int i = 0; i < 4; ++i) bytes[c.offset + i] = static_cast<uint8_t>(c.value >> (8 * i));
    std::string why;
    EXPECT_FALSE(common::ParseStreamHeader(bytes.data(), bytes.size(), &why)) << c.name;
    EXPECT_FALSE(why.empty()) << c.name;
  }
  const auto good = common::BuildStreamHeader(aac);
  // A length of 1023 is refused even though every field is valid, so the parser checks the buffer
  // length as well as the fields.
  EXPECT_FALSE(common::ParseStreamHeader(good.data(), 1023));
  EXPECT_TRUE(common::ParseStreamHeader(good.data(), good.size()));
}

// One demuxed unit reduced to plain values, with the payload kept only as its size and a hash, so
// whole runs can be compared with ==.
struct Unit {
  int kind;
  uint64_t pos;
  int64_t pts;
  bool key;
  bool afterLoss;
  size_t size;
  uint64_t sum;
  bool operator==(const Unit&) const = default;
};

// Feeds body in pieces that end at each offset in cuts and flushes at the end. When a piece would
// start at a hole's from, it calls Gap() and skips to to instead. A hole takes effect only if a
// cut lands exactly on its from.
std::vector<Unit> Demux(const std::vector<uint8_t>& body, const std::vector<size_t>& cuts,
                        const std::vector<std::pair<size_t, size_t>>& holes = {}) {
  std::vector<Unit> units;
  tkl::TsDemuxer d(
      [&](tkl::EsUnit&& u) {
        uint64_t sum = 0;
        // Base-31 polynomial hash that wraps modulo 2^64; a changed or moved byte changes the sum.
        for (uint8_t b : u.data) sum = sum * 31 + b;
        units.push_back(
            {static_cast<int>(u.kind), u.pos, u.pts, u.key, u.afterLoss, u.data.size(), sum});
      },
      1024);
  size_t at = 0;
  for (size_t cut : cuts) {
    for (auto [from, to] : holes)
      if (at == from) {
        d.Gap();
        at = to;
      }
    if (cut > at) d.Feed(body.data() + at, cut - at);
    // After a hole, at can lie past the cut; max keeps it from moving back, so no byte is fed
    // twice.
    at = std::max(at, cut);
  }
  d.Flush();
  return units;
}

TEST(TsDemuxer, AnySplitGivesTheSameUnits) {
  const auto file = media_test::ReadFile(media_test::Media().aac);
  const std::vector<uint8_t> body(file.begin() + 1024, file.end());
  const auto whole = Demux(body, {body.size()});
  ASSERT_GT(whole.size(), 50u);
  // Three 188-byte packets come first, so the first unit starts at 1024 + 564 = 1588.
  EXPECT_EQ(whole.front().pos, 1024u + 3 * 188) << "the first key frame follows PAT, PMT, SDT";
  EXPECT_TRUE(whole.front().key);

  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::vector<size_t> cuts;
    for (size_t at = 0; at < body.size();) {
      // Round 0 cuts every 1 to 3 bytes and later rounds every 1 to 3000, so units are split at
      // every kind of boundary. The fixed seed makes any failure repeat.
      at = std::min(body.size(), at + 1 + rng() % (round == 0 ? 3 : 3000));
      cuts.push_back(at);
    }
    EXPECT_EQ(Demux(body, cuts), whole) << "round " << round;
  }
}

TEST(TsDemuxer, LostBytesDropTheDamagedUnitAndMarkTheNext) {
  const auto file = media_test::ReadFile(media_test::Media().video);
  const std::vector<uint8_t> body(file.begin() + 1024, file.end());
  const auto whole = Demux(body, {body.size()});
  // Cut out 5000 bytes in the middle of the stream, at an odd offset. Offsets after a gap
  // are not known, so units compare without them.
  const size_t from = body.size() / 2 + 77, to = from + 5000;
  // The single cut at from lets the hole trigger, and feeding resumes at to.
  const auto cut = Demux(body, {from, body.size()}, {{from, to}});
  ASSERT_LT(cut.size(), whole.size());
  size_t lossMarks = 0;
  for (const Unit& u : cut) {
    lossMarks += u.afterLoss;
    // Units that start after the gap are whole again; the one cut through is gone.
    const auto same = [&](Unit w) {
      // Position and loss mark are taken from u, so the match covers only kind, pts, key flag,
      // size and sum.
      w.pos = u.pos;
      w.afterLoss = u.afterLoss;
      return w == u;
    };
    EXPECT_NE(std::find_if(whole.begin(), whole.end(), same), whole.end()) << u.pos;
  }
  // Exactly one unit, the first one after the gap, carries the loss mark.
  EXPECT_EQ(lossMarks, 1u);
}

TEST(TsDemuxer, SurvivesGarbageAndFindsSyncAgain) {
  const auto file = media_test::ReadFile(media_test::Media().video);
  std::vector<uint8_t> body(file.begin() + 1024, file.end());
  std::mt19937 rng(3);
  std::vector<uint8_t> garbage(10000);
  for (auto& b : garbage) b = static_cast<uint8_t>(rng());
  // A sync byte inside the garbage gives the demuxer a false start to recover from.
  garbage[100] = 0x47;
  // 60000 is 319 * 188 + 28, so the garbage lands 28 bytes into a packet and splits it.
  body.insert(body.begin() + 60000, garbage.begin(), garbage.end());
  const auto units = Demux(body, {body.size()});
  const auto whole =
      Demux(std::vector<uint8_t>(file.begin() + 1024, file.end()), {file.size() - 1024});
  // At most four units may be lost around the garbage, and the last pts must match, which shows
  // the demuxer found sync again.
  EXPECT_GT(units.size(), whole.size() - 5);
  EXPECT_EQ(units.back().pts, whole.back().pts);
}

}  // namespace
