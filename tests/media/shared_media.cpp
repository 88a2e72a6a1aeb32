/*
 * Builds the shared test recordings on the first call to Media() and removes their folder after
 * the last test. The paths live in a gtest global environment registered during static
 * initialisation. Media() fills its SharedMedia only while dir is still empty, so every later call
 * returns the same files. TearDown deletes the folder only if it was made.
 */
#include "tests/media/shared_media.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/media/media_files.h"

extern "C" {
#include <libavutil/log.h>
}

namespace media_test {
namespace {

class MediaEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!media_.dir.empty()) std::filesystem::remove_all(media_.dir);
  }
  SharedMedia media_;
};

// gtest owns the environment and calls its TearDown once, after all tests have run.
MediaEnvironment* env =
    static_cast<MediaEnvironment*>(::testing::AddGlobalTestEnvironment(new MediaEnvironment));

}  // namespace

const SharedMedia& Media() {
  SharedMedia& m = env->media_;
  if (m.dir.empty()) {
    av_log_set_level(AV_LOG_FATAL);  // the decoders' complaints about damaged input are expected
    // The process id in the folder name keeps test binaries that run at the same time from sharing
    // or deleting each other's files.
    m.dir = std::filesystem::temp_directory_path() / ("telvista-media-" + std::to_string(getpid()));
    std::filesystem::create_directories(m.dir);
    mediasource::SourceConfig c;
    c.channel = 3;
    m.video = MakeRecording(m.dir, "video.mp4", c, 4);
    // c keeps channel 3 from the video recording; only the audio codec changes between the two
    // 2-second recordings.
    c.audio = mediasource::Audio::kAac;
    m.aac = MakeRecording(m.dir, "aac.mp4", c, 2);
    c.audio = mediasource::Audio::kMp2;
    m.mp2 = MakeRecording(m.dir, "mp2.mp4", c, 2);
  }
  return m;
}

}  // namespace media_test
