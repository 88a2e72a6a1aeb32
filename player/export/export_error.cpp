/*
 * Turns an ExportError into text for the two readers and maps the errno of a failed write to an
 * error kind. Both Describe functions choose one fixed sentence per kind and then add the detail
 * after a separator; kNone returns early with its own text. KindOfWriteErrno is what the
 * exporter's write paths use, so that a full or read-only drive reaches the user as such and not
 * as a bare write failure.
 */
#include "player/export/export_error.h"

#include <cerrno>

#include "platform/gbk.h"

namespace tkl_export {

std::string DescribeForConsole(const ExportError& e) {
  // Stays empty only for a value outside the enum; every enumerator has its case.
  const char* what = "";
  switch (e.kind) {
    case ExportErrorKind::kNone:
      return "no error";
    case ExportErrorKind::kSourceUnreadable:
      what = "cannot read the recording";
      break;
    case ExportErrorKind::kSourceTruncated:
      what = "the recording is truncated: shorter than its 1024-byte stream header";
      break;
    case ExportErrorKind::kNotARecording:
      what = "not a recording: the file does not begin with a valid stream header";
      break;
    case ExportErrorKind::kHeaderOnly:
      what = "the recording holds only its stream header, no video";
      break;
    case ExportErrorKind::kNoKeyFrame:
      what = "no key frame: the recording (or the range) holds no picture that can be shown";
      break;
    case ExportErrorKind::kUnsupportedStream:
      what = "unsupported stream";
      break;
    case ExportErrorKind::kSourcesDiffer:
      what = "the recordings differ in their video format and cannot go into one MP4";
      break;
    case ExportErrorKind::kBadRange:
      what = "the range holds no frame of the recording";
      break;
    case ExportErrorKind::kTargetExists:
      what = "the target exists already (it is never overwritten)";
      break;
    case ExportErrorKind::kTargetFolderMissing:
      what = "the target folder does not exist";
      break;
    case ExportErrorKind::kTargetNotWritable:
      what = "cannot write to the target folder (read-only drive or no permission)";
      break;
    case ExportErrorKind::kDiskFull:
      what = "the target drive is full";
      break;
    case ExportErrorKind::kWriteFailed:
      what = "writing the MP4 failed";
      break;
    case ExportErrorKind::kCancelled:
      what = "cancelled";
      break;
    case ExportErrorKind::kInternal:
      what = "export failed";
      break;
  }
  std::string s = what;
  // The detail follows unchanged after a colon, e.g. "the target drive is full: <path>: No space
  // left on device".
  if (!e.detail.empty()) s += ": " + e.detail;
  return s;
}

std::string DescribeForDialog(const ExportError& e) {
  const char* what = "";
  switch (e.kind) {
    case ExportErrorKind::kNone:
      // No error gives an empty message, so there is nothing for the dialog to show.
      return "";
    case ExportErrorKind::kSourceUnreadable:
      what = "无法读取录像文件";
      break;
    case ExportErrorKind::kSourceTruncated:
      what = "录像文件不完整（缺少文件头），无法导出";
      break;
    case ExportErrorKind::kNotARecording:
      what = "该文件不是录像文件，无法导出";
      break;
    case ExportErrorKind::kHeaderOnly:
      what = "录像文件中没有视频数据，无法导出";
      break;
    case ExportErrorKind::kNoKeyFrame:
      what = "录像中没有关键帧，无法导出";
      break;
    case ExportErrorKind::kUnsupportedStream:
      what = "录像的音视频格式不支持导出";
      break;
    case ExportErrorKind::kSourcesDiffer:
      what = "各录像文件的视频格式不同，无法导出为一个文件";
      break;
    case ExportErrorKind::kBadRange:
      what = "导出范围内没有录像画面";
      break;
    case ExportErrorKind::kTargetExists:
      what = "目标文件已经存在，导出不会覆盖已有文件";
      break;
    case ExportErrorKind::kTargetFolderMissing:
      what = "目标文件夹不存在";
      break;
    case ExportErrorKind::kTargetNotWritable:
      what = "目标磁盘只读或没有写入权限，导出失败";
      break;
    case ExportErrorKind::kDiskFull:
      what = "目标磁盘空间不足，导出失败";
      break;
    case ExportErrorKind::kWriteFailed:
      what = "写入MP4文件失败";
      break;
    case ExportErrorKind::kCancelled:
      what = "导出已取消";
      break;
    case ExportErrorKind::kInternal:
      what = "导出MP4文件失败";
      break;
  }
  std::string s = what;
  // The detail is UTF-8 and is converted to GBK; it goes on its own line after a full-width colon.
  if (!e.detail.empty()) s += "：\n" + platform::Utf8ToGbk(e.detail);
  return s;
}

ExportErrorKind KindOfWriteErrno(int err) {
  switch (err) {
    // Quota exhaustion and a file too large for the file system are reported as a full drive too.
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ExportErrorKind::kDiskFull;
    case EROFS:
    // A read-only file system and permission errors both become kTargetNotWritable.
    case EACCES:
    case EPERM:
      return ExportErrorKind::kTargetNotWritable;
    // A parent that is gone, or is not a directory, becomes kTargetFolderMissing.
    case ENOENT:
    case ENOTDIR:
      return ExportErrorKind::kTargetFolderMissing;
    // EEXIST comes from a create that refuses an existing file.
    case EEXIST:
      return ExportErrorKind::kTargetExists;
    // Every other errno, e.g. EIO, is a plain write failure.
    default:
      return ExportErrorKind::kWriteFailed;
  }
}

}  // namespace tkl_export
