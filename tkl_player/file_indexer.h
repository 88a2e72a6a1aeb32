// Completes a file's index in the background, from where the opening probe stopped, so that
// opening does not wait for a scan of the whole file. One thread per open file, at a lower
// priority than decoding; it ends at the end of the file or when the session closes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "tkl_player/file_index.h"
#include "tkl_player/recording_file.h"
#include "tkl_player/ts_scan.h"

namespace tkl {

class FileIndexer {
 public:
  // `held`: the indexer waits for Release() before it reads (tests observe an index that is
  // not complete yet).
  FileIndexer(std::shared_ptr<RecordingFile> file, FileIndex& index, UnitScanner scanner,
              uint64_t from, bool held);
  ~FileIndexer();
  FileIndexer(const FileIndexer&) = delete;
  FileIndexer& operator=(const FileIndexer&) = delete;

  void Release();

 private:
  void Run();

  const std::shared_ptr<RecordingFile> file_;
  FileIndex& index_;
  UnitScanner scanner_;
  const uint64_t from_;

  std::mutex mu_;
  std::condition_variable cv_;
  bool held_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tkl
