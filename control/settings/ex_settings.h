// TelvistaEx.ini: the settings added beside the unchanged 240-line Telvista.ini, in the same
// data folder, read with the same line rules and written in full (GBK, CR LF).
//
// Sections: [CH1]..[CH16] (CameraUrl, CameraTransport) and [Storage] (LoopRecording,
// ReserveMB). Keys count only inside their own section; unknown keys and sections are
// ignored (and dropped when the file is written again).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "control/settings/settings_records.h"

namespace telvista {

// The source of one window: an RTSP URL, or empty for the DVR server of Telvista.ini.
struct ExCameraSettings {
  std::string url;                // GBK bytes as typed; may carry user name and password
  std::string transport = "tcp";  // "tcp" or "udp" (RTP over the RTSP connection, or not)
};

struct ExStorageSettings {
  int32_t loopRecording = 1;
  int32_t reserveMB = 0;  // 0 = automatic
};

struct ExSettings {
  std::array<ExCameraSettings, kWindowCount> cameras;
  ExStorageSettings storage;
};

// The longest camera URL a window accepts (bytes).
constexpr size_t kMaxCameraUrl = 511;

// DataFolder + "\TelvistaEx.ini"
std::string ExSettingsFilePath(const GlobalConfig& config);

// Applies the lines of a TelvistaEx.ini text. Never fails: any bytes are accepted.
void ApplyExSettingsText(ExSettings& settings, const std::string& text);
// The whole file the program writes.
std::string FormatExSettingsText(const ExSettings& settings);

// Defaults, then the file; a missing or unreadable file leaves the defaults, silently.
void LoadExSettings(const GlobalConfig& config, ExSettings& settings);
// Writes the whole file; a file that cannot be created is silently not written.
void SaveExSettings(const GlobalConfig& config, const ExSettings& settings);

// The live control's record, beside LiveSettings(). Read and changed on the UI thread only
// (its texts are std::string): a worker gets the copy it needs when it is started.
ExSettings* LiveExSettings();
void SetLiveExSettings(ExSettings* settings);

}  // namespace telvista
