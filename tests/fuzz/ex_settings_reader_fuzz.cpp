// libFuzzer target: the TelvistaEx.ini reader on arbitrary file text; what it reads, written
// and read again, must read the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/settings/ex_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  telvista::ExSettings a;
  telvista::ApplyExSettingsText(a, std::string(reinterpret_cast<const char*>(data), size));
  telvista::ExSettings b;
  telvista::ApplyExSettingsText(b, telvista::FormatExSettingsText(a));
  for (size_t k = 0; k < a.cameras.size(); ++k)
    if (a.cameras[k].url != b.cameras[k].url || a.cameras[k].transport != b.cameras[k].transport)
      __builtin_trap();
  if (a.storage.loopRecording != b.storage.loopRecording ||
      a.storage.reserveMB != b.storage.reserveMB)
    __builtin_trap();
  return 0;
}
