#include "tkl_player/file_indexer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <vector>

namespace tkl {
namespace {

constexpr size_t kBlock = 1u << 20;

}  // namespace

FileIndexer::FileIndexer(std::shared_ptr<RecordingFile> file, FileIndex& index, UnitScanner scanner,
                         uint64_t from, bool held)
    : file_(std::move(file)), index_(index), scanner_(scanner), from_(from), held_(held) {
  thread_ = std::thread([this] { Run(); });
}

FileIndexer::~FileIndexer() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void FileIndexer::Release() {
  {
    std::lock_guard lock(mu_);
    held_ = false;
  }
  cv_.notify_all();
}

void FileIndexer::Run() {
  // Decoding what is on screen matters more than finishing the index: the lowest priority
  // (nine timeline panes open eighteen files, and at nice 10 their indexers together took
  // half the machine from the decoders).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return stop_ || !held_; });
    if (stop_) return;
  }
  file_->AdviseSequential();
  std::vector<uint8_t> block(kBlock);
  std::vector<ScannedUnit> units;
  const UnitScanner::Sink add = [&](const ScannedUnit& u) { units.push_back(u); };
  const uint64_t size = file_->Size();
  uint64_t pos = from_;
  bool done = pos >= size;
  while (!done) {
    {
      std::lock_guard lock(mu_);
      if (stop_) return;
    }
    const size_t got =
        file_->Read(pos, block.data(), static_cast<size_t>(std::min<uint64_t>(kBlock, size - pos)));
    const bool final = got == 0 || pos + got >= size;
    const size_t used = got == 0 ? 0 : scanner_.Scan(block.data(), got, pos, final, add);
    pos += used;
    done = final || used == 0;
    if (done) scanner_.Finish(add);
    index_.Add(units);
    units.clear();
    index_.Advance(done ? size : pos, done);
  }
}

}  // namespace tkl
