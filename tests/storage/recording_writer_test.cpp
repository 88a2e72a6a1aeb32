// The recorder's writer: a bounded queue in front of a thread that writes. What it keeps and
// what it refuses when the disk stalls, files taking their bytes in turn, and what it reports
// when a write fails or a file loses its name.
#include "control/storage/recording_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "tests/support/temp_prefix.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using telvista::RecordingWriter;

// A disk that stalls every write while closed.
class Gate {
 public:
  Gate() {
    RecordingWriter::SetBeforeWriteHook([this] {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait_for(lock, 10s, [this] { return open_; });
      --waiting_;
    });
  }
  ~Gate() {
    Open();
    RecordingWriter::SetBeforeWriteHook(nullptr);
  }
  void Close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool WaitForWriter() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  int waiting_ = 0;
};

std::string Chunk(int i, size_t size) {
  return std::string(size, static_cast<char>('a' + i % 26));
}

win::File Create(const fs::path& path) {
  return win::File::Open(path.string(), win::Access::Write, win::Disposition::CreateAlways);
}

bool Push(RecordingWriter& w, const std::string& bytes, bool startsFile = false) {
  return w.Queue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), startsFile) ==
         RecordingWriter::Push::Queued;
}

class Writer : public ::testing::Test {
 protected:
  testing_support::TempPrefix prefix_;
  fs::path Path(const char* name) const { return prefix_.Root() / name; }
};

TEST_F(Writer, AStalledDiskLosesNothingUntilTheQueueIsFullThenWholePushesAreRefused) {
  Gate gate;
  constexpr size_t kCapacity = 64 * 1024, kDatagram = 1316;
  RecordingWriter writer({}, kCapacity);
  EXPECT_EQ(writer.Queue(reinterpret_cast<const uint8_t*>("x"), 1, false),
            RecordingWriter::Push::NoFile);
  writer.BeginFile(Create(Path("a.ts")));
  gate.Close();
  const std::string header(1024, 'H');
  ASSERT_TRUE(Push(writer, header, true));
  ASSERT_TRUE(gate.WaitForWriter());  // the writer is stuck in its first write
  // The queue takes payloads up to its size less the header reserve, then refuses them.
  std::string expected = header;
  int queued = 0, refused = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string d = Chunk(i, kDatagram);
    if (Push(writer, d)) {
      ++queued;
      expected += d;
    } else {
      ++refused;
    }
  }
  EXPECT_EQ(queued,
            static_cast<int>((kCapacity - 1024 - RecordingWriter::kHeaderReserve) / kDatagram));
  EXPECT_EQ(refused, 100 - queued);
  // The reserve still takes the header a new file begins with.
  writer.BeginFile(Create(Path("b.ts")));
  EXPECT_FALSE(Push(writer, Chunk(0, kDatagram)));
  EXPECT_TRUE(Push(writer, header, true));
  gate.Open();
  ASSERT_TRUE(writer.WaitWritten(10s));
  EXPECT_TRUE(Push(writer, "after"));  // room again
  ASSERT_TRUE(writer.WaitWritten(10s));
  EXPECT_EQ(testing_support::ReadBytes(Path("a.ts")), expected);
  EXPECT_EQ(testing_support::ReadBytes(Path("b.ts")), header + "after");
}

TEST_F(Writer, FilesTakeTheirBytesInTurnAndTheQueueWrapsAround) {
  constexpr size_t kCapacity = 8 * 1024;
  RecordingWriter writer({}, kCapacity);
  std::string expected[3];
  for (int f = 0; f < 3; ++f) {
    writer.BeginFile(Create(Path(f == 0 ? "0.ts" : f == 1 ? "1.ts" : "2.ts")));
    for (int i = 0; i < 40; ++i) {
      const std::string d = Chunk(f * 40 + i, 700 + i);
      // Wait for room rather than lose bytes: this test is about order, not pressure.
      for (int tries = 0; !Push(writer, d); ++tries) {
        ASSERT_LT(tries, 10000);
        std::this_thread::sleep_for(1ms);
      }
      expected[f] += d;
    }
  }
  writer.EndFile();
  EXPECT_EQ(writer.Queue(reinterpret_cast<const uint8_t*>("x"), 1, false),
            RecordingWriter::Push::NoFile);
  ASSERT_TRUE(writer.WaitWritten(10s));
  EXPECT_EQ(testing_support::ReadBytes(Path("0.ts")), expected[0]);
  EXPECT_EQ(testing_support::ReadBytes(Path("1.ts")), expected[1]);
  EXPECT_EQ(testing_support::ReadBytes(Path("2.ts")), expected[2]);
}

TEST_F(Writer, AFailedWriteAndAFileWithoutANameAreReported) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<uint64_t, int>> failed;
  std::vector<uint64_t> removed;
  RecordingWriter::Events events;
  events.writeFailed = [&](uint64_t file, int error) {
    std::lock_guard lock(mutex);
    failed.emplace_back(file, error);
    changed.notify_all();
  };
  events.fileRemoved = [&](uint64_t file) {
    std::lock_guard lock(mutex);
    removed.push_back(file);
    changed.notify_all();
  };
  RecordingWriter writer(events, 64 * 1024);

  // A full disk: /dev/full refuses every write with ENOSPC. Reported once; the rest of the
  // file's bytes are dropped.
  win::File full = win::File::Open("/dev/full", win::Access::Write, win::Disposition::OpenExisting);
  ASSERT_TRUE(full.IsOpen());
  const uint64_t first = writer.BeginFile(std::move(full));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Push(writer, Chunk(i, 1000)));
  ASSERT_TRUE(writer.WaitWritten(10s));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !failed.empty(); }));
    EXPECT_EQ(failed, (std::vector<std::pair<uint64_t, int>>{{first, ENOSPC}}));
  }

  // A file whose folder is removed: reported within about a second.
  fs::create_directories(Path("day"));
  const uint64_t second = writer.BeginFile(Create(Path("day") / "f.ts"));
  ASSERT_TRUE(Push(writer, "bytes"));
  ASSERT_TRUE(writer.WaitWritten(10s));
  fs::remove_all(Path("day"));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return !removed.empty(); }));
  EXPECT_EQ(removed, std::vector<uint64_t>{second});
  EXPECT_EQ(failed.size(), 1u);
}

}  // namespace
}  // namespace storage_test
