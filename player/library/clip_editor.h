// The clip editor: "开始剪辑" marks the key frame at the current play position as the start
// point, "结束剪辑" marks the next key frame as the end point, asks for a target and cuts the
// clip in the file job's worker. Commands run on the dialog's thread; the worker reads both
// points once at its start and clears them at its end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "player/library/file_job.h"
#include "player/library/progress_sink.h"

namespace pelvora {

// The media library's key-frame queries (RODIVODOD_GetKeyFramePos and
// RODIVODOD_GetNextKeyFramePos): player handle, out byte offset.
using KeyFrameQuery = int32_t (*)(int32_t player, uint32_t* position);

struct KeyFrameQueries {
  KeyFrameQuery atPlayPosition = nullptr;
  KeyFrameQuery afterPlayPosition = nullptr;
};

class ClipEditor {
 public:
  // `job` and `progress` are shared with the background copy and must outlive the editor.
  ClipEditor(FileJob& job, ProgressSink& progress, KeyFrameQueries queries)
      : job_(job), progress_(progress), queries_(queries) {}
  ClipEditor(const ClipEditor&) = delete;
  ClipEditor& operator=(const ClipEditor&) = delete;
  // The writer uses the points: a worker still running is cancelled and waited for.
  ~ClipEditor() { job_.CancelAndWait(); }

  // Button 5028 for the current pane's player (negative: no file playing).
  void MarkStart(void* owner, int32_t player);
  // Button 5029 for the current pane's player and file.
  void MarkEndAndWrite(void* owner, int32_t player, const std::string& panePath);

  uint32_t Start() const { return start_.load(std::memory_order_acquire); }
  uint32_t End() const { return end_.load(std::memory_order_acquire); }

 private:
  bool RefuseWithoutPlayer(void* owner, int32_t player);

  FileJob& job_;
  ProgressSink& progress_;
  KeyFrameQueries queries_;
  // Byte offsets of the key frames; 0 = no point. Shared with the writer.
  std::atomic<uint32_t> start_{0};
  std::atomic<uint32_t> end_{0};
};

}  // namespace pelvora
