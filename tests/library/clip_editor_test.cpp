/*
 * Tests the clip editor, which cuts a recording into a new file holding the source's first 1024
 * bytes followed by the bytes from the start key frame up to the end key frame. The key-frame
 * queries are stubs that report two atomics, and the fixture sets those atomics just before each
 * mark. Writing runs on the shared FileJob's worker, so each test waits for that worker before it
 * checks the target file. The save dialog and message boxes come from the scripted prompt service,
 * and progress goes to the recorder.
 */
#include "player/library/clip_editor.h"

#include <gmock/gmock.h>

#include <atomic>

#include "player/library/background_copy.h"
#include "tests/library/progress_recorder.h"
#include "tests/library/store_fixture.h"

namespace {

using library_test::Pattern;
using platform::ScriptedPromptService;
using ::testing::ElementsAre;
using testing_support::ReadBytes;
using testing_support::WriteBytes;

// Key-frame offsets the media library reports for the pane's play position.
std::atomic<uint32_t> g_keyFrameAt{0};
std::atomic<uint32_t> g_keyFrameAfter{0};
// A negative player handle makes the query fail and leaves `position` unwritten, which is how the
// tests stand for "no file playing".
int32_t KeyFrameAt(int32_t player, uint32_t* position) {
  if (player < 0) return 0;
  *position = g_keyFrameAt;
  return 1;
}
int32_t KeyFrameAfter(int32_t player, uint32_t* position) {
  if (player < 0) return 0;
  *position = g_keyFrameAfter;
  return 1;
}
// The first query serves MarkStart and the second serves MarkEndAndWrite, matching the atomic that
// each fixture helper sets.
constexpr pelvora::KeyFrameQueries kQueries{KeyFrameAt, KeyFrameAfter};
constexpr int32_t kPlayer = 3;

const std::string kSource = "C:\\NexrecFile\\20061213\\05120000.Mp4";
const std::string kTarget = "D:\\clip.mp4";

class Clip : public library_test::StoreTest {
 protected:
  // Every test starts from the same 200000-byte source written at the host path of kSource.
  void SetUp() override { WriteBytes(Host(kSource), source_); }
  void MarkStart(pelvora::ClipEditor& editor, uint32_t at) {
    g_keyFrameAt = at;
    editor.MarkStart(nullptr, kPlayer);
  }
  void MarkEnd(pelvora::ClipEditor& editor, uint32_t after, const std::string& path = kSource) {
    g_keyFrameAfter = after;
    editor.MarkEndAndWrite(nullptr, kPlayer, path);
  }
  // File dialogs are filtered out, so only message boxes are counted, while prompts_.Count() still
  // counts the save dialog too.
  std::vector<ScriptedPromptService::Record> Messages() const {
    std::vector<ScriptedPromptService::Record> out;
    for (const auto& r : prompts_.Records())
      if (!r.fileDialog) out.push_back(r);
    return out;
  }
  void ExpectOneMessage(const char* text, const char* caption, unsigned type) {
    auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, text);
    EXPECT_EQ(m[0].caption, caption);
    EXPECT_EQ(m[0].type, type);
  }

  const std::string source_ = Pattern(200000);
  library_test::ProgressRecorder progress_;
  // One job is shared by every editor in a test, so each case must leave it idle for the next one.
  pelvora::FileJob job_;
};

TEST_F(Clip, WritesTheHeaderThenTheRangeBetweenTheKeyFrames) {
  struct Case {
    const char* name;
    uint32_t start;  // 0: no start point set
    uint32_t end;
    size_t from;
    std::vector<std::string> progress;
  } cases[] = {
      // Once per full block of 32768 bytes, and no final 100 % step.
      {"50000 to 150000", 50000, 150000, 50000, {"show", "32", "65", "98", "hide"}},
      // A start inside the header: the clip goes on straight after it.
      {"start below 1024", 500, 40000, 1024, {"show", "84", "hide"}},
      {"no start point", 0, 40000, 1024, {"show", "84", "hide"}},
      {"two whole blocks", 50000, 50000 + 65536, 50000, {"show", "50", "hide"}},
      {"less than a block", 100000, 100001, 100000, {"show", "hide"}},
  };
  // For the case from 50000 to 150000, 100000 bytes are cut, giving a clip of 1024 + 100000 bytes,
  // and progress 32768/100000 is truncated to 32, then 65, then 98.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    progress_.Clear();
    pelvora::ClipEditor editor(job_, progress_, kQueries);
    if (c.start != 0) MarkStart(editor, c.start);
    prompts_.QueueFile(kTarget);
    MarkEnd(editor, c.end);
    // The clip is written on the worker, so the target can only be read once that worker has
    // finished.
    job_.WaitForWorker();

    const std::string clip = ReadBytes(Host(kTarget));
    EXPECT_EQ(clip.size(), 1024 + c.end - c.from);
    EXPECT_TRUE(clip == source_.substr(0, 1024) + source_.substr(c.from, c.end - c.from));
    EXPECT_EQ(progress_.Events(), c.progress);
    // A finished write resets both points to 0.
    EXPECT_EQ(editor.Start(), 0u);
    EXPECT_EQ(editor.End(), 0u);
    EXPECT_FALSE(job_.Busy());
    EXPECT_EQ(Messages().size(), 0u);
  }
}

// With no start point, the end must lie beyond 1024, so an end of 1024 itself is refused.
TEST_F(Clip, EndPointBeforeTheStartOrInsideTheHeaderIsRefused) {
  struct Case {
    uint32_t start, end;
  } cases[] = {{60000, 50000}, {0, 1024}, {0, 800}, {900, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " to " << c.end);
    prompts_.Clear();
    pelvora::ClipEditor editor(job_, progress_, kQueries);
    if (c.start != 0) MarkStart(editor, c.start);
    MarkEnd(editor, c.end);
    ExpectOneMessage("剪辑的开始和结束位置不正确！", "提示信息", win::MB_OK | win::MB_ICONWARNING);
    EXPECT_EQ(prompts_.Count(), 1u);  // no save dialog
    // Both points stay as they are.
    EXPECT_EQ(editor.Start(), c.start);
    EXPECT_EQ(editor.End(), c.end);
    EXPECT_FALSE(job_.Busy());
  }
  EXPECT_FALSE(std::filesystem::exists(Host(kTarget)));
}

TEST_F(Clip, StartPointNeedsAPlayingFileAndAskBeforeItIsReplaced) {
  pelvora::ClipEditor editor(job_, progress_, kQueries);
  MarkStart(editor, 50000);
  EXPECT_EQ(prompts_.Count(), 0u);
  EXPECT_EQ(editor.Start(), 50000u);

  MarkStart(editor, 70000);  // answered No
  auto records = prompts_.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "已经存在了一个剪辑点，是否设置新的剪辑点？");
  EXPECT_EQ(records[0].caption, "确认提示");
  EXPECT_EQ(records[0].type, win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(editor.Start(), 50000u);
  prompts_.QueueAnswer(win::IDYES);
  MarkStart(editor, 70000);
  EXPECT_EQ(editor.Start(), 70000u);

  prompts_.Clear();
  // A failed start query also clears the start point that was already set, so Start() drops from
  // 70000 to 0.
  editor.MarkStart(nullptr, -1);
  ExpectOneMessage("开始剪辑时必须有文件正在播放", "录像回放",
                   win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_EQ(editor.Start(), 0u);
}

TEST_F(Clip, EndCommandRefusalsReleaseTheJob) {
  struct Case {
    const char* name;
    int32_t player;
    std::string panePath;
    std::optional<std::string> chosen;
    const char* text;  // null: nothing said
    const char* caption;
    unsigned type;
  } cases[] = {
      {"no file playing", -1, kSource, kTarget, "开始剪辑时必须有文件正在播放", "录像回放",
       win::MB_OK | win::MB_ICONINFORMATION},
      {"no current file", kPlayer, "", kTarget,
       "当前录像文件已经为空，请重新指定要剪辑的录像文件   ", "录像回放",
       win::MB_OK | win::MB_ICONQUESTION},
      {"dialog cancelled", kPlayer, kSource, std::nullopt, nullptr, nullptr, 0},
      {"same name", kPlayer, kSource, kSource, "新剪辑的文件名不能同原文件名相同！", "录像回放",
       win::MB_OK | win::MB_ICONINFORMATION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.Clear();
    pelvora::ClipEditor editor(job_, progress_, kQueries);
    // An end of 90000 with no start point is valid on its own, so each refusal here comes from the
    // case's player, path or dialog answer.
    g_keyFrameAfter = 90000;
    prompts_.QueueFile(c.chosen);
    editor.MarkEndAndWrite(nullptr, c.player, c.panePath);
    if (c.text)
      ExpectOneMessage(c.text, c.caption, c.type);
    else
      EXPECT_EQ(Messages().size(), 0u);
    EXPECT_FALSE(job_.Busy());
  }
  // No case ever starts a worker, so across all cases the bar is never shown.
  EXPECT_TRUE(progress_.Events().empty());
  EXPECT_FALSE(std::filesystem::exists(Host(kTarget)));
  EXPECT_TRUE(ReadBytes(Host(kSource)) == source_);
}

TEST_F(Clip, MissingSourceWritesNothingAndClearsThePoints) {
  pelvora::ClipEditor editor(job_, progress_, kQueries);
  MarkStart(editor, 50000);
  prompts_.QueueFile(kTarget);
  // This path has no file behind it, yet the worker still shows and then hides the bar.
  MarkEnd(editor, 90000, "C:\\NexrecFile\\20061213\\05130000.mp4");
  job_.WaitForWorker();
  EXPECT_FALSE(std::filesystem::exists(Host(kTarget)));
  EXPECT_THAT(progress_.Events(), ElementsAre("show", "hide"));
  EXPECT_EQ(editor.Start(), 0u);
  EXPECT_EQ(editor.End(), 0u);
  EXPECT_FALSE(job_.Busy());
}

TEST_F(Clip, CopyAndClipShareOneBusyJob) {
  pelvora::ClipEditor editor(job_, progress_, kQueries);
  const char* busy = "录像文件拷贝线程正在拷贝文件，请稍候再试   ";

  // A clip being written refuses a copy.
  MarkStart(editor, 50000);
  // The recorder keeps the clip worker inside ShowProgress, and WaitShown then confirms that the
  // job is busy.
  progress_.Hold(job_);
  prompts_.QueueFile(kTarget);
  MarkEnd(editor, 150000);
  ASSERT_TRUE(progress_.WaitShown());
  // Clearing first makes ExpectOneMessage see only the busy message, and a count of 1 shows that
  // the copy never opened its save dialog.
  prompts_.Clear();
  pelvora::StartCopy(job_, progress_, nullptr, kSource);
  ExpectOneMessage(busy, "提示信息", win::MB_OK | win::MB_ICONINFORMATION);
  EXPECT_EQ(prompts_.Count(), 1u);
  progress_.Release();
  job_.WaitForWorker();

  // A copy being made refuses the end of a clip, which then asks the library nothing.
  progress_.Clear();
  prompts_.Clear();
  progress_.Hold(job_);
  prompts_.QueueFile("D:\\copy.mp4");
  pelvora::StartCopy(job_, progress_, nullptr, kSource);
  ASSERT_TRUE(progress_.WaitShown());
  prompts_.Clear();
  MarkStart(editor, 60000);
  MarkEnd(editor, 120000);
  ExpectOneMessage(busy, "提示信息", win::MB_OK | win::MB_ICONINFORMATION);
  // The end command refused while the job was busy leaves End() at 0.
  EXPECT_EQ(editor.End(), 0u);
  progress_.Release();
  job_.WaitForWorker();
  EXPECT_TRUE(ReadBytes(Host("D:\\copy.mp4")) == source_);
}

TEST_F(Clip, ForcedExitCancelsTheWriterAndRemovesThePartialClip) {
  pelvora::ClipEditor editor(job_, progress_, kQueries);
  MarkStart(editor, 50000);
  progress_.Hold(job_);
  prompts_.QueueFile(kTarget);
  MarkEnd(editor, 150000);
  ASSERT_TRUE(progress_.WaitShown());

  prompts_.QueueAnswer(win::IDYES);
  // A Yes answer cancels the job, and cancelling also ends the recorder's hold, so the held worker
  // stops and removes the target it had begun.
  EXPECT_TRUE(pelvora::ConfirmExit(job_, nullptr));
  EXPECT_FALSE(job_.Busy());
  EXPECT_FALSE(std::filesystem::exists(Host(kTarget)));
  EXPECT_EQ(progress_.Events().back(), "hide");
  EXPECT_EQ(editor.Start(), 0u);
}

}  // namespace
