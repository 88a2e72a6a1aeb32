// The control-wide settings record and its sixteen per-window records, as plain fixed-size
// records with character arrays (texts are GBK bytes, NUL-terminated).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/win_types.h"

namespace telvista {

constexpr int kWindowCount = 16;
constexpr int kDriveCount = 24;  // C: .. Z:

struct ChannelConfig {
  char ServerName[50];
  char ServerIP[50];
  char ResolvedIP[16];  // written by the link, never stored in the file
  int32_t ServerPort;
  char ServerPwd[12];
  int32_t DataDriven;
  int32_t BuffSize;  // kilobytes
  int32_t AlarmOK;
  int32_t FilePort;
  int32_t UseSecu;
  int32_t SecuID;
  int32_t SecuRand;
  int32_t KeepAlive;
};

struct GlobalConfig {
  int32_t TotalChannel;
  int32_t FileListPort;
  win::RECT PaneRects[kWindowCount];  // recomputed by the video wall, not stored
  int32_t WindowNumber;
  int32_t WindowSelected;
  int32_t FullShow;
  ChannelConfig Channels[kWindowCount];
  char AdminUserName[44];
  int32_t MemDisk[kDriveCount];
  int32_t MemCurrentDisk;
  char DataFolder[win::MAX_PATH];  // computed, not stored
};

// Values read from the file are kept as written (so the file round-trips), and brought into
// range where they are used as counts or indexes:
// a count of windows (TotalChannel, WindowNumber) covers 0..16 windows,
inline int WindowCount(int32_t value) {
  return std::clamp<int32_t>(value, 0, kWindowCount);
}
// an index of a window (WindowSelected) is 0..15,
inline int WindowIndex(int32_t value) {
  return std::clamp<int32_t>(value, 0, kWindowCount - 1);
}
// an index of a drive (MemCurrentDisk) is 0..23.
inline int DriveIndex(int32_t value) {
  return std::clamp<int32_t>(value, 0, kDriveCount - 1);
}

// The process-wide pointer to the live record (the most recently constructed control's).
// The event log, the links and the settings dialog reach the settings through it.
GlobalConfig* LiveSettings();
void SetLiveSettings(GlobalConfig* settings);

}  // namespace telvista
