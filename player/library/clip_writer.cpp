#include "player/library/clip_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/file_in_use.h"
#include "platform/files.h"

namespace pelvora {
namespace {

// Whole blocks handed to the kernel in one copy; progress still steps once per block.
constexpr uint32_t kBlocksPerCopy = 256;

// Copies up to `count` bytes from the current position of `in` to that of `out`: with the
// kernel's copy while the file systems allow it, else through `buffer`. Returns the bytes
// copied; a short source gives fewer, and errors count as its end.
size_t CopyBytes(win::File& in, win::File& out, size_t count, std::vector<char>& buffer,
                 bool& kernelCopy) {
  size_t done = 0;
  while (kernelCopy && done < count) {
    ssize_t n = copy_file_range(in.Fd(), nullptr, out.Fd(), nullptr, count - done, 0);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && done == 0 &&
               (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      kernelCopy = false;
    } else {
      return done;
    }
  }
  while (done < count) {
    long n = in.Read(buffer.data(), std::min(buffer.size(), count - done));
    if (n <= 0) break;
    out.Write(buffer.data(), static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

void WriteClip(const std::string& source, const std::string& target, uint32_t start, uint32_t end,
               ProgressSink& progress, const std::atomic<bool>* cancel) {
  win::File in = win::File::Open(source, win::Access::Read, win::Disposition::OpenExisting);
  if (!in.IsOpen()) return;
  platform::MarkInUse(in.Fd());  // loop recording leaves a file being clipped alone
  win::File out = win::File::Open(target, win::Access::Write, win::Disposition::CreateAlways);
  if (!out.IsOpen()) return;

  std::vector<char> buffer(kClipBlockSize);
  bool kernelCopy = true;
  CopyBytes(in, out, kStreamHeaderSize, buffer, kernelCopy);

  // The header is never written twice: the range starts after it at the earliest.
  const uint32_t from = start >= kStreamHeaderSize ? start : kStreamHeaderSize;
  if (end < from) end = from;
  const uint32_t length = end - from;
  in.Seek(from);

  // Whole blocks while more than a block is left, then the rest. Several blocks go to the
  // kernel at once; the bar still steps once per block.
  uint32_t pos = from;
  while (end - pos > kClipBlockSize) {
    if (cancel && cancel->load(std::memory_order_acquire)) {
      out.Close();
      win::DeleteFileA(target);
      return;
    }
    const uint32_t blocks = std::min<uint32_t>((end - pos - 1) / kClipBlockSize, kBlocksPerCopy);
    CopyBytes(in, out, size_t{blocks} * kClipBlockSize, buffer, kernelCopy);
    for (uint32_t b = 0; b < blocks; ++b) {
      pos += kClipBlockSize;
      if (auto percent = ProgressPercent(pos - from, length)) progress.SetProgress(*percent);
    }
  }
  CopyBytes(in, out, end - pos, buffer, kernelCopy);
}

}  // namespace pelvora
