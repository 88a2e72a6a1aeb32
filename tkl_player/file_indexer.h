// Completes a file's index in the background, from where the opening probe stopped, so that
// opening does not wait for a scan of the whole file. One thread per open file, at the lowest
// priority; it ends at the end of the file or soon after the session closes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "tkl_player/file_index.h"
#include "tkl_player/recording_file.h"
#include "tkl_player/ts_scan.h"

namespace tkl {

class FileIndexer {
 public:
  // `held`: the indexer waits for Release() before it reads (tests observe an index that is
  // not complete yet).
  FileIndexer(std::shared_ptr<RecordingFile> file, std::shared_ptr<FileIndex> index,
              UnitScanner scanner, uint64_t from, bool held);
  // Tells the thread to stop and does not wait for it: at the lowest priority on a busy
  // machine it may wait long for the processor (a file closed while nine panes decoded took
  // up to 0.6 s). It owns what it uses and ends by itself.
  ~FileIndexer();
  FileIndexer(const FileIndexer&) = delete;
  FileIndexer& operator=(const FileIndexer&) = delete;

  void Release();

 private:
  struct Work;
  static void Run(const std::shared_ptr<Work>& w);

  const std::shared_ptr<Work> work_;
};

}  // namespace tkl
