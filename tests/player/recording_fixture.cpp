/*
 * Owns the test binary's single QApplication through a gtest environment. It writes real
 * recordings with the media source tool at host paths mapped from Windows paths, and it waits on
 * conditions while Qt events keep running.
 */
#include "tests/player/recording_fixture.h"

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "platform/paths.h"

extern "C" {
#include <libavutil/log.h>
}
#include "tools/mediasource/media_source.h"

namespace pelvora_test {
namespace {

// The QApplication of the test binary, made before the first test and gone after the last.
class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // argc and argv are static because QApplication keeps references to them for its whole life.
    static int argc = 1;
    static char name[] = "player_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics for every recording made
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation. gtest takes the environment and runs its SetUp before
// the first test.
[[maybe_unused]] const auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace

std::string MakeRecording(const std::string& winPath, const RecordingSpec& params) {
  mediasource::SourceConfig config;
  config.width = params.width;
  config.height = params.height;
  config.channel = params.channel;
  config.audio = params.audio ? mediasource::Audio::kAac : mediasource::Audio::kNone;
  auto host = platform::HostPath(winPath);
  EXPECT_TRUE(host.has_value()) << winPath;
  // A path that cannot be mapped fails the test but is still returned unchanged.
  if (!host) return winPath;
  std::filesystem::create_directories(host->parent_path());
  std::string error;
  EXPECT_TRUE(mediasource::WriteRecording(config, params.seconds, *host, &error)) << error;
  return winPath;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // qWaitFor processes events between checks and returns the condition's final value.
  return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

}  // namespace pelvora_test
