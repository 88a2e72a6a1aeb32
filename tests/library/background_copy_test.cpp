#include "player/library/background_copy.h"

#include <gmock/gmock.h>

#include "tests/library/progress_recorder.h"
#include "tests/library/store_fixture.h"

namespace {

using library_test::Pattern;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

const std::string kSource = "D:\\NexrecFile\\20061213\\05120000.Mp4";

class Copy : public library_test::StoreTest {
 protected:
  void WriteSource(const std::string& bytes) { WriteBytes(Host(kSource), bytes); }
  // The percentages between "show" and "hide", checked to be in that frame.
  std::vector<int> Positions() {
    auto events = progress_.Events();
    EXPECT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "show");
    EXPECT_EQ(events.back(), "hide");
    std::vector<int> out;
    for (size_t i = 1; i + 1 < events.size(); ++i) out.push_back(std::stoi(events[i]));
    return out;
  }

  // Starts a copy of `bytes` to C:\copy.mp4 that waits at its start until let go or cancelled.
  void StartHeldCopy(const std::string& bytes) {
    WriteSource(bytes);
    prompts_.QueueFile("C:\\copy.mp4");
    progress_.Hold(job_);
    pelvora::StartCopy(job_, progress_, nullptr, kSource);
    ASSERT_TRUE(progress_.WaitShown());
  }

  library_test::ProgressRecorder progress_;
  pelvora::FileJob job_;  // ends its worker before the recorder goes
};

TEST_F(Copy, CopiesInTheBackgroundWithProgressShownMovingAndHidden) {
  const std::string bytes = Pattern(20 << 20);
  WriteSource(bytes);
  prompts_.QueueFile("C:\\backup.mp4");
  pelvora::StartCopy(job_, progress_, nullptr, kSource);
  job_.WaitForWorker();

  EXPECT_FALSE(job_.Busy());
  EXPECT_TRUE(ReadBytes(Host("C:\\backup.mp4")) == bytes);
  auto positions = Positions();
  ASSERT_FALSE(positions.empty());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GT(positions.size(), 1u);  // it moves, not only at the end
  EXPECT_EQ(positions.back(), 100);

  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_TRUE(records[0].fileDialog);
  const auto& request = records[0].request;
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.title, "录像文件另存为：");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].first, "音视频文件 (*.mp4,*.mpg,*.264,*.dat,*.avi)");
  EXPECT_EQ(request.filters[0].second, "*.mp4;*.mpg;*.264;*.dat;*.avi");
  EXPECT_EQ(request.filters[1].first, "所有文件");
  EXPECT_EQ(request.defaultExtension, "*");
}

TEST_F(Copy, EmptySourceLeavesTheBarWhereItIs) {
  WriteSource("");
  prompts_.QueueFile("C:\\empty.mp4");
  pelvora::StartCopy(job_, progress_, nullptr, kSource);
  job_.WaitForWorker();
  EXPECT_THAT(progress_.Events(), ::testing::ElementsAre("show", "hide"));
  EXPECT_TRUE(std::filesystem::exists(Host("C:\\empty.mp4")));
}

TEST_F(Copy, ExistingTargetIsNeverOverwrittenAndNothingIsSaid) {
  WriteSource(Pattern(5000));
  WriteBytes(Host("C:\\keep.mp4"), "keep");
  // The second differs from the source only in letter case: it passes the same-name test
  // and then finds the source itself in its way.
  for (std::string target : {"C:\\keep.mp4", "d:\\nexrecfile\\20061213\\05120000.mp4"}) {
    SCOPED_TRACE(target);
    progress_.Clear();
    prompts_.Clear();
    prompts_.QueueFile(target);
    pelvora::StartCopy(job_, progress_, nullptr, kSource);
    job_.WaitForWorker();
    EXPECT_EQ(prompts_.Count(), 1u);  // the save dialog only
    EXPECT_EQ(progress_.Events().front(), "show");
    EXPECT_EQ(progress_.Events().back(), "hide");
    EXPECT_FALSE(job_.Busy());
  }
  EXPECT_EQ(ReadBytes(Host("C:\\keep.mp4")), "keep");
  EXPECT_TRUE(ReadBytes(Host(kSource)) == Pattern(5000));
}

TEST_F(Copy, RefusalsReleaseTheJobAndStartNothing) {
  WriteSource(Pattern(100));
  struct Case {
    const char* name;
    std::string source;
    std::optional<std::string> chosen;
    std::vector<platform::ScriptedPromptService::Record> messages;
  } cases[] = {
      {"empty source",
       "",
       std::nullopt,
       {{false,
         "当前录像文件为空，请指定录像文件   ",
         "录像回放",
         win::MB_OK | win::MB_ICONQUESTION,
         {}}}},
      {"dialog cancelled", kSource, std::nullopt, {}},
      {"same name",
       kSource,
       kSource,
       {{false, "另存为的文件名不能同原文件名相同！", "", win::MB_OK, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.Clear();
    prompts_.QueueFile(c.chosen);
    pelvora::StartCopy(job_, progress_, nullptr, c.source);
    std::vector<platform::ScriptedPromptService::Record> messages;
    for (const auto& r : prompts_.Records())
      if (!r.fileDialog) messages.push_back(r);
    ASSERT_EQ(messages.size(), c.messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].text, c.messages[i].text);
      EXPECT_EQ(messages[i].caption, c.messages[i].caption);
      EXPECT_EQ(messages[i].type, c.messages[i].type);
    }
    EXPECT_FALSE(job_.Busy());
  }
  EXPECT_TRUE(progress_.Events().empty());
}

TEST_F(Copy, ExitGuardAsksWhileBusyAndNoKeepsTheCopyRunning) {
  EXPECT_TRUE(pelvora::ConfirmExit(job_, nullptr));
  EXPECT_EQ(prompts_.Count(), 0u);

  const std::string bytes = Pattern(3 << 20);
  StartHeldCopy(bytes);

  prompts_.QueueAnswer(win::IDNO);
  EXPECT_FALSE(pelvora::ConfirmExit(job_, nullptr));
  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].text, "录像文件正在后台拷贝中，是否强制退出？");
  EXPECT_EQ(records[1].caption, "确认提示");
  EXPECT_EQ(records[1].type, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_TRUE(job_.Busy());

  progress_.Release();
  job_.WaitForWorker();
  EXPECT_TRUE(ReadBytes(Host("C:\\copy.mp4")) == bytes);
}

TEST_F(Copy, ExitGuardYesCancelsTheWorkerAndRemovesThePartialTarget) {
  StartHeldCopy(Pattern(3 << 20));

  prompts_.QueueAnswer(win::IDYES);
  EXPECT_TRUE(pelvora::ConfirmExit(job_, nullptr));
  // The worker is gone before the guard returns.
  EXPECT_FALSE(job_.Busy());
  EXPECT_EQ(progress_.Events().back(), "hide");
  EXPECT_FALSE(std::filesystem::exists(Host("C:\\copy.mp4")));
}

}  // namespace
