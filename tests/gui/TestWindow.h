#pragma once
// The main window with a user who answers every dialog from fields the test sets.

#include <gtest/gtest.h>

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QThread>

#include <deque>
#include <functional>
#include <vector>

#include "app/fMain.h"
#include "app/fPrintPreview.h"

namespace upd {

// Runs aCall on the window's thread, waiting for it: how a run's script (on the run's thread)
// looks at the window's widgets.
inline void OnGuiThread(QObject* aWindow, const std::function<void()>& aCall) {
  if (QThread::currentThread() == aWindow->thread())
    aCall();
  else
    QMetaObject::invokeMethod(aWindow, aCall, Qt::BlockingQueuedConnection);
}

// What the window showed in one dialog.
struct TShownDialog {
  enum TKind { MessageBox, FileDialog, FolderDialog, PasswordDialog, PrintPreview } Kind;
  QString Title;
  QString Text;  // message text, the folder dialog's instruction, the password dialog's label
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QStringList Filters;
  QString SelectedFilter;
  QString Start;  // the folder the dialog opened in
  QLineEdit::EchoMode Echo = QLineEdit::Normal;
  bool BusyCursor = false;  // the busy cursor was over the dialog
  int Pages = 0;            // the pages of a print preview
  int HeldPages = 0;        // the pages whose pictures the preview held once its view was drawn
};

// How the window looked right after the run announced what it is doing.
struct TSeenStatus {
  QString Text;
  bool BusyCursor = false;
  bool ConvertEnabled = true;
  bool OpenEnabled = true;
};

inline bool BusyCursorShown() {
  return QGuiApplication::overrideCursor() != nullptr &&
         QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
}

// The window with a user who answers every dialog from the fields below.
class TTestWindow : public TfMain {
 public:
  using TfMain::TfMain;

  std::vector<TShownDialog> Shown;
  QString FileAnswer;    // typed into the file dialog; empty means Cancel
  QString FolderAnswer;  // chosen in the folder dialog; empty means Cancel
  std::deque<QString> PasswordAnswers;  // typed into the password dialogs in turn; none left means Cancel
  QMessageBox::StandardButton QuestionAnswer = QMessageBox::Yes;  // to a question with Да and Нет
  std::vector<TSeenStatus> Statuses;    // written on the window's thread only

  void ReportStatus(const std::u16string& aText) override {
    TfMain::ReportStatus(aText);
    OnGuiThread(this, [this] {
      Statuses.push_back({StatusPanel->text(), BusyCursorShown(), bConvert->isEnabled(), bOpenXLSFile->isEnabled()});
    });
  }

  size_t Count(TShownDialog::TKind aKind) const {
    size_t N = 0;
    for (const TShownDialog& D : Shown) N += D.Kind == aKind;
    return N;
  }

 protected:
  int ExecDialog(QDialog& aDialog) override {
    if (auto* Box = qobject_cast<QMessageBox*>(&aDialog)) {
      Shown.push_back({TShownDialog::MessageBox, Box->windowTitle(), Box->text(), Box->icon(), {}, {}, {},
                       QLineEdit::Normal, BusyCursorShown()});
      if (Box->button(QMessageBox::Yes) && Box->button(QMessageBox::No)) return QuestionAnswer;
      return QMessageBox::Ok;
    }
    if (auto* Input = qobject_cast<QInputDialog*>(&aDialog)) {
      Shown.push_back({TShownDialog::PasswordDialog, Input->windowTitle(), Input->labelText(), QMessageBox::NoIcon,
                       {}, {}, {}, Input->textEchoMode(), BusyCursorShown()});
      if (PasswordAnswers.empty()) {
        Input->reject();
      } else {
        Input->setTextValue(PasswordAnswers.front());
        PasswordAnswers.pop_front();
        Input->accept();
      }
      return Input->result();
    }
    if (auto* Files = qobject_cast<QFileDialog*>(&aDialog)) {
      Shown.push_back({TShownDialog::FileDialog, Files->windowTitle(), {}, QMessageBox::NoIcon,
                       Files->nameFilters(), Files->selectedNameFilter(), Files->directory().absolutePath(),
                       QLineEdit::Normal, BusyCursorShown()});
      if (FileAnswer.isEmpty()) {
        Files->reject();
      } else {
        Files->selectFile(FileAnswer);
        static_cast<QDialog*>(Files)->accept();  // the dialog's own checks, as on a press of Open
      }
      return Files->result();
    }
    if (auto* Preview = qobject_cast<TfPrintPreview*>(&aDialog)) {
      // The view drawn as it would be shown, without showing it.
      Preview->grab();
      Shown.push_back({TShownDialog::PrintPreview, Preview->windowTitle(), Preview->lPage->text(),
                       QMessageBox::NoIcon, {}, {}, {}, QLineEdit::Normal, BusyCursorShown(), Preview->PageCount(),
                       Preview->HeldPages()});
      return QDialog::Rejected;
    }
    if (aDialog.objectName() == QStringLiteral("FolderDialog")) {
      auto* Instruction = aDialog.findChild<QLabel*>(QStringLiteral("lInstruction"));
      auto* Browser = aDialog.findChild<QFileDialog*>();
      EXPECT_NE(Instruction, nullptr);
      EXPECT_NE(Browser, nullptr);
      if (Instruction == nullptr || Browser == nullptr) return QDialog::Rejected;
      Shown.push_back({TShownDialog::FolderDialog, aDialog.windowTitle(), Instruction->text(),
                       QMessageBox::NoIcon, {}, {}, Browser->directory().absolutePath(), QLineEdit::Normal,
                       BusyCursorShown()});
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
