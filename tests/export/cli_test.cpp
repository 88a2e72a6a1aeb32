// tkl-export as scripts use it: exit status 0 only on success, one clear line otherwise, and
// nothing left behind, also on a read-only or full drive (mounted for the test in a private
// namespace where the system allows it).
#include <gtest/gtest.h>

#include "tests/export/export_fixture.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"

namespace export_test {
namespace {

using testing_support::ReadBytes;
using testing_support::RunCommand;
using testing_support::WriteBytes;

// Holds a single run of the tool; status stays -1 unless RunTool parses an exit code.
struct Result {
  int status = -1;
  std::string output;  // standard output and error together
};

// The shell prints "rc=" and the exit code after the tool's merged output, and rfind takes the
// last "rc=" so that text from the tool cannot be mistaken for it. For example, "usage…\nrc=2\n"
// gives status 2 (stoi stops at the newline) and output "usage…\n".
Result RunTool(const std::string& args) {
  const std::string out =
      RunCommand(std::string(TKL_EXPORT_PATH) + " " + args + " 2>&1; echo \"rc=$?\"");
  Result r;
  const size_t at = out.rfind("rc=");
  r.status = std::stoi(out.substr(at + 3));
  r.output = out.substr(0, at);
  return r;
}

// Whether a private mount namespace can be had (unprivileged user namespaces or root).
bool CanMountPrivately() {
  // Runs true in a new user and mount namespace with the caller mapped to root; "yes\n" is printed
  // only when unshare succeeded, so any other output means the mount tests must be skipped.
  return RunCommand("unshare --user --map-root-user --mount true 2>/dev/null && echo yes") ==
         "yes\n";
}

class CliTest : public ExportTest {};

TEST_F(CliTest, HelpVersionAndUsage) {
  EXPECT_EQ(RunTool("--help").status, 0);
  EXPECT_NE(RunTool("--help").output.find("--verify RECORD"), std::string::npos);
  const Result v = RunTool("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.output, "tkl-export 1.0.0.8\n");
  // Each of these is a bad command line (missing, extra, malformed, negative or reversed times, an
  // unknown option, --verify without a record) and must exit with 2, not the 1 that the other
  // tests expect for a failed export or check.
  for (const char* args :
       {"", "only-one.Mp4", "a b c", "a b --start", "a b --start x", "a b --start -1",
        "a b --start 5 --end 4", "a b --frobnicate", "--verify"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(RunTool(args).status, 2);
  }
}

TEST_F(CliTest, ExportsVerifiesAndRefusesWhatItMust) {
  const auto source = MakeRecording("20061213/02101500.Mp4", 3, mediasource::Audio::kAac);
  const auto out = Path("out.mp4");
  Result r = RunTool(Quote(source) + " " + Quote(out) + " --start 1 --end 2");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("25 frames, 2006-12-13 10:15:01.000 to 2006-12-13 10:15:02.000"),
            std::string::npos)
      << r.output;
  const auto record = Path("out.mp4.sha256.txt");
  r = RunTool("--verify " + Quote(record));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find(out.string() + ": OK"), std::string::npos) << r.output;

  // The target exists: refused, untouched.
  const std::string before = ReadBytes(out);
  r = RunTool(Quote(source) + " " + Quote(out));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("exists already"), std::string::npos) << r.output;
  EXPECT_EQ(ReadBytes(out), before);

  // One changed byte fails the check.
  std::string bytes = before;
  // XOR with 0x80 always changes the byte a third of the way in, so the file's hash cannot match
  // the record any more.
  bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x80);
  WriteBytes(out, bytes);
  r = RunTool("--verify " + Quote(record));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(out.string() + ": FAILED (changed)"), std::string::npos) << r.output;
  EXPECT_EQ(RunTool("--verify " + Quote(Path("none.txt"))).status, 1);

  // A name that is not UTF-8 (GBK bytes of 通道) is refused before anything is written.
  r = RunTool(Quote(source) + " " + Quote(Path("\xCD\xA8\xB5\xC0.mp4")));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("not UTF-8"), std::string::npos) << r.output;
  // Only the first export and its record remain, so the refused export with the non-UTF-8 name
  // created no file.
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"20061213", "out.mp4", "out.mp4.sha256.txt"}));
}

TEST_F(CliTest, BadInputGivesAClearMessageAndNoFile) {
  const std::string good = ReadBytes(MakeRecording("good.Mp4", 1));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // Cut off at 700 bytes, inside the 1024-byte stream header; exactly the header and nothing after
  // it; and 5000 filler bytes that form no recording.
  const Case cases[] = {
      {"truncated", good.substr(0, 700), "truncated"},
      {"header-only", good.substr(0, 1024), "only its stream header"},
      {"random", std::string(5000, '\x5A'), "not a recording"},
  };
  std::filesystem::create_directories(Path("out"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path(c.name), c.bytes);
    const Result r = RunTool(Quote(Path(c.name)) + " " + Quote(Path("out/x.mp4")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    // The out folder must stay empty after every case, so a failed export leaves no partial target
    // behind.
    EXPECT_EQ(FilesIn(Path("out")), std::vector<std::string>{});
  }
  const Result r = RunTool(Quote(Path("missing.Mp4")) + " " + Quote(Path("out/x.mp4")));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("cannot read the recording"), std::string::npos) << r.output;
}

TEST_F(CliTest, ReadOnlyAndFullDrivesLeaveNothing) {
  if (!CanMountPrivately()) GTEST_SKIP() << "no private mount namespace here";
  const auto source = MakeRecording("rec.Mp4", 4, mediasource::Audio::kAac);
  std::filesystem::create_directories(Path("drive"));
  const std::string exe = TKL_EXPORT_PATH;
  // Read-only: the folder bound read-only over itself.
  std::string out = RunCommand(
      "unshare --user --map-root-user --mount sh -c '"
      "mount --bind " +
      Path("drive").string() + " " + Path("drive").string() + " && mount -o remount,bind,ro " +
      Path("drive").string() + " && " + exe + " " + source.string() + " " +
      Path("drive/x.mp4").string() + "; echo rc=$?; ls -A " + Path("drive").string() + "' 2>&1");
  // The bind mount and read-only remount happen only inside the private namespace. After "rc=" the
  // script lists the drive folder, so anything the tool left behind appears in the output.
  EXPECT_NE(out.find("read-only"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=1\n"), std::string::npos) << out;
  // Everything after "rc=1\n" is the output of ls -A, so an empty remainder means the drive holds
  // no file.
  EXPECT_EQ(out.substr(out.find("rc=1\n") + 5), "") << "nothing left";

  // Full: a 64 KiB file system, smaller than the export.
  out = RunCommand(
      "unshare --user --map-root-user --mount sh -c '"
      "mount -t tmpfs -o size=64k tmpfs " +
      Path("drive").string() + " && " + exe + " " + source.string() + " " +
      Path("drive/x.mp4").string() + "; echo rc=$?; ls -A " + Path("drive").string() + "' 2>&1");
  // The 64 KiB tmpfs is smaller than the export of a four-second recording, so writing fails
  // partway through. The same check on the ls output then shows the partly written target was
  // removed.
  EXPECT_NE(out.find("the target drive is full"), std::string::npos) << out;
  EXPECT_NE(out.find("rc=1\n"), std::string::npos) << out;
  EXPECT_EQ(out.substr(out.find("rc=1\n") + 5), "") << "nothing left";
}

}  // namespace
}  // namespace export_test
