#include "tkl_player/handle_table.h"

#include <map>
#include <mutex>

#include "tkl_player/ffmpeg_log.h"

namespace tkl {
namespace {

// A bound on live players, far above the 16 panes plus 9 playback panes the system uses.
constexpr size_t kMaxPlayers = 1024;

struct Table {
  std::mutex mu;
  std::map<int32_t, std::shared_ptr<Player>> players;
  int32_t next = 1;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: players may be released at exit
  return *table;
}

}  // namespace

int32_t CreatePlayer() {
  RouteFfmpegLog();  // FFmpeg's messages go to the library's handler from the first player on
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  if (t.players.size() >= kMaxPlayers) return -1;
  while (t.players.count(t.next) != 0) t.next = t.next == INT32_MAX ? 1 : t.next + 1;
  const int32_t h = t.next;
  t.next = t.next == INT32_MAX ? 1 : t.next + 1;
  t.players.emplace(h, std::make_shared<Player>(h));
  return h;
}

std::shared_ptr<Player> FindPlayer(int32_t handle) {
  if (handle <= 0) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mu);
  const auto it = t.players.find(handle);
  return it == t.players.end() ? nullptr : it->second;
}

bool ReleasePlayer(int32_t handle) {
  std::shared_ptr<Player> p;
  {
    Table& t = TheTable();
    std::lock_guard lock(t.mu);
    const auto it = t.players.find(handle);
    if (handle <= 0 || it == t.players.end()) return false;
    p = std::move(it->second);
    t.players.erase(it);
  }
  // Threads end outside the table lock; other callers still holding it finish first.
  p->Close();
  return true;
}

}  // namespace tkl
