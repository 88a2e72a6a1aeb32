#include "tkl_player/file_indexer.h"

#include <sys/resource.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace tkl {
namespace {

constexpr size_t kBlock = 1u << 20;
// Scanned a piece at a time, looking for a stop between pieces, so that a closed file's
// indexer ends within its next turn on the processor.
constexpr size_t kPiece = 64u << 10;

}  // namespace

// What the thread uses; shared with it, so that it may outlive the indexer.
struct FileIndexer::Work {
  Work(std::shared_ptr<RecordingFile> f, std::shared_ptr<FileIndex> i, UnitScanner s, uint64_t from,
       bool h)
      : file(std::move(f)), index(std::move(i)), scanner(std::move(s)), from(from), held(h) {}

  const std::shared_ptr<RecordingFile> file;
  const std::shared_ptr<FileIndex> index;
  UnitScanner scanner;
  const uint64_t from;

  std::mutex mu;
  std::condition_variable cv;
  bool held;
  std::atomic<bool> stop{false};  // set under mu (for cv), read without it while scanning
};

FileIndexer::FileIndexer(std::shared_ptr<RecordingFile> file, std::shared_ptr<FileIndex> index,
                         UnitScanner scanner, uint64_t from, bool held)
    : work_(std::make_shared<Work>(std::move(file), std::move(index), std::move(scanner), from,
                                   held)) {
  std::thread([w = work_] { Run(w); }).detach();
}

FileIndexer::~FileIndexer() {
  {
    std::lock_guard lock(work_->mu);
    work_->stop = true;
  }
  work_->cv.notify_all();
}

void FileIndexer::Release() {
  {
    std::lock_guard lock(work_->mu);
    work_->held = false;
  }
  work_->cv.notify_all();
}

void FileIndexer::Run(const std::shared_ptr<Work>& w) {
  // Decoding what is on screen matters more than finishing the index: the lowest priority
  // (nine timeline panes open eighteen files, and at nice 10 their indexers together took
  // half the machine from the decoders).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  {
    std::unique_lock lock(w->mu);
    w->cv.wait(lock, [&] { return w->stop.load() || !w->held; });
    if (w->stop.load()) return;
  }
  RecordingFile& file = *w->file;
  file.AdviseSequential();
  std::vector<uint8_t> block(kBlock);
  std::vector<ScannedUnit> units;
  const UnitScanner::Sink add = [&](const ScannedUnit& u) { units.push_back(u); };
  const uint64_t size = file.Size();
  uint64_t pos = w->from;
  bool done = pos >= size;
  while (!done) {
    if (w->stop.load()) return;
    const size_t got =
        file.Read(pos, block.data(), static_cast<size_t>(std::min<uint64_t>(kBlock, size - pos)));
    const bool final = got == 0 || pos + got >= size;
    // Whole packets are consumed; the rest of a piece (less than two packets) is scanned
    // again at the front of the next, or read again with the next block.
    size_t used = 0;
    while (used < got) {
      const size_t piece = std::min(kPiece, got - used);
      const bool last = used + piece >= got;
      const size_t n = w->scanner.Scan(block.data() + used, piece, pos + used, final && last, add);
      used += n;
      if (last || n == 0) break;
      if (w->stop.load()) return;
    }
    pos += used;
    done = final || used == 0;
    if (done) w->scanner.Finish(add);
    w->index->Add(units);
    units.clear();
    w->index->Advance(done ? size : pos, done);
  }
}

}  // namespace tkl
