#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_store.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace telvista;
using testing_support::ReadBytes;
using testing_support::TempPrefix;
using testing_support::WriteBytes;

const std::filesystem::path kFixtures = std::filesystem::path(TEST_FIXTURES_DIR);

std::unique_ptr<GlobalConfig> Defaults() {
  auto c = std::make_unique<GlobalConfig>();
  std::memset(c.get(), 0, sizeof(GlobalConfig));
  ApplyDefaults(*c);
  return c;
}

ExSettings FixtureRecord() {
  ExSettings s;
  s.cameras[0].url = "rtsp://admin:secret@127.0.0.1:8554/front?channel=1&subtype=0";
  s.cameras[2].url = "rtsp://127.0.0.1:8554/大门";  // GBK bytes (the source charset)
  s.cameras[2].transport = "udp";
  s.storage.loopRecording = 0;
  s.storage.reserveMB = 2048;
  return s;
}

void ExpectSame(const ExSettings& a, const ExSettings& b) {
  for (int k = 0; k < kWindowCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(a.cameras[k].url, b.cameras[k].url);
    EXPECT_EQ(a.cameras[k].transport, b.cameras[k].transport);
  }
  EXPECT_EQ(a.storage.loopRecording, b.storage.loopRecording);
  EXPECT_EQ(a.storage.reserveMB, b.storage.reserveMB);
}

TEST(ExSettings, DefaultsWithoutAFileAndPathBesideTelvistaIni) {
  TempPrefix prefix;
  auto c = Defaults();
  ExSettings s = FixtureRecord();
  LoadExSettings(*c, s);  // no file: every value back to its default
  ExpectSame(s, ExSettings{});
  EXPECT_EQ(s.cameras[15].transport, "tcp");
  EXPECT_EQ(s.storage.loopRecording, 1);
  EXPECT_EQ(s.storage.reserveMB, 0);
  EXPECT_EQ(ExSettingsFilePath(*c), "C:\\Windows\\System32\\Brennix\\Telvista\\TelvistaEx.ini");
}

// The whole file as the program writes it, byte for byte: GBK, CR LF, every section.
TEST(ExSettings, SaveMatchesTheFixtureAndLoadsBack) {
  TempPrefix prefix;
  auto c = Defaults();
  std::filesystem::create_directories(prefix.Host(c->DataFolder));
  WriteBytes(prefix.Host(ExSettingsFilePath(*c)), std::string(30000, '#'));  // older, longer
  SaveExSettings(*c, FixtureRecord());
  const std::string written = ReadBytes(prefix.Host(ExSettingsFilePath(*c)));
  EXPECT_EQ(written, ReadBytes(kFixtures / "camera-settings-ex.ini"));
  EXPECT_NE(written.find("/\xB4\xF3\xC3\xC5\r\n"), std::string::npos);  // 大门 in GBK

  ExSettings back;
  LoadExSettings(*c, back);
  ExpectSame(back, FixtureRecord());
  // Telvista.ini is not written by any of this.
  EXPECT_FALSE(std::filesystem::exists(prefix.Host(SettingsFilePath(*c))));
}

TEST(ExSettings, SaveWithoutDataFolderWritesNothing) {
  TempPrefix prefix;
  auto c = Defaults();
  SaveExSettings(*c, FixtureRecord());
  EXPECT_FALSE(std::filesystem::exists(prefix.Host(c->DataFolder)));
}

TEST(ExSettings, ReaderLineRules) {
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const ExSettings&)> check;
  };
  const Case cases[] = {
      {"value keeps further '='", "[CH2]\r\nCameraUrl=rtsp://h/a?x=1&y=2\r\n",
       [](const ExSettings& s) { EXPECT_EQ(s.cameras[1].url, "rtsp://h/a?x=1&y=2"); }},
      {"absent values: empty URL, tcp, 0",
       "[CH1]\nCameraUrl=x\nCameraUrl=\nCameraTransport=\n[Storage]\nLoopRecording=\n",
       [](const ExSettings& s) {
         EXPECT_EQ(s.cameras[0].url, "");
         EXPECT_EQ(s.cameras[0].transport, "tcp");
         EXPECT_EQ(s.storage.loopRecording, 0);
       }},
      {"transport: udp in any case, anything else tcp",
       "[CH1]\nCameraTransport=UDP\n[CH2]\nCameraTransport=udp \n[CH3]\nCameraTransport=http\n",
       [](const ExSettings& s) {
         EXPECT_EQ(s.cameras[0].transport, "udp");
         EXPECT_EQ(s.cameras[1].transport, "tcp");
         EXPECT_EQ(s.cameras[2].transport, "tcp");
       }},
      {"integers as atoi reads them", "[Storage]\nReserveMB= 512MB\nLoopRecording=-1x\n",
       [](const ExSettings& s) {
         EXPECT_EQ(s.storage.reserveMB, 512);
         EXPECT_EQ(s.storage.loopRecording, -1);
       }},
      {"keys count only in their own section",
       "CameraUrl=a\n[Storage]\nCameraUrl=b\n[CH4]\nReserveMB=9\nLoopRecording=0\n",
       [](const ExSettings& s) {
         for (const auto& cam : s.cameras) EXPECT_EQ(cam.url, "");
         EXPECT_EQ(s.storage.reserveMB, 0);
         EXPECT_EQ(s.storage.loopRecording, 1);
       }},
      {"unknown sections, lower-case headers and [CH17] hold nobody's keys",
       "[CH1]\nCameraUrl=one\n[Timeline]\nCameraUrl=t\n[ch2]\nCameraUrl=l\n[CH17]\n"
       "CameraUrl=s\n[storage]\nReserveMB=3\n",
       [](const ExSettings& s) {
         EXPECT_EQ(s.cameras[0].url, "one");
         EXPECT_EQ(s.cameras[1].url, "");
         EXPECT_EQ(s.cameras[15].url, "");
         EXPECT_EQ(s.storage.reserveMB, 0);
       }},
      {"blank before '=' matches nothing; unknown keys ignored",
       "[CH1]\nCameraUrl =x\nCameraPassword=y\n",
       [](const ExSettings& s) { EXPECT_EQ(s.cameras[0].url, ""); }},
      {"a 600-byte URL is kept whole (the window refuses it when connecting)",
       "[CH16]\nCameraUrl=rtsp://h/" + std::string(591, 'a') + "\n",
       [](const ExSettings& s) { EXPECT_EQ(s.cameras[15].url.size(), 600u); }},
  };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    ExSettings s;
    ApplyExSettingsText(s, rc.text);
    rc.check(s);
  }
}

// Whatever the file holds, reading it ends and writing it back gives a file that reads the
// same (so the program never keeps a record its own file cannot hold).
TEST(ExSettings, RandomBytesReadAndRoundTrip) {
  std::mt19937 rng(12);
  static const char kAlphabet[] = "[]=\r\n\0CHStorageCameraUrlTransportudpLoopReserve0123456789\xB4\xF3";
  const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 600);
    for (int i = 0; i < n; ++i)
      text += (rng() % 3 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    ExSettings a;
    ApplyExSettingsText(a, text);
    ExSettings b;
    ApplyExSettingsText(b, FormatExSettingsText(a));
    ExpectSame(a, b);
    if (HasFailure()) {
      ADD_FAILURE() << "round " << round;
      return;
    }
  }
}

}  // namespace
