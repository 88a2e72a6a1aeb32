/*
 * Provides the control's single property page: a fixed-size widget with one wrapped label, and the
 * component object that gives the frame its title and creates that widget on request.
 */
#include "control/module/property_page.h"

#include <QLabel>

#include "control/module/module_app.h"
#include "control/module/telvista_ids.h"
#include "platform/qt/dialog_units.h"

namespace telvista {

CTelvistaPropPage::CTelvistaPropPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::number(kPropPageTemplate));
  // The page size and the label rectangle are given in dialog units and converted to pixels.
  setFixedSize(platform::DuToPx(250), platform::DuToPx(62));
  auto* text =
      new QLabel(QStringLiteral("Telvista Control has no properties here: its settings are made in "
                                "its settings dialog."),
                 this);
  text->setWordWrap(true);
  text->setGeometry(platform::DuRect(7, 25, 236, 16));
}

namespace {

class PropertyPageObject : public platform::RefCounted<platform::PropertyPage> {
 public:
  PropertyPageObject() : RefCounted(CTelvistaApp::Instance().Counter()) {}

  win::HRESULT QueryInterface(const platform::Guid& iid, void** out) override {
    if (out == nullptr) return win::E_POINTER;
    // Only IUnknown and the property page interface are answered; each match adds a reference.
    if (iid == platform::IID_Unknown || iid == platform::IID_PropertyPage) {
      *out = static_cast<platform::PropertyPage*>(this);
      AddRef();
      return win::S_OK;
    }
    *out = nullptr;
    return win::E_NOINTERFACE;
  }
  std::string Title() override { return kPropPageCaption; }
  win::HRESULT CreatePageWindow(void* parent, void** window) override {
    if (window == nullptr) return win::E_POINTER;
    *window = new CTelvistaPropPage(static_cast<QWidget*>(parent));
    return win::S_OK;
  }
};

}  // namespace

platform::Unknown* CreatePropertyPageObject() {
  return new PropertyPageObject();
}

}  // namespace telvista
