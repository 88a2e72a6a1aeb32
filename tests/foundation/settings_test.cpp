#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "control/settings/settings_store.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace telvista;
using testing_support::ReadBytes;
using testing_support::TempPrefix;
using testing_support::WriteBytes;

const std::filesystem::path kFixtures = std::filesystem::path(TEST_FIXTURES_DIR);

std::unique_ptr<GlobalConfig> Zeroed() {
  auto c = std::make_unique<GlobalConfig>();
  std::memset(c.get(), 0, sizeof(GlobalConfig));
  return c;
}

// Loads a settings file holding `text` from a fresh prefix's DataFolder.
std::unique_ptr<GlobalConfig> LoadText(TempPrefix& prefix, const std::string& text) {
  WriteBytes(prefix.Host(DefaultDataFolder() + "\\Telvista.ini"), text);
  auto c = Zeroed();
  LoadSettings(*c);
  return c;
}

TEST(Settings, DefaultsWithoutAFile) {
  TempPrefix prefix;
  auto c = Zeroed();
  LoadSettings(*c);
  EXPECT_STREQ(c->DataFolder, "C:\\Windows\\System32\\Brennix\\Telvista");
  EXPECT_EQ(c->TotalChannel, 16);
  EXPECT_EQ(c->WindowNumber, 4);
  EXPECT_EQ(c->FileListPort, 9400);
  EXPECT_EQ(c->MemDisk[0], 1);
  EXPECT_EQ(c->MemDisk[1], 0);
  EXPECT_EQ(c->MemCurrentDisk, 0);
  EXPECT_STREQ(c->AdminUserName, "abc");
  const ChannelConfig& w16 = c->Channels[15];
  EXPECT_STREQ(w16.ServerName, "远程监控16");
  EXPECT_EQ(w16.ServerPort, 9115);
  EXPECT_STREQ(w16.ServerPwd, "579");
  EXPECT_STREQ(w16.ServerIP, kDefaultServerIP);
  EXPECT_EQ(w16.BuffSize, 32);
  EXPECT_EQ(w16.DataDriven, 1);
  EXPECT_EQ(w16.AlarmOK, 1);
  EXPECT_EQ(w16.FilePort, 9300);
  EXPECT_STREQ(w16.ResolvedIP, "");
}

TEST(Settings, SaveOfDefaultsMatchesTheFixtureByteForByte) {
  TempPrefix prefix;
  auto c = Zeroed();
  LoadSettings(*c);
  std::filesystem::create_directories(prefix.Host(c->DataFolder));
  SaveSettings(*c);
  std::string written = ReadBytes(prefix.Host(SettingsFilePath(*c)));
  std::string expected = ReadBytes(kFixtures / "default-settings.ini");
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 240);
  EXPECT_EQ(written, expected);
  // The alias of window 1 in GBK, as the original wrote it.
  EXPECT_NE(written.find("ServerName=\xD4\xB6\xB3\xCC\xBC\xE0\xBF\xD8"
                         "1\r\n"),
            std::string::npos);
}

TEST(Settings, SaveWithoutDataFolderWritesNothing) {
  TempPrefix prefix;
  auto c = Zeroed();
  LoadSettings(*c);
  SaveSettings(*c);  // DataFolder does not exist and is never created here
  EXPECT_FALSE(std::filesystem::exists(prefix.Host(c->DataFolder)));
}

struct ReaderCase {
  const char* name;
  const char* text;
  std::function<void(const GlobalConfig&)> check;
};

TEST(Settings, ReaderLineRules) {
  const ReaderCase cases[] = {
      {"empty port stores 0", "[CH1]\nServerPort=\n",
       [](const GlobalConfig& c) { EXPECT_EQ(c.Channels[0].ServerPort, 0); }},
      {"empty password gives 579", "[CH2]\nServerPwd=x\nServerPwd=\n",
       [](const GlobalConfig& c) { EXPECT_STREQ(c.Channels[1].ServerPwd, "579"); }},
      {"empty alias gives the window's alias", "[CH3]\nServerName=\n",
       [](const GlobalConfig& c) { EXPECT_STREQ(c.Channels[2].ServerName, "远程监控3"); }},
      {"value keeps further '='", "[CH1]\nServerName=a=b==c\n",
       [](const GlobalConfig& c) { EXPECT_STREQ(c.Channels[0].ServerName, "a=b==c"); }},
      {"atoi stops at letters", "[CH1]\nServerPort=12abc\nBuffSize= -7x\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(c.Channels[0].ServerPort, 12);
         EXPECT_EQ(c.Channels[0].BuffSize, -7);
       }},
      {"blank before '=' matches nothing", "[CH1]\nServerPort =5\n",
       [](const GlobalConfig& c) { EXPECT_EQ(c.Channels[0].ServerPort, 9100); }},
      {"global key inside a section", "[CH5]\nTotalChannel=7\n",
       [](const GlobalConfig& c) { EXPECT_EQ(c.TotalChannel, 7); }},
      {"lower-case header is no header", "[CH2]\n[ch3]\nServerPort=1\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(c.Channels[1].ServerPort, 1);
         EXPECT_EQ(c.Channels[2].ServerPort, 9102);
       }},
      {"line without '=' changes nothing", "TotalChannel=9\n[ALL]\nnothing here\n",
       [](const GlobalConfig& c) { EXPECT_EQ(c.TotalChannel, 9); }},
      {"channel key before any header is ignored", "ServerPort=1\n[CH1]\n",
       [](const GlobalConfig& c) {
         for (const auto& ch : c.Channels) EXPECT_NE(ch.ServerPort, 1);
       }},
      {"leading '=' skipped, CR LF ends lines", "=WindowNumber=9\r\n[CH16]\r\nKeepAlive=1\r\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(c.WindowNumber, 9);
         EXPECT_EQ(c.Channels[15].KeepAlive, 1);
       }},
      {"later line wins; absent integer is 0", "FileListPort=1\nFileListPort=\nMemDisk(Z)=1\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(c.FileListPort, 0);
         EXPECT_EQ(c.MemDisk[23], 1);
       }},
      {"[CH17] and unknown keys are ignored", "[CH17]\nServerPort=1\nBogus=3\n",
       [](const GlobalConfig& c) { EXPECT_EQ(c.Channels[15].ServerPort, 9115); }},
      {"long texts are cut to their field",
       "[CH1]\nServerName=nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn\n"
       "AdminUserName=uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(std::strlen(c.Channels[0].ServerName), 49u);
         EXPECT_EQ(std::strlen(c.AdminUserName), 43u);
         EXPECT_EQ(c.Channels[0].ServerPort, 9100);  // the next field is intact
       }},
      {"out-of-range values are kept as written", "WindowSelected=99\nTotalChannel=-3\n",
       [](const GlobalConfig& c) {
         EXPECT_EQ(c.WindowSelected, 99);
         EXPECT_EQ(WindowIndex(c.WindowSelected), 15);
         EXPECT_EQ(WindowCount(c.TotalChannel), 0);
       }},
  };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    TempPrefix prefix;
    auto c = LoadText(prefix, rc.text);
    rc.check(*c);
  }
}

TEST(Settings, SaveThenLoadReproducesEveryStoredField) {
  TempPrefix prefix;
  auto a = Zeroed();
  LoadSettings(*a);
  std::filesystem::create_directories(prefix.Host(a->DataFolder));
  a->TotalChannel = 8;
  a->FileListPort = 9401;
  a->WindowNumber = 9;
  a->WindowSelected = 5;
  a->FullShow = 1;
  a->MemDisk[3] = 1;
  a->MemCurrentDisk = 3;
  std::strcpy(a->AdminUserName, "管理员");
  for (int k = 0; k < kWindowCount; ++k) {
    ChannelConfig& ch = a->Channels[k];
    std::snprintf(ch.ServerName, sizeof ch.ServerName, "前门 %d", k);
    std::snprintf(ch.ServerIP, sizeof ch.ServerIP, "127.0.0.%d", k + 1);
    ch.ServerPort = 20000 + k;
    std::snprintf(ch.ServerPwd, sizeof ch.ServerPwd, "p%d", k);
    ch.DataDriven = k % 2;
    ch.BuffSize = 64 + k;
    ch.AlarmOK = 0;
    ch.FilePort = 1000 + k;
    ch.UseSecu = 1;
    ch.SecuID = 42 + k;
    ch.SecuRand = -k;
    ch.KeepAlive = 1;
  }
  // An older, longer file is replaced entirely.
  WriteBytes(prefix.Host(SettingsFilePath(*a)), std::string(20000, '#'));
  SaveSettings(*a);
  std::string text = ReadBytes(prefix.Host(SettingsFilePath(*a)));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 240);
  auto b = Zeroed();
  LoadSettings(*b);
  std::memset(a->PaneRects, 0, sizeof a->PaneRects);
  std::memset(b->PaneRects, 0, sizeof b->PaneRects);
  EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(GlobalConfig)), 0);
}

}  // namespace
