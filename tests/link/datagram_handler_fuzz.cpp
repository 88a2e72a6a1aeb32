// Fuzzes the link's handling of received datagrams: the input's first byte chooses a direct
// or a located set-up; then comes a run of datagrams, each one byte choosing its sender (the
// server or locating service at the first request's address, the same host on another port,
// or a stranger on 127.0.0.2), a little-endian 16-bit size and that many bytes, fed to one
// link in order (so that header fragments, probes and locate answers meet each other's
// state). The link has no socket; the media library is the test double.
//
// Checked on every input: a datagram dropped for its sender changes nothing the player or
// the connection state shows, and once the stream is open only the sender that completed its
// header is heard.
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
    return c;
  }();
  return &config;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  telvista::GlobalConfig* config = Settings();
  const bool locating = data[0] & 1;
  config->Channels[0].UseSecu = locating ? 1 : 0;
  ++data;
  --size;
  telvista::SetLiveSettings(config);
  player_double::Reset();
  NoWindow window;
  telvista::ChannelLink link;
  link.WindowIndex = 0;
  link.VideoWindow = &window;
  const sockaddr_in senders[] = {
      telvista::MakeAddress("127.0.0.1", 9100),  // the first request's address
      telvista::MakeAddress("127.0.0.1", 9200),  // the same host, another port
      telvista::MakeAddress("127.0.0.2", 9100),  // a stranger
      telvista::MakeAddress("127.0.0.3", 25344),
  };
  link.BeginConnectionState(senders[0], locating);
  link.Running.store(1);
  bool fixed = false;
  sockaddr_in server{};
  // The handler gets the receive buffer, so copy each datagram into one of that size.
  static uint8_t buffer[telvista::kReceiveSize];
  while (size >= 3) {
    const sockaddr_in& sender = senders[data[0] % 4];
    size_t n = data[1] | data[2] << 8;
    data += 3;
    size -= 3;
    if (n > size) n = size;
    if (n > sizeof buffer) n = sizeof buffer;
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, data, n);
    const size_t callsBefore = player_double::Calls().size();
    const int32_t runningBefore = link.Running.load();
    const bool streamingBefore = link.Streaming.load() == 1;
    const bool heard = link.HandleDatagram(buffer, n, sender);
    if (!heard) {
      Check(player_double::Calls().size() == callsBefore);
      Check(link.Running.load() == runningBefore);
    }
    if (fixed) Check(heard == Same(sender, server));
    if (!streamingBefore && link.Streaming.load() == 1) {
      fixed = true;
      server = sender;
    }
    data += n;
    size -= n;
  }
  return 0;
}
