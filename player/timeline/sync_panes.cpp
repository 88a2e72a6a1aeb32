#include "player/timeline/sync_panes.h"

#include <algorithm>
#include <chrono>

#include "tkl_player/TKL_PlayerExt.h"

namespace timeline {

namespace {

template <typename T>
bool Ready(const std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Opens that finished after their pane stopped wanting them are released here, later.
void ReleasePlayer(int32_t player, bool clear) {
  if (player < 0) return;
  if (!clear) TKL_DetachVideoWindow(player);
  RODIVODOD_FileClose(player);
  RODIVODOD_ReleasePlayer(player);
}

}  // namespace

int32_t OpenRecording(const std::string& path, platform::Window* window) {
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  if (h < 0) return -1;
  if (!RODIVODOD_SetDisplayMode(h, 0, 0) || !RODIVODOD_SetVideoWindow(h, window, 0) ||
      !RODIVODOD_FileOpen(h, path.c_str())) {
    RODIVODOD_ReleasePlayer(h);
    return -1;
  }
  return h;
}

SyncPanes::SyncPanes(const std::array<platform::Window*, kPanes>& windows) {
  clock_ = TKL_ClockCreate();
  for (size_t i = 0; i < kPanes; ++i) panes_[i].window = windows[i];
}

SyncPanes::~SyncPanes() {
  for (Pane& p : panes_) ReleaseAll(p, true);
  closing_.clear();  // waits for them
  TKL_ClockRelease(clock_);
}

void SyncPanes::SyncClock(const MasterClock& clock) {
  const ClockState s = clock.State();
  TKL_ClockSet(clock_, clock.NowMs(), static_cast<float>(s.rate), s.running ? 1 : 0);
}

void SyncPanes::Update(const Transport& transport, const std::array<int, kPanes>& channels) {
  std::erase_if(closing_, [](const std::future<void>& f) { return Ready(f); });
  const int64_t t = transport.NowMs();
  for (size_t i = 0; i < kPanes; ++i) {
    Pane& pane = panes_[i];
    if (pane.channel != channels[i]) {
      ReleaseAll(pane, true);
      pane.channel = channels[i];
    }
    UpdatePane(pane, transport, t);
  }
}

SyncPanes::Slot* SyncPanes::Find(Pane& pane, const Segment& s) {
  for (auto& slot : pane.players)
    if (!slot->stale && SameRecording(slot->segment, s)) return slot.get();
  return nullptr;
}

void SyncPanes::Open(Pane& pane, const Segment& s) {
  auto slot = std::make_unique<Slot>();
  slot->segment = s;
  slot->opening = std::async(std::launch::async, OpenRecording, s.path, pane.window);
  pane.players.push_back(std::move(slot));
}

void SyncPanes::Release(Pane& pane, Slot* slot, bool clear) {
  if (slot->opening.valid()) slot->player = slot->opening.get();  // only called once ready
  if (clear || slot->player < 0) {
    ReleasePlayer(slot->player, clear);
  } else {
    // Closing waits for the player's threads, and a file's indexer runs at the lowest
    // priority: while nine panes decode it may wait long for the processor (a seek into other
    // files released nine players one after the other, 40-90 ms each). The window is let go
    // here, the player closed on a thread of its own.
    TKL_DetachVideoWindow(slot->player);
    closing_.push_back(std::async(std::launch::async, ReleasePlayer, slot->player, false));
  }
  if (pane.visible == slot) pane.visible = nullptr;
  std::erase_if(pane.players, [&](const auto& s) { return s.get() == slot; });
}

void SyncPanes::ReleaseAll(Pane& pane, bool clear) {
  // Opens still running are waited for: this happens when a channel leaves its pane or the
  // view closes, not on every update.
  while (!pane.players.empty()) Release(pane, pane.players.back().get(), clear);
  pane.visible = nullptr;
  pane.footage = false;
}

void SyncPanes::UpdatePane(Pane& pane, const Transport& transport, int64_t t) {
  if (pane.channel == 0) return;
  const Playlist& list = transport.PlaylistOf(pane.channel);
  const Segment* current = list.At(t);
  const Segment* upcoming = list.After(current != nullptr ? current->fromMs : t);
  const int64_t preroll =
      static_cast<int64_t>(static_cast<double>(kPrerollMs) * std::max(1.0f, transport.Speed()));
  if (upcoming != nullptr && upcoming->fromMs - t > preroll) upcoming = nullptr;
  pane.footage = current != nullptr;

  // A recording placed anew (its span firmed up by the probe, or grown while it is being
  // recorded) keeps its player, which goes on with the new span. When the file has grown
  // past what the player read, a new player opens it; the old one shows until that follows.
  for (const Segment* seg : {current, upcoming}) {
    Slot* slot = seg != nullptr ? Find(pane, *seg) : nullptr;
    if (slot == nullptr || (slot->segment.fromMs == seg->fromMs && slot->segment.toMs == seg->toMs))
      continue;
    if (slot->following) {
      int64_t last = 0;
      if (!TKL_FileGetFrameTime(slot->player, 0, TKL_FRAME_LAST, &last) ||
          seg->toMs > last + kGrowthMs) {
        slot->stale = true;
        continue;
      }
      TKL_FileFollowClock(slot->player, clock_, seg->firstFrameMs, seg->fromMs, seg->toMs);
    }
    slot->segment = *seg;
  }

  if (current != nullptr && Find(pane, *current) == nullptr) Open(pane, *current);
  if (upcoming != nullptr && Find(pane, *upcoming) == nullptr) Open(pane, *upcoming);

  // Opened players start following the clock; from then on they draw by themselves.
  for (auto& slot : pane.players) {
    if (!slot->opening.valid() || !Ready(slot->opening)) continue;
    slot->player = slot->opening.get();
    const Segment& s = slot->segment;
    slot->following = slot->player >= 0 && TKL_FileFollowClock(slot->player, clock_, s.firstFrameMs,
                                                               s.fromMs, s.toMs) != 0;
  }

  // The picture on screen: the current recording's once it follows; until then the old
  // one stays, so a seek shows no black frame. Without a recording: the idle picture.
  Slot* want = current != nullptr ? Find(pane, *current) : nullptr;
  if (want != nullptr && want->following) {
    if (pane.visible != want) {
      Slot* old = pane.visible;
      pane.visible = want;
      if (old != nullptr) Release(pane, old, false);
    }
  } else if (current == nullptr && pane.visible != nullptr) {
    Release(pane, pane.visible, true);
  }

  // Players nobody wants any more (a seek elsewhere, a file that failed to open).
  const auto isWanted = [&](const Slot* s) {
    return !s->stale && ((current != nullptr && SameRecording(s->segment, *current)) ||
                         (upcoming != nullptr && SameRecording(s->segment, *upcoming)));
  };
  std::vector<Slot*> done;
  for (auto& slot : pane.players) {
    Slot* s = slot.get();
    const bool wanted = isWanted(s);
    const bool opening = s->opening.valid();
    if (s != pane.visible && !opening && (!wanted || s->player < 0)) done.push_back(s);
  }
  for (Slot* s : done) {
    // A failed open stays as a marker while wanted, so it is not tried on every update.
    if (s->player < 0 && isWanted(s)) continue;
    Release(pane, s, false);
  }
}

int32_t SyncPanes::ShownPlayer(int pane) const {
  const Pane& p = panes_.at(static_cast<size_t>(pane));
  return p.visible != nullptr ? p.visible->player : -1;
}

std::optional<int64_t> SyncPanes::ShownTime(int pane) const {
  const int32_t h = ShownPlayer(pane);
  int64_t ms = 0;
  if (h < 0 || !TKL_FileGetShownTime(h, &ms)) return std::nullopt;
  return ms;
}

const SyncPanes::Slot* SyncPanes::SlotAt(int channel, int64_t t) const {
  for (const Pane& p : panes_) {
    if (p.channel != channel) continue;
    for (const auto& slot : p.players)
      if (slot->following && slot->segment.fromMs <= t && t < slot->segment.toMs) return slot.get();
  }
  return nullptr;
}

std::optional<int64_t> SyncPanes::NextFrame(int channel, int64_t t) {
  const Slot* s = SlotAt(channel, t);
  int64_t ms = 0;
  if (s == nullptr || !TKL_FileGetFrameTime(s->player, t, TKL_FRAME_NEXT, &ms) ||
      ms >= s->segment.toMs)
    return std::nullopt;
  return ms;
}

std::optional<int64_t> SyncPanes::PreviousFrame(int channel, int64_t t) {
  const Slot* s = SlotAt(channel, t);
  int64_t ms = 0;
  if (s == nullptr || !TKL_FileGetFrameTime(s->player, t, TKL_FRAME_PREVIOUS, &ms) ||
      ms < s->segment.fromMs)
    return std::nullopt;
  return ms;
}

}  // namespace timeline
