// The dialog's commands on the current pane, on real recordings.
#include <QCheckBox>
#include <QMouseEvent>
#include <algorithm>

#include "platform/clock.h"
#include "platform/prefix.h"
#include "player/ui/skin_slider.h"
#include "tests/player/player_fixture.h"
#include "tkl_player/TKL_PlayerExt.h"

namespace pelvora_test {
namespace {

using pelvora::Closed;
using pelvora::Idle;
using pelvora::Paused;
using pelvora::Playing;

// Drives the shown dialog through control ids. Each test starts with pane 0 current and idle,
// which the tests that open files without selecting a pane rely on.
class PaneCommandsTest : public PlaybackDialogTest {
 protected:
  // Makes a pane current by clicking the centre of its rectangle in the four-pane layout, then
  // checks that the dialog took it.
  void SelectPane(int pane) {
    const win::RECT& r = pelvora::kQuadRects[size_t(pane)];
    ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ASSERT_EQ(dialog_->Current(), pane);
  }
  void PressTimes(int id, int times) {
    for (int i = 0; i < times; ++i) Click(id);
  }
};

TEST_F(PaneCommandsTest, SpeedButtonsStepOnlyPlayingOrPausedPanes) {
  const std::string file = MakeRecording("C:\\rec\\speed.Mp4", {.seconds = 20});
  OpenThroughButton(file);
  // From 1.0, seven presses of 1032 step down by tenths to 0.3 and two more reach 0.1. Further
  // presses stay at that floor.
  PressTimes(1032, 7);
  EXPECT_EQ(Text(5021), "0.3");
  PressTimes(1032, 2);
  EXPECT_EQ(Text(5021), "0.1");
  PressTimes(1032, 3);
  EXPECT_EQ(Text(5021), "0.1");
  EXPECT_FLOAT_EQ(dialog_->Pane(0).speed(), 0.1f);

  // Pane 1 gets its own file and the label now shows pane 1's speed. Eight presses of 1031 from
  // 1.0 climb by whole steps to 9.0.
  SelectPane(1);
  OpenThroughButton(file);
  PressTimes(1031, 8);
  EXPECT_EQ(Text(5021), "9.0");
  // Beyond 9x the scanning speeds, key frames only, up to 64x.
  PressTimes(1031, 1);
  EXPECT_EQ(Text(5021), "16.0");
  PressTimes(1031, 3);
  EXPECT_EQ(Text(5021), "64.0");
  EXPECT_FLOAT_EQ(dialog_->Pane(1).speed(), 64.0f);
  // A paused pane takes the step too and keeps it for the next play: down the same steps.
  Click(1001);
  // Three presses walk 64 to 32, 16 and then 9, and a fourth reaches 8.
  PressTimes(1032, 3);
  EXPECT_EQ(Text(5021), "9.0");
  PressTimes(1032, 1);
  EXPECT_EQ(Text(5021), "8.0");
  Click(1000);
  EXPECT_FLOAT_EQ(dialog_->Pane(1).speed(), 8.0f);

  // Idle: neither the speed nor the label moves.
  SelectPane(2);
  ASSERT_EQ(dialog_->Pane(2).state(), Idle);
  EXPECT_EQ(Text(5021), "1.0");
  PressTimes(1031, 1);
  PressTimes(1032, 3);
  EXPECT_EQ(Text(5021), "1.0");
  EXPECT_FLOAT_EQ(dialog_->Pane(2).speed(), 1.0f);

  // Closed: the same.
  SelectPane(3);
  // One press reaches 2.0 while the pane plays. After 1005 closes the pane, two more presses leave
  // both the label and the speed at 2.0.
  OpenThroughButton(file);
  PressTimes(1031, 1);
  Click(1005);
  ASSERT_EQ(dialog_->Pane(3).state(), Closed);
  PressTimes(1031, 2);
  EXPECT_EQ(Text(5021), "2.0");
  EXPECT_FLOAT_EQ(dialog_->Pane(3).speed(), 2.0f);
}

TEST_F(PaneCommandsTest, PlayAfterStopDoesNothingAndReopeningStartsAgain) {
  const std::string file = MakeRecording("C:\\rec\\stop.Mp4", {.seconds = 20});
  OpenThroughButton(file);
  ASSERT_TRUE(
      WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(dialog_->Pane(0).player()) >= 1500; }));
  Click(1002);
  pelvora::PlayerPane& pane = dialog_->Pane(0);
  EXPECT_FALSE(pane.HasPlayer());
  EXPECT_EQ(pane.state(), Playing);  // stop keeps the state
  // The timer id is expected to be 0 while no player exists and 1 again after reopening.
  EXPECT_EQ(dialog_->TimerId(), 0u);
  EXPECT_EQ(dialog_->SeekSlider()->value(), dialog_->SeekSlider()->minimum());

  // With the state still Playing but no player, 1000 creates no player and starts no timer.
  Click(1000);
  EXPECT_FALSE(pane.HasPlayer());
  EXPECT_EQ(dialog_->TimerId(), 0u);

  OpenThroughButton(file);
  ASSERT_TRUE(pane.HasPlayer());
  // Less than a second played shows the reopened file starts from its beginning, not where the
  // stop happened.
  EXPECT_LT(RODIVODOD_FileGetPlayedTime(pane.player()), 1000u);
  EXPECT_EQ(dialog_->TimerId(), 1u);
}

TEST_F(PaneCommandsTest, CloseWithoutAPlayerStillMarksThePaneClosed) {
  ASSERT_EQ(dialog_->Pane(0).state(), Idle);
  Click(1005);
  // An idle pane goes straight to Closed, and no prompt is recorded on the way.
  EXPECT_EQ(dialog_->Pane(0).state(), Closed);
  EXPECT_EQ(prompts_.Count(), 0u);
}

TEST_F(PaneCommandsTest, OpenThatFailsShowsItsMessageAndLeavesNoPlayer) {
  // 4000 bytes of 'x' give the file dialog an existing file to return that is no recording.
  testing_support::WriteBytes(prefix_.Host("C:\\rec\\junk.Mp4"), std::string(4000, 'x'));
  OpenThroughButton("C:\\rec\\junk.Mp4");
  const auto records = prompts_.Records();
  // Two records are expected: the answered file dialog, then the failure message. The cancelled
  // open below records only the one file dialog.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].text, "打开录像文件失败！");
  EXPECT_EQ(records[1].caption, "打开录像文件失败");
  // Only the icon bits of the message type are compared, so the other flags are free to vary.
  EXPECT_EQ(records[1].type & win::MB_ICONMASK, win::MB_ICONINFORMATION);
  EXPECT_FALSE(dialog_->Pane(0).HasPlayer());
  EXPECT_EQ(dialog_->Pane(0).state(), Idle);
  EXPECT_EQ(dialog_->TimerId(), 0u);

  // A cancelled file dialog changes nothing either.
  prompts_.Clear();
  Click(1004);
  EXPECT_EQ(prompts_.Count(), 1u);
  EXPECT_FALSE(dialog_->Pane(0).HasPlayer());
}

TEST_F(PaneCommandsTest, SnapshotGoesToTheDriveOfTheDriveIndex) {
  // Drive index 3 is expected to land on F. F is mapped as a fixed drive of the prefix before a
  // dialog for index 3 replaces the default one.
  const auto fDrive = prefix_.MapDrive('F', platform::DriveType::Fixed);
  NewDialog(3);
  // The fake clock gives the 17-digit stem 20060613140509042: the date, hh mm ss, then three-digit
  // milliseconds.
  platform::SetFakeLocalTime(platform::MakeLocalTime(2006, 6, 13, 14, 5, 9, 42));
  struct Case {
    std::string path;
    const char* suffix;
  };
  // In the 40-character path the characters at indices 27 and 28 are "AB" from "rec-AB", and they
  // become the suffix. The 33-character path gets 00.
  const Case cases[] = {
      {"C:\\NexrecFile\\20060613\\031405.Mp4", "00"},         // 33 characters
      {"C:\\NexrecFile\\20060613\\rec-AB-long-1.Mp4", "AB"},  // 40 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(c.path.size() == 33 || c.path.size() == 40);
    OpenThroughButton(MakeRecording(c.path, {.seconds = 10}));
    ASSERT_TRUE(
        WaitUntil([&] { return RODIVODOD_FileGetPlayedFrame(dialog_->Pane(0).player()) > 0; }));
    prompts_.Clear();
    Click(1015);
    const std::string name =
        std::string("F:\\NexrecFile\\CapFile\\20060613140509042") + c.suffix + ".bmp";
    const auto records = prompts_.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, "图片保存至:\n" + name);
    EXPECT_EQ(records[0].caption, "抓取图片");
    const std::string bitmap = testing_support::ReadBytes(prefix_.Host(name));
    // A Windows bitmap file starts with the two bytes BM.
    EXPECT_EQ(bitmap.substr(0, 2), "BM");
  }
  // The capture folder exists on the mapped F drive afterwards.
  EXPECT_TRUE(std::filesystem::is_directory(fDrive / "NexrecFile" / "CapFile"));
}

TEST_F(PaneCommandsTest, SnapshotOfAnIdlePaneDoesNothing) {
  Click(1015);
  EXPECT_EQ(prompts_.Count(), 0u);
}

TEST_F(PaneCommandsTest, SliderReleaseSeeksThereAndPlays) {
  OpenThroughButton(MakeRecording("C:\\rec\\seek.Mp4", {.seconds = 30}));
  pelvora::PlayerPane& pane = dialog_->Pane(0);
  pelvora::SkinSlider* slider = dialog_->SeekSlider();
  // The maximum equals the recording's length in seconds, so each slider value is one second.
  ASSERT_EQ(slider->maximum(), 30);
  const QPoint start = slider->ThumbRect().center();
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &e);
  };
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  // Dragging half the slider's width from the thumb must land strictly between 8 and 30.
  const QPoint to = start + QPoint(slider->width() / 2, 0);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  // During the drag the pane is paused and there is no timer. The release resumes play with timer
  // 1 and keeps the dragged value.
  EXPECT_EQ(pane.state(), Paused);
  EXPECT_EQ(dialog_->TimerId(), 0u);
  const int p = slider->sliderPosition();
  ASSERT_GT(p, 8);
  ASSERT_LT(p, 30);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);

  EXPECT_EQ(pane.state(), Playing);
  EXPECT_EQ(dialog_->TimerId(), 1u);
  EXPECT_EQ(slider->value(), p);
  // The library seeks on its own thread: the played time jumps to p seconds, far sooner than
  // playing there from the start would take.
  const uint32_t target = static_cast<uint32_t>(p) * 1000u;
  // The 40 ms of slack lets the seek land on a frame just before the target. The 2 s upper bound
  // rules out having got there by playing on from the start.
  EXPECT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(pane.player()) + 40u >= target; },
                        std::chrono::seconds(3)));
  EXPECT_LT(RODIVODOD_FileGetPlayedTime(pane.player()), target + 2000u);
}

// While a file plays the thumb moves on every second, so a press aimed at it often lands on
// the channel just beside it. Every drag must still take the thumb along and seek where it is
// released: presses on the thumb, just before and just behind it, and far from it.
TEST_F(PaneCommandsTest, EveryDragOfThePlayingSliderSeeksWhereReleased) {
  OpenThroughButton(MakeRecording("C:\\rec\\drag.Mp4", {.seconds = 60}));
  pelvora::PlayerPane& pane = dialog_->Pane(0);
  pelvora::SkinSlider* slider = dialog_->SeekSlider();
  ASSERT_EQ(slider->maximum(), 60);
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, slider->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(slider, &e);
  };
  const int y = slider->height() / 2;
  const QRect channel = slider->ChannelRect();
  // x of the thumb's centre for a slider value.
  auto xOf = [&](int value) {
    // Maps values 1..maximum linearly onto the channel: value 1 sits at its left edge and the
    // maximum at left + width - 1, its right edge. With a maximum of 60, value 40 lies 39/59 of
    // the way along.
    return channel.left() + (value - 1) * (channel.width() - 1) / (slider->maximum() - 1);
  };
  const struct {
    const char* name;
    int pressOffset;  // from the thumb's centre, in pixels
    int toValue;      // where the drag ends
  } drags[] = {{"on the thumb", 0, 40},
               {"just behind the thumb", -12, 45},
               {"just before the thumb", 12, 20},
               {"far from the thumb", 200, 50},
               {"on the thumb, backwards", 0, 5}};
  for (const auto& d : drags) {
    SCOPED_TRACE(d.name);
    // Each drag starts from a playing pane, which is resumed if an earlier drag left it in another
    // state.
    if (pane.state() != Playing) Click(1000);
    ASSERT_EQ(pane.state(), Playing);
    const QPoint thumb = slider->ThumbRect().center();
    // The press is clamped into the channel, so the 200-pixel offset still lands on the slider, at
    // its far end if need be.
    const QPoint press(std::clamp(thumb.x() + d.pressOffset, channel.left(), channel.right()), y);
    send(QEvent::MouseButtonPress, press, Qt::LeftButton);
    const QPoint to(xOf(d.toValue), y);
    // A move to the midpoint comes before the final move, so the pointer travels in two moves
    // rather than one jump.
    send(QEvent::MouseMove, (press + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    EXPECT_EQ(pane.state(), Paused);
    EXPECT_NEAR(slider->sliderPosition(), d.toValue, 1) << "the thumb follows the pointer";
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(pane.state(), Playing);
    EXPECT_NEAR(slider->value(), d.toValue, 1);
    const uint32_t target = static_cast<uint32_t>(slider->value()) * 1000u;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const uint32_t t = RODIVODOD_FileGetPlayedTime(pane.player());
          // The same window as the single-drag test: from 40 ms before the target up to 2 s past
          // it.
          return t + 40u >= target && t < target + 2000u;
        },
        std::chrono::seconds(3)));
  }
}

TEST_F(PaneCommandsTest, SingleStepsMoveOneFrameEachWay) {
  OpenThroughButton(MakeRecording("C:\\rec\\step.Mp4", {.seconds = 10}));
  const int32_t player = dialog_->Pane(0).player();
  // Ten frames are played first so that the backward step below has an earlier frame to go to.
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedFrame(player) >= 10; }));
  Click(1001);
  // The library pauses on its own thread: wait until the frame stands still.
  uint32_t frame = 0;
  // Two reads 120 ms apart that agree show the frame has settled, and `frame` keeps that settled
  // value for the steps.
  ASSERT_TRUE(WaitUntil([&] {
    const uint32_t before = RODIVODOD_FileGetPlayedFrame(player);
    QTest::qWait(120);
    frame = RODIVODOD_FileGetPlayedFrame(player);
    return frame == before;
  }));
  Click(1008);
  // 1008 advances exactly one frame, 1012 returns to the settled frame, and the pane stays paused
  // through both.
  EXPECT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedFrame(player) == frame + 1; }));
  Click(1012);
  EXPECT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedFrame(player) == frame; }));
  EXPECT_EQ(dialog_->Pane(0).state(), Paused);
}

TEST_F(PaneCommandsTest, PlayBackwardsRunsThePaneBackAndPlayGoesForwardsAgain) {
  Click(pelvora::kPlayBackwardId);  // no player: nothing
  EXPECT_EQ(dialog_->Pane(0).state(), Idle);
  EXPECT_EQ(dialog_->TimerId(), 0u);

  OpenThroughButton(MakeRecording("C:\\rec\\back.Mp4", {.seconds = 20}));
  const int32_t player = dialog_->Pane(0).player();
  // Seeking to 10 s leaves room to run backwards, and the call must return 1.
  ASSERT_EQ(RODIVODOD_FileSetPlayTime(player, 10000), 1);
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) >= 10000; }));
  Click(pelvora::kPlayBackwardId);
  EXPECT_EQ(dialog_->Pane(0).state(), Playing);
  EXPECT_NE(dialog_->TimerId(), 0u);
  EXPECT_EQ(TKL_FileGetBackward(player), 1);
  const uint32_t from = RODIVODOD_FileGetPlayedTime(player);
  // Backward play shows as the played time falling a full second below its value when the run
  // started.
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) + 1000 <= from; }));
  // At a scanning speed it goes on backwards, key frames only.
  PressTimes(1031, 9);
  EXPECT_EQ(Text(5021), "16.0");
  const uint32_t fast = RODIVODOD_FileGetPlayedTime(player);
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) + 2000 <= fast; }));
  // Nine presses down retrace 9.0, then 8.0 and on down to 1.0.
  PressTimes(1032, 9);
  EXPECT_EQ(Text(5021), "1.0");

  Click(1000);
  // Play clears the backward flag, and the time must climb again by a second.
  EXPECT_EQ(TKL_FileGetBackward(player), 0);
  const uint32_t back = RODIVODOD_FileGetPlayedTime(player);
  ASSERT_TRUE(WaitUntil([&] { return RODIVODOD_FileGetPlayedTime(player) >= back + 1000; }));
}

TEST_F(PaneCommandsTest, SoundBoxSwitchesOnlyFilesWithSound) {
  OpenThroughButton(MakeRecording("C:\\rec\\mute.Mp4", {.seconds = 10}));
  // The recording made without audio reports stream type 1. Clicking 5014 then ticks the box but
  // leaves audioOn at 0.
  ASSERT_EQ(RODIVODOD_GetMediaStreamType(dialog_->Pane(0).player()), 1);
  Click(5014);
  EXPECT_TRUE(dialog_->findChild<QCheckBox*>("5014")->isChecked());
  EXPECT_EQ(dialog_->Pane(0).audioOn(), 0);

  SelectPane(1);
  OpenThroughButton(MakeRecording("C:\\rec\\tone.Mp4", {.seconds = 10, .audio = true}));
  // The recording with audio reports a different type, and each click on 5014 switches audioOn.
  ASSERT_NE(RODIVODOD_GetMediaStreamType(dialog_->Pane(1).player()), 1);
  Click(5014);  // unticks
  EXPECT_EQ(dialog_->Pane(1).audioOn(), 0);
  Click(5014);
  EXPECT_EQ(dialog_->Pane(1).audioOn(), 1);
}

}  // namespace
}  // namespace pelvora_test
