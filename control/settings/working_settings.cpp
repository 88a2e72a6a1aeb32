/*
 * Holds the dialog's working copies and the chosen window; both helpers clamp indexes into the 16
 * windows before use.
 */
#include "control/settings/working_settings.h"

#include <cstring>

namespace telvista {

GlobalConfig WorkingSettings;
ExSettings WorkingExSettings;
int32_t SelectedWindow = 0;

ChannelConfig& SelectedChannel() {
  return WorkingSettings.Channels[WindowIndex(SelectedWindow)];
}

void CopyConnectionToAll(GlobalConfig& config, int from) {
  const ChannelConfig& source = config.Channels[WindowIndex(from)];
  // Only windows below TotalChannel, clamped to 0..16, are written: with TotalChannel 4 and from
  // 1, windows 0, 2 and 3 get the copy.
  for (int i = 0; i < WindowCount(config.TotalChannel); ++i) {
    if (i == from) continue;
    ChannelConfig& target = config.Channels[i];
    std::memcpy(target.ServerIP, source.ServerIP, sizeof target.ServerIP);
    std::memcpy(target.ServerPwd, source.ServerPwd, sizeof target.ServerPwd);
    target.DataDriven = source.DataDriven;
    target.BuffSize = source.BuffSize;
    target.AlarmOK = source.AlarmOK;
    target.UseSecu = source.UseSecu;
    target.SecuID = source.SecuID;
    target.SecuRand = source.SecuRand;
  }
}

}  // namespace telvista
