/*
 * Builds a modal tabbed dialog for the given page class ids by going through this module's class
 * factories, then runs it until OK or Cancel.
 */
#include "control/module/property_frame.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "control/module/class_factories.h"
#include "control/module/telvista_ids.h"
#include "platform/qt/gbk_qt.h"

namespace telvista {

void ShowPropertyFrame(QWidget* owner, const std::vector<platform::Guid>& pages) {
  QDialog frame(owner);
  frame.setWindowTitle(QString::fromLatin1(kControlTypeName) + QStringLiteral(" Properties"));
  auto* layout = new QVBoxLayout(&frame);
  auto* tabs = new QTabWidget(&frame);
  layout->addWidget(tabs);
  for (const auto& clsid : pages) {
    void* f = nullptr;
    // A page whose factory, instance or window cannot be made is skipped silently, so the frame
    // may show fewer tabs than ids.
    if (GetClassObject(clsid, platform::IID_ClassFactory, &f) != win::S_OK) continue;
    auto* factory = static_cast<platform::ClassFactory*>(f);
    void* p = nullptr;
    if (factory->CreateInstance(platform::IID_PropertyPage, &p) == win::S_OK) {
      auto* page = static_cast<platform::PropertyPage*>(p);
      void* window = nullptr;
      if (page->CreatePageWindow(tabs, &window) == win::S_OK)
        tabs->addTab(static_cast<QWidget*>(window), platform::QFromGbk(page->Title()));
      // The page window stays with the tab widget that parents it; only the component references
      // are released here.
      page->Release();
    }
    factory->Release();
  }
  auto* buttons = new QDialogButtonBox(
      QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, &frame);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &frame, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &frame, &QDialog::reject);
  layout->addWidget(buttons);
  frame.exec();
}

}  // namespace telvista
