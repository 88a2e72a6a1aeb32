// Renders the settings dialog's four tabs and the module icon to PNG files, for looking at the
// layout:
//   settings_dialog_shots <output folder>
// Runs on any Qt platform; screenshots.sh runs it on a virtual X display. The dialog opens on
// default settings in a temporary prefix with fixed drives C: and D:.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTabBar>
#include <cstdio>

#include "control/settings/module_icon.h"
#include "control/settings/settings_dialog.h"
#include "control/settings/settings_store.h"
#include "tests/support/temp_prefix.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(folder);

  testing_support::TempPrefix prefix;
  prefix.MapDrive('D', platform::DriveType::Fixed);
  prefix.MapDrive('E', platform::DriveType::Removable);
  telvista::GlobalConfig live{};
  telvista::LoadSettings(live);
  live.Channels[0].UseSecu = 1;  // shows the locating fields enabled
  telvista::ExSettings ex;
  ex.cameras[0].url = "rtsp://admin:secret@192.168.1.64:554/Streaming/Channels/101";

  int saved = 0;
  telvista::SetSettingsDialogDriver([&](QDialog& dialog) {
    auto* tabs = dialog.findChild<QTabBar*>();
    const char* names[] = {"connection", "storage", "advanced", "camera"};
    for (int tab = 0; tab < 4; ++tab) {
      tabs->setCurrentIndex(tab);
      QString file = folder + QStringLiteral("/settings_%1.png").arg(names[tab]);
      if (dialog.grab().save(file)) ++saved;
      std::printf("%s\n", file.toLocal8Bit().constData());
    }
  });
  telvista::RunSettingsDialog(live, ex, 0);

  const QString icon = folder + QStringLiteral("/module_icon.png");
  if (telvista::ModuleIcon().pixmap(32, 32).save(icon)) ++saved;
  std::printf("%s\n", icon.toLocal8Bit().constData());
  return saved == 5 ? 0 : 1;
}
