#pragma once
// The print preview of a written document: its pages one under another, each drawn when it comes
// into view and forgotten once it is far from it, so that a note of thousands of pages opens at
// once and holds the memory of the few pages shown. "Печать…" prints them all.

#include <QDialog>

#include <memory>

class QAbstractScrollArea;
class QLabel;
class QPushButton;

namespace upd {

struct TPrintedForm;
class TPrintedPages;

class TfPrintPreview : public QDialog {
  Q_OBJECT

 public:
  // The form is the dialog's from now on; the pages are laid out at once.
  explicit TfPrintPreview(TPrintedForm&& aForm, QWidget* aParent = nullptr);
  ~TfPrintPreview() override;

  int PageCount() const;
  // The pages whose pictures the dialog holds now: those in view and a few beside them.
  int HeldPages() const;

  QAbstractScrollArea* vPages = nullptr;
  QLabel* lPage = nullptr;  // "Лист 1 из 12": the page in the middle of the view
  QPushButton* bPrint = nullptr;
  QPushButton* bClose = nullptr;

 private:
  void Print();

  std::unique_ptr<TPrintedForm> FForm;
  std::unique_ptr<TPrintedPages> FPages;
};

}  // namespace upd
