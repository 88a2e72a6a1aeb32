/*
 * Fills the control-wide record with defaults, reads INI text over them and writes the record back
 * out. LoadSettings runs ApplyDefaults first, which also computes DataFolder and with it the
 * file's path, then hands the file's text line by line to ApplyLine. ApplyLine keeps the current
 * [CHn] section in a window index that lasts from line to line. FormatSettingsText uses the key
 * names the reader matches, so a saved file reads back to the same record. ResolvedIP, PaneRects
 * and DataFolder are neither read nor written.
 */
#include "control/settings/settings_store.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "control/settings/settings_text.h"
#include "platform/files.h"

namespace telvista {
namespace {

// Atomic because the log and the links read the pointer from threads other than the one that sets
// it.
std::atomic<GlobalConfig*> g_live{nullptr};

constexpr int kSystemDriveIndex = 0;  // the system directory lies on C:

void DefaultAlias(char (&field)[50], int window) {
  char alias[50];
  std::snprintf(alias, sizeof alias, "远程监控%d", window);
  SetText(field, alias);
}

// One line of the file; `window` is the current section's index, -1 before the first.
void ApplyLine(GlobalConfig& c, char* line, int& window) {
  // A header [CH1]..[CH16] switches to window n-1 and has no key of its own; any other bracketed
  // line, such as [ALL], matches no key and leaves the window as it was.
  for (int n = 1; n <= kWindowCount; ++n) {
    char header[8];
    std::snprintf(header, sizeof header, "[CH%d]", n);
    if (std::strcmp(line, header) == 0) {
      window = n - 1;
      return;
    }
  }
  // strtok with "=" then "\n": the key is the first run of non-'=' characters; the value is
  // the rest of the line after the '=' that ends it, further '=' included; absent if empty.
  char* save = nullptr;
  char* key = strtok_r(line, "=", &save);
  // An empty line, or one made only of '=' characters, yields no key.
  if (key == nullptr) return;
  char* value = strtok_r(nullptr, "\n", &save);

  struct IntKey {
    const char* name;
    int32_t* field;
  };
  const IntKey globals[] = {
      {"TotalChannel", &c.TotalChannel},     {"WindowNumber", &c.WindowNumber},
      {"WindowSelected", &c.WindowSelected}, {"FullShow", &c.FullShow},
      {"MemCurrentDisk", &c.MemCurrentDisk}, {"FileListPort", &c.FileListPort}};
  // Global keys are matched before the section is looked at, so they take effect under any header,
  // a [CHn] one included.
  for (const auto& k : globals)
    if (std::strcmp(key, k.name) == 0) {
      *k.field = IniInt(value);
      return;
    }
  // Keys MemDisk(C) to MemDisk(Z): 'C' + 23 is 'Z'.
  for (int i = 0; i < kDriveCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "MemDisk(%c)", 'C' + i);
    if (std::strcmp(key, name) == 0) {
      c.MemDisk[i] = IniInt(value);
      return;
    }
  }
  if (std::strcmp(key, "AdminUserName") == 0) {
    SetText(c.AdminUserName, value ? value : "");
    return;
  }

  // Channel keys need a current window; before the first section header they are ignored.
  if (window < 0) return;
  // Headers only ever set 0..15, so the index is in range here.
  ChannelConfig& ch = c.Channels[window];
  if (std::strcmp(key, "ServerName") == 0) {
    // With nothing after '=', e.g. a bare ServerName= under [CH3], the field gets the default
    // alias of window 3 rather than an empty name.
    if (value)
      SetText(ch.ServerName, value);
    else
      DefaultAlias(ch.ServerName, window + 1);
    return;
  }
  if (std::strcmp(key, "ServerIP") == 0) {
    SetText(ch.ServerIP, value ? value : kDefaultServerIP);
    return;
  }
  if (std::strcmp(key, "ServerPwd") == 0) {
    SetText(ch.ServerPwd, value ? value : "579");
    return;
  }
  const IntKey channels[] = {
      {"ServerPort", &ch.ServerPort}, {"DataDriven", &ch.DataDriven}, {"BuffSize", &ch.BuffSize},
      {"AlarmOK", &ch.AlarmOK},       {"FilePort", &ch.FilePort},     {"UseSecu", &ch.UseSecu},
      {"SecuID", &ch.SecuID},         {"SecuRand", &ch.SecuRand},     {"KeepAlive", &ch.KeepAlive}};
  // A channel key without a value reads as 0 through IniInt; an unknown key is ignored and the
  // default stays.
  for (const auto& k : channels)
    if (std::strcmp(key, k.name) == 0) {
      *k.field = IniInt(value);
      return;
    }
}

}  // namespace

GlobalConfig* LiveSettings() {
  return g_live.load();
}
void SetLiveSettings(GlobalConfig* settings) {
  g_live.store(settings);
}

// k is 0-based: window 0 gets port 9100 and alias number 1, window 15 port 9115 and alias number
// 16.
void ApplyChannelDefaults(ChannelConfig& ch, int k) {
  DefaultAlias(ch.ServerName, k + 1);
  SetText(ch.ServerIP, kDefaultServerIP);
  ch.ServerPort = 9100 + k;
  SetText(ch.ServerPwd, "579");
  ch.DataDriven = 1;
  ch.BuffSize = 32;
  ch.AlarmOK = 1;
  ch.FilePort = 9300;
  ch.UseSecu = 0;
  ch.SecuID = 0;
  ch.SecuRand = 0;
  ch.KeepAlive = 0;
}

std::string DefaultDataFolder() {
  char system[win::MAX_PATH] = {};
  win::GetSystemDirectoryA(system, sizeof system);
  return std::string(system) + "\\Brennix\\Telvista";
}

void ApplyDefaults(GlobalConfig& c) {
  // DataFolder is set first because SettingsFilePath, and so LoadSettings, builds the file's path
  // from it.
  SetText(c.DataFolder, DefaultDataFolder().c_str());
  c.TotalChannel = 16;
  c.WindowNumber = 4;
  c.WindowSelected = 0;
  c.FullShow = 0;
  for (auto& d : c.MemDisk) d = 0;
  // Only the system drive is chosen, and it is also the drive in use.
  c.MemDisk[kSystemDriveIndex] = 1;
  c.FileListPort = 9400;
  c.MemCurrentDisk = kSystemDriveIndex;
  SetText(c.AdminUserName, "abc");
  for (int k = 0; k < kWindowCount; ++k) ApplyChannelDefaults(c.Channels[k], k);
}

std::string SettingsFilePath(const GlobalConfig& c) {
  char path[win::MAX_PATH + 16];
  // A DataFolder too long for the buffer gives a cut path, since snprintf truncates.
  std::snprintf(path, sizeof path, "%s\\Telvista.ini", c.DataFolder);
  return path;
}

void ApplySettingsText(GlobalConfig& c, const std::string& text) {
  int window = -1;
  size_t pos = 0;
  // A last line without a newline is still applied; pos stepping past the end stops the loop.
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();  // text mode: CR LF ends a line
    ApplyLine(c, line.data(), window);
  }
}

void LoadSettings(GlobalConfig& c) {
  // Defaults come first so that any key the file lacks keeps its default value.
  ApplyDefaults(c);
  win::File f =
      win::File::Open(SettingsFilePath(c), win::Access::Read, win::Disposition::OpenExisting);
  if (!f.IsOpen()) return;
  std::string text;
  char buf[4096];
  long n;
  while ((n = f.Read(buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ApplySettingsText(c, text);
}

std::string FormatSettingsText(const GlobalConfig& c) {
  std::string out;
  char line[160];
  // Each line is formatted into the 160-byte buffer, which holds the longest key with a full
  // 49-byte ServerName; the CR LF is appended after it.
  auto put = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof line, fmt, args...);
    out += line;
    out += "\r\n";
  };
  // One header, 4 window lines, 24 drives and 3 more global lines make 32; each of the 16 windows
  // adds 13, giving 240 lines.
  out += "[ALL]\r\n";
  put("TotalChannel=%d", c.TotalChannel);
  put("WindowNumber=%d", c.WindowNumber);
  put("WindowSelected=%d", c.WindowSelected);
  put("FullShow=%d", c.FullShow);
  for (int i = 0; i < kDriveCount; ++i) put("MemDisk(%c)=%d", 'C' + i, c.MemDisk[i]);
  put("MemCurrentDisk=%d", c.MemCurrentDisk);
  put("FileListPort=%d", c.FileListPort);
  put("AdminUserName=%s", c.AdminUserName);
  for (int n = 1; n <= kWindowCount; ++n) {
    const ChannelConfig& ch = c.Channels[n - 1];
    put("[CH%d]", n);
    put("ServerName=%s", ch.ServerName);
    put("ServerIP=%s", ch.ServerIP);
    put("ServerPort=%d", ch.ServerPort);
    put("DataDriven=%d", ch.DataDriven);
    put("ServerPwd=%s", ch.ServerPwd);
    put("BuffSize=%d", ch.BuffSize);
    put("AlarmOK=%d", ch.AlarmOK);
    put("FilePort=%d", ch.FilePort);
    put("UseSecu=%d", ch.UseSecu);
    put("SecuID=%d", ch.SecuID);
    put("SecuRand=%d", ch.SecuRand);
    put("KeepAlive=%d", ch.KeepAlive);
  }
  return out;
}

void SaveSettings(const GlobalConfig& c) {
  win::File f =
      win::File::Open(SettingsFilePath(c), win::Access::Write, win::Disposition::CreateAlways);
  // CreateAlways replaces any existing file, so the text written becomes the whole file.
  if (!f.IsOpen()) return;
  std::string text = FormatSettingsText(c);
  f.Write(text.data(), text.size());
}

}  // namespace telvista
