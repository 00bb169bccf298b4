/*
 * Shows a printed form on screen as a scrolling column of pages and sends the same pages to a
 * printer. The dialog owns the form and the pages laid out from it, and the scroll view only
 * refers to those pages. Scrolling repaints the view, which takes each visible page from a small
 * store of pictures or has it painted there first, and then updates the page label. Printing
 * bypasses the pictures and paints the pages anew on the printer.
 */
#include "app/fPrintPreview.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <list>
#include <utility>

#include "print/PrintedForm.h"
#include "print/PrintedFormPainter.h"

namespace upd {

namespace {

constexpr int kGap = 12;         // between the pages and around them, in screen pixels
constexpr size_t kHeldPages = 6;  // pictures kept: the pages in view and the ones just left

// The pages one under another at the width of the view. A page's picture is drawn when the page
// is first in view; the pictures of pages long out of view are dropped, the oldest first.
class TPageView : public QAbstractScrollArea {
 public:
  TPageView(TPrintedPages& aPages, QWidget* aParent) : QAbstractScrollArea(aParent), FPages(aPages) {
    setObjectName(QStringLiteral("vPages"));
    viewport()->setStyleSheet(QStringLiteral("background: #8a8f98;"));
    verticalScrollBar()->setSingleStep(40);
  }

  int Held() const { return static_cast<int>(FPictures.size()); }
  // The page in the middle of the view, from 0: the one the user is reading.
  int ShownPage() const {
    // With a pitch of 577, a scroll value of 700 and a view 800 high, the middle is 1100 and the
    // result is 1, labelled as sheet 2. The clamp covers a view taller than all the pages, and
    // gives 0 when there are none.
    const int Middle = verticalScrollBar()->value() + viewport()->height() / 2;
    return std::clamp(Middle / Pitch(), 0, std::max(FPages.Count() - 1, 0));
  }
  // Empty until the dialog sets it, so it is tested before each call.
  std::function<void()> OnScrolled;

 protected:
  void resizeEvent(QResizeEvent* aEvent) override {
    QAbstractScrollArea::resizeEvent(aEvent);
    // Another width is another scale: every picture is redrawn as it comes into view.
    FPictures.clear();
    UpdateRange();
  }

  void scrollContentsBy(int, int) override {
    viewport()->update();
    if (OnScrolled) OnScrolled();
  }

  void paintEvent(QPaintEvent*) override {
    // Runs before the scroll value is read, because a shorter range can lower that value.
    UpdateRange();
    QPainter Painter(viewport());
    const int Top = verticalScrollBar()->value();
    const int First = Top / Pitch();
    const int Last = std::min(FPages.Count() - 1, (Top + viewport()->height()) / Pitch());
    for (int N = First; N <= Last; ++N) {
      const QImage& Picture = PictureOf(N);
      // Page N owns the strip from N * Pitch, its gap on top. With a pitch of 577, a scroll value
      // of 700 and a view 800 high, pages 1 and 2 are drawn, page 1 at Y = 12 + 577 - 700 = -111.
      const int Y = kGap + N * Pitch() - Top;
      Painter.fillRect(QRect(kGap + 3, Y + 3, Picture.width(), Picture.height()), QColor(0, 0, 0, 60));
      Painter.drawImage(QPoint(kGap, Y), Picture);
    }
  }

 private:
  QSize PageSize() const {
    const QSizeF Paper = TPrintedPages::PaperSize();
    // The floor of 100 keeps the picture size positive in a very narrow view.
    const int W = std::max(viewport()->width() - 2 * kGap, 100);
    return {W, static_cast<int>(W * Paper.height() / Paper.width())};
  }
  int Pitch() const { return PageSize().height() + kGap; }

  void UpdateRange() {
    const int Total = kGap + FPages.Count() * Pitch();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, Total - viewport()->height()));
  }

  const QImage& PictureOf(int aPage) {
    for (auto It = FPictures.begin(); It != FPictures.end(); ++It)
      if (It->first == aPage) {
        // Moves the entry to the front without copying the picture, so the back of the list is the
        // one shown longest ago.
        FPictures.splice(FPictures.begin(), FPictures, It);
        return FPictures.front().second;
      }
    QImage Picture(PageSize(), QImage::Format_RGB32);
    Picture.fill(Qt::white);
    {
      // The inner block ends the painter before the picture is moved into the list.
      QPainter Painter(&Picture);
      Painter.setRenderHint(QPainter::Antialiasing);
      Painter.setRenderHint(QPainter::TextAntialiasing);
      // The page is painted in paper units. The two factors differ slightly, since the pixel
      // height is truncated to a whole number.
      Painter.scale(Picture.width() / TPrintedPages::PaperSize().width(),
                    Picture.height() / TPrintedPages::PaperSize().height());
      FPages.Paint(Painter, aPage);
    }
    FPictures.emplace_front(aPage, std::move(Picture));
    while (FPictures.size() > kHeldPages) FPictures.pop_back();
    return FPictures.front().second;
  }

  TPrintedPages& FPages;
  std::list<std::pair<int, QImage>> FPictures;  // the most recently shown first
};

}  // namespace

// FPages is built from *FForm, so FForm must stay declared before it in the class.
TfPrintPreview::TfPrintPreview(TPrintedForm&& aForm, QWidget* aParent)
    : QDialog(aParent),
      FForm(std::make_unique<TPrintedForm>(std::move(aForm))),
      FPages(std::make_unique<TPrintedPages>(*FForm)) {
  setObjectName(QStringLiteral("PrintPreview"));
  setWindowTitle(QStringLiteral("Печатная форма: УПД № %1 от %2")
                     .arg(QString::fromStdString(FForm->Number), QString::fromStdString(FForm->Date)));
  resize(1100, 820);
  auto* View = new TPageView(*FPages, this);
  vPages = View;
  lPage = new QLabel(this);
  lPage->setObjectName(QStringLiteral("lPage"));
  bPrint = new QPushButton(QStringLiteral("Печать…"), this);
  bPrint->setObjectName(QStringLiteral("bPrint"));
  bClose = new QPushButton(QStringLiteral("Закрыть"), this);
  bClose->setObjectName(QStringLiteral("bClose"));
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(lPage, 1);
  Buttons->addWidget(bPrint);
  Buttons->addWidget(bClose);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(vPages, 1);
  Layout->addLayout(Buttons);
  const auto ShowPage = [this, View] {
    lPage->setText(QStringLiteral("Лист %1 из %2").arg(View->ShownPage() + 1).arg(FPages->Count()));
  };
  View->OnScrolled = ShowPage;
  // Fills the label at once, as the callback comes only with a scroll.
  ShowPage();
  connect(bPrint, &QPushButton::clicked, this, &TfPrintPreview::Print);
  connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
}

TfPrintPreview::~TfPrintPreview() = default;

int TfPrintPreview::PageCount() const { return FPages->Count(); }

// The cast relies on the constructor having put a TPageView into vPages.
int TfPrintPreview::HeldPages() const { return static_cast<TPageView*>(vPages)->Held(); }

void TfPrintPreview::Print() {
  QPrinter Printer(QPrinter::HighResolution);
  // Done before the dialog opens, which then edits this same printer; cancelling prints nothing.
  PreparePageDevice(Printer);
  Printer.setDocName(QStringLiteral("УПД № %1").arg(QString::fromStdString(FForm->Number)));
  QPrintDialog Dialog(&Printer, this);
  Dialog.setWindowTitle(QStringLiteral("Печать"));
  if (Dialog.exec() != QDialog::Accepted) return;
  PaintPrintedPages(*FPages, Printer);
}

}  // namespace upd
