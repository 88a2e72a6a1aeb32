// Layouts, selection by the mouse, play together and stop all.
#include <QCheckBox>

#include "player/ui/skin_slider.h"
#include "tests/player/player_fixture.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora_test {
namespace {

using pelvora::kNineRects;
using pelvora::kQuadRects;
using pelvora::kSingleRect;
using pelvora::Nine;
using pelvora::Quad;
using pelvora::Single;

QRect Rect(const win::RECT& r) {
  return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

QPoint Centre(const win::RECT& r) {
  return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class MultiScreenTest : public PlaybackDialogTest {
 protected:
  // The panes whose video windows are visible, as a string of indexes ("0123").
  std::string Visible() const {
    std::string s;
    for (int i = 0; i < 9; ++i)
      if (dialog_->VideoWidget(i)->isVisible()) s += static_cast<char>('0' + i);
    return s;
  }
  // `count` list rows, each its own copy of one small recording.
  std::vector<std::string> MakeRows(int count) {
    const std::string first = MakeRecording("C:\\rows\\row00.Mp4", {.seconds = 8});
    std::vector<std::string> rows;
    for (int i = 0; i < count; ++i) {
      char path[32];
      std::snprintf(path, sizeof path, "C:\\rows\\row%02d.Mp4", i);
      if (i > 0) std::filesystem::copy_file(prefix_.Host(first), prefix_.Host(path));
      rows.push_back(path);
    }
    SetListRows(rows);
    return rows;
  }
};

TEST_F(MultiScreenTest, ClicksOnEdgesAndSeamsSelectNothing) {
  const QPoint points[] = {{367, 100}, {368, 100}, {200, 304}, {200, 305}, {15, 100}, {720, 100}};
  for (QPoint p : points) {
    ClickAt(p.x(), p.y());
    EXPECT_EQ(dialog_->Current(), 0) << p.x() << "," << p.y();
  }
  ClickAt(369, 100);
  EXPECT_EQ(dialog_->Current(), 1);
  ClickAt(366, 306);
  EXPECT_EQ(dialog_->Current(), 2);
  EXPECT_EQ(Text(5008), QStringLiteral(u"第3窗口"));
  // Outside the panes' area nothing is selected either.
  ClickAt(900, 500);
  EXPECT_EQ(dialog_->Current(), 2);
}

TEST_F(MultiScreenTest, LayoutCycleByCheckBoxAndDoubleClick) {
  ASSERT_EQ(Visible(), "0123");
  ClickAt(Centre(kQuadRects[2]).x(), Centre(kQuadRects[2]).y());
  ASSERT_EQ(dialog_->Current(), 2);

  Click(5015);  // Quad -> Single, the current pane enlarged
  EXPECT_EQ(dialog_->Layout(), Single);
  EXPECT_EQ(Visible(), "2");
  EXPECT_EQ(dialog_->VideoWidget(2)->geometry(), Rect(kSingleRect));
  ClickAt(300, 300);  // in Single clicks select nothing
  EXPECT_EQ(dialog_->Current(), 2);

  Click(5015);  // Single -> Nine
  EXPECT_EQ(dialog_->Layout(), Nine);
  EXPECT_EQ(Visible(), "012345678");
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(dialog_->VideoWidget(i)->geometry(), Rect(kNineRects[size_t(i)])) << i;

  Click(5015);  // Nine with pane 2 current -> Quad, pane 2 stays current
  EXPECT_EQ(dialog_->Layout(), Quad);
  EXPECT_EQ(Visible(), "0123");
  EXPECT_EQ(dialog_->Current(), 2);
  EXPECT_EQ(dialog_->VideoWidget(2)->geometry(), Rect(kQuadRects[2]));

  // Double-clicks: a pane of Quad alone, then all nine, then pane 6 alone.
  auto* split = dialog_->findChild<QCheckBox*>("5015");
  const QPoint q1 = Centre(kQuadRects[1]);
  DoubleClickAt(q1.x(), q1.y());
  EXPECT_EQ(dialog_->Layout(), Single);
  EXPECT_EQ(dialog_->Current(), 1);
  EXPECT_EQ(Visible(), "1");
  EXPECT_FALSE(split->isChecked());
  DoubleClickAt(400, 300);
  EXPECT_EQ(dialog_->Layout(), Nine);
  EXPECT_TRUE(split->isChecked());
  const QPoint n6 = Centre(kNineRects[6]);
  DoubleClickAt(n6.x(), n6.y());
  EXPECT_EQ(dialog_->Layout(), Single);
  EXPECT_EQ(dialog_->Current(), 6);
  EXPECT_EQ(Visible(), "6");
  EXPECT_EQ(dialog_->VideoWidget(6)->geometry(), Rect(kSingleRect));

  // A double-click outside the video area switches nothing.
  DoubleClickAt(900, 650);
  EXPECT_EQ(dialog_->Layout(), Single);
}

// The pane the operator enlarged stays current when a double-click brings all nine back, even
// though another pane of the nine lies under the pointer; the pane commands act on it.
TEST_F(MultiScreenTest, DoubleClickBackToNineKeepsTheEnlargedPane) {
  auto* split = dialog_->findChild<QCheckBox*>("5015");
  // From Quad: pane 2 enlarged and back at the same point, which lies over pane 6 of the nine.
  const QPoint lowerLeft(100, 500);
  DoubleClickAt(lowerLeft.x(), lowerLeft.y());
  ASSERT_EQ(dialog_->Layout(), Single);
  ASSERT_EQ(dialog_->Current(), 2);
  DoubleClickAt(lowerLeft.x(), lowerLeft.y());
  ASSERT_EQ(dialog_->Layout(), Nine);
  EXPECT_TRUE(split->isChecked());
  EXPECT_EQ(dialog_->Current(), 2);
  EXPECT_EQ(Text(5008), QStringLiteral(u"第3窗口"));

  // From Nine: pane 8 enlarged, back with the pointer over pane 3; then pane 5 over pane 1.
  const std::string rec = MakeRecording("C:\\rec\\kept.Mp4", {.seconds = 20});
  const struct {
    int chosen;
    int under;  // the pane of the nine under the pointer on the way back
  } cases[] = {{8, 3}, {5, 1}};
  for (const auto& c : cases) {
    const QPoint at = Centre(kNineRects[size_t(c.chosen)]);
    const QPoint back = Centre(kNineRects[size_t(c.under)]);
    DoubleClickAt(at.x(), at.y());
    ASSERT_EQ(dialog_->Layout(), Single) << c.chosen;
    ASSERT_EQ(dialog_->Current(), c.chosen);
    if (c.chosen == 5) OpenThroughButton(rec);
    DoubleClickAt(back.x(), back.y());
    EXPECT_EQ(dialog_->Layout(), Nine) << c.chosen;
    EXPECT_EQ(dialog_->Current(), c.chosen);
    EXPECT_EQ(Text(5008), QStringLiteral(u"第%1窗口").arg(c.chosen + 1));
  }
  // Pause acts on the enlarged pane, not on the one that was under the pointer.
  ASSERT_EQ(dialog_->Pane(5).state(), pelvora::Playing);
  Click(1001);
  EXPECT_EQ(dialog_->Pane(5).state(), pelvora::Paused);
  EXPECT_EQ(dialog_->TimerId(), 0u);
}

TEST_F(MultiScreenTest, SelectionMovesTimerSliderAndSound) {
  const std::string tone = MakeRecording("C:\\rec\\tone.Mp4", {.seconds = 20, .audio = true});
  OpenThroughButton(tone);
  Click(5014);  // sound on for pane 0
  ASSERT_EQ(dialog_->Pane(0).audioOn(), 1);
  ClickAt(Centre(kQuadRects[1]).x(), Centre(kQuadRects[1]).y());
  OpenThroughButton(MakeRecording("C:\\rec\\short.Mp4", {.seconds = 12}));
  Click(1001);  // pane 1 paused

  // To pane 0 (playing): the timer runs again and the slider follows its played time.
  ClickAt(Centre(kQuadRects[0]).x(), Centre(kQuadRects[0]).y());
  EXPECT_EQ(dialog_->TimerId(), 1u);
  EXPECT_EQ(dialog_->SeekSlider()->maximum(), 20);
  EXPECT_EQ(dialog_->Pane(0).audioOn(), 1);

  // To pane 1 (paused): the timer stops, the slider stays where pane 0 had it.
  const int sliderOfPane0 = dialog_->SeekSlider()->value();
  ClickAt(Centre(kQuadRects[1]).x(), Centre(kQuadRects[1]).y());
  EXPECT_EQ(dialog_->TimerId(), 0u);
  EXPECT_EQ(dialog_->SeekSlider()->value(), sliderOfPane0);
  EXPECT_EQ(dialog_->Pane(0).audioOn(), 1);  // kept for when pane 0 is current again
}

TEST_F(MultiScreenTest, PlayTogetherInQuadFillsFromTheFollowingRows) {
  const auto rows = MakeRows(8);
  SelectRows({2, 5});
  Click(5025);
  const int expected[] = {2, 5, 6, 7};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(dialog_->Pane(k).path(), rows[size_t(expected[k])]) << k;
    EXPECT_TRUE(dialog_->Pane(k).HasPlayer()) << k;
    EXPECT_EQ(dialog_->Pane(k).state(), pelvora::Playing) << k;
  }
  EXPECT_FALSE(dialog_->Pane(4).HasPlayer());
  EXPECT_EQ(dialog_->TimerId(), 1u);
  EXPECT_EQ(Text(5010), QString::fromStdString(rows[2]));

  // Near the end of the list the panes past the last row keep what they had.
  SelectRows({6});
  Click(5025);
  EXPECT_EQ(dialog_->Pane(0).path(), rows[6]);
  EXPECT_EQ(dialog_->Pane(1).path(), rows[7]);
  EXPECT_EQ(dialog_->Pane(2).path(), rows[6]);
  EXPECT_EQ(dialog_->Pane(3).path(), rows[7]);
  EXPECT_TRUE(dialog_->Pane(3).HasPlayer());
}

TEST_F(MultiScreenTest, PlayTogetherInNinePlaysTheFirstNineSelectedRows) {
  const auto rows = MakeRows(12);
  Click(5015);
  Click(5015);
  ASSERT_EQ(dialog_->Layout(), Nine);
  SelectRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  Click(5025);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(dialog_->Pane(k).path(), rows[size_t(k)]) << k;
    EXPECT_TRUE(dialog_->Pane(k).HasPlayer()) << k;
  }
  // One selected row in Nine: pane 0 only, the others untouched.
  const int32_t pane5 = dialog_->Pane(5).player();
  SelectRows({10});
  Click(5025);
  EXPECT_EQ(dialog_->Pane(0).path(), rows[10]);
  EXPECT_EQ(dialog_->Pane(1).path(), rows[1]);
  EXPECT_EQ(dialog_->Pane(5).player(), pane5);
}

TEST_F(MultiScreenTest, PlayTogetherRefusesSingleAndAnEmptySelection) {
  MakeRows(3);
  Click(5025);
  ASSERT_EQ(prompts_.Count(), 1u);
  EXPECT_EQ(prompts_.Records()[0].text, "请选择多个要同时回放的录像文件!");
  EXPECT_EQ(prompts_.Records()[0].caption, "信息提示");
  EXPECT_EQ(prompts_.Records()[0].type & win::MB_ICONMASK, win::MB_ICONWARNING);
  Click(5015);
  SelectRows({0, 1});
  Click(5025);
  ASSERT_EQ(prompts_.Count(), 2u);
  EXPECT_EQ(prompts_.Records()[1].text, "单画面下没必要同时回放!");
  for (int k = 0; k < 9; ++k) EXPECT_FALSE(dialog_->Pane(k).HasPlayer()) << k;
}

TEST_F(MultiScreenTest, StopAllClosesEveryPlayerAndKeepsTheLabels) {
  MakeRows(4);
  SelectRows({0, 1, 2, 3});
  Click(5025);
  ASSERT_TRUE(WaitUntil([&] { return Text(1057) != ""; }));
  const QString frame = Text(1057);
  const QString total = Text(1021);
  Click(5026);
  for (int k = 0; k < 9; ++k) {
    EXPECT_FALSE(dialog_->Pane(k).HasPlayer()) << k;
    EXPECT_EQ(dialog_->Pane(k).state(), k < 4 ? pelvora::Playing : pelvora::Idle) << k;
  }
  EXPECT_EQ(dialog_->TimerId(), 0u);
  EXPECT_EQ(dialog_->SeekSlider()->value(), dialog_->SeekSlider()->minimum());
  EXPECT_EQ(Text(1057), frame);
  EXPECT_EQ(Text(1021), total);
}

}  // namespace
}  // namespace pelvora_test
