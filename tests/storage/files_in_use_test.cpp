// Loop recording never deletes a recording that the playback side has open: one playing in
// the media library's file mode, one being copied (the kernel copy of the platform layer),
// one being clipped (the clip writer). Each holds its file's in-use mark only while it has
// the file open; the housekeeping pass that follows takes it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "control/storage/storage_housekeeper.h"
#include "platform/files.h"
#include "platform/headless_window.h"
#include "player/library/clip_writer.h"
#include "tests/storage/storage_fixture.h"
#include "tkl_player/TKL_Player.h"
#include "tools/mediasource/media_source.h"

namespace storage_test {
namespace {

using namespace std::chrono_literals;

// Holds the thread that reports progress until released.
class Latch {
 public:
  void Hold() {
    std::unique_lock lock(mutex_);
    held_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, 20s, [this] { return released_; });
  }
  bool WaitHeld() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [this] { return held_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false, released_ = false;
};

class HeldProgress : public pelvora::ProgressSink {
 public:
  explicit HeldProgress(Latch& latch) : latch_(latch) {}
  void ShowProgress() override {}
  void SetProgress(int) override {
    if (!once_) latch_.Hold();
    once_ = true;
  }
  void HideProgress() override {}

 private:
  Latch& latch_;
  bool once_ = false;
};

class FilesInUse : public StorageFixture {};

TEST_F(FilesInUse, RecordingsBeingPlayedCopiedOrClippedAreNeverDeleted) {
  const auto drive = prefix_.MapDrive('D', platform::DriveType::Fixed);
  const std::string played = "D:\\NexrecFile\\20061201\\01000000.Mp4";
  const std::string copied = "D:\\NexrecFile\\20061201\\02000000.Mp4";
  const std::string clipped = "D:\\NexrecFile\\20061201\\03000000.Mp4";
  const std::string idle = "D:\\NexrecFile\\20061202\\01000000.Mp4";
  // A real recording to play; the others only need bytes.
  mediasource::SourceConfig picture;
  picture.width = 176;
  picture.height = 144;
  std::string error;
  std::filesystem::create_directories(prefix_.Host("D:\\NexrecFile\\20061201"));
  ASSERT_TRUE(mediasource::WriteRecording(picture, 2, prefix_.Host(played), &error)) << error;
  Put(copied, 2 * kMiB);
  Put(clipped, 2 * kMiB);
  Put(idle, 2 * kMiB);

  platform::HeadlessWindow video(176, 144);
  const int32_t player = RODIVODOD_CreatePlayer(5, 0);
  ASSERT_GE(player, 0);
  RODIVODOD_SetVideoWindow(player, &video, 0);
  ASSERT_EQ(RODIVODOD_FileOpen(player, played.c_str()), 1);

  Latch copying, clipping;
  std::thread copy([&] {
    win::CopyFileExA(copied, "C:\\copy.Mp4", true, [&](uint64_t, uint64_t) {
      copying.Hold();
      return true;
    });
  });
  std::thread clip([&] {
    HeldProgress progress(clipping);
    pelvora::WriteClip(clipped, "C:\\clip.Mp4", 0, 2 * kMiB - 1024, progress);
  });
  ASSERT_TRUE(copying.WaitHeld());
  ASSERT_TRUE(clipping.WaitHeld());

  // A reserve that every recording of D: together cannot buy: loop recording whatever it
  // takes (F: can take nothing either).
  auto space = std::make_shared<FakeSpace>();
  space->SetCapacity('D', drive, 7 * kMiB);
  telvista::StoragePlan plan;
  plan.configuredDrive = 1;
  plan.enabled[1] = true;
  plan.reserveMB = 100;
  telvista::StorageHousekeeper::Options options;
  options.probe = space;
  telvista::StorageHousekeeper housekeeper(plan, options);
  housekeeper.RunPass();
  EXPECT_FALSE(Exists(idle));
  EXPECT_TRUE(Exists(played));
  EXPECT_TRUE(Exists(copied));
  EXPECT_TRUE(Exists(clipped));

  // Done with each: the next pass takes it.
  copying.Release();
  copy.join();
  housekeeper.RunPass();
  EXPECT_FALSE(Exists(copied));
  EXPECT_TRUE(Exists(played));
  clipping.Release();
  clip.join();
  housekeeper.RunPass();
  EXPECT_FALSE(Exists(clipped));
  EXPECT_TRUE(Exists(played));
  RODIVODOD_FileClose(player);
  RODIVODOD_ReleasePlayer(player);
  housekeeper.RunPass();
  EXPECT_FALSE(Exists(played));
  // The copy and the clip were made from the files they held.
  EXPECT_EQ(std::filesystem::file_size(prefix_.Host("C:\\copy.Mp4")), 2 * kMiB);
  EXPECT_EQ(std::filesystem::file_size(prefix_.Host("C:\\clip.Mp4")), 2 * kMiB - 1024);
  EXPECT_EQ(CountLines("自动删除最早的录像文件：" + played), 1u);
}

}  // namespace
}  // namespace storage_test
