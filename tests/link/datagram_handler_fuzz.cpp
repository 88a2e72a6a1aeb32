// Fuzzes the link's handling of received datagrams: the input is a run of datagrams, each a
// little-endian 16-bit size and that many bytes, fed to one link in order (so that header
// fragments, probes and locate answers meet each other's state). The link has no socket and
// no player; the media library is the test double.
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "control/link/channel_link.h"
#include "control/link/udp_socket.h"
#include "control/settings/settings_records.h"
#include "platform/prefix.h"
#include "tests/link/player_double.h"

namespace {

class NoWindow : public platform::Window {
 public:
  bool PostMessage(uint32_t, uintptr_t, intptr_t) override { return true; }
  void Invalidate(bool) override {}
};

telvista::GlobalConfig* Settings() {
  static telvista::GlobalConfig config = [] {
    // An empty prefix of our own, and a DataFolder on a drive it does not map: every log
    // line is dropped without touching the disk.
    static char folder[] = "/tmp/link-fuzz-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      platform::Prefix::UsePrefix(folder);
      std::atexit([] { rmdir(folder); });
    }
    telvista::GlobalConfig c{};
    std::strcpy(c.DataFolder, "Q:\\Telvista");
    std::strcpy(c.Channels[0].ServerPwd, "579");
    c.Channels[0].UseSecu = 1;
    return c;
  }();
  return &config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  telvista::SetLiveSettings(Settings());
  player_double::Reset();
  NoWindow window;
  telvista::ChannelLink link;
  link.WindowIndex = 0;
  link.VideoWindow = &window;
  const sockaddr_in sender = telvista::MakeAddress("127.0.0.1", 9100);
  // The handler gets the receive buffer, so copy each datagram into one of that size.
  static uint8_t buffer[telvista::kReceiveSize];
  while (size >= 2) {
    size_t n = data[0] | data[1] << 8;
    data += 2;
    size -= 2;
    if (n > size) n = size;
    if (n > sizeof buffer) n = sizeof buffer;
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, data, n);
    link.HandleDatagram(buffer, n, sender);
    data += n;
    size -= n;
  }
  return 0;
}
