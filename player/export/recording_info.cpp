/*
 * Gathers what an export needs from one recording without demuxing it. ReadRecordingInfo opens the
 * file and parses the stream header. It then reads at most kScanBytes after the header and at most
 * kScanBytes at the end, and from those finds the packet alignment, the PTS of the first and last
 * video PES and the first PAT and PMT packets. The wall-clock start comes from the store's folder
 * and file names when they parse, else from the modification time less the stream's length. The
 * formatting helpers turn those millisecond times into local and UTC text, rounding negative times
 * down to the whole second.
 */
#include "player/export/recording_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace tkl_export {
namespace {

// Transport packets are 188 bytes and begin with this sync byte; the packet scans below step by
// kPacket from a found or computed boundary.
constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
// How far the scans look in from each end of the file.
constexpr size_t kScanBytes = 4u << 20;

// Owns a descriptor and closes it on scope exit, so every early return from ReadRecordingInfo
// releases the file.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads up to `size` bytes at `offset` with pread, retrying on EINTR. End of file stops the loop
// early, so `out` can come back shorter than asked while the result is still true; callers must
// check out.size(). Only a read error gives false.
bool ReadAt(int fd, uint64_t offset, std::vector<uint8_t>& out, size_t size) {
  out.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return true;
}

// The PTS of a video PES that begins in this transport packet, if one does.
std::optional<int64_t> VideoPesPts(const uint8_t* p) {
  // Only a packet with the payload-unit-start bit set can begin a PES.
  if (p[0] != kSync || !(p[1] & 0x40)) return std::nullopt;  // no payload unit start
  const int afc = (p[3] >> 4) & 3;
  size_t pos = 4;
  if (afc == 0 || afc == 2) return std::nullopt;  // no payload
  // Adaptation field control 3 means an adaptation field precedes the payload; its first byte is
  // its length, so the payload starts after that byte and the field.
  if (afc == 3) pos += 1 + p[4];
  // The PES header through the five PTS bytes takes 14 bytes (9 fixed plus 5), so a payload
  // starting past offset 174 cannot hold them.
  if (pos + 14 > kPacket) return std::nullopt;
  const uint8_t* pes = p + pos;
  if (pes[0] != 0 || pes[1] != 0 || pes[2] != 1) return std::nullopt;
  // Stream ids 0xE0 to 0xEF are video; audio and other PES are passed over.
  if (pes[3] < 0xE0 || pes[3] > 0xEF) return std::nullopt;
  if (!(pes[7] & 0x80)) return std::nullopt;  // no PTS
  const uint8_t* t = pes + 9;
  // Reassembles the 33-bit PTS from its five bytes, dropping the marker bits: 3, 15 and 15 bits.
  return (static_cast<int64_t>(t[0] & 0x0E) << 29) | (static_cast<int64_t>(t[1]) << 22) |
         (static_cast<int64_t>(t[2] & 0xFE) << 14) | (static_cast<int64_t>(t[3]) << 7) |
         (t[4] >> 1);
}

// First offset in `buf` from which three packets in a row begin with the sync byte.
std::optional<size_t> FindAlignment(const std::vector<uint8_t>& buf) {
  // Tries each of the first 188 offsets, so a buffer that starts mid-packet still aligns;
  // requiring three sync bytes 188 apart keeps a stray 0x47 in a payload from being taken as a
  // boundary.
  for (size_t i = 0; i + 2 * kPacket < buf.size() && i < kPacket; ++i)
    if (buf[i] == kSync && buf[i + kPacket] == kSync && buf[i + 2 * kPacket] == kSync) return i;
  // A buffer of one or two packets cannot show three syncs, so one that starts with the sync byte
  // is taken as aligned at 0.
  if (buf.size() >= kPacket && buf.size() < 3 * kPacket && buf[0] == kSync) return 0;
  return std::nullopt;
}

int PidOf(const uint8_t* p) {
  // The 13-bit PID: the low 5 bits of byte 1 and all of byte 2.
  return ((p[1] & 0x1F) << 8) | p[2];
}

// The first PAT packet and the first packet of the program map it names, as bytes.
std::string FindProgramTables(const std::vector<uint8_t>& buf, size_t align) {
  std::string pat, pmt;
  // Stays -1 until a PAT is found; a PMT is matched only after that, so a PMT packet seen before
  // the PAT is passed over.
  int pmtPid = -1;
  for (size_t i = align; i + kPacket <= buf.size(); i += kPacket) {
    const uint8_t* p = buf.data() + i;
    if (p[0] != kSync || !(p[1] & 0x40)) continue;
    const int afc = (p[3] >> 4) & 3;
    size_t pos = 4 + (afc == 3 ? 1 + p[4] : 0);
    if (afc == 0 || afc == 2 || pos >= kPacket) continue;
    // Skips the pointer field; pos now points at the table id.
    pos += 1 + p[pos];  // pointer field
    if (pmtPid < 0 && PidOf(p) == 0 && pos + 16 <= kPacket && p[pos] == 0x00) {
      // The first program other than the network information (program number 0).
      const size_t sectionEnd =
          std::min<size_t>(kPacket, pos + 3 + (((p[pos + 1] & 0x0F) << 8) | p[pos + 2]) - 4);
      // Entries start 8 bytes after the table id and take 4 bytes each: program number, then PID.
      // sectionEnd stops before the 4-byte CRC and at the packet end; e.g. a section length of 13
      // gives pos+12, so there is one entry, at pos+8.
      for (size_t e = pos + 8; e + 4 <= sectionEnd; e += 4) {
        // Program number 0 names the network PID, not a program map.
        if (((p[e] << 8) | p[e + 1]) == 0) continue;
        pmtPid = ((p[e + 2] & 0x1F) << 8) | p[e + 3];
        pat.assign(reinterpret_cast<const char*>(p), kPacket);
        break;
      }
    } else if (pmtPid >= 0 && PidOf(p) == pmtPid && p[pos] == 0x02) {
      pmt.assign(reinterpret_cast<const char*>(p), kPacket);
      // Returns both whole packets, 376 bytes with the PAT first; if the buffer ends before both
      // are found, the result is empty.
      return pat + pmt;
    }
  }
  return {};
}

// Parses exactly `count` decimal digits from `from`; a non-digit or too short a string fails and
// leaves *out untouched.
bool ParseDigits(const std::string& s, size_t from, size_t count, int* out) {
  int v = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

std::tm LocalTm(int64_t unixMs) {
  // Rounds toward negative infinity so a time before the epoch falls in the earlier second: -1 ms
  // gives -1 s, not 0.
  const time_t t = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

std::optional<int64_t> VideoPesPtsOfPacket(const uint8_t* packet) {
  return VideoPesPts(packet);
}

int64_t RecordingInfo::FrameDuration90k() const {
  // Without a frame rate in the header, 25 frames per second is assumed: 3600 ticks. Otherwise
  // 30000/1001, for example, gives 90000 * 1001 / 30000 = 3003.
  if (stream.frameRateNum == 0) return kVideoClock / 25;
  return kVideoClock * stream.frameRateDen / stream.frameRateNum;
}

std::optional<int64_t> StartFromStoreName(const std::filesystem::path& path, int* channel) {
  const std::string name = path.filename().string();
  const std::string folder = path.parent_path().filename().string();
  // Needs a 12-character name (eight digits and a four-character extension) in an 8-character
  // folder; any other path falls back to the modification time.
  if (name.size() != 12 || folder.size() != 8) return std::nullopt;
  std::string ext = name.substr(8);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".mp4") return std::nullopt;
  int ww, hh, mi, ss, yyyy, mo, dd;
  if (!ParseDigits(name, 0, 2, &ww) || !ParseDigits(name, 2, 2, &hh) ||
      !ParseDigits(name, 4, 2, &mi) || !ParseDigits(name, 6, 2, &ss) ||
      !ParseDigits(folder, 0, 4, &yyyy) || !ParseDigits(folder, 4, 2, &mo) ||
      !ParseDigits(folder, 6, 2, &dd))
    return std::nullopt;
  // Only years beginning with 2 pass. Day 31 passes for every month, and mktime normalises a date
  // such as the 31st of April into the next month.
  if (folder[0] != '2' || mo < 1 || mo > 12 || dd < 1 || dd > 31 || hh > 23 || mi > 59 || ss > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = yyyy - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = dd;
  tm.tm_hour = hh;
  tm.tm_min = mi;
  tm.tm_sec = ss;
  // A negative tm_isdst lets mktime decide from the local zone whether daylight saving applies.
  tm.tm_isdst = -1;
  const time_t t = std::mktime(&tm);
  if (t == static_cast<time_t>(-1)) return std::nullopt;
  // The channel is written only on success, so for other names the caller's value stays as it was.
  if (channel) *channel = ww;
  return static_cast<int64_t>(t) * 1000;
}

std::optional<RecordingInfo> ReadRecordingInfo(const std::filesystem::path& path,
                                               ExportError* error) {
  auto fail = [&](ExportErrorKind kind, std::string detail) -> std::optional<RecordingInfo> {
    if (error) *error = {kind, std::move(detail)};
    return std::nullopt;
  };
  Fd f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0)
    return fail(ExportErrorKind::kSourceUnreadable, path.string() + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode))
    return fail(ExportErrorKind::kSourceUnreadable, path.string() + ": not a regular file");

  RecordingInfo info;
  info.path = path;
  info.size = static_cast<uint64_t>(st.st_size);
  std::vector<uint8_t> buf;
  if (!ReadAt(f.fd, 0, buf, common::kStreamHeaderSize))
    return fail(ExportErrorKind::kSourceUnreadable, path.string() + ": " + std::strerror(errno));
  std::string why;
  // Too short to hold a header: a header that begins right is a cut-off recording; anything
  // else is not a recording at all.
  if (buf.size() < common::kStreamHeaderSize) {
    // Comparing the first four bytes with the header magic tells a cut-off recording from some
    // other file.
    const bool magic =
        buf.size() >= 4 && std::memcmp(buf.data(), common::kStreamMagic.data(), 4) == 0;
    return fail(magic ? ExportErrorKind::kSourceTruncated : ExportErrorKind::kNotARecording,
                path.string() + " (" + std::to_string(buf.size()) + " bytes)");
  }
  auto header = common::ParseStreamHeader(buf.data(), buf.size(), &why);
  if (!header) return fail(ExportErrorKind::kNotARecording, path.string() + ": " + why);
  info.stream = *header;
  const uint64_t body = info.size - common::kStreamHeaderSize;
  // Less than one whole packet after the header leaves nothing to export.
  if (body < kPacket) return fail(ExportErrorKind::kHeaderOnly, path.string());
  // E.g. a body of 1000 bytes leaves 1000 % 188 = 60 trailing bytes.
  info.trailingBytes = body % kPacket;

  // First video frame: packets are aligned right after the header.
  if (!ReadAt(f.fd, common::kStreamHeaderSize, buf,
              static_cast<size_t>(std::min<uint64_t>(body, kScanBytes))))
    return fail(ExportErrorKind::kSourceUnreadable, path.string() + ": " + std::strerror(errno));
  std::optional<int64_t> first;
  // The head buffer starts right after the header, so the alignment is normally 0; the first video
  // PES carrying a PTS gives the start.
  if (auto align = FindAlignment(buf))
    for (size_t i = *align; i + kPacket <= buf.size() && !first; i += kPacket)
      first = VideoPesPts(buf.data() + i);
  if (!first) {
    // Not a transport stream at all, or one without video near its start.
    const bool ts = FindAlignment(buf).has_value();
    return fail(
        ts ? ExportErrorKind::kNoKeyFrame : ExportErrorKind::kNotARecording,
        path.string() + (ts ? ": no video frame" : ": no transport stream after the header"));
  }
  info.firstVideoPts = *first;
  // The tables are looked for only in this head buffer; if they are not there, programTables stays
  // empty.
  if (auto align = FindAlignment(buf)) info.programTables = FindProgramTables(buf, *align);

  // Last video frame: scan the tail.
  const uint64_t tailSize = std::min<uint64_t>(body, kScanBytes);
  // The tail window is the last min(body, kScanBytes) bytes; for a small file it overlaps or
  // equals the head.
  const uint64_t tailStart = info.size - tailSize;
  if (!ReadAt(f.fd, tailStart, buf, static_cast<size_t>(tailSize)))
    return fail(ExportErrorKind::kSourceUnreadable, path.string() + ": " + std::strerror(errno));
  std::optional<int64_t> last;
  // Packets are aligned at 1024 + 188k; the tail's first packet boundary follows from that.
  const uint64_t skew = (tailStart - common::kStreamHeaderSize) % kPacket;
  // Starts at the first packet boundary inside the tail: with tailStart 50 bytes past a boundary,
  // skew is 50 and the scan starts at 138. Each PTS found overwrites the previous one, so the last
  // video PES in the window wins.
  for (size_t i = skew ? kPacket - skew : 0; i + kPacket <= buf.size(); i += kPacket)
    if (auto pts = VideoPesPts(buf.data() + i)) last = pts;
  // A tail without a video PES gives a zero-length span at the first frame.
  int64_t lastPts = last.value_or(*first);
  // Across a wrap of the 33-bit clock the last stamp is smaller.
  while (lastPts < *first) lastPts += int64_t{1} << 33;
  // E.g. a first stamp of 8589844592 (2^33 - 90000) and a tail stamp of 90000 become 8590024592,
  // 180000 ticks (2 s) after the first.
  info.lastVideoPts = lastPts;

  int channel = 0;
  if (auto start = StartFromStoreName(path, &channel)) {
    info.channel = channel;
    info.startUnixMs = *start;
    info.startFromName = true;
  } else {
    const int64_t mtimeMs =
        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    // Spans first to last PTS plus one frame, in ms: 25 fps with last - first = 5396400 gives
    // (5396400 + 3600) / 90 = 60000, so the start is the modification time less 60 s.
    const int64_t lengthMs =
        (info.lastVideoPts - info.firstVideoPts + info.FrameDuration90k()) / 90;
    info.startUnixMs = mtimeMs - lengthMs;
  }
  return info;
}

std::string FormatLocalTime(int64_t unixMs, bool withMillis) {
  const std::tm tm = LocalTm(unixMs);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  std::string s = buf;
  if (withMillis) {
    // Keeps the millisecond part in 0..999 for negative times: -1 ms gives 999, matching the
    // second LocalTm rounded down to.
    std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(((unixMs % 1000) + 1000) % 1000));
    s += buf;
  }
  return s;
}

std::string FormatUtcIso(int64_t unixMs) {
  const time_t t = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(((unixMs % 1000) + 1000) % 1000) * 1000);
  return buf;
}

std::string FormatLocalIso(int64_t unixMs) {
  const std::tm tm = LocalTm(unixMs);
  // tm_gmtoff is the offset east of UTC in seconds; in minutes it prints as sign, hours and
  // minutes, e.g. -210 gives -03:30.
  const long off = tm.tm_gmtoff / 60;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, off < 0 ? '-' : '+',
                std::labs(off) / 60, std::labs(off) % 60);
  return buf;
}

}  // namespace tkl_export
