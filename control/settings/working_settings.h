// The settings dialog's working copy and the window its connection page shows. There is one
// set for the module: the dialog is modal, so only one runs at a time. Both are overwritten
// by every RunSettingsDialog and mean something only while the dialog runs; the live record
// changes only when the dialog ends with OK.
#pragma once

#include <cstdint>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_records.h"

namespace telvista {

extern GlobalConfig WorkingSettings;
// The working copy of TelvistaEx.ini's settings, beside it (OK writes both, Cancel neither).
extern ExSettings WorkingExSettings;
// 0-based; always within the 16 windows.
extern int32_t SelectedWindow;

// WorkingSettings.Channels[SelectedWindow].
ChannelConfig& SelectedChannel();

// Copies window `from`'s connection settings (address, password, data-driven mode, buffer,
// alarm and locating settings) to every other window below TotalChannel. Aliases, ports,
// auto-recover flags, FilePort and ResolvedIP stay; windows at or beyond TotalChannel are
// not touched.
void CopyConnectionToAll(GlobalConfig& config, int from);

}  // namespace telvista
