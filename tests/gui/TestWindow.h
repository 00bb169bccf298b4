#pragma once
// The main window with a user who answers every dialog from fields the test sets.

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <vector>

#include "app/fMain.h"

namespace upd {

// What the window showed in one dialog.
struct TShownDialog {
  enum TKind { MessageBox, FileDialog, FolderDialog } Kind;
  QString Title;
  QString Text;  // message text, or the folder dialog's instruction
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Filters;
  QString SelectedFilter;
  QString Start;  // the folder the dialog opened in
};

// The window with a user who answers every dialog from the fields below.
class TTestWindow : public TfMain {
 public:
  using TfMain::TfMain;

  std::vector<TShownDialog> Shown;
  QString FileAnswer;    // typed into the file dialog; empty means Cancel
  QString FolderAnswer;  // chosen in the folder dialog; empty means Cancel

  size_t Count(TShownDialog::TKind aKind) const {
    size_t N = 0;
    for (const TShownDialog& D : Shown) N += D.Kind == aKind;
    return N;
  }

 protected:
  int ExecDialog(QDialog& aDialog) override {
    if (auto* Box = qobject_cast<QMessageBox*>(&aDialog)) {
      Shown.push_back({TShownDialog::MessageBox, Box->windowTitle(), Box->text(), Box->icon(), {}, {}, {}});
      return QMessageBox::Ok;
    }
    if (auto* Files = qobject_cast<QFileDialog*>(&aDialog)) {
      Shown.push_back({TShownDialog::FileDialog, Files->windowTitle(), {}, QMessageBox::NoIcon,
                       Files->nameFilters(), Files->selectedNameFilter(), Files->directory().absolutePath()});
      if (FileAnswer.isEmpty()) {
        Files->reject();
      } else {
        Files->selectFile(FileAnswer);
        static_cast<QDialog*>(Files)->accept();  // the dialog's own checks, as on a press of Open
      }
      return Files->result();
    }
    if (aDialog.objectName() == QStringLiteral("FolderDialog")) {
      auto* Instruction = aDialog.findChild<QLabel*>(QStringLiteral("lInstruction"));
      auto* Browser = aDialog.findChild<QFileDialog*>();
      EXPECT_NE(Instruction, nullptr);
      EXPECT_NE(Browser, nullptr);
      if (Instruction == nullptr || Browser == nullptr) return QDialog::Rejected;
      Shown.push_back({TShownDialog::FolderDialog, aDialog.windowTitle(), Instruction->text(),
                       QMessageBox::NoIcon, {}, {}, Browser->directory().absolutePath()});
      if (FolderAnswer.isEmpty()) {
        Browser->reject();
      } else {
        Browser->setDirectory(FolderAnswer);
        static_cast<QDialog*>(Browser)->accept();
      }
      return aDialog.result();
    }
    ADD_FAILURE() << "unexpected dialog " << aDialog.windowTitle().toStdString();
    return QDialog::Rejected;
  }
};

}  // namespace upd
