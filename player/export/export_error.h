// Why an export failed. The core reports a kind and a detail (a path, FFmpeg's or the
// system's error text); the playback dialog and tkl-export each word it for their readers.
#pragma once

#include <string>

namespace tkl_export {

enum class ExportErrorKind {
  kNone,
  kSourceUnreadable,   // the recording cannot be opened or read
  kSourceTruncated,    // shorter than the 1024-byte stream header
  kNotARecording,      // no valid stream header (random bytes, another format)
  kHeaderOnly,         // a header and no stream after it
  kNoKeyFrame,         // no video key frame (in the range), so nothing can be shown
  kUnsupportedStream,  // a codec or stream the MP4 cannot carry as it is
  kSourcesDiffer,      // several recordings whose video parameters differ
  kBadRange,           // the range holds no frame of the recording
  kTargetExists,       // the MP4 or its record exists already: nothing is overwritten
  kTargetFolderMissing,
  kTargetNotWritable,  // read-only drive or no permission
  kDiskFull,
  kWriteFailed,
  kCancelled,
  kInternal,
};

struct ExportError {
  ExportErrorKind kind = ExportErrorKind::kNone;
  std::string detail;  // UTF-8 (host paths, FFmpeg's text)

  explicit operator bool() const { return kind != ExportErrorKind::kNone; }
};

// One line in English for the command-line tool, with the detail.
std::string DescribeForConsole(const ExportError& error);
// The message the playback dialog shows (GBK).
std::string DescribeForDialog(const ExportError& error);

// The error kind of a failed write or create (errno value).
ExportErrorKind KindOfWriteErrno(int err);

}  // namespace tkl_export
