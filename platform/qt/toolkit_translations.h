// The toolkit's own texts in Chinese: the buttons of message boxes (是/否, 确定, 取消) and the
// file dialogs (查看, 保存, 文件名), which the toolkit otherwise shows in English. The programs and
// both modules are Chinese whatever the user's locale, so the Chinese catalogue is loaded
// whatever the locale says.
#pragma once

namespace platform {

// Loads Qt's Chinese catalogue (Debian package qt6-translations-l10n) into the running
// application, once per application: later calls, from the programs and from every load of a
// module, find it installed. Call on the application's thread. Without an application, or
// when the catalogue is missing, returns false (the missing catalogue is reported once on
// stderr) and the toolkit's texts stay English.
bool InstallToolkitTranslations();

}  // namespace platform
