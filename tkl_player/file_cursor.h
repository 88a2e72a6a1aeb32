// Sequential decoding of a recording from a byte offset: reads the file, demuxes, decodes
// the video and hands out pictures in presentation order; audio units go to a callback.
// Used by one thread at a time (the file session's worker).
#pragma once

#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>

#include "tkl_player/av_ptr.h"
#include "tkl_player/file_index.h"
#include "tkl_player/ts_demuxer.h"
#include "tkl_player/video_decoder.h"

namespace tkl {

class FileCursor {
 public:
  using AudioFn = std::function<void(const EsUnit& unit)>;

  FileCursor(const std::filesystem::path& path, const FileIndex& index, AudioFn audio);
  ~FileCursor();
  FileCursor(const FileCursor&) = delete;
  FileCursor& operator=(const FileCursor&) = delete;

  bool IsOpen() const { return file_ != nullptr && decoder_.IsOpen(); }
  // Continues from the unit that begins at `pos` (a key frame).
  void SeekTo(uint64_t pos);
  // The next picture (its pts is the index's unwrapped timestamp), or null at the end.
  AVFrame* Peek();
  void Pop();

 private:
  bool ReadMore();

  const FileIndex& index_;
  AudioFn audio_;
  std::FILE* file_ = nullptr;
  TsDemuxer demux_;
  VideoDecoder decoder_;
  std::deque<EsUnit> units_;
  std::deque<FramePtr> frames_;
  bool eof_ = false;
  bool drained_ = false;
  std::vector<uint8_t> block_;
};

}  // namespace tkl
