// Loop recording and spill-over as a policy: real store folders and files in a temporary
// prefix, with free space reported by a fake that counts the files (so a deletion frees its
// bytes) or gives fixed figures. Runs everywhere: no file system of a given size is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "control/storage/loop_deletion.h"
#include "control/storage/storage_housekeeper.h"
#include "platform/file_in_use.h"
#include "tests/storage/storage_fixture.h"

namespace storage_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using telvista::StorageHousekeeper;
using telvista::StoragePlan;

constexpr size_t kFile = 100 * 1024;

class LoopRecording : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    drive_ = prefix_.MapDrive('D', platform::DriveType::Fixed);
    // Recordings, oldest first as loop recording must take them.
    for (const char* path : kRecordings) Put(path, kFile);
    // Everything else must stay.
    for (const char* path : kOthers) Put(path, kFile);
    fs::create_directories(drive_ / "NexrecFile" / "20061203");
    fs::create_symlink(prefix_.Host("D:\\other\\20061201\\01000000.Mp4"),
                       drive_ / "NexrecFile" / "20061203" / "05000000.Mp4");
  }
  StoragePlan Plan(int32_t reserveMB, bool loop = true) const {
    StoragePlan plan;
    plan.configuredDrive = 1;  // D:
    plan.enabled[1] = true;
    plan.loopRecording = loop;
    plan.reserveMB = reserveMB;
    return plan;
  }

  static constexpr const char* kRecordings[] = {
      "D:\\NexrecFile\\20061201\\02093000.Mp4",  // earlier start than window 1's file
      "D:\\NexrecFile\\20061201\\01100000.Mp4",
      "D:\\NexrecFile\\20061201\\03100000.Mp4",  // same time as window 1: by window
      "D:\\NexrecFile\\20061202\\16000000.mp4",  // midnight; extension in lower case
      "D:\\NexrecFile\\20061202\\04000001.MP4",
      "D:\\NexrecFile\\20061213\\01095900.Mp4",  // today
  };
  static constexpr const char* kOthers[] = {
      "D:\\NexrecFile\\20061201\\notes.txt",
      "D:\\NexrecFile\\20061201\\17100000.Mp4",       // no window 17
      "D:\\NexrecFile\\20061201\\01250000.Mp4",       // no hour 25
      "D:\\NexrecFile\\20061201\\0110000.Mp4",        // seven digits
      "D:\\NexrecFile\\20061201\\01100000.Mp4.part",  // another name
      "D:\\NexrecFile\\20061201\\old\\01000000.Mp4",  // deeper than the store defines
      "D:\\NexrecFile\\2006120\\01000000.Mp4",        // not a date folder
      "D:\\NexrecFile\\20061301\\01000000.Mp4",       // month 13
      "D:\\NexrecFile\\CapFile\\01100000.Mp4",        // snapshots
      "D:\\NexrecFile\\CapFile\\0120061201100000.bmp",
      "D:\\other\\20061201\\01000000.Mp4",  // outside the store
      "D:\\01000000.Mp4",
  };
  fs::path drive_;
};

TEST_F(LoopRecording, DeletesTheOldestRecordingsFirstAndNothingElse) {
  auto space = std::make_shared<FakeSpace>();
  // Capacity: every file plus 1 MiB free. A reserve of 1 MiB + 350 KiB needs four files.
  const uint64_t files = (std::size(kRecordings) + std::size(kOthers)) * kFile;
  space->SetCapacity('D', drive_, files + kMiB);
  // A recording in use (played, copied, clipped or recorded) is passed over.
  const fs::path inUse = prefix_.Host("D:\\NexrecFile\\20061201\\01100000.Mp4");
  const int fd = ::open(inUse.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(platform::MarkInUse(fd));

  // 1 MiB + 350 KiB: what is deletable before today's file covers it.
  telvista::LoopDeletion job;
  job.letter = 'D';
  job.reserveBytes = kMiB + 350 * 1024;
  job.today = "20061213";
  job.freeNow = [&] { return std::optional<uint64_t>(space->Query('D')->freeBytes); };
  std::vector<std::string> deleted;
  job.deleted = [&](const std::string& path) { deleted.push_back(path); };
  const auto result = telvista::DeleteOldestRecordings(job, space->Query('D')->freeBytes);
  EXPECT_TRUE(result.reserveMet);
  EXPECT_EQ(result.deletedFiles, 4);
  EXPECT_EQ(deleted,
            (std::vector<std::string>{
                "D:\\NexrecFile\\20061201\\02093000.Mp4", "D:\\NexrecFile\\20061201\\03100000.Mp4",
                "D:\\NexrecFile\\20061202\\16000000.mp4",  // 00:00:00, window 16
                "D:\\NexrecFile\\20061202\\04000001.MP4",  // 00:00:01
            }));
  EXPECT_TRUE(Exists("D:\\NexrecFile\\20061201\\01100000.Mp4"));  // in use
  EXPECT_TRUE(Exists("D:\\NexrecFile\\20061213\\01095900.Mp4"));  // newer than needed
  for (const char* path : kOthers) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_TRUE(fs::is_symlink(drive_ / "NexrecFile" / "20061203" / "05000000.Mp4"));
  // The emptied earlier day is gone; the day with files left stays.
  EXPECT_FALSE(Exists("D:\\NexrecFile\\20061202"));
  EXPECT_TRUE(Exists("D:\\NexrecFile\\20061201"));

  // Once the file is closed it can go, but recordings that cannot buy the reserve back are
  // not thrown away for it...
  ::close(fd);
  job.reserveBytes = 100 * kMiB;
  deleted.clear();
  EXPECT_EQ(telvista::DeleteOldestRecordings(job, space->Query('D')->freeBytes).deletedFiles, 0);
  // ...unless nothing else can take new files: then oldest first, whatever it takes, and
  // still nothing but recordings.
  job.onlyIfEnough = false;
  const auto all = telvista::DeleteOldestRecordings(job, space->Query('D')->freeBytes);
  EXPECT_FALSE(all.reserveMet);
  EXPECT_EQ(deleted, (std::vector<std::string>{"D:\\NexrecFile\\20061201\\01100000.Mp4",
                                               "D:\\NexrecFile\\20061213\\01095900.Mp4"}));
  for (const char* path : kOthers) EXPECT_TRUE(Exists(path)) << path;
  EXPECT_TRUE(Exists("D:\\NexrecFile\\20061213"));  // today's folder stays, empty
}

TEST_F(LoopRecording, TheHousekeeperKeepsTheReserveAndLogsEachDeletion) {
  auto space = std::make_shared<FakeSpace>();
  const uint64_t files = (std::size(kRecordings) + std::size(kOthers)) * kFile;
  space->SetCapacity('D', drive_, files + kMiB);
  StorageHousekeeper::Options options;
  options.probe = space;
  // 1 MiB + 150 KiB: two files.
  StoragePlan plan = Plan(1);
  StorageHousekeeper housekeeper(plan, options);
  housekeeper.RunPass();  // reserve of 1 MiB: met, nothing to do
  EXPECT_TRUE(LogLines().empty());
  Put("D:\\NexrecFile\\20061213\\01100000.Mp4", 150 * 1024);  // recording goes on
  housekeeper.RunPass();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "自动删除最早的录像文件：D:\\NexrecFile\\20061201\\02093000.Mp4",
                            "自动删除最早的录像文件：D:\\NexrecFile\\20061201\\01100000.Mp4",
                        }));
  EXPECT_EQ(housekeeper.RecordingDrive(), 'D');
  EXPECT_GE(space->Query('D')->freeBytes, kMiB);

  // Loop recording off: nothing is deleted.
  plan.loopRecording = false;
  housekeeper.SetPlan(plan);
  Put("D:\\NexrecFile\\20061213\\01103000.Mp4", 300 * 1024);
  housekeeper.RunPass();
  EXPECT_EQ(LogLines().size(), 3u);  // and one line: no other drive can take the files
  EXPECT_TRUE(Exists("D:\\NexrecFile\\20061201\\03100000.Mp4"));
}

TEST_F(LoopRecording, FootageIsNotThrownAwayForAReserveItCannotBuy) {
  prefix_.MapDrive('F', platform::DriveType::Fixed);
  auto space = std::make_shared<FakeSpace>();
  const uint64_t files = (std::size(kRecordings) + std::size(kOthers)) * kFile;
  // 7.6 MiB free; the recordings give 600 KiB more: above the 8 MiB a new file needs, short
  // of the 10 MiB reserve.
  space->SetCapacity('D', drive_, files + 7 * kMiB + 600 * 1024);
  space->SetFixed('F', 50ull << 30, 100ull << 30);
  StoragePlan plan = Plan(10);
  plan.enabled[3] = true;  // F:
  StorageHousekeeper::Options options;
  options.probe = space;
  StorageHousekeeper housekeeper(plan, options);
  housekeeper.RunPass();
  EXPECT_EQ(housekeeper.RecordingDrive(), 'F');
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{"D:盘空间不足且没有可删除的录像，新的录像文件存放到F:盘"}));
  for (const char* path : kRecordings) EXPECT_TRUE(Exists(path)) << path;
  // While F: takes the files, D:'s footage stays.
  housekeeper.RunPass();
  for (const char* path : kRecordings) EXPECT_TRUE(Exists(path)) << path;

  // F: full too, with nothing of its own to delete: nowhere else can take files, so D:'s
  // recordings go, oldest first, and recording goes back there.
  space->SetFixed('F', kMiB, 100ull << 30);
  housekeeper.RunPass();
  EXPECT_EQ(housekeeper.RecordingDrive(), 'D');
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u + std::size(kRecordings) + 1);
  EXPECT_EQ(lines[1], "自动删除最早的录像文件：D:\\NexrecFile\\20061201\\02093000.Mp4");
  EXPECT_EQ(lines.back(), "新的录像文件重新存放到D:盘");
  for (const char* path : kOthers) EXPECT_TRUE(Exists(path)) << path;
}

TEST(ReserveBytes, IsTheUsersFigureOrTheLargerOf2GiBAndTwoPercent) {
  EXPECT_EQ(telvista::ReserveBytes(0, 50ull << 30), 2048 * kMiB);     // 50 GiB drive
  EXPECT_EQ(telvista::ReserveBytes(0, 1000ull << 30), 20ull << 30);   // 2 % of 1000 GiB
  EXPECT_EQ(telvista::ReserveBytes(-5, 50ull << 30), 2048 * kMiB);    // nonsense: automatic
  EXPECT_EQ(telvista::ReserveBytes(500, 1000ull << 30), 500 * kMiB);  // as chosen
  EXPECT_EQ(telvista::ReserveBytes(INT32_MAX, 1ull << 30), uint64_t{INT32_MAX} * kMiB);
}

class SpillOver : public StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    prefix_.MapDrive('D', platform::DriveType::Fixed);
    prefix_.MapDrive('E', platform::DriveType::Removable);
    prefix_.MapDrive('F', platform::DriveType::Fixed);
    prefix_.MapDrive('G', platform::DriveType::Fixed);
    space_ = std::make_shared<FakeSpace>();
    for (char d : {'C', 'D', 'E', 'F', 'G'}) space_->SetFixed(d, 50ull << 30, 100ull << 30);
    plan_.configuredDrive = 1;                           // D:
    for (int d : {0, 1, 2, 3}) plan_.enabled[d] = true;  // C: D: E: F:, not G:
    plan_.reserveMB = 1024;
    StorageHousekeeper::Options options;
    options.probe = space_;
    housekeeper_ = std::make_unique<StorageHousekeeper>(plan_, options);
  }
  char Pass() {
    housekeeper_->RunPass();
    return housekeeper_->RecordingDrive();
  }
  std::shared_ptr<FakeSpace> space_;
  StoragePlan plan_;
  std::unique_ptr<StorageHousekeeper> housekeeper_;
};

TEST_F(SpillOver, NewFilesGoToTheNextEnabledFixedDriveWithSpaceAndComeBack) {
  EXPECT_EQ(Pass(), 'D');
  // D: full with nothing to delete: E: is removable, so F:.
  space_->SetFixed('D', 100 * kMiB, 100ull << 30);
  EXPECT_EQ(Pass(), 'F');
  EXPECT_EQ(Pass(), 'F');
  // F: full too: after the last drive comes C:.
  space_->SetFixed('F', 10 * kMiB, 100ull << 30);
  EXPECT_EQ(Pass(), 'C');
  // D: has its reserve again: recording goes back.
  space_->SetFixed('D', 2ull << 30, 100ull << 30);
  EXPECT_EQ(Pass(), 'D');
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "D:盘空间不足且没有可删除的录像，新的录像文件存放到F:盘",
                            "F:盘空间不足且没有可删除的录像，新的录像文件存放到C:盘",
                            "新的录像文件重新存放到D:盘",
                        }));
}

TEST_F(SpillOver, ADriveThatCannotBeWrittenIsPassedOver) {
  struct Case {
    const char* what;
    std::function<void()> arrange, undo;
  } cases[] = {
      {"removed", [&] { space_->Remove('D'); },
       [&] { space_->SetFixed('D', 50ull << 30, 100ull << 30); }},
      {"read-only", [&] { space_->SetFixed('D', 50ull << 30, 100ull << 30, true); },
       [&] { space_->SetFixed('D', 50ull << 30, 100ull << 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    EXPECT_EQ(Pass(), 'F');
    EXPECT_EQ(LogLines().back(), "D:盘无法写入，新的录像文件存放到F:盘");
    c.undo();
    EXPECT_EQ(Pass(), 'D');
  }
  // A write that failed with an I/O error: D: is passed over for a while. A full disk is a
  // matter of space, which the next pass measures.
  housekeeper_->ReportWriteFailure('D', ENOSPC);
  EXPECT_EQ(Pass(), 'D');
  housekeeper_->ReportWriteFailure('D', EIO);
  EXPECT_EQ(Pass(), 'F');
  EXPECT_EQ(Pass(), 'F');
}

TEST_F(SpillOver, WhenNoDriveHasItsReserveTheFirstThatCanTakeDataIsUsed) {
  // Every drive below its reserve: the first one in turn with room for files is used.
  for (char d : {'C', 'D', 'F'}) space_->SetFixed(d, 500 * kMiB, 100ull << 30);
  EXPECT_EQ(Pass(), 'D');
  space_->SetFixed('D', kMiB, 100ull << 30);
  EXPECT_EQ(Pass(), 'F');
  // None with room at all: one line, however many passes; the drive stays.
  for (char d : {'C', 'F'}) space_->SetFixed(d, kMiB, 100ull << 30);
  EXPECT_EQ(Pass(), 'F');
  EXPECT_EQ(Pass(), 'F');
  EXPECT_EQ(CountLines("所有录像磁盘都已写满或无法写入，暂时无法录像"), 1u);
  // G: has room but is not enabled: never used.
  EXPECT_EQ(space_->Query('G')->freeBytes, 50ull << 30);
  space_->SetFixed('C', 5ull << 30, 100ull << 30);
  EXPECT_EQ(Pass(), 'C');
  EXPECT_EQ(LogLines().back(), "F:盘空间不足且没有可删除的录像，新的录像文件存放到C:盘");
}

TEST_F(SpillOver, TheThreadRunsPassesByItselfAndOnRequest) {
  housekeeper_->Start();
  space_->SetFixed('D', 0, 100ull << 30);
  // A request runs a pass that starts after it: the new figures count.
  housekeeper_->CheckNow(10s);
  EXPECT_EQ(housekeeper_->RecordingDrive(), 'F');
  space_->SetFixed('D', 50ull << 30, 100ull << 30);
  // The one-second pass finds it without being asked.
  const uint64_t passes = housekeeper_->Passes();
  for (int i = 0; i < 1000 && housekeeper_->Passes() < passes + 2; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(housekeeper_->RecordingDrive(), 'D');
  housekeeper_->Stop();
  housekeeper_->Stop();
}

}  // namespace
}  // namespace storage_test
