// CTelvistaPropPage: the control's one property page, "General" (template 200, a child page
// of 250 x 62 dialog units). It holds a placeholder text and exchanges no data: the control
// keeps all its settings in the INI file.
#pragma once

#include <QWidget>

#include "platform/component.h"

namespace telvista {

constexpr int kPropPageTemplate = 200;

class CTelvistaPropPage : public QWidget {
 public:
  explicit CTelvistaPropPage(QWidget* parent = nullptr);
};

// The page's component object (platform::PropertyPage) with one reference.
platform::Unknown* CreatePropertyPageObject();

}  // namespace telvista
