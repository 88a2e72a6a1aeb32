// Filling the settings records with their defaults and from Telvista.ini, and writing them
// back. The reader is the system's own line parser (see settings_store.cpp for its rules).
#pragma once

#include <string>

#include "control/settings/settings_records.h"

namespace telvista {

// The default server address of every window: a private address. Nothing in the tests or
// demos ever connects to it; they set loopback addresses of their own.
inline constexpr const char* kDefaultServerIP = "192.168.1.200";

// Defaults of window k (0..15).
void ApplyChannelDefaults(ChannelConfig& channel, int k);
// Defaults of the whole record, DataFolder computed; ResolvedIP and PaneRects untouched.
void ApplyDefaults(GlobalConfig& config);

// "<system directory>\Brennix\Telvista"
std::string DefaultDataFolder();
// DataFolder + "\Telvista.ini"
std::string SettingsFilePath(const GlobalConfig& config);

// Defaults, then the file. A missing or unreadable file leaves the defaults, silently.
void LoadSettings(GlobalConfig& config);
// Applies the lines of an INI text to config (the reading step of LoadSettings).
void ApplySettingsText(GlobalConfig& config, const std::string& text);
// Writes the 240-line file; a file that cannot be created is silently not written.
void SaveSettings(const GlobalConfig& config);
// The bytes SaveSettings writes.
std::string FormatSettingsText(const GlobalConfig& config);

}  // namespace telvista
