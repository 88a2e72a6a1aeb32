/*
 * Remuxes transport-stream recordings into one MP4 without re-encoding video, turning MPEG sound
 * into AAC, and can write an evidence record. Prepare reads each recording and computes its byte
 * window and key-frame bounds; Run hashes sources on a second thread while RunPart demuxes each
 * part through a WindowIo into WriteVideo and the sound queue; Finish writes the trailer, then the
 * MP4 is hashed, the record written and both temporaries committed. Stamps are relative to each
 * recording's first picture on the 90 kHz clock and mapped per part onto the MP4's timeline.
 */
#include "player/export/exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include "player/export/audio_to_aac.h"
#include "player/export/av_objects.h"
#include "player/export/evidence_record.h"
#include "player/export/recording_info.h"
#include "player/export/sha256.h"
#include "player/export/target_file.h"
#include "platform/file_in_use.h"

#ifndef TELVISTA_VERSION
#define TELVISTA_VERSION "unknown"
#endif

namespace tkl_export {
namespace {

// The transport stream's stamps are 33 bits wide and wrap at this value.
constexpr int64_t kWrap = int64_t{1} << 33;
// Every internal stamp uses the 90 kHz clock of the transport stream.
constexpr AVRational kVideoBase{1, 90000};
// Size of the read buffer given to the demuxer's I/O context.
constexpr size_t kIoBuffer = 256 * 1024;
// How much of the first part the demuxer may read to learn the streams' parameters.
constexpr const char* kProbeSize = "4000000";
constexpr const char* kAnalyzeMicroseconds = "2000000";
// How far a part given by key-frame offsets is read beyond them for its sound (a multiple
// of the packet size).
constexpr uint64_t kSoundMargin = 188 * 2048;
// A gap between two recordings larger than this stays a gap in the MP4.
constexpr int64_t kJoinTolerance = 90000;

// ts - ref on the 33-bit transport clock, as the nearest value either way.
int64_t Rel(int64_t ts, int64_t ref) {
  // Example: ts 100 just after a wrap and ref 2^33 − 100 just before it give d = −(2^33 − 200),
  // below −2^32, so 2^33 is added and the result is 200; the remainder keeps the sign of ts − ref,
  // so both corrections are needed.
  int64_t d = (ts - ref) % kWrap;
  if (d < -kWrap / 2) d += kWrap;
  if (d >= kWrap / 2) d -= kWrap;
  return d;
}

// The body bytes [begin, end) of a recording as a stream for the demuxer.
class WindowIo {
 public:
  // `prefix` is served before the window (the program tables).
  WindowIo(int fd, std::string prefix, uint64_t begin, uint64_t end, std::atomic<uint64_t>& counter,
           const std::atomic<bool>* cancel)
      : fd_(fd),
        prefix_(std::move(prefix)),
        begin_(begin),
        end_(end),
        pos_(0),
        counter_(counter),
        cancel_(cancel) {}
  // The buffer is freed through the context, since FFmpeg may have replaced the one allocated in
  // Context.
  ~WindowIo() {
    if (ctx_) {
      av_freep(&ctx_->buffer);
      avio_context_free(&ctx_);
    }
  }
  // Built on first use: read-only (write flag 0), with Read and Seek as callbacks that get this
  // object back as opaque.
  AVIOContext* Context() {
    if (!ctx_) {
      auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
      ctx_ = avio_alloc_context(buffer, kIoBuffer, 0, this, &Read, nullptr, &Seek);
    }
    return ctx_;
  }
  // The errno of the last failed pread, 0 if none; RunPart uses it to tell a read error from the
  // demuxer's own failure.
  int lastErrno() const { return errno_; }

 private:
  // Positions count the prefix and then the window's bytes.
  uint64_t Size() const { return prefix_.size() + (end_ - begin_); }

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* w = static_cast<WindowIo*>(opaque);
    // A set cancel flag fails every read with AVERROR_EXIT, which ends probing or demuxing at
    // once.
    if (w->cancel_ && w->cancel_->load(std::memory_order_relaxed)) return AVERROR_EXIT;
    // The prefix comes from memory first; a read never runs on into the file in the same call, it
    // just returns fewer bytes.
    if (w->pos_ < w->prefix_.size()) {
      const size_t n = std::min<size_t>(static_cast<size_t>(size), w->prefix_.size() - w->pos_);
      std::memcpy(buf, w->prefix_.data() + w->pos_, n);
      w->pos_ += n;
      return static_cast<int>(n);
    }
    const uint64_t left = w->Size() - w->pos_;
    if (left == 0) return AVERROR_EOF;
    // Example: with a 376-byte prefix, begin 1024 and pos 500, the read starts at file offset 1024
    // + 124 = 1148.
    const uint64_t fileOffset = w->begin_ + (w->pos_ - w->prefix_.size());
    for (;;) {
      // Each read is capped at both the caller's size and the bytes left, so nothing past end is
      // served.
      const ssize_t n = ::pread(w->fd_, buf, std::min<uint64_t>(left, static_cast<uint64_t>(size)),
                                static_cast<off_t>(fileOffset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        w->errno_ = errno;
        return AVERROR(errno);
      }
      // The file ended before the window did; this is treated as the end of the stream.
      if (n == 0) return AVERROR_EOF;
      w->pos_ += static_cast<uint64_t>(n);
      // Only file bytes count toward progress, the prefix does not.
      w->counter_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
      return static_cast<int>(n);
    }
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* w = static_cast<WindowIo*>(opaque);
    const auto size = static_cast<int64_t>(w->Size());
    // AVSEEK_SIZE asks for the stream's length: prefix plus window.
    if (whence == AVSEEK_SIZE) return size;
    int64_t pos = static_cast<int64_t>(w->pos_);
    // AVSEEK_FORCE is only a hint and is masked off.
    switch (whence & ~AVSEEK_FORCE) {
      case SEEK_SET:
        pos = offset;
        break;
      case SEEK_CUR:
        pos += offset;
        break;
      case SEEK_END:
        pos = size + offset;
        break;
      default:
        return AVERROR(EINVAL);
    }
    // Seeking to exactly the end is allowed; before 0 or past the end is refused.
    if (pos < 0 || pos > size) return AVERROR(EINVAL);
    w->pos_ = static_cast<uint64_t>(pos);
    return pos;
  }

  int fd_;
  std::string prefix_;
  uint64_t begin_, end_, pos_;
  std::atomic<uint64_t>& counter_;
  const std::atomic<bool>* cancel_;
  AVIOContext* ctx_ = nullptr;
  int errno_ = 0;
};

// avformat_close_input also frees the context; with AVFMT_FLAG_CUSTOM_IO the I/O context stays
// with WindowIo.
struct InputDeleter {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputDeleter>;

struct OutputDeleter {
  // The file opened by avio_open2 in CreateOutput is closed here unless Finish has closed it
  // already.
  void operator()(AVFormatContext* f) const {
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputDeleter>;

// One part opened for reading.
struct OpenPart {
  int fd = -1;
  std::unique_ptr<WindowIo> io;
  InputPtr fmt;
  int video = -1;
  int audio = -1;
  // The demuxer goes first, then the I/O it reads through, then the descriptor under both; member
  // destruction alone would only run after the close in this body.
  ~OpenPart() {
    fmt.reset();
    io.reset();
    if (fd >= 0) ::close(fd);
  }
};

// A packet held back: the group of pictures before the asked start, or sound waiting for
// the video to reach it.
struct Held {
  PacketPtr pkt;
  bool video = false;
  int64_t pts = 0;  // 90 kHz, relative to the recording's first frame
  int64_t dts = 0;
};

// MPEG audio goes through AudioToAac; AAC is copied as it is.
bool IsMpegAudio(AVCodecID id) {
  return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
}

// The PTS of the video PES that begins at `offset` of a file, if one does.
std::optional<int64_t> PesPtsAt(const std::filesystem::path& path, uint64_t offset) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  uint8_t packet[188];
  const bool ok = ::pread(fd, packet, sizeof packet, static_cast<off_t>(offset)) == sizeof packet;
  ::close(fd);
  if (!ok) return std::nullopt;
  return VideoPesPtsOfPacket(packet);
}

// The sources, held open and marked as in use for the whole export, so that the live view's
// loop recording never deletes one half-way through.
class HeldSources {
 public:
  HeldSources() = default;
  HeldSources(const HeldSources&) = delete;
  HeldSources& operator=(const HeldSources&) = delete;
  ~HeldSources() {
    for (int fd : fds_) ::close(fd);
  }
  void Hold(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // reading it reports why
    // The descriptor stays open until the Exporter is destroyed, after Run has returned.
    platform::MarkInUse(fd);
    fds_.push_back(fd);
  }

 private:
  std::vector<int> fds_;
};

class Exporter {
 public:
  Exporter(const ExportRequest& request, ExportError* error) : req_(request), error_(error) {}
  std::optional<ExportSummary> Run();

 private:
  // Keeps only the first error, so a later failure that follows from it does not overwrite it;
  // always returns false, for `return Fail(...)`.
  bool Fail(ExportErrorKind kind, std::string detail) {
    if (error_ && !*error_) *error_ = {kind, std::move(detail)};
    return false;
  }
  bool Cancelled() const { return req_.cancel && req_.cancel->load(std::memory_order_relaxed); }
  // The callback runs only when the clamped percent changes; reading covers 0–90, hashing the MP4
  // 90–99, and 100 marks success.
  void Progress(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent == lastPercent_ || !req_.progress) return;
    lastPercent_ = percent;
    req_.progress(percent);
  }
  void ReportReadProgress() {
    if (totalWindow_ == 0) return;
    // Example: 45 MB read of a 90 MB total window gives 45.
    Progress(static_cast<int>(bytesRead_.load() * 90 / totalWindow_));
  }

  bool Prepare();
  bool OpenInput(size_t index, OpenPart& part);
  bool CreateOutput(const OpenPart& first);
  bool EnsureHeader(int64_t firstVideoPts);
  bool RunPart(size_t index);
  // Writes a picture (its 90 kHz stamps relative to the recording's first frame); the
  // packet's data goes to the muxer.
  bool WriteVideo(AVPacket* pkt, int64_t pts, int64_t dts);
  bool QueueAudio(Held h);
  void TrimEarlyAudio(std::optional<int64_t> keyPts);
  bool ReleaseAudio(int64_t upTo, bool inclusive);
  bool WriteAudio(Held& h);
  bool WriteOut(AVPacket* pkt, int stream);
  bool OutputFailed(int code);
  bool Finish();
  bool WriteRecordFile(const std::map<std::filesystem::path, Digest>& sourceDigests,
                       const std::string& mp4Hex);
  void SetMetadata();

  const ExportRequest& req_;
  ExportError* error_;
  HeldSources held_;
  std::vector<RecordingInfo> infos_;
  // Points into infos_ while RunPart handles a part; WriteVideo reads the part's wall clock
  // through it.
  const RecordingInfo* infoForPart_ = nullptr;
  // Per part, the file bytes [begin, end) after Prepare's margins.
  std::vector<std::pair<uint64_t, uint64_t>> windows_;
  // Time bounds (relative 90 kHz) that key-frame byte offsets give a part.
  struct Bounds {
    std::optional<int64_t> startPts, endPts;
  };
  std::vector<Bounds> bounds_;
  // Sum of all windows: the denominator of read progress.
  uint64_t totalWindow_ = 0;
  // Every part's WindowIo adds to it through a reference, so it counts the bytes of all parts read
  // so far.
  std::atomic<uint64_t> bytesRead_{0};
  int lastPercent_ = -1;

  TempTarget mp4Temp_;
  TempTarget recordTemp_;
  OutputPtr out_;
  bool headerWritten_ = false;
  AVCodecID videoCodec_ = AV_CODEC_ID_NONE;
  int videoWidth_ = 0, videoHeight_ = 0;
  // kCopyAac passes ADTS frames through aac_adtstoasc, kToAac decodes and encodes with toAac_,
  // kNone has no sound stream.
  enum class AudioMode { kNone, kCopyAac, kToAac } audioMode_ = AudioMode::kNone;
  BsfPtr adtsToAsc_;
  std::unique_ptr<AudioToAac> toAac_;
  // outAudio_ stays −1 when the MP4 has no sound; QueueAudio and RunPart test for that.
  int outVideo_ = 0, outAudio_ = -1;

  // Current part's mapping to the MP4's timeline: out = rel - partOrigin_ + partOffset_.
  bool partMapped_ = false;
  int64_t partOrigin_ = 0;
  int64_t partOffset_ = 0;
  int64_t partFirstPts_ = 0;
  // The MP4's first picture time: above 0 by the reordering delay of B-frames.
  int64_t firstOutPts_ = 0;
  // The frame length used when a packet gives none; 3600 ticks is 40 ms, and each part replaces it
  // with its recording's FrameDuration90k.
  int64_t partFrameDuration_ = 3600;
  // End of the video written so far (90 kHz, on the MP4's timeline), and the last dts.
  int64_t outVideoEnd_ = 0;
  // Starting below any stamp lets the first packet of each stream pass the rising-dts checks.
  int64_t lastOutVideoDts_ = INT64_MIN;
  int64_t lastOutAudioDts_ = INT64_MIN;
  // Sound is released up to this; INT64_MIN keeps all sound queued until a picture of the part is
  // written.
  int64_t maxRelPtsWritten_ = INT64_MIN;  // of the current part
  std::deque<Held> audioQueue_;

  ExportSummary summary_;
  // Set by the first picture of the whole export; later parts are placed by wall time relative to
  // it.
  bool firstFrameWritten_ = false;
};

std::optional<ExportSummary> Exporter::Run() {
  // Prepare fails before any thread starts, so nothing needs to be joined.
  if (!Prepare()) return std::nullopt;

  // The sources' hashes on a second thread while the stream is copied.
  std::map<std::filesystem::path, Digest> sourceDigests;
  std::string sourceHashError;
  std::atomic<bool> stopHashing{false};
  std::thread hasher;
  if (req_.writeRecord) {
    // The hasher writes only sourceDigests and sourceHashError, and the main thread reads them
    // only after joining; a path given twice is hashed once.
    hasher = std::thread([&] {
      for (const RecordingInfo& info : infos_) {
        if (sourceDigests.count(info.path)) continue;
        // stopHashing ends the loop between files and is given to HashFile for the file in
        // progress.
        if (stopHashing.load() || Cancelled()) return;
        std::string why;
        if (auto d = HashFile(info.path, &why, &stopHashing))
          sourceDigests[info.path] = *d;
        else if (!stopHashing.load())
          sourceHashError = info.path.string() + ": " + why;
      }
    });
  }
  auto joinHasher = [&] {
    if (hasher.joinable()) hasher.join();
  };

  bool ok = true;
  // Parts run in order; the first failure stops the loop with its error already set by Fail.
  for (size_t i = 0; ok && i < infos_.size(); ++i) ok = RunPart(i);
  if (ok) ok = Finish();
  // Nothing is committed on failure.
  if (!ok) {
    stopHashing.store(true);
    joinHasher();
    return std::nullopt;
  }

  // The export's own hash, read back from the drive's cache (only for the record: without
  // one, the MP4 alone is the fastest remux there is).
  if (req_.writeRecord) {
    std::string why;
    // The temporary is complete here: Finish has written the trailer and closed it.
    const uint64_t mp4Size = std::filesystem::file_size(mp4Temp_.TempPath());
    uint64_t hashed = 0;
    auto digest = HashFile(mp4Temp_.TempPath(), &why, req_.cancel, [&](uint64_t n) {
      hashed += n;
      // Example: half the MP4 hashed gives 90 + 4 = 94.
      if (mp4Size) Progress(90 + static_cast<int>(hashed * 9 / mp4Size));
    });
    if (!digest) {
      stopHashing.store(true);
      joinHasher();
      // A failure with the cancel flag set is a cancel; otherwise reading back the written file
      // failed.
      Fail(Cancelled() ? ExportErrorKind::kCancelled : ExportErrorKind::kWriteFailed, why);
      return std::nullopt;
    }
    summary_.mp4Sha256 = ToHex(*digest);
  }
  // The source digests must all be in before the record can list them.
  joinHasher();
  if (Cancelled()) {
    Fail(ExportErrorKind::kCancelled, "");
    return std::nullopt;
  }
  if (req_.writeRecord) {
    // A source that could not be hashed fails the export with its reason, since the record would
    // lack its digest.
    if (!sourceHashError.empty()) {
      Fail(ExportErrorKind::kSourceUnreadable, sourceHashError);
      return std::nullopt;
    }
    if (!WriteRecordFile(sourceDigests, summary_.mp4Sha256)) return std::nullopt;
  }
  // The MP4 is committed first; if the record's commit fails, the MP4 is revoked, so the export
  // never appears without its record.
  if (!mp4Temp_.Commit(req_.syncToDisk, error_)) return std::nullopt;
  if (req_.writeRecord && !recordTemp_.Commit(req_.syncToDisk, error_)) {
    mp4Temp_.Revoke();
    return std::nullopt;
  }
  if (req_.syncToDisk) SyncFolder(req_.target.parent_path());
  summary_.mp4 = req_.target;
  if (req_.writeRecord) summary_.record = RecordPathFor(req_.target);
  Progress(100);
  return summary_;
}

bool Exporter::Prepare() {
  if (req_.parts.empty()) return Fail(ExportErrorKind::kBadRange, "no recording given");
  for (const RecordingPart& part : req_.parts) {
    // Each source is held open before it is read, for the whole export.
    held_.Hold(part.path);
    ExportError e;
    auto info = ReadRecordingInfo(part.path, &e);
    if (!info) return Fail(e.kind, e.detail);
    // byteStart 0 means the start of the stream, right after the header's 1024 bytes.
    uint64_t begin = part.byteStart ? part.byteStart : common::kStreamHeaderSize;
    // A key frame inside the header's kilobyte: the stream goes on right after the header.
    begin = std::max<uint64_t>(begin, common::kStreamHeaderSize);
    // The bytes of a last, incomplete transport packet are left out.
    uint64_t end = info->size - info->trailingBytes;
    // byteEnd 0 leaves the end at the usable end of the file.
    if (part.byteEnd) end = std::min<uint64_t>(end, part.byteEnd);
    // A start at or past the usable end is a range error naming both offsets.
    if (begin >= end)
      return Fail(
          ExportErrorKind::kBadRange,
          part.path.string() + ": bytes " + std::to_string(begin) + " to " + std::to_string(end));
    if (part.startSeconds && part.endSeconds && *part.endSeconds <= *part.startSeconds)
      return Fail(ExportErrorKind::kBadRange, "the end is not after the start");
    if (info->trailingBytes)
      summary_.warnings.push_back(part.path.string() +
                                  ": the recording ends inside a transport packet; its last " +
                                  std::to_string(info->trailingBytes) + " bytes were left out");
    // Key-frame offsets: the frames between them are exactly the clip's. The window reaches
    // a little beyond them so that sound muxed before or after its pictures comes along;
    // the key frames' time stamps then bound the pictures.
    Bounds bounds;
    // Only a start given as a byte offset past the header is a key-frame offset: its PES time
    // becomes the start bound, and the window moves back so that sound muxed ahead of the picture
    // is read as well.
    if (part.byteStart > common::kStreamHeaderSize && begin < end) {
      if (auto pts = PesPtsAt(part.path, begin)) {
        bounds.startPts = Rel(*pts, info->firstVideoPts);
        // The first term is the earliest offset after the header with begin's packet alignment;
        // the margin is a multiple of 188, so both terms stay on packet boundaries. Example: begin
        // 941024 (188·5000 past the header) moves back 385024 to 556000; a begin 188·100 past the
        // header is below the margin and falls to 1024.
        begin = std::max<uint64_t>(
            common::kStreamHeaderSize + (begin - common::kStreamHeaderSize) % 188,
            begin >= kSoundMargin ? begin - kSoundMargin : 0);
      }
    }
    // An end offset before the usable end is the next key frame: its time bounds the pictures, and
    // the window grows by the margin for sound muxed after them, up to the usable end.
    if (part.byteEnd && end < info->size - info->trailingBytes) {
      if (auto pts = PesPtsAt(part.path, end)) {
        bounds.endPts = Rel(*pts, info->firstVideoPts);
        end = std::min<uint64_t>(info->size - info->trailingBytes, end + kSoundMargin);
      }
    }
    bounds_.push_back(bounds);
    windows_.emplace_back(begin, end);
    totalWindow_ += end - begin;
    // infos_, windows_ and bounds_ stay index-aligned with req_.parts.
    infos_.push_back(std::move(*info));
  }
  // The target files are created only after every part has passed the checks above.
  if (!mp4Temp_.Create(req_.target, error_)) return false;
  if (req_.writeRecord && !recordTemp_.Create(RecordPathFor(req_.target), error_)) return false;
  return true;
}

bool Exporter::OpenInput(size_t index, OpenPart& part) {
  const RecordingInfo& info = infos_[index];
  part.fd = ::open(info.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (part.fd < 0)
    return Fail(ExportErrorKind::kSourceUnreadable,
                info.path.string() + ": " + std::strerror(errno));
  // Tells the kernel the file is read in order.
  posix_fadvise(part.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // From the start of the stream the tables are there already; a part that begins at a
  // later key frame gets them put in front.
  const bool atStart = windows_[index].first == common::kStreamHeaderSize;
  part.io = std::make_unique<WindowIo>(part.fd, atStart ? std::string() : info.programTables,
                                       windows_[index].first, windows_[index].second, bytesRead_,
                                       req_.cancel);
  AVFormatContext* fmt = avformat_alloc_context();
  // The demuxer reads through WindowIo; AVFMT_FLAG_CUSTOM_IO keeps closing the input from closing
  // that context.
  fmt->pb = part.io->Context();
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVDictionary* opts = nullptr;
  // The probe limits bound how much of the part is read to learn the streams' parameters.
  av_dict_set(&opts, "probesize", kProbeSize, 0);
  av_dict_set(&opts, "analyzeduration", kAnalyzeMicroseconds, 0);
  // On failure avformat_open_input frees fmt itself, so part.fmt owns it only after success.
  int r = avformat_open_input(&fmt, nullptr, av_find_input_format("mpegts"), &opts);
  av_dict_free(&opts);
  if (r < 0) {
    // A cancel during probing shows up as a failed open and is reported as a cancel, not as a bad
    // recording.
    if (Cancelled()) return Fail(ExportErrorKind::kCancelled, "");
    return Fail(ExportErrorKind::kNotARecording, info.path.string() + ": " + AvErrorText(r));
  }
  part.fmt.reset(fmt);
  r = avformat_find_stream_info(fmt, nullptr);
  if (Cancelled()) return Fail(ExportErrorKind::kCancelled, "");
  if (r < 0)
    return Fail(ExportErrorKind::kNotARecording, info.path.string() + ": " + AvErrorText(r));
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* par = fmt->streams[i]->codecpar;
    // The first H.264 or HEVC stream is the video; video of any other codec is not taken.
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && part.video < 0 &&
        (par->codec_id == AV_CODEC_ID_H264 || par->codec_id == AV_CODEC_ID_HEVC))
      part.video = static_cast<int>(i);
    // The header says whether the recording has sound; a stream it does not announce is
    // ignored, as the player does.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && part.audio < 0 && info.stream.HasAudio() &&
        (par->codec_id == AV_CODEC_ID_AAC || IsMpegAudio(par->codec_id)) && par->sample_rate > 0)
      part.audio = static_cast<int>(i);
  }
  // Video of another codec is reported as unsupported, no video at all as no key frame.
  if (part.video < 0) {
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        return Fail(ExportErrorKind::kUnsupportedStream,
                    info.path.string() + ": video " +
                        avcodec_get_name(fmt->streams[i]->codecpar->codec_id));
    return Fail(ExportErrorKind::kNoKeyFrame, info.path.string() + ": no video stream");
  }
  return true;
}

bool Exporter::CreateOutput(const OpenPart& first) {
  AVFormatContext* fmt = nullptr;
  // The muxer writes to the temporary path, never to the target itself.
  const std::string url = "file:" + mp4Temp_.TempPath().string();
  int r = avformat_alloc_output_context2(&fmt, nullptr, "mp4", url.c_str());
  if (r < 0 || !fmt) return Fail(ExportErrorKind::kInternal, "mp4 muxer: " + AvErrorText(r));
  out_.reset(fmt);

  const AVStream* in = first.fmt->streams[first.video];
  AVStream* v = avformat_new_stream(fmt, nullptr);
  // The video parameters come from the first part; later parts must match its codec and size
  // (RunPart).
  avcodec_parameters_copy(v->codecpar, in->codecpar);
  videoCodec_ = in->codecpar->codec_id;
  videoWidth_ = in->codecpar->width;
  videoHeight_ = in->codecpar->height;
  // hvc1 (parameter sets in the sample description) is the tag browsers and Apple's
  // players take; avc1 is the muxer's own choice for H.264.
  v->codecpar->codec_tag = videoCodec_ == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
  // The muxer may settle on another time base when the header is written, so WriteVideo rescales
  // with the stream's actual time_base.
  v->time_base = kVideoBase;
  const common::StreamInfo& si = infos_.front().stream;
  // Frame rate from the first recording's header, only when both terms are nonzero.
  if (si.frameRateNum && si.frameRateDen)
    v->avg_frame_rate =
        AVRational{static_cast<int>(si.frameRateNum), static_cast<int>(si.frameRateDen)};
  outVideo_ = v->index;

  if (first.audio >= 0) {
    const AVCodecParameters* apar = first.fmt->streams[first.audio]->codecpar;
    AVStream* a = avformat_new_stream(fmt, nullptr);
    if (apar->codec_id == AV_CODEC_ID_AAC) {
      audioMode_ = AudioMode::kCopyAac;
      avcodec_parameters_copy(a->codecpar, apar);
      // Tag 0 lets the MP4 muxer choose its own.
      a->codecpar->codec_tag = 0;
      AVBSFContext* bsf = nullptr;
      // aac_adtstoasc strips the ADTS headers and yields the AudioSpecificConfig the MP4 keeps.
      if (av_bsf_alloc(av_bsf_get_by_name("aac_adtstoasc"), &bsf) < 0)
        return Fail(ExportErrorKind::kInternal, "no aac_adtstoasc filter");
      adtsToAsc_.reset(bsf);
      avcodec_parameters_copy(bsf->par_in, apar);
      // WriteAudio hands it packets with 90 kHz stamps.
      bsf->time_base_in = kVideoBase;
      if ((r = av_bsf_init(bsf)) < 0)
        return Fail(ExportErrorKind::kInternal, "aac_adtstoasc: " + AvErrorText(r));
    } else {
      audioMode_ = AudioMode::kToAac;
      toAac_ = std::make_unique<AudioToAac>();
      std::string why;
      if (!toAac_->Open(apar, &why)) return Fail(ExportErrorKind::kInternal, why);
      toAac_->FillOutputParameters(a->codecpar);
      summary_.audioConverted = true;
    }
    // Sound stamps count samples: at 48000 Hz one tick is one sample.
    a->time_base = AVRational{1, a->codecpar->sample_rate};
    outAudio_ = a->index;
  }

  // The file opens only after all streams exist; the header is written later by EnsureHeader.
  if ((r = avio_open2(&fmt->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr)) < 0)
    return OutputFailed(r);
  return true;
}

bool Exporter::EnsureHeader(int64_t firstVideoPts) {
  // Deferred to the first picture, so creation_time is the wall time of the first frame actually
  // written.
  if (headerWritten_) return true;
  const RecordingInfo& info = infos_.front();
  // The argument is relative; adding the recording's first PTS gives the absolute stamp WallMsOf
  // takes.
  summary_.wallStartMs = info.WallMsOf(info.firstVideoPts + firstVideoPts);
  av_dict_set(&out_->metadata, "creation_time", FormatUtcIso(summary_.wallStartMs).c_str(), 0);
  AVDictionary* opts = nullptr;
  // faststart moves the index to the front when the trailer is written, so players can start
  // before reading the whole file.
  av_dict_set(&opts, "movflags", "+faststart", 0);
  const int r = avformat_write_header(out_.get(), &opts);
  av_dict_free(&opts);
  if (r < 0) return OutputFailed(r);
  headerWritten_ = true;
  return true;
}

bool Exporter::OutputFailed(int code) {
  // The system's error behind a failed write (a full or read-only drive) says more than
  // the muxer's code.
  int err = out_ && out_->pb && out_->pb->error ? out_->pb->error : code;
  // Small negatives are AVERROR(errno) values; FFmpeg's own codes lie far below −4096 and fall
  // through to its text.
  if (err < 0 && err > -4096) {
    const int e = AVUNERROR(err);
    return Fail(KindOfWriteErrno(e), req_.target.string() + ": " + std::strerror(e));
  }
  return Fail(ExportErrorKind::kWriteFailed, req_.target.string() + ": " + AvErrorText(code));
}

bool Exporter::WriteOut(AVPacket* pkt, int stream) {
  pkt->stream_index = stream;
  // The source byte position means nothing in the MP4.
  pkt->pos = -1;
  // The interleaving muxer orders video and sound by dts and takes over the packet's data.
  const int r = av_interleaved_write_frame(out_.get(), pkt);
  if (r < 0) return OutputFailed(r);
  return true;
}

bool Exporter::WriteVideo(AVPacket* pkt, int64_t pts, int64_t dts) {
  if (!partMapped_) {
    // The part's first frame: where it lies on the MP4's timeline.
    int64_t offset = 0;
    if (firstFrameWritten_) {
      // Example: a frame 10 s of wall time after the export's start with pts − dts of 3600 gives
      // 900000 − 3600 = 896400, the dts offset that puts its pts on its wall time.
      const int64_t wallOffset90k =
          (infoForPart_->WallMsOf(infoForPart_->firstVideoPts + pts) - summary_.wallStartMs) * 90 -
          (pts - dts);
      // Moments already written (recorded twice: a copy on another drive, or two recordings
      // that overlap): the part joins at its first key frame that is not a whole second (the
      // resolution of the names' start times) inside what is written, so that nothing is
      // written twice and every frame keeps its wall time.
      if (!(pkt->flags & AV_PKT_FLAG_KEY) || wallOffset90k + kJoinTolerance <= outVideoEnd_)
        return true;
      // Past the written end by more than a second, the gap is kept; otherwise the part starts
      // right at the end. Example: with the end at 900000, 1200000 stays, while 850000 or 950000
      // become 900000.
      offset = wallOffset90k > outVideoEnd_ + kJoinTolerance ? wallOffset90k : outVideoEnd_;
    }
    // The first frame's dts lands on the offset, and every stamp of the part follows out = rel −
    // partOrigin_ + partOffset_.
    partOrigin_ = dts;
    partFirstPts_ = pts;
    partOffset_ = offset;
    partMapped_ = true;
  }
  if (!EnsureHeader(pts)) return false;
  // Only the export's first picture sets firstOutPts_, the base of the wall end in Finish.
  if (!firstFrameWritten_) firstOutPts_ = pts - partOrigin_ + partOffset_;
  firstFrameWritten_ = true;
  const int64_t outDts = dts - partOrigin_ + partOffset_;
  const int64_t outPts = pts - partOrigin_ + partOffset_;
  if (outDts <= lastOutVideoDts_) return true;  // a damaged stream going back in time
  lastOutVideoDts_ = outDts;
  const int64_t duration = pkt->duration > 0 ? pkt->duration : partFrameDuration_;
  // The furthest presentation end, which with B-frames is not the last frame's.
  outVideoEnd_ = std::max(outVideoEnd_, outPts + duration);
  maxRelPtsWritten_ = std::max(maxRelPtsWritten_, pts);
  const AVRational tb = out_->streams[outVideo_]->time_base;
  pkt->pts = av_rescale_q(outPts, kVideoBase, tb);
  pkt->dts = av_rescale_q(outDts, kVideoBase, tb);
  pkt->duration = av_rescale_q(duration, kVideoBase, tb);
  ++summary_.videoFrames;
  if (!WriteOut(pkt, outVideo_)) return false;
  // Each picture releases the queued sound up to and including its pts.
  return ReleaseAudio(maxRelPtsWritten_, true);
}

bool Exporter::QueueAudio(Held h) {
  // Sound is dropped when the MP4 has no sound stream.
  if (outAudio_ < 0) return true;
  audioQueue_.push_back(std::move(h));
  return ReleaseAudio(maxRelPtsWritten_, true);
}

// Before the part's first picture is written, sound waits in the queue (it is often muxed
// ahead of the picture of the same time); what lies before the key frame that may begin the
// export can never be written, and without a key frame yet a few seconds are kept.
void Exporter::TrimEarlyAudio(std::optional<int64_t> keyPts) {
  constexpr int64_t kKeep = 5 * 90000;
  while (!audioQueue_.empty()) {
    const int64_t pts = audioQueue_.front().pts;
    // With a key frame, sound before it goes; without one, only the last 5 s (450000 ticks) before
    // the newest queued packet stay.
    if (keyPts ? pts >= *keyPts : pts >= audioQueue_.back().pts - kKeep) break;
    audioQueue_.pop_front();
  }
}

// Writes the queued sound up to `upTo` (relative 90 kHz stamp of the current part).
bool Exporter::ReleaseAudio(int64_t upTo, bool inclusive) {
  while (!audioQueue_.empty()) {
    Held& h = audioQueue_.front();
    // Nothing is written before the part's timeline is mapped.
    if (!partMapped_) break;
    // inclusive also releases packets at upTo; the part's end uses exclusive so sound at the
    // stopping key frame stays out.
    if (inclusive ? h.pts > upTo : h.pts >= upTo) break;
    if (!WriteAudio(h)) return false;
    audioQueue_.pop_front();
  }
  return true;
}

bool Exporter::WriteAudio(Held& h) {
  // Sound earlier than the part's first picture would land before the picture's start.
  if (h.pts < partFirstPts_) return true;  // sound from before the first picture
  const int64_t out90k = h.pts - partOrigin_ + partOffset_;
  AVStream* st = out_->streams[outAudio_];
  if (audioMode_ == AudioMode::kToAac) {
    const int rate = toAac_->SampleRate();
    // Example: out90k 90000 at 48000 Hz is 48000 samples.
    const int64_t ptsSamples = av_rescale_q(out90k, kVideoBase, AVRational{1, rate});
    return toAac_->Add(h.pkt.get(), ptsSamples, [&](AVPacket* enc) {
      enc->pts = av_rescale_q(enc->pts, AVRational{1, rate}, st->time_base);
      enc->dts = av_rescale_q(enc->dts, AVRational{1, rate}, st->time_base);
      enc->duration = av_rescale_q(enc->duration, AVRational{1, rate}, st->time_base);
      // Encoded packets whose dts does not move forward are dropped.
      if (enc->dts <= lastOutAudioDts_) return true;
      lastOutAudioDts_ = enc->dts;
      ++summary_.audioPackets;
      return WriteOut(enc, outAudio_);
    });
  }
  // AAC: the ADTS header goes; its configuration becomes the stream's.
  AVPacket* pkt = h.pkt.get();
  pkt->pts = pkt->dts = out90k;
  // Example: at 48000 Hz a 1024-sample AAC frame lasts 1920 ticks.
  if (pkt->duration <= 0) pkt->duration = 1024 * 90000 / std::max(1, st->codecpar->sample_rate);
  int r = av_bsf_send_packet(adtsToAsc_.get(), pkt);
  // A packet the filter refuses is skipped, not an error.
  if (r < 0) return true;  // not a whole ADTS frame (cut off at the end of a range)
  PacketPtr filtered(av_packet_alloc());
  while ((r = av_bsf_receive_packet(adtsToAsc_.get(), filtered.get())) >= 0) {
    size_t sideSize = 0;
    const uint8_t* side =
        av_packet_get_side_data(filtered.get(), AV_PKT_DATA_NEW_EXTRADATA, &sideSize);
    // The configuration is copied once, from the first packet that carries it while the stream has
    // none.
    if (side && sideSize && st->codecpar->extradata_size == 0) {
      st->codecpar->extradata =
          static_cast<uint8_t*>(av_mallocz(sideSize + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(st->codecpar->extradata, side, sideSize);
      st->codecpar->extradata_size = static_cast<int>(sideSize);
    }
    filtered->pts = av_rescale_q(filtered->pts, kVideoBase, st->time_base);
    filtered->dts = av_rescale_q(filtered->dts, kVideoBase, st->time_base);
    filtered->duration = av_rescale_q(filtered->duration, kVideoBase, st->time_base);
    if (filtered->dts <= lastOutAudioDts_) {
      av_packet_unref(filtered.get());
      continue;
    }
    lastOutAudioDts_ = filtered->dts;
    ++summary_.audioPackets;
    if (!WriteOut(filtered.get(), outAudio_)) return false;
  }
  return true;
}

bool Exporter::RunPart(size_t index) {
  OpenPart part;
  // part owns the descriptor, the I/O and the demuxer until this returns.
  if (!OpenInput(index, part)) return false;
  const RecordingInfo& info = infos_[index];
  infoForPart_ = &info;
  const RecordingPart& asked = req_.parts[index];
  // The first part defines the output streams; later ones must match its video codec and size.
  if (index == 0) {
    if (!CreateOutput(part)) return false;
  } else {
    const AVCodecParameters* par = part.fmt->streams[part.video]->codecpar;
    if (par->codec_id != videoCodec_ || par->width != videoWidth_ || par->height != videoHeight_)
      return Fail(ExportErrorKind::kSourcesDiffer,
                  info.path.string() + ": " + avcodec_get_name(par->codec_id) + " " +
                      std::to_string(par->width) + "x" + std::to_string(par->height));
  }
  // Per-part state starts over; the sound queue was cleared when the previous part ended.
  partMapped_ = false;
  maxRelPtsWritten_ = INT64_MIN;
  partFrameDuration_ = info.FrameDuration90k();
  // The asked range in 90 kHz from the recording's first frame; unset ends are open.
  const Bounds& bounds = bounds_[index];
  // A start from seconds or from a key-frame offset means pictures before it are held back.
  const bool hasStart = asked.startSeconds.has_value() || bounds.startPts.has_value();
  // Seconds become 90 kHz ticks (2.5 s is 225000); a key-frame bound can only move the start
  // later.
  int64_t tStart = asked.startSeconds ? std::llround(*asked.startSeconds * 90000.0) : 0;
  if (bounds.startPts) tStart = std::max(tStart, *bounds.startPts);
  // No end means no limit; the tighter of the two ends wins.
  int64_t tEnd = asked.endSeconds ? std::llround(*asked.endSeconds * 90000.0)
                                 : std::numeric_limits<int64_t>::max();
  if (bounds.endPts) tEnd = std::min(tEnd, *bounds.endPts);
  const AVStream* vin = part.fmt->streams[part.video];
  const AVStream* ain = part.audio >= 0 ? part.fmt->streams[part.audio] : nullptr;

  bool started = !hasStart;
  bool sawKey = false;
  std::vector<Held> gop;
  std::optional<int64_t> stopAt;  // the key frame that ends the part
  PacketPtr pkt(av_packet_alloc());
  int r = 0;
  int64_t lastReport = 0;
  while ((r = av_read_frame(part.fmt.get(), pkt.get())) >= 0) {
    // Progress is reported about once per MiB read.
    if (bytesRead_.load() - lastReport > (1u << 20)) {
      lastReport = static_cast<int64_t>(bytesRead_.load());
      ReportReadProgress();
    }
    const bool isVideo = pkt->stream_index == part.video;
    const bool isAudio = ain && pkt->stream_index == part.audio && outAudio_ >= 0;
    // Packets of other streams, and packets without a pts, are dropped.
    if ((!isVideo && !isAudio) || pkt->pts == AV_NOPTS_VALUE) {
      av_packet_unref(pkt.get());
      continue;
    }
    const AVRational tb = isVideo ? vin->time_base : ain->time_base;
    const int64_t pts90 = av_rescale_q(pkt->pts, tb, kVideoBase);
    const int64_t dts90 =
        pkt->dts == AV_NOPTS_VALUE ? pts90 : av_rescale_q(pkt->dts, tb, kVideoBase);
    const int64_t pts = Rel(pts90, info.firstVideoPts);
    // dts is pts plus the nearest dts − pts difference, so a wrap between the two does not split
    // them.
    const int64_t dts = pts + Rel(dts90, pts90);
    // Durations become 90 kHz ticks too; 0 stays 0 and WriteVideo uses the frame duration.
    if (pkt->duration > 0) pkt->duration = av_rescale_q(pkt->duration, tb, kVideoBase);
    const bool key = isVideo && (pkt->flags & AV_PKT_FLAG_KEY);
    sawKey = sawKey || key;
    // Once started, video goes straight to the muxer after the part is mapped, or when it is a key
    // frame that may map it.
    if (isVideo && started && (partMapped_ || key)) {
      // The common case: straight on to the muxer.
      if (key && pts >= tEnd) {
        stopAt = pts;
        av_packet_unref(pkt.get());
        break;
      }
      const bool ok = WriteVideo(pkt.get(), pts, dts);
      av_packet_unref(pkt.get());
      if (!ok) return false;
      continue;
    }
    Held h;
    h.video = isVideo;
    h.pts = pts;
    h.dts = dts;
    h.pkt.reset(av_packet_alloc());
    if (!h.pkt) return Fail(ExportErrorKind::kInternal, "out of memory");
    av_packet_move_ref(h.pkt.get(), pkt.get());

    if (isVideo) {
      // This also drops frames while WriteVideo has not mapped the part, e.g. those it skipped as
      // already written.
      if (started) continue;  // frames before the first key frame cannot be shown
      // Before the asked start: hold the group of pictures that may contain it.
      if (key) {
        // Each key frame before the start opens a new group; the older group and sound before this
        // key frame are no longer needed.
        gop.clear();
        TrimEarlyAudio(h.pts);
      }
      // Non-key frames before any key frame are dropped.
      if (key || !gop.empty()) gop.push_back(std::move(h));
      // The group that reaches tStart is written whole from its key frame, so the export begins at
      // the key frame before the asked time. Example: key frames at 0 and 180000, tStart 225000:
      // the group from 180000 starts once a frame at 225000 or later arrives.
      if (!gop.empty() && gop.back().pts >= tStart) {
        started = true;
        // If the group's key frame is at or past the end, nothing of the range can be shown.
        if (gop.front().pts >= tEnd) break;  // start and end in one key frame's span
        for (Held& held : gop)
          if (!WriteVideo(held.pkt.get(), held.pts, held.dts)) return false;
        gop.clear();
      }
    } else {
      if (!QueueAudio(std::move(h))) return false;
      // Before mapping, sound older than the held group's key frame is trimmed, or kept to 5 s
      // while no group is held.
      if (!partMapped_)
        TrimEarlyAudio(gop.empty() ? std::nullopt : std::optional<int64_t>(gop.front().pts));
    }
  }
  if (Cancelled()) return Fail(ExportErrorKind::kCancelled, "");
  // A read error is reported only if the loop did not stop at the end key frame and WindowIo saw
  // an errno; other demuxer errors end the part like EOF.
  if (r < 0 && r != AVERROR_EOF && !stopAt) {
    if (part.io->lastErrno())
      return Fail(ExportErrorKind::kSourceUnreadable,
                  info.path.string() + ": " + std::strerror(part.io->lastErrno()));
  }
  // With several parts a part that adds nothing is skipped; with one part it is an error.
  if (!partMapped_) {
    // Nothing of this part was written.
    if (!sawKey) return Fail(ExportErrorKind::kNoKeyFrame, info.path.string());
    if (infos_.size() == 1) return Fail(ExportErrorKind::kBadRange, info.path.string());
    audioQueue_.clear();
    return true;
  }
  // The sound up to the end of the last picture.
  const int64_t end = stopAt ? *stopAt : maxRelPtsWritten_ + partFrameDuration_;
  if (!ReleaseAudio(end, false)) return false;
  audioQueue_.clear();
  ReportReadProgress();
  return true;
}

void Exporter::SetMetadata() {
  const RecordingInfo& info = infos_.front();
  // Labels from the request win; 0 means the recording's channel, and the window defaults to the
  // channel.
  const int channel = req_.labels.channel ? req_.labels.channel : info.channel;
  const int window = req_.labels.window ? req_.labels.window : channel;
  char ch[16];
  // Two digits: channel 3 becomes 03.
  std::snprintf(ch, sizeof ch, "%02d", channel);
  std::string title = reinterpret_cast<const char*>(u8"通道");
  title += ch;
  if (!req_.labels.serverName.empty()) title += " " + req_.labels.serverName;
  title += " " + FormatLocalTime(summary_.wallStartMs);
  std::string comment =
      "channel=" + std::to_string(channel) + "; window=" + std::to_string(window) +
      "; server=" + req_.labels.serverName + "; start=" + FormatLocalIso(summary_.wallStartMs) +
      "; end=" + FormatLocalIso(summary_.wallEndMs) +
      "; start_from=" + (info.startFromName ? "recording name" : "file time") +
      "; exporter=tkl-export " + ProgramVersion();
  av_dict_set(&out_->metadata, "title", title.c_str(), 0);
  av_dict_set(&out_->metadata, "comment", comment.c_str(), 0);
  av_dict_set(&out_->metadata, "date", FormatLocalIso(summary_.wallStartMs).c_str(), 0);
}

bool Exporter::Finish() {
  // No picture was written at all: with several parts, no recording covers the span.
  if (!headerWritten_) {
    if (infos_.size() > 1) return Fail(ExportErrorKind::kBadRange, "no recording covers the span");
    return Fail(ExportErrorKind::kBadRange, infos_.front().path.string());
  }
  if (toAac_) {
    AVStream* st = out_->streams[outAudio_];
    const int rate = toAac_->SampleRate();
    // The same rescaling and rising-dts rule as in WriteAudio.
    if (!toAac_->Finish([&](AVPacket* enc) {
          enc->pts = av_rescale_q(enc->pts, AVRational{1, rate}, st->time_base);
          enc->dts = av_rescale_q(enc->dts, AVRational{1, rate}, st->time_base);
          enc->duration = av_rescale_q(enc->duration, AVRational{1, rate}, st->time_base);
          if (enc->dts <= lastOutAudioDts_) return true;
          lastOutAudioDts_ = enc->dts;
          ++summary_.audioPackets;
          return WriteOut(enc, outAudio_);
        }))
      return *error_ ? false : Fail(ExportErrorKind::kInternal, "AAC encoder");
  }
  // Example: 900000 ticks of video from the first picture give an end 10000 ms after the start.
  summary_.wallEndMs = summary_.wallStartMs + (outVideoEnd_ - firstOutPts_) / 90;
  // The metadata needs wallEndMs and must be set before av_write_trailer.
  SetMetadata();
  if (Cancelled()) return Fail(ExportErrorKind::kCancelled, "");
  int r = av_write_trailer(out_.get());
  if (r < 0) return OutputFailed(r);
  // Closing flushes buffered data, so a full drive can still show here.
  r = avio_closep(&out_->pb);
  if (r < 0) return OutputFailed(r);
  // Reading and muxing end at 90 percent; hashing the MP4 fills the rest.
  Progress(90);
  return true;
}

bool Exporter::WriteRecordFile(const std::map<std::filesystem::path, Digest>& digests,
                               const std::string& mp4Hex) {
  const RecordingInfo& first = infos_.front();
  const int channel = req_.labels.channel ? req_.labels.channel : first.channel;
  const int window = req_.labels.window ? req_.labels.window : channel;
  // Turns u8 (char8_t) literals into std::string.
  auto u8 = [](const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); };
  const std::string recordName = RecordPathFor(req_.target).filename().string();
  std::vector<std::string> comments = {
      u8(u8"录像导出证据记录 (evidence record of a recording export)"),
      u8(u8"检验 (check): 在本文件所在文件夹中运行 (run in this file's folder) "
         u8"sha256sum -c ") +
          recordName,
      u8(u8"  只有导出文件时 (with the export alone): sha256sum -c --ignore-missing ") + recordName,
      u8(u8"程序版本 (program): tkl-export ") + ProgramVersion(),
      u8(u8"通道 (channel): ") + std::to_string(channel),
      u8(u8"窗口 (window): ") + std::to_string(window),
      u8(u8"服务器 (server): ") + req_.labels.serverName,
      u8(u8"开始时间 (start): ") + FormatLocalTime(summary_.wallStartMs, true) + " (" +
          FormatLocalIso(summary_.wallStartMs) + ")",
      u8(u8"结束时间 (end): ") + FormatLocalTime(summary_.wallEndMs, true) + " (" +
          FormatLocalIso(summary_.wallEndMs) + ")",
      u8(u8"时间来源 (time from): ") + (first.startFromName ? u8(u8"录像文件名 (recording name)")
                                                            : u8(u8"文件修改时间 (file time)")),
      u8(u8"视频帧数 (video frames): ") + std::to_string(summary_.videoFrames),
      u8(u8"导出范围 (exported range): ") +
          u8(u8"从关键帧开始，到下一个关键帧之前结束 (whole groups of pictures from a key frame)"),
  };
  if (summary_.audioConverted)
    comments.push_back(
        u8(u8"声音 (sound): MP2 转换为 AAC (converted to AAC); 视频未重新编码 (video not "
           u8"re-encoded)"));
  for (size_t i = 0; i < infos_.size(); ++i) {
    const RecordingPart& p = req_.parts[i];
    // displayName, when given, replaces the path in this comment only; the entries below keep the
    // real path.
    std::string line = u8(u8"源文件 (source) ") + std::to_string(i + 1) + ": " +
                       (p.displayName.empty() ? infos_[i].path.string() : p.displayName) + ", " +
                       std::to_string(infos_[i].size) + " bytes, bytes " +
                       std::to_string(windows_[i].first) + "-" + std::to_string(windows_[i].second);
    if (p.startSeconds || p.endSeconds)
      line += ", seconds " + (p.startSeconds ? std::to_string(*p.startSeconds) : std::string("0")) +
              "-" + (p.endSeconds ? std::to_string(*p.endSeconds) : std::string("end"));
    comments.push_back(line);
  }
  for (const std::string& w : summary_.warnings) comments.push_back(u8(u8"注意 (note): ") + w);

  // The MP4 comes first, by file name only, relative to the record beside it; VerifyRecord takes
  // that entry as the export.
  std::vector<RecordEntry> entries = {{mp4Hex, req_.target.filename().string()}};
  std::vector<std::filesystem::path> listed;
  for (const RecordingInfo& info : infos_) {
    // A recording given as several parts is listed once.
    if (std::find(listed.begin(), listed.end(), info.path) != listed.end()) continue;
    listed.push_back(info.path);
    auto it = digests.find(info.path);
    // Every listed source needs a digest from the hasher thread.
    if (it == digests.end())
      return Fail(ExportErrorKind::kInternal, "no hash of " + info.path.string());
    entries.push_back(
        {ToHex(it->second), std::filesystem::absolute(info.path).lexically_normal().string()});
  }
  const std::string text = FormatRecord(comments, entries);
  // The temporary was created in Prepare; O_TRUNC clears anything in it.
  const int fd = ::open(recordTemp_.TempPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0)
    return Fail(KindOfWriteErrno(errno),
                recordTemp_.FinalPath().string() + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as EIO, so the loop cannot spin.
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return Fail(KindOfWriteErrno(err),
                  recordTemp_.FinalPath().string() + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  // close can report a delayed write error, so it is checked too.
  if (::close(fd) != 0)
    return Fail(KindOfWriteErrno(errno),
                recordTemp_.FinalPath().string() + ": " + std::strerror(errno));
  return true;
}

}  // namespace

std::filesystem::path RecordPathFor(const std::filesystem::path& mp4) {
  std::filesystem::path p = mp4;
  // Appends to the whole name: a.mp4 becomes a.mp4.sha256.txt.
  p += ".sha256.txt";
  return p;
}

const char* ProgramVersion() {
  return TELVISTA_VERSION;
}

std::optional<ExportSummary> ExportMp4(const ExportRequest& request, ExportError* error) {
  ExportError local;
  // A local error keeps Fail working when the caller passes no pointer.
  ExportError* e = error ? error : &local;
  *e = {};
  Exporter exporter(request, e);
  auto result = exporter.Run();
  // A failure that set no error becomes kInternal, so callers always get a kind.
  if (!result && !*e) *e = {ExportErrorKind::kInternal, ""};
  return result;
}

std::optional<ExportSummary> ExportWallSpan(const std::vector<RecordingPart>& recordings,
                                            int64_t fromMs, int64_t toMs, ExportRequest base,
                                            ExportError* error) {
  ExportError local;
  ExportError* e = error ? error : &local;
  *e = {};
  if (toMs <= fromMs) {
    *e = {ExportErrorKind::kBadRange, "the end is not after the start"};
    return std::nullopt;
  }
  struct Candidate {
    RecordingPart part;
    int64_t startMs;
    int64_t endMs;
  };
  std::vector<Candidate> chosen;
  for (const RecordingPart& r : recordings) {
    ExportError ignored;
    auto info = ReadRecordingInfo(r.path, &ignored);
    if (!info) continue;  // unreadable or empty recordings add nothing to a span
    const int64_t startMs = info->startUnixMs;
    // The end is the last frame plus one frame. Example: first pts 0, last 896400, frame 3600 give
    // 900000 ticks, 10000 ms after the start.
    const int64_t endMs =
        startMs + (info->lastVideoPts - info->firstVideoPts + info->FrameDuration90k()) / 90;
    // Recordings that only touch the span at an edge are left out.
    if (endMs <= fromMs || startMs >= toMs) continue;
    Candidate c{r, startMs, endMs};
    // The caller's ranges are replaced by this recording's share of the span.
    c.part.byteStart = c.part.byteEnd = 0;
    c.part.startSeconds.reset();
    c.part.endSeconds.reset();
    // Example: a recording starting at 1000 ms with fromMs 4000 starts 3 s in; a toMs past its end
    // leaves the end open.
    if (fromMs > startMs) c.part.startSeconds = static_cast<double>(fromMs - startMs) / 1000.0;
    if (toMs < endMs) c.part.endSeconds = static_cast<double>(toMs - startMs) / 1000.0;
    chosen.push_back(std::move(c));
  }
  if (chosen.empty()) {
    *e = {ExportErrorKind::kBadRange, "no recording covers the span"};
    return std::nullopt;
  }
  // Sorted by start so the parts run in time order; WriteVideo's wall-time join handles overlaps.
  std::sort(chosen.begin(), chosen.end(),
            [](const Candidate& a, const Candidate& b) { return a.startMs < b.startMs; });
  base.parts.clear();
  for (Candidate& c : chosen) base.parts.push_back(std::move(c.part));
  return ExportMp4(base, e);
}

}  // namespace tkl_export
