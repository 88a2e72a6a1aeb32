// libFuzzer target: the settings reader on arbitrary file text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "control/settings/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static telvista::GlobalConfig config;
  std::memset(&config, 0, sizeof config);
  telvista::ApplyDefaults(config);
  telvista::ApplySettingsText(config, std::string(reinterpret_cast<const char*>(data), size));
  // Every text field stays terminated inside its array.
  for (const auto& ch : config.Channels) {
    if (std::memchr(ch.ServerName, 0, sizeof ch.ServerName) == nullptr) __builtin_trap();
    if (std::memchr(ch.ServerIP, 0, sizeof ch.ServerIP) == nullptr) __builtin_trap();
    if (std::memchr(ch.ServerPwd, 0, sizeof ch.ServerPwd) == nullptr) __builtin_trap();
  }
  if (std::memchr(config.AdminUserName, 0, sizeof config.AdminUserName) == nullptr)
    __builtin_trap();
  telvista::FormatSettingsText(config);
  return 0;
}
