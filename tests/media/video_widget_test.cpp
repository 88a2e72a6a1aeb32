// The Qt video window: pictures drawn in turn at the widget's size, idle picture, messages on
// the UI thread, and real pictures from the media library.
#include "platform/qt/video_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <thread>

#include "tests/media/shared_media.h"
#include "tkl_player/TKL_Player.h"

namespace {

// Every pixel gets bgra's bytes low first, so 0xff0000ff gives ff 00 00 ff. The stride is width *
// 4 with no padding.
std::shared_ptr<platform::VideoFrame> Solid(int w, int h, uint32_t bgra, uint64_t seq) {
  auto f = std::make_shared<platform::VideoFrame>();
  f->width = w;
  f->height = h;
  f->stride = w * 4;
  f->sequence = seq;
  f->pixels.resize(static_cast<size_t>(f->stride) * h);
  for (size_t i = 0; i < f->pixels.size(); i += 4)
    for (int k = 0; k < 4; ++k) f->pixels[i + k] = static_cast<uint8_t>(bgra >> (8 * k));
  return f;
}

// Spins the Qt event loop in slices of up to 20 ms until pred holds, or returns false after ms
// milliseconds. Posted frames and messages are handled only while this runs.
template <typename Pred>
bool ProcessUntil(Pred pred, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

class VideoWidgetTest : public ::testing::Test {
 protected:
  // A QApplication must exist before any widget. It is made once and kept for the whole binary,
  // and argc and argv are static because QApplication keeps referring to them.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "video_widget_test";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }
};

TEST_F(VideoWidgetTest, PicturesWaitingAreDrawnInTurnAtTheWidgetSize) {
  platform::VideoWidget w;
  w.resize(200, 100);
  w.show();
  int tw = 0, th = 0;
  w.TargetSize(&tw, &th);
  EXPECT_EQ(tw, 200);
  EXPECT_EQ(th, 100);

  // Five pictures from another thread before the UI thread runs: the oldest gives way, the
  // other four are drawn in turn, the newest last.
  std::thread t([&] {
    // 0xff0000ff * i wraps at 32 bits, so each of the five frames gets its own colour.
    for (uint64_t i = 1; i <= 5; ++i) w.PresentFrame(Solid(100, 50, 0xff0000ffu * i, i));
  });
  t.join();
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame() != nullptr; }));
  EXPECT_EQ(w.ShownFrame()->sequence, 2u);
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame()->sequence == 3u; }));
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame()->sequence == 5u; }));
  const QImage grabbed = w.grab().toImage();
  EXPECT_EQ(grabbed.size(), QSize(200, 100)) << "drawn at the widget's size";
  // For i = 5 the colour wraps to 0xfb0004fb. Its low 24 bits, 0x0004fb, are the red, green and
  // blue the drawn pixel must have.
  EXPECT_EQ(grabbed.pixel(150, 80) & 0xffffff, (0xff0000ffu * 5) & 0xffffff);

  QPixmap idle(10, 10);
  idle.fill(Qt::green);
  w.SetIdlePicture(idle);
  // With no frame left, the idle picture fills the widget's centre.
  w.ClearFrame();
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame() == nullptr; }));
  EXPECT_EQ(w.grab().toImage().pixel(100, 50), QColor(Qt::green).rgb());
}

TEST_F(VideoWidgetTest, PostedMessagesReachTheHandlerOnTheUiThread) {
  platform::VideoWidget w;
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
  QThread* handlerThread = nullptr;
  w.SetHandler([&](uint32_t m, uintptr_t wp, intptr_t lp) {
    got.emplace_back(m, wp, lp);
    handlerThread = QThread::currentThread();
  });
  // PostMessage is called off the UI thread; the handler may run only later, when the UI thread
  // processes events.
  std::thread t([&] { EXPECT_TRUE(w.PostMessage(0x0900, 7, -2)); });
  t.join();
  ASSERT_TRUE(ProcessUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got.front(), std::make_tuple(0x0900u, uintptr_t{7}, intptr_t{-2}));
  EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
}

TEST_F(VideoWidgetTest, ShowsTheLibrarysPictures) {
  platform::VideoWidget w;
  w.resize(352, 288);
  w.show();
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  ASSERT_EQ(RODIVODOD_SetVideoWindow(h, static_cast<platform::Window*>(&w), 0), 1);
  ASSERT_EQ(RODIVODOD_FileOpen(h, media_test::Media().video.c_str()), 1);
  ASSERT_EQ(RODIVODOD_FileStepPlay(h, 1), 1);
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame() != nullptr; }));
  // 352 is the CIF width of the shared video and also the widget's width.
  EXPECT_EQ(w.ShownFrame()->width, 352);
  // The channel label's black box sits in the top left corner of the test picture.
  const QImage img = w.grab().toImage();
  EXPECT_LT(qGray(img.pixel(3, 3)), 40);
  EXPECT_GT(qGray(img.pixel(5, 20)), 200) << "a stroke of the 'C'";
  // Releasing the player closes its file, which must leave the widget with no frame.
  RODIVODOD_ReleasePlayer(h);
  ASSERT_TRUE(ProcessUntil([&] { return w.ShownFrame() == nullptr; }))
      << "closing the file clears the window";
}

}  // namespace
