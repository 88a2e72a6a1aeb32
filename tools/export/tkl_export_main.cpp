// tkl-export: exports a recording (or a part of it) to a standard MP4 with its evidence
// record, or checks such a record. For scripts: exit status 0 only on success; one clear
// line on standard error otherwise.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/export/evidence_record.h"
#include "player/export/exporter.h"
#include "player/export/recording_info.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// Exit codes as Usage lists them: 1 failure, 2 bad usage.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: tkl-export INPUT.Mp4 OUTPUT.mp4 [--start SECONDS] [--end SECONDS]\n"
               "       tkl-export --verify RECORD\n"
               "       tkl-export --help | --version\n"
               "\n"
               "Exports a recording (stream header + MPEG transport stream) to a standard MP4:\n"
               "the video copied as it is (H.264 or H.265), AAC sound copied, MP2 sound\n"
               "converted to AAC, the index first (fast start), the wall-clock start as the\n"
               "creation time. SECONDS count from the recording's first frame; the export\n"
               "begins at the key frame at or before --start and ends just before the first\n"
               "key frame at or after --end, so that every frame is the recorded one.\n"
               "An existing OUTPUT is never overwritten; nothing is left on failure.\n"
               "\n"
               "Beside OUTPUT goes OUTPUT.sha256.txt: the SHA-256 of the MP4 and of the\n"
               "recording, in the format of 'sha256sum -c', with the channel, the time range\n"
               "and this program's version. --verify checks such a record: the MP4 must be\n"
               "unchanged; recordings that are not on this machine are reported, not failed.\n"
               "\n"
               "Exit status: 0 success, 1 failure, 2 bad usage.\n");
}

bool ParseSeconds(const char* text, double* out) {
  // Rejects empty text, trailing characters, infinities, NaN and negatives: "1.5" passes, while
  // "1.5s" and "-1" fail.
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // errno is cleared so that an out-of-range value is told apart from a leftover error.
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < 0) return false;
  *out = v;
  return true;
}

// Whether a name is valid UTF-8: the MP4's and the record's names are UTF-8, as host file
// names are; a name in another encoding (GBK bytes from a Windows script) would show as
// garbage everywhere else.
bool IsUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t more = 0;
    // The lead byte decides how many continuation bytes follow: 0xC2 to 0xDF one, 0xE0 to 0xEF
    // two, 0xF0 to 0xF4 three; any other byte in a lead position fails.
    if (c < 0x80)
      more = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      more = 1;
    else if ((c & 0xF0) == 0xE0)
      more = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      more = 3;
    else
      return false;
    // A sequence cut off by the end of the name fails: for the two bytes E4 B8, more is 2 and i +
    // more = 2 reaches the size.
    if (i + more >= s.size() && more > 0) return false;
    // Each continuation byte must have the form 10xxxxxx.
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

int Verify(const char* record) {
  const tkl_export::RecordCheck check = tkl_export::VerifyRecord(record);
  if (!check.readable) {
    std::fprintf(stderr, "tkl-export: %s: not a readable record (sha256sum format)\n", record);
    return kExitFailed;
  }
  for (const tkl_export::EntryCheck& c : check.entries) {
    const char* state = "";
    switch (c.state) {
      case tkl_export::EntryState::kOk:
        state = "OK";
        break;
      case tkl_export::EntryState::kChanged:
        state = "FAILED (changed)";
        break;
      case tkl_export::EntryState::kUnreadable:
        state = "FAILED (unreadable)";
        break;
      case tkl_export::EntryState::kMissing:
        // Only the export itself must be present; a missing recording is reported but does not
        // fail.
        state = c.isExport ? "FAILED (missing)" : "not on this machine, not checked";
        break;
    }
    // One line per entry on standard output, like sha256sum -c.
    std::printf("%s: %s\n", c.resolved.c_str(), state);
  }
  // The first entry must be the export, even if every listed file checks out.
  if (check.entries.empty() || !check.entries.front().isExport) {
    std::fprintf(stderr, "tkl-export: %s: the record names no export\n", record);
    return kExitFailed;
  }
  if (!check.Passed()) {
    std::fprintf(stderr, "tkl-export: %s: verification FAILED\n", record);
    return kExitFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  tkl_export::RecordingPart part;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // --help and --version answer at once, wherever they stand among the arguments.
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("tkl-export %s\n", tkl_export::ProgramVersion());
      return 0;
    }
    if (a == "--verify") {
      // --verify takes exactly one argument, the record, which must be the last one given.
      if (i + 2 != argc) {
        Usage(stderr);
        return kExitUsage;
      }
      return Verify(argv[i + 1]);
    }
    if (a == "--start" || a == "--end") {
      double v = 0;
      // The value is the next argument; a missing one counts as unparsable.
      if (!ParseSeconds(i + 1 < argc ? argv[i + 1] : nullptr, &v)) {
        std::fprintf(stderr, "tkl-export: %s needs a number of seconds (0 or more)\n", a.c_str());
        return kExitUsage;
      }
      (a == "--start" ? part.startSeconds : part.endSeconds) = v;
      // Skips the value just read.
      ++i;
      continue;
    }
    // A lone "-" is taken as a file name, not an option.
    if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr, "tkl-export: unknown option %s\n", a.c_str());
      Usage(stderr);
      return kExitUsage;
    }
    // The first two plain arguments are input and output; a third is a usage error.
    if (input.empty())
      input = a;
    else if (output.empty())
      output = a;
    else {
      Usage(stderr);
      return kExitUsage;
    }
  }
  if (input.empty() || output.empty()) {
    Usage(stderr);
    return kExitUsage;
  }
  // Checked only when both are given; equal values, e.g. --start 10 --end 10, are refused.
  if (part.startSeconds && part.endSeconds && *part.endSeconds <= *part.startSeconds) {
    std::fprintf(stderr, "tkl-export: --end must be after --start\n");
    return kExitUsage;
  }
  if (!IsUtf8(output)) {
    std::fprintf(stderr,
                 "tkl-export: %s: the output name is not UTF-8 (GBK bytes?); give the name in "
                 "UTF-8, as the system's file names are\n",
                 output.c_str());
    return kExitUsage;
  }
  // Only fatal library messages reach standard error, leaving the tool's own single line.
  av_log_set_level(AV_LOG_FATAL);
  part.path = input;
  tkl_export::ExportRequest request;
  request.parts.push_back(part);
  request.target = output;
  tkl_export::ExportError error;
  // A null summary means failure, with the reason in `error`.
  auto summary = tkl_export::ExportMp4(request, &error);
  if (!summary) {
    std::fprintf(stderr, "tkl-export: %s\n", tkl_export::DescribeForConsole(error).c_str());
    return kExitFailed;
  }
  // Warnings go to standard error as notes; the summary lines go to standard output.
  for (const std::string& w : summary->warnings)
    std::fprintf(stderr, "tkl-export: note: %s\n", w.c_str());
  std::printf("%s: %lld frames, %s to %s%s\n", summary->mp4.c_str(),
              static_cast<long long>(summary->videoFrames),
              tkl_export::FormatLocalTime(summary->wallStartMs, true).c_str(),
              tkl_export::FormatLocalTime(summary->wallEndMs, true).c_str(),
              summary->audioConverted ? ", MP2 sound converted to AAC" : "");
  std::printf("SHA-256 %s, record %s\n", summary->mp4Sha256.c_str(), summary->record.c_str());
  return 0;
}
