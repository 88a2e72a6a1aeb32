/*
 * Shows prompts as modal Qt dialogs and converts at both ends: GBK text becomes QString for
 * display, and a chosen host path comes back as a Windows path on a mapped drive, or else as GBK
 * bytes. InstallQtPromptServiceIfNone installs one static instance only when no service is
 * installed yet, so a service set earlier stays.
 */
#include "platform/qt/qt_prompt_service.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "platform/paths.h"
#include "platform/qt/gbk_qt.h"

namespace platform {

int QtPromptService::MessageBox(void* owner, std::string_view text, std::string_view caption,
                                unsigned type) {
  // A null owner gives a parentless box.
  QMessageBox box(static_cast<QWidget*>(owner));
  box.setText(QFromGbk(text));
  box.setWindowTitle(caption.empty() ? QString::fromUtf8("\xe9\x94\x99\xe8\xaf\xaf")  // 错误
                                     : QFromGbk(caption));
  // Icon bits other than the four handled leave the box without an icon.
  switch (type & win::MB_ICONMASK) {
    case win::MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case win::MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case win::MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case win::MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  // Any button set not listed, MB_OK included, shows a single OK button.
  switch (type & win::MB_TYPEMASK) {
    case win::MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case win::MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case win::MB_YESNOCANCEL:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  // Any result other than Ok, Yes or No, Cancel included, is reported as IDCANCEL.
  switch (box.exec()) {
    case QMessageBox::Ok:
      return win::IDOK;
    case QMessageBox::Yes:
      return win::IDYES;
    case QMessageBox::No:
      return win::IDNO;
    default:
      return win::IDCANCEL;
  }
}

std::optional<std::string> QtPromptService::FileDialog(void* owner, const FileDialogRequest& r) {
  QStringList filters;
  // A Windows pattern list is separated by ';' but Qt wants spaces: {"Video", "*.mp4;*.avi"}
  // becomes "Video (*.mp4 *.avi)"; the entries are then joined with ";;".
  for (const auto& [desc, pattern] : r.filters) {
    QString pats = QFromGbk(pattern);
    pats.replace(';', ' ');
    filters << QFromGbk(desc) + " (" + pats + ")";
  }
  QString folder;
  // When the Windows folder cannot be turned into a host path, the folder stays empty and the
  // proposed file name alone is used.
  if (!r.initialFolder.empty())
    if (auto host = HostPath(r.initialFolder)) folder = QString::fromStdString(host->string());
  if (!r.fileName.empty()) folder += (folder.isEmpty() ? "" : "/") + QFromGbk(r.fileName);
  auto* parent = static_cast<QWidget*>(owner);
  QString chosen =
      r.save ? QFileDialog::getSaveFileName(parent, QFromGbk(r.title), folder, filters.join(";;"),
                                            nullptr, QFileDialog::DontConfirmOverwrite)
             : QFileDialog::getOpenFileName(parent, QFromGbk(r.title), folder, filters.join(";;"));
  if (chosen.isEmpty()) return std::nullopt;
  // The extension is added only when the chosen path holds no dot at all, e.g. "/rec/clip" becomes
  // "/rec/clip.mp4" for extension "mp4".
  if (r.save && !r.defaultExtension.empty() && !chosen.contains('.', Qt::CaseInsensitive))
    chosen += "." + QFromGbk(r.defaultExtension);
  // Hand back a Windows path on a mapped drive when the file lies on one.
  if (auto win = WinPath(chosen.toStdString())) return win;
  return QToGbk(chosen);
}

void InstallQtPromptServiceIfNone() {
  // Function-local static: built on first call and alive until the process ends, so the installed
  // pointer never dangles.
  static QtPromptService service;
  if (!HasPromptService()) SetPromptService(&service);
}

}  // namespace platform
