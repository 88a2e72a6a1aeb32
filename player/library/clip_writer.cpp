#include "player/library/clip_writer.h"

#include <vector>

#include "platform/files.h"

namespace pelvora {

void WriteClip(const std::string& source, const std::string& target, uint32_t start, uint32_t end,
               ProgressSink& progress, const std::atomic<bool>* cancel) {
  win::File in = win::File::Open(source, win::Access::Read, win::Disposition::OpenExisting);
  if (!in.IsOpen()) return;
  win::File out = win::File::Open(target, win::Access::Write, win::Disposition::CreateAlways);
  if (!out.IsOpen()) return;

  std::vector<char> buffer(kClipBlockSize);
  long n = in.Read(buffer.data(), kStreamHeaderSize);
  if (n > 0) out.Write(buffer.data(), static_cast<size_t>(n));

  // The header is never written twice: the range starts after it at the earliest.
  const uint32_t from = start >= kStreamHeaderSize ? start : kStreamHeaderSize;
  if (end < from) end = from;
  const uint32_t length = end - from;
  in.Seek(from);

  uint32_t pos = from;
  while (end - pos > kClipBlockSize) {
    if (cancel && cancel->load(std::memory_order_acquire)) {
      out.Close();
      win::DeleteFileA(target);
      return;
    }
    n = in.Read(buffer.data(), kClipBlockSize);
    if (n > 0) out.Write(buffer.data(), static_cast<size_t>(n));
    pos += kClipBlockSize;
    if (auto percent = ProgressPercent(pos - from, length)) progress.SetProgress(*percent);
  }
  n = in.Read(buffer.data(), end - pos);
  if (n > 0) out.Write(buffer.data(), static_cast<size_t>(n));
}

}  // namespace pelvora
