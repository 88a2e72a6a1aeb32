// pelvora-screenshots <folder>: shows the playback dialog on the display of the session (run
// it under Xvfb with screenshots.sh), plays four recordings in Quad and nine in Nine, and
// saves a picture of the screen for each as PNG files in <folder>.
#include <QApplication>
#include <QItemSelectionModel>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/gbk_qt.h"
#include "player/ui/playback_dialog.h"
#include "tests/support/temp_prefix.h"
#include "tools/mediasource/media_source.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool Grab(const QWidget& dialog, const std::filesystem::path& file) {
  const QPixmap shot = dialog.screen()->grabWindow(0);
  const bool ok = shot.save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s (%dx%d)\n", ok ? "saved" : "could not save", file.c_str(), shot.width(),
              shot.height());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path out = argc > 1 ? argv[1] : "/tmp";
  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope(&prompts);

  std::vector<std::string> rows;
  for (int channel = 1; channel <= 9; ++channel) {
    char path[64];
    std::snprintf(path, sizeof path, "C:\\NexrecFile\\20240105\\%02d120000.Mp4", channel);
    mediasource::SourceConfig config;
    config.channel = channel;
    const auto host = platform::HostPath(path);
    std::filesystem::create_directories(host->parent_path());
    std::string error;
    if (!mediasource::WriteRecording(config, 30, *host, &error)) {
      std::fprintf(stderr, "cannot make %s: %s\n", path, error.c_str());
      return 1;
    }
    rows.push_back(path);
  }

  pelvora::PlaybackDialog dialog(0);
  QTableWidget* list = dialog.RecordingList();
  list->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < list->rowCount(); ++row) {
    list->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
    list->setItem(row, 1, new QTableWidgetItem(QStringLiteral("12:00:00")));
    list->setItem(row, 3, new QTableWidgetItem(platform::QFromGbk(rows[size_t(row)])));
  }
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) {
    std::fprintf(stderr, "the dialog was never shown\n");
    return 1;
  }

  list->selectAll();
  dialog.OnPlayTogether();
  QTest::qWait(2500);
  bool ok = Grab(dialog, out / "pelvora-quad.png");

  dialog.OnSwitchLayout();  // Quad -> Single
  dialog.OnSwitchLayout();  // Single -> Nine
  dialog.OnPlayTogether();
  QTest::qWait(2500);
  ok = Grab(dialog, out / "pelvora-nine.png") && ok;
  dialog.OnExit();
  return ok ? 0 : 1;
}
