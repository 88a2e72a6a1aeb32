// The C functions of libTKL_Player.so: look the handle up, then call the player.
#include <cmath>
#include <memory>

#include "platform/paths.h"
#include "tkl_player/TKL_Player.h"
#include "tkl_player/handle_table.h"

namespace {

using tkl::FindPlayer;

std::optional<std::filesystem::path> ToHost(const char* path) {
  // A null or empty path gives no host path, so the calls that take one return 0 without reaching
  // the player.
  if (path == nullptr || *path == '\0') return std::nullopt;
  return platform::HostPath(path);
}

int32_t Flag(bool ok) {
  return ok ? 1 : 0;
}

// A byte position as the interface's 32-bit value: beyond 4 GiB the query fails rather than
// hand a clip the wrong bytes.
bool Dword(uint64_t position, uint32_t* out) {
  // E.g. 4,294,967,295 fits and is written; 4,294,967,296 (4 GiB) fails and leaves *out untouched.
  if (position > UINT32_MAX) return false;
  *out = static_cast<uint32_t>(position);
  return true;
}

template <typename Fn>
uint32_t FileValue(int32_t h, Fn&& fn) {
  // Stays 0 when the handle is unknown or WithFile does not run the function, so these queries
  // cannot tell that case from a real 0.
  uint32_t value = 0;
  if (auto p = FindPlayer(h)) p->WithFile([&](tkl::FileSession& f) { value = fn(f); });
  return value;
}

}  // namespace

extern "C" {

// Both arguments are ignored; the result is the handle from CreatePlayer.
int32_t RODIVODOD_CreatePlayer(int32_t, int32_t) {
  return tkl::CreatePlayer();
}

int32_t RODIVODOD_ReleasePlayer(int32_t h) {
  return Flag(tkl::ReleasePlayer(h));
}

int32_t RODIVODOD_SetDisplayMode(int32_t h, int32_t, int32_t) {
  // The mode arguments are ignored: this only reports whether the handle exists.
  return Flag(FindPlayer(h) != nullptr);
}

int32_t RODIVODOD_SetVideoWindow(int32_t h, void* window, int32_t) {
  auto p = FindPlayer(h);
  // A null window is refused before SetWindow is called.
  if (!p || window == nullptr) return 0;
  p->SetWindow(static_cast<platform::Window*>(window));
  return 1;
}

int32_t RODIVODOD_GetMediaStreamType(int32_t h) {
  auto p = FindPlayer(h);
  return p ? p->StreamType() : 0;
}

int32_t RODIVODOD_EnableAudio(int32_t h, int32_t on) {
  auto p = FindPlayer(h);
  if (!p) return 0;
  p->EnableAudio(on != 0);
  return 1;
}

int32_t RODIVODOD_SetPlaySpeed(int32_t h, float speed) {
  auto p = FindPlayer(h);
  // The && short-circuits, so SetSpeed runs only on a player that was found.
  return Flag(p && p->SetSpeed(speed));
}

int32_t RODIVODOD_Play(int32_t h) {
  auto p = FindPlayer(h);
  return Flag(p && p->Play());
}

int32_t RODIVODOD_Pause(int32_t h) {
  auto p = FindPlayer(h);
  return Flag(p && p->Pause());
}

int32_t RODIVODOD_SetPostFilter(int32_t h, int32_t filter) {
  auto p = FindPlayer(h);
  if (!p) return 0;
  p->SetFilter(filter);
  return 1;
}

int32_t RODIVODOD_CaptureBitmap(int32_t h, const char* path, int32_t) {
  auto p = FindPlayer(h);
  const auto host = ToHost(path);
  return Flag(p && host && p->Capture(*host));
}

int32_t RODIVODOD_FileOpen(int32_t h, const char* path) {
  auto p = FindPlayer(h);
  const auto host = ToHost(path);
  return Flag(p && host && p->FileOpen(*host));
}

int32_t RODIVODOD_FileClose(int32_t h) {
  auto p = FindPlayer(h);
  return Flag(p && p->FileClose());
}

int32_t RODIVODOD_FileSetEndNotify(int32_t h, void* window, uint32_t message, int32_t) {
  auto p = FindPlayer(h);
  return Flag(p && p->SetEndNotify(static_cast<platform::Window*>(window), message));
}

uint32_t RODIVODOD_FileGetTotalTime(int32_t h) {
  return FileValue(h, [](tkl::FileSession& f) { return static_cast<uint32_t>(f.TotalMs()); });
}

uint32_t RODIVODOD_FileGetPlayedTime(int32_t h) {
  return FileValue(h, [](tkl::FileSession& f) { return static_cast<uint32_t>(f.PlayedMs()); });
}

uint32_t RODIVODOD_FileGetTotalFrame(int32_t h) {
  return FileValue(h, [](tkl::FileSession& f) { return f.TotalFrames(); });
}

uint32_t RODIVODOD_FileGetPlayedFrame(int32_t h) {
  return FileValue(h, [](tkl::FileSession& f) { return f.PlayedFrame(); });
}

int32_t RODIVODOD_FileStepPlay(int32_t h, int32_t forward) {
  auto p = FindPlayer(h);
  // Step returns nothing here; the result is whether WithFile ran.
  return Flag(p && p->WithFile([&](tkl::FileSession& f) { f.Step(forward != 0); }));
}

int32_t RODIVODOD_FileSetPlayTime(int32_t h, uint32_t ms) {
  auto p = FindPlayer(h);
  return Flag(p && p->WithFile([&](tkl::FileSession& f) { f.Seek(ms); }));
}

int32_t RODIVODOD_GetKeyFramePos(int32_t h, uint32_t* pos) {
  auto p = FindPlayer(h);
  if (!p || pos == nullptr) return 0;
  // 1 only when WithFile ran and the position fit in 32 bits; otherwise ok stays false and *pos
  // keeps its old value.
  bool ok = false;
  return Flag(p->WithFile([&](tkl::FileSession& f) { ok = Dword(f.KeyFramePos(), pos); }) && ok);
}

int32_t RODIVODOD_GetNextKeyFramePos(int32_t h, uint32_t* pos) {
  auto p = FindPlayer(h);
  if (!p || pos == nullptr) return 0;
  bool ok = false;
  return Flag(p->WithFile([&](tkl::FileSession& f) { ok = Dword(f.NextKeyFramePos(), pos); }) &&
              ok);
}

int32_t RODIVODOD_StreamOpen(int32_t h, const uint8_t* header, int32_t size, int32_t) {
  auto p = FindPlayer(h);
  // A negative size is refused before the cast to size_t, which would turn it into a huge length.
  if (!p || header == nullptr || size < 0) return 0;
  return Flag(p->StreamOpen(header, static_cast<size_t>(size)));
}

int32_t RODIVODOD_StreamEnableDataDriven(int32_t h, int32_t on) {
  auto p = FindPlayer(h);
  return Flag(p && p->SetDataDriven(on != 0));
}

int32_t RODIVODOD_StreamWriteToBuf(int32_t h, const uint8_t* data, int32_t size, int32_t, int32_t,
                                   int32_t) {
  auto p = FindPlayer(h);
  // A zero or negative size returns 0, as does a null buffer, before StreamWrite is reached.
  if (!p || data == nullptr || size <= 0) return 0;
  return Flag(p->StreamWrite(data, static_cast<size_t>(size)));
}

}  // extern "C"
