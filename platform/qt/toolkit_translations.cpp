#include "platform/qt/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <atomic>
#include <cstdio>

namespace platform {

bool InstallToolkitTranslations() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  // The translator is a child of the application, found by its name: it lives exactly as long
  // as the application, whichever program or module installed it first.
  static const QString kName = QStringLiteral("telvista-toolkit-zh_CN");
  if (app->findChild<QTranslator*>(kName, Qt::FindDirectChildrenOnly) != nullptr) return true;
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(app);
  translator->setObjectName(kName);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
    delete translator;
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
      std::fprintf(stderr,
                   "telvista: Qt's Chinese translations (qtbase_zh_CN.qm) are not in %s; "
                   "dialog buttons stay English (Debian package qt6-translations-l10n)\n",
                   folder.toLocal8Bit().constData());
    return false;
  }
  app->installTranslator(translator);
  return true;
}

}  // namespace platform
