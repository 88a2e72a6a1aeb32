#include "tests/link/player_double.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "tkl_player/TKL_Player.h"

namespace player_double {
namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::vector<Call> g_calls;
std::vector<uint8_t> g_stream;
size_t g_writes = 0;
int32_t g_nextHandle = 1;
int32_t g_createResult = 0;
int32_t g_windowResult = 1;
int32_t g_streamType = 1;
std::set<std::string> g_held;
std::set<std::string> g_waiting;

// The call is logged before any blocking, so Calls already shows a held call. Waiting reports the
// name from insert to erase. The wait ends on Release, on Reset, or after 10 s. Callers must not
// hold g_mutex, because the mutex is not recursive.
void Record(Call call) {
  std::unique_lock lock(g_mutex);
  const std::string name = call.name;
  g_calls.push_back(std::move(call));
  if (g_held.count(name) == 0) return;
  g_waiting.insert(name);
  g_cv.wait_for(lock, std::chrono::seconds(10), [&] { return g_held.count(name) == 0; });
  g_waiting.erase(name);
}

}  // namespace

void Reset() {
  std::lock_guard lock(g_mutex);
  g_calls.clear();
  g_stream.clear();
  g_writes = 0;
  // Handles restart at 1, so after Reset the first two CreatePlayer calls return 1 and 2.
  g_nextHandle = 1;
  g_createResult = 0;
  g_windowResult = 1;
  g_streamType = 1;
  // g_waiting is left alone: each parked caller erases its own name once the notify wakes it.
  g_held.clear();
  g_cv.notify_all();
}

std::vector<Call> Calls() {
  std::lock_guard lock(g_mutex);
  return g_calls;
}

std::vector<Call> Calls(const std::string& name) {
  std::lock_guard lock(g_mutex);
  std::vector<Call> out;
  for (const Call& c : g_calls)
    if (c.name == name) out.push_back(c);
  return out;
}

std::vector<uint8_t> StreamBytes() {
  std::lock_guard lock(g_mutex);
  return g_stream;
}

size_t StreamWrites() {
  std::lock_guard lock(g_mutex);
  return g_writes;
}

void SetCreateResult(int32_t handle) {
  std::lock_guard lock(g_mutex);
  g_createResult = handle;
}
void SetVideoWindowResult(int32_t result) {
  std::lock_guard lock(g_mutex);
  g_windowResult = result;
}
void SetStreamType(int32_t type) {
  std::lock_guard lock(g_mutex);
  g_streamType = type;
}

void Hold(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_held.insert(name);
}
void Release(const std::string& name) {
  std::lock_guard lock(g_mutex);
  g_held.erase(name);
  g_cv.notify_all();
}
bool Waiting(const std::string& name) {
  std::lock_guard lock(g_mutex);
  return g_waiting.count(name) > 0;
}

}  // namespace player_double

using player_double::Call;
using player_double::g_mutex;

extern "C" {

int32_t RODIVODOD_CreatePlayer(int32_t a, int32_t b) {
  int32_t h;
  {
    std::lock_guard lock(g_mutex);
    // A nonzero set result is returned every time and does not advance the counter; with 0 the
    // handles count up.
    h = player_double::g_createResult != 0 ? player_double::g_createResult
                                           : player_double::g_nextHandle++;
  }
  player_double::Record({"CreatePlayer", h, a, b, 0, nullptr, {}});
  return h;
}

int32_t RODIVODOD_ReleasePlayer(int32_t h) {
  player_double::Record({"ReleasePlayer", h, 0, 0, 0, nullptr, {}});
  return h >= 0 ? 1 : 0;
}

int32_t RODIVODOD_SetDisplayMode(int32_t h, int32_t a, int32_t b) {
  player_double::Record({"SetDisplayMode", h, a, b, 0, nullptr, {}});
  return 1;
}

int32_t RODIVODOD_SetVideoWindow(int32_t h, void* window, int32_t a) {
  player_double::Record({"SetVideoWindow", h, a, 0, 0, window, {}});
  // The lock is taken only after Record returns, since Record locks the same mutex itself.
  std::lock_guard lock(g_mutex);
  return player_double::g_windowResult;
}

int32_t RODIVODOD_GetMediaStreamType(int32_t h) {
  player_double::Record({"GetMediaStreamType", h, 0, 0, 0, nullptr, {}});
  std::lock_guard lock(g_mutex);
  return player_double::g_streamType;
}

int32_t RODIVODOD_EnableAudio(int32_t h, int32_t on) {
  player_double::Record({"EnableAudio", h, on, 0, 0, nullptr, {}});
  return 1;
}

int32_t RODIVODOD_Play(int32_t h) {
  player_double::Record({"Play", h, 0, 0, 0, nullptr, {}});
  return 1;
}

int32_t RODIVODOD_StreamOpen(int32_t h, const uint8_t* header, int32_t size, int32_t bufferSize) {
  Call call{"StreamOpen", h, size, bufferSize, 0, nullptr, {header, header + size}};
  // A header is refused when it is shorter than 16 bytes or its first 16 bytes are zero. The
  // short-circuit means memcmp only runs when at least 16 bytes exist. A refused open is still
  // recorded with its header.
  static const uint8_t zeros[16] = {};
  const bool refused = size < 16 || std::memcmp(header, zeros, 16) == 0;
  player_double::Record(std::move(call));
  return refused ? 0 : 1;
}

int32_t RODIVODOD_StreamEnableDataDriven(int32_t h, int32_t on) {
  player_double::Record({"StreamEnableDataDriven", h, on, 0, 0, nullptr, {}});
  return 1;
}

int32_t RODIVODOD_StreamWriteToBuf(int32_t h, const uint8_t* data, int32_t size, int32_t a,
                                   int32_t b, int32_t c) {
  // The bytes of all writes go to one buffer; the record keeps the other arguments.
  {
    // The bytes and the write count are updated before Record can block. A held write is therefore
    // already included in StreamBytes and StreamWrites.
    std::lock_guard lock(g_mutex);
    if (size > 0) player_double::g_stream.insert(player_double::g_stream.end(), data, data + size);
    ++player_double::g_writes;
  }
  player_double::Record({"StreamWriteToBuf", h, a, b, c, nullptr, {}});
  return 1;
}

}  // extern "C"
