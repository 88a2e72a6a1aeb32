// The module as Telvista uses it: loaded, called and unloaded again and again in one
// process, with a QApplication owned by the caller.
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <thread>

#include "platform/library.h"
#include "platform/prompt.h"
#include "platform/qt/video_widget.h"
#include "tests/player/recording_fixture.h"
#include "tests/support/temp_prefix.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora_test {
namespace {

using PlayerDoModalFn = int (*)(int);

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed memory in quarantine; its leak check covers this build.
constexpr bool kHeapSizeTellsLeaks = false;
#else
constexpr bool kHeapSizeTellsLeaks = true;
#endif

// Bytes the allocator has handed out and not had back, over all arenas. Unlike the resident
// size it does not grow when the media threads of a later round get an arena of their own.
long HeapInUseKb() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long>((m.uordblks + m.hblkhd) / 1024);
}

// A handle the library gives out now; the handles made in between two of these are the
// ones the module made.
int32_t NextHandle() {
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  RODIVODOD_ReleasePlayer(h);
  return h;
}

QWidget* OpenDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "102" && w->isVisible()) return w;
  return nullptr;
}

class PelvoraModuleTest : public ::testing::Test {
 protected:
  testing_support::TempPrefix prefix_;
  platform::ScriptedPromptService prompts_;
  platform::ScopedPromptService scope_{&prompts_};
};

TEST_F(PelvoraModuleTest, LoadRunUnloadTwentyTimes) {
  const std::string file = MakeRecording("C:\\rec\\module.Mp4", {.seconds = 10});
  long heapAfterWarmUp = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    win::HMODULE module = win::LoadLibraryA(PELVORA_MODULE_PATH);
    ASSERT_NE(module, nullptr) << win::LastLoadError();
    auto doModal = reinterpret_cast<PlayerDoModalFn>(win::GetProcAddress(module, "PlayerDoModal"));
    ASSERT_NE(doModal, nullptr);

    const int32_t firstHandle = NextHandle();
    QString totalFrames;
    bool sawDialog = false;
    bool picturesShown = false;
    // Inside the modal loop: open and play a file through the open button, then exit.
    QTimer::singleShot(0, [&] {
      QWidget* dialog = OpenDialog();
      if (dialog == nullptr) return;
      sawDialog = true;
      prompts_.QueueFile(file);
      dialog->findChild<QPushButton*>("1004")->click();
      totalFrames = dialog->findChild<QLabel*>("1056")->text();
      auto* video = dialog->findChild<platform::VideoWidget*>("4101");
      picturesShown =
          video != nullptr && QTest::qWaitFor([video] { return video->FramesDrawn() > 0; }, 5000);
      dialog->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(doModal(round % 3), win::IDCANCEL);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(picturesShown);
    EXPECT_EQ(totalFrames, "000250");
    EXPECT_EQ(OpenDialog(), nullptr);
    EXPECT_TRUE(win::FreeLibrary(module));

    // Every player the call made is released.
    const int32_t lastHandle = NextHandle();
    ASSERT_GT(lastHandle, firstHandle + 1);
    for (int32_t h = firstHandle + 1; h < lastHandle; ++h)
      EXPECT_EQ(RODIVODOD_SetDisplayMode(h, 0, 0), 0) << "player " << h << " left open";
    if (round == 4) heapAfterWarmUp = HeapInUseKb();
  }
  // Allow some slack for caches that settle late, far below what fifteen leaked dialogs with
  // their players would take.
  if (kHeapSizeTellsLeaks) {
    EXPECT_LT(HeapInUseKb() - heapAfterWarmUp, 4 * 1024);
  }
}

TEST_F(PelvoraModuleTest, CallFromAThreadWithoutTheApplicationFails) {
  win::HMODULE module = win::LoadLibraryA(PELVORA_MODULE_PATH);
  ASSERT_NE(module, nullptr) << win::LastLoadError();
  auto doModal = reinterpret_cast<PlayerDoModalFn>(win::GetProcAddress(module, "PlayerDoModal"));
  ASSERT_NE(doModal, nullptr);
  int result = 0;
  std::thread([&] { result = doModal(0); }).join();
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(win::FreeLibrary(module));
}

TEST_F(PelvoraModuleTest, OnlyPlayerDoModalIsExported) {
  win::HMODULE module = win::LoadLibraryA(PELVORA_MODULE_PATH);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(win::GetProcAddress(module, "PlayerDoModal"), nullptr);
  EXPECT_EQ(win::GetProcAddress(module, "_ZN7pelvora10PlayerPane4PlayEv"), nullptr);
  win::FreeLibrary(module);
}

}  // namespace
}  // namespace pelvora_test
