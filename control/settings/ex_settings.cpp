#include "control/settings/ex_settings.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "control/settings/settings_text.h"
#include "platform/files.h"

namespace telvista {
namespace {

std::atomic<ExSettings*> g_liveEx{nullptr};

// Where the reader is: before any section, inside [CHn] (window 0..15), inside [Storage], or
// inside a section it does not know (whose keys belong to someone else and are ignored).
struct Section {
  enum Kind { kNone, kChannel, kStorage, kOther } kind = kNone;
  int window = -1;
};

bool IsHeader(const char* line) {
  size_t n = std::strlen(line);
  return n >= 2 && line[0] == '[' && line[n - 1] == ']' && std::strchr(line, '=') == nullptr;
}

// The transport a value names: "udp" in any case, otherwise the default "tcp".
std::string Transport(const char* value) {
  return (value != nullptr && strcasecmp(value, "udp") == 0) ? "udp" : "tcp";
}

void ApplyLine(ExSettings& s, char* line, Section& section) {
  if (IsHeader(line)) {
    for (int n = 1; n <= kWindowCount; ++n) {
      char header[8];
      std::snprintf(header, sizeof header, "[CH%d]", n);
      if (std::strcmp(line, header) == 0) {
        section = {Section::kChannel, n - 1};
        return;
      }
    }
    section = {std::strcmp(line, "[Storage]") == 0 ? Section::kStorage : Section::kOther, -1};
    return;
  }
  // The same split as Telvista.ini's reader: strtok with "=" and then "\n".
  char* save = nullptr;
  char* key = strtok_r(line, "=", &save);
  if (key == nullptr) return;
  char* value = strtok_r(nullptr, "\n", &save);

  if (section.kind == Section::kChannel) {
    ExCameraSettings& cam = s.cameras[section.window];
    if (std::strcmp(key, "CameraUrl") == 0)
      cam.url = value ? value : "";
    else if (std::strcmp(key, "CameraTransport") == 0)
      cam.transport = Transport(value);
  } else if (section.kind == Section::kStorage) {
    if (std::strcmp(key, "LoopRecording") == 0)
      s.storage.loopRecording = IniInt(value);
    else if (std::strcmp(key, "ReserveMB") == 0)
      s.storage.reserveMB = IniInt(value);
  }
}

// A text value as one line: a line feed would break the file's lines apart and a NUL byte
// would end the value early. (The reader never produces either; a CR inside a value reads
// back as it was.)
std::string OneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\n' && c != '\0') out += c;
  return out;
}

}  // namespace

ExSettings* LiveExSettings() {
  return g_liveEx.load();
}
void SetLiveExSettings(ExSettings* settings) {
  g_liveEx.store(settings);
}

std::string ExSettingsFilePath(const GlobalConfig& c) {
  char path[win::MAX_PATH + 16];
  std::snprintf(path, sizeof path, "%s\\TelvistaEx.ini", c.DataFolder);
  return path;
}

void ApplyExSettingsText(ExSettings& s, const std::string& text) {
  Section section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ApplyLine(s, line.data(), section);
  }
}

std::string FormatExSettingsText(const ExSettings& s) {
  std::string out;
  auto put = [&out](const std::string& line) {
    out += line;
    out += "\r\n";
  };
  for (int n = 1; n <= kWindowCount; ++n) {
    const ExCameraSettings& cam = s.cameras[n - 1];
    put("[CH" + std::to_string(n) + "]");
    put("CameraUrl=" + OneLine(cam.url));
    put("CameraTransport=" + Transport(cam.transport.c_str()));
  }
  put("[Storage]");
  put("LoopRecording=" + std::to_string(s.storage.loopRecording));
  put("ReserveMB=" + std::to_string(s.storage.reserveMB));
  return out;
}

void LoadExSettings(const GlobalConfig& c, ExSettings& s) {
  s = ExSettings{};
  win::File f =
      win::File::Open(ExSettingsFilePath(c), win::Access::Read, win::Disposition::OpenExisting);
  if (!f.IsOpen()) return;
  std::string text;
  char buf[4096];
  long n;
  while ((n = f.Read(buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ApplyExSettingsText(s, text);
}

void SaveExSettings(const GlobalConfig& c, const ExSettings& s) {
  win::File f =
      win::File::Open(ExSettingsFilePath(c), win::Access::Write, win::Disposition::CreateAlways);
  if (!f.IsOpen()) return;
  std::string text = FormatExSettingsText(s);
  f.Write(text.data(), text.size());
}

}  // namespace telvista
