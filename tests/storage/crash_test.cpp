// A crash of the program must not cost the recording: a process recording 16 windows from
// dvr-sim (storage-crash-child: links, recorders with their writer queues, the storage
// housekeeping) is killed with SIGKILL. Every file must then hold the requested header and
// the stream payloads exactly as sent, with nothing missing up to one second before the
// kill, and decode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "control/link/link_datagram.h"
#include "platform/files.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_prefix.h"
#include "tools/dvr_sim/dvr_sim.h"

extern char** environ;

namespace storage_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kWindows = 16;

// The child with its standard output on a pipe.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fd_ = out[0];
  }
  ~Child() {
    Kill();
    if (fd_ >= 0) close(fd_);
  }
  // Waits for a line of output, at most `timeout`.
  bool WaitFor(const std::string& line, std::chrono::milliseconds timeout) {
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
      if (output_.find(line + "\n") != std::string::npos) return true;
      fd_set set;
      FD_ZERO(&set);
      FD_SET(fd_, &set);
      timeval tv{0, 50000};
      if (select(fd_ + 1, &set, nullptr, nullptr, &tv) == 1) {
        char buffer[256];
        const ssize_t n = read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return false;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  bool Running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
};

struct Sent {
  std::string header;                 // the second complete header (the recording's)
  std::vector<std::string> payloads;  // stream payloads after it
  std::vector<std::chrono::microseconds> at;
  std::chrono::microseconds headerAt{0};
};

Sent AfterSecondHeader(const std::vector<dvrsim::SentDatagram>& datagrams) {
  Sent s;
  int headers = 0;
  std::string assembling;
  for (const auto& d : datagrams) {
    const std::string data(d.bytes.begin() + 8, d.bytes.begin() + 8 + d.length);
    if (d.type == telvista::MsgHeader) {
      assembling += data;
      if (assembling.size() == 1024) {
        if (++headers == 2) {
          s.header = assembling;
          s.headerAt = d.at;
        }
        assembling.clear();
      }
    } else if (d.type == telvista::MsgStream && headers >= 2) {
      s.payloads.push_back(data);
      s.at.push_back(d.at);
    }
  }
  return s;
}

TEST(Crash, AKilledRecorderLeavesEveryFilePlayableToWithinASecondOfTheKill) {
  testing_support::TempPrefix prefix;
  dvrsim::PictureOptions picture;
  picture.width = 176;
  picture.height = 144;
  dvrsim::DvrSimOptions options;
  options.basePort = 0;
  options.channels = kWindows;
  options.maxRunTime = 90s;
  options.source = dvrsim::PictureSourceFactory(picture);
  dvrsim::DvrSim sim(options);
  ASSERT_TRUE(sim.Start());
  std::vector<std::string> args = {STORAGE_CRASH_CHILD, prefix.Root().string()};
  for (int k = 0; k < kWindows; ++k) args.push_back(std::to_string(sim.ChannelPort(k)));
  Child child(args);
  ASSERT_TRUE(child.Running());
  ASSERT_TRUE(child.WaitFor("recording", 60s));
  // About three seconds of recording, by the stream sent (the picture takes some 14
  // datagrams a second).
  const auto started = sim.Log().Count(0, telvista::MsgStream);
  for (int i = 0; i < 3000 && sim.Log().Count(0, telvista::MsgStream) < started + 42; ++i)
    std::this_thread::sleep_for(5ms);
  child.Kill();
  // What each channel had sent when the recorder died (dvr-sim streams on into the void).
  std::vector<Sent> sentBeforeKill;
  for (int k = 0; k < kWindows; ++k)
    sentBeforeKill.push_back(AfterSecondHeader(sim.Log().Datagrams(k)));
  sim.Stop();

  const fs::path store = prefix.DriveC() / "NexrecFile";
  std::vector<int> expectedFrames;
  for (int k = 0; k < kWindows; ++k) {
    SCOPED_TRACE("window " + std::to_string(k + 1));
    // The window's one file.
    std::vector<fs::path> files;
    for (const auto& day : fs::directory_iterator(store))
      for (const auto& f : fs::directory_iterator(day.path()))
        if (f.path().filename().string().rfind((k < 9 ? "0" : "") + std::to_string(k + 1), 0) == 0)
          files.push_back(f.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string file = testing_support::ReadBytes(files[0]);
    const Sent& sent = sentBeforeKill[k];
    ASSERT_FALSE(sent.payloads.empty());
    // The file is the header and a run of the payloads as sent (its end may cut one).
    ASSERT_GE(file.size(), 1024u);
    ASSERT_EQ(file.substr(0, 1024), sent.header);
    size_t at = 1024, whole = 0;
    while (whole < sent.payloads.size() && at + sent.payloads[whole].size() <= file.size()) {
      ASSERT_EQ(file.compare(at, sent.payloads[whole].size(), sent.payloads[whole]), 0)
          << "payload " << whole;
      at += sent.payloads[whole++].size();
    }
    if (whole < sent.payloads.size()) {
      EXPECT_EQ(file.compare(at, file.size() - at, sent.payloads[whole], 0, file.size() - at), 0);
    }
    // Nothing sent earlier than a second before the kill is missing. (The last datagram
    // sent before the kill marks its time.)
    const auto killedAt = sent.at.back();
    size_t due = 0;
    while (due < sent.at.size() && sent.at[due] <= killedAt - 1s) ++due;
    EXPECT_GE(whole, due) << "of " << sent.payloads.size();
    // Decoded below, all files at once.
    testing_support::WriteBytes(prefix.Root() / ("body" + std::to_string(k) + ".ts"),
                                file.substr(1024));
    expectedFrames.push_back(static_cast<int>(
        (std::chrono::duration<double>(killedAt - 1s - sent.headerAt).count() - 1) * 25));
  }

  // Every file decodes: a frame for every 40 ms up to a second before the kill, less the
  // frames before the first key frame (at most one second of them). ffprobe counts them,
  // one process per file, side by side.
  std::string command = "cd '" + prefix.Root().string() + "' && for k in $(seq 0 " +
                        std::to_string(kWindows - 1) +
                        "); do ffprobe -v quiet -select_streams v:0 -count_frames -show_entries "
                        "stream=nb_read_frames -of default=nw=1:nk=1 body$k.ts > frames$k.txt & "
                        "done; wait";
  testing_support::RunCommand(command);
  for (int k = 0; k < kWindows; ++k) {
    SCOPED_TRACE("window " + std::to_string(k + 1));
    const std::string frames =
        testing_support::ReadBytes(prefix.Root() / ("frames" + std::to_string(k) + ".txt"));
    ASSERT_FALSE(frames.empty());
    ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(frames[0]))) << frames;
    EXPECT_GE(std::stoi(frames), expectedFrames[k]);
  }
}

}  // namespace
}  // namespace storage_test
