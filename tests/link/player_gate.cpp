/*
 * Replaces the library's RODIVODOD_CreatePlayer and RODIVODOD_ReleasePlayer with versions that
 * first wait while their name is held, then forward to the next definition in symbol lookup. Hold,
 * Release and Waiting share one mutex and one condition variable.
 */
#include "tests/link/player_gate.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "tkl_player/TKL_Player.h"

namespace player_gate {
namespace {

std::mutex g_mutex;
std::condition_variable g_cv;
std::set<std::string> g_held, g_waiting;

void Pass(const std::string& name) {
  std::unique_lock lock(g_mutex);
  if (g_held.count(name) == 0) return;
  g_waiting.insert(name);
  g_cv.wait_for(lock, std::chrono::seconds(10), [&] { return g_held.count(name) == 0; });
  g_waiting.erase(name);
}

template <typename F>
F Next(const char* symbol) {
  // RTLD_NEXT skips this object's own definition and returns the next one in the lookup order.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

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

}  // namespace player_gate

extern "C" {

int32_t RODIVODOD_CreatePlayer(int32_t a, int32_t b) {
  // The next definition is resolved once, on the first call, before any hold is checked.
  static const auto next =
      player_gate::Next<int32_t (*)(int32_t, int32_t)>("RODIVODOD_CreatePlayer");
  player_gate::Pass("CreatePlayer");
  return next(a, b);
}

int32_t RODIVODOD_ReleasePlayer(int32_t h) {
  static const auto next = player_gate::Next<int32_t (*)(int32_t)>("RODIVODOD_ReleasePlayer");
  player_gate::Pass("ReleasePlayer");
  return next(h);
}

}  // extern "C"
