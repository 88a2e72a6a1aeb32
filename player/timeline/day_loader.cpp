#include "player/timeline/day_loader.h"

#include <chrono>
#include <unordered_set>

namespace timeline {

DayLoader::DayLoader() {
  thread_ = std::thread([this] { Run(); });
}

DayLoader::~DayLoader() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cancel_.store(true);
  cv_.notify_all();
  thread_.join();
}

void DayLoader::Load(const Day& day) {
  {
    std::lock_guard lock(mu_);
    day_ = day;
    haveDay_ = true;
    latest_.reset();
    ++request_;
    // Under the lock: the worker clears it when it takes a request, so the day given up
    // stops and the new one is never cancelled by this.
    cancel_.store(true);
  }
  cv_.notify_all();
}

void DayLoader::Refresh() {
  {
    std::lock_guard lock(mu_);
    if (!haveDay_) return;
    ++request_;
  }
  cv_.notify_all();
}

std::optional<DayIndex> DayLoader::Take(uint64_t* seen) const {
  std::lock_guard lock(mu_);
  if (!latest_ || published_.load() == *seen) return std::nullopt;
  *seen = published_.load();
  return latest_;
}

size_t DayLoader::Pending() const {
  std::lock_guard lock(mu_);
  return latest_ ? latest_->Unprobed() : 0;
}

void DayLoader::Publish(const DayIndex& index) {
  std::lock_guard lock(mu_);
  if (!(index.day() == day_)) return;  // a day given up meanwhile
  latest_ = index;
  published_.fetch_add(1);
}

void DayLoader::Run() {
  uint64_t done = 0;
  std::unique_lock lock(mu_);
  while (true) {
    cv_.wait(lock, [&] { return stop_ || request_ != done; });
    if (stop_) return;
    done = request_;
    const Day day = day_;
    cancel_.store(false);
    lock.unlock();

    std::optional<TimesCache> cache;
    if (auto file = CacheFileOfDay(day.year, day.month, day.day)) {
      cache.emplace(*file);
      cache->Load();
    }
    TimesCache* c = cache ? &*cache : nullptr;
    DayIndex index = ListDay(day, c);
    Publish(index);
    if (index.Unprobed() > 0) {
      // Bars firm up as their times come in, a few times a second.
      auto last = std::chrono::steady_clock::now();
      ProbeDay(index, c, &cancel_, [&](size_t) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(200)) return;
        last = now;
        index.Estimate();
        Publish(index);
      });
      Publish(index);
    }
    if (c != nullptr && c->Changed()) {
      // Recordings deleted since are forgotten with the rest of the day's entries.
      std::unordered_set<std::string> present;
      for (const DayFile& f : index.Files()) present.insert(f.path);
      c->KeepIf([&](const std::string& path) { return present.count(path) > 0; });
      c->Save();
    }
    lock.lock();
  }
}

}  // namespace timeline
