#pragma once
// Drawing the printed delivery note: the same painting onto a PDF file and onto a printer (the
// window's print preview), landscape A4, real text in an embedded font with Cyrillic.

#include <QByteArray>
#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

#include "print/PrintedForm.h"

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace upd {

// The form laid out over its pages once, each page then painted when it is wanted: a preview
// draws the pages in view and keeps none of the others.
class TPrintedPages {
 public:
  // AForm must outlive the pages.
  explicit TPrintedPages(const TPrintedForm& AForm);
  ~TPrintedPages();
  TPrintedPages(const TPrintedPages&) = delete;
  TPrintedPages& operator=(const TPrintedPages&) = delete;

  int Count() const;
  // Paints page AIndex (from 0) with APainter, whose units are tenths of a millimetre from the
  // paper's corner.
  void Paint(QPainter& APainter, int AIndex);
  // Landscape A4 in those units.
  static QSizeF PaperSize();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Paints every page of the form onto the device, which must be set up by PreparePageDevice.
// Returns the number of pages.
int PaintPrintedForm(const TPrintedForm& AForm, QPagedPaintDevice& ADevice);
// The same for pages already laid out (a preview prints what it shows without laying it out again).
int PaintPrintedPages(TPrintedPages& APages, QPagedPaintDevice& ADevice);

// Landscape A4 with the paper's own corner as the origin: the page lays out its margins itself.
void PreparePageDevice(QPagedPaintDevice& ADevice);

// The whole PDF of the form.
QByteArray PrintedFormPdf(const TPrintedForm& AForm);

// NAME.pdf beside NAME.xml.
std::string PdfPathFor(const std::string& AXmlPath);

// Reads the written document, draws it and saves NAME.pdf beside it atomically (a failed save
// leaves no half-written file). ARejected marks every page as refused by the schema check.
// Empty text, or the Russian reason the PDF was not written. APdfPath receives the path;
// AWarnings, when given, what the page could not show as the document has it (the form's
// Warnings).
std::string SavePrintedFormPdf(const std::string& AXmlPath, bool ARejected, std::string& APdfPath,
                               std::vector<std::string>* AWarnings = nullptr);
// The same into APdfPath: the printed form of a file the program only checked goes where the
// user asked, not beside someone else's file.
std::string SavePrintedFormPdfAs(const std::string& AXmlPath, bool ARejected, const std::string& APdfPath,
                                 std::vector<std::string>* AWarnings = nullptr);

// Adds to the form's warnings each place holding a character that neither the page's font nor
// its fallback fonts have: the paper shows nothing there.
void AddUndrawableWarnings(TPrintedForm& AForm);

// Painting text needs a Qt application for its fonts. A program without a window (upd-convert)
// gets one on the offscreen platform, made once on first use; a program that has one keeps it.
void EnsurePaintingApplication();

}  // namespace upd
