/*
 * Implements the component object that the class factory hands to the container. It answers
 * interface queries, creates the control window, runs the Properties verb and the AboutBox
 * dispatch, and tears the widget down on Close. Each call goes through the single CTelvistaCtrl in
 * ctrl_, and calls that need a widget that is gone return E_UNEXPECTED or E_FAIL.
 */
#include "control/module/control_object.h"

#include <QPointer>

#include "control/module/module_app.h"
#include "control/module/property_frame.h"
#include "control/module/telvista_ctrl.h"
#include "control/module/telvista_ids.h"

namespace telvista {
namespace {

class ControlObject : public platform::RefCounted<platform::EmbeddedControl> {
 public:
  ControlObject() : RefCounted(CTelvistaApp::Instance().Counter()), ctrl_(new CTelvistaCtrl()) {}

  win::HRESULT QueryInterface(const platform::Guid& iid, void** out) override {
    if (out == nullptr) return win::E_POINTER;
    // All four interface ids answer with the same pointer, and each match adds a reference that
    // the caller must release.
    if (iid == platform::IID_Unknown || iid == platform::IID_Dispatch ||
        iid == platform::IID_EmbeddedControl || iid == DIID_DTelvista) {
      *out = static_cast<platform::EmbeddedControl*>(this);
      AddRef();
      return win::S_OK;
    }
    *out = nullptr;
    return win::E_NOINTERFACE;
  }

  win::HRESULT Invoke(win::DISPID id) override {
    if (id != win::DISPID_ABOUTBOX) return win::DISP_E_MEMBERNOTFOUND;
    if (ctrl_ == nullptr) return win::E_UNEXPECTED;
    ctrl_->AboutBox();
    return win::S_OK;
  }

  win::HRESULT CreateControlWindow(void* parent, int width, int height, void** window) override {
    if (window != nullptr) *window = nullptr;
    // Create returns -1 when the window exists already, so a second call fails here with *window
    // left null.
    if (ctrl_ == nullptr || ctrl_->Create(static_cast<QWidget*>(parent), width, height) != 0)
      return win::E_FAIL;
    if (window != nullptr) *window = static_cast<QWidget*>(ctrl_.data());
    return win::S_OK;
  }

  win::HRESULT DoVerb(int verb) override {
    if (verb != win::OLEIVERB_PROPERTIES) return win::E_NOTIMPL;
    if (ctrl_ == nullptr) return win::E_UNEXPECTED;
    ShowPropertyFrame(ctrl_, {CLSID_TelvistaPropPage});
    return win::S_OK;
  }

  win::HRESULT Close() override {
    if (ctrl_ != nullptr) {
      ctrl_->Destroy();
      // Deleting the widget clears the QPointer, so a later Close, such as the one the destructor
      // runs, does nothing.
      delete ctrl_.data();
    }
    return win::S_OK;
  }

 protected:
  ~ControlObject() override { Close(); }

 private:
  // The container's window may delete the widget with itself; the pointer then clears.
  QPointer<CTelvistaCtrl> ctrl_;
};

}  // namespace

platform::Unknown* CreateControlObject() {
  return new ControlObject();
}

}  // namespace telvista
