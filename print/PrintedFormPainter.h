#pragma once
// Drawing the printed delivery note: the same painting onto a PDF file and onto a printer (the
// window's print preview), landscape A4, real text in an embedded font with Cyrillic.

#include <QByteArray>

#include <string>

#include "print/PrintedForm.h"

class QPagedPaintDevice;
class QPrinter;

namespace upd {

// Paints every page of the form onto the device, which must be set up by PreparePageDevice.
// Returns the number of pages.
int PaintPrintedForm(const TPrintedForm& AForm, QPagedPaintDevice& ADevice);

// Landscape A4 with the paper's own corner as the origin: the page lays out its margins itself.
void PreparePageDevice(QPagedPaintDevice& ADevice);

// The whole PDF of the form.
QByteArray PrintedFormPdf(const TPrintedForm& AForm);

// NAME.pdf beside NAME.xml.
std::string PdfPathFor(const std::string& AXmlPath);

// Reads the written document, draws it and saves NAME.pdf beside it atomically (a failed save
// leaves no half-written file). ARejected marks every page as refused by the schema check.
// Empty text, or the Russian reason the PDF was not written. APdfPath receives the path.
std::string SavePrintedFormPdf(const std::string& AXmlPath, bool ARejected, std::string& APdfPath);
// The same into APdfPath: the printed form of a file the program only checked goes where the
// user asked, not beside someone else's file.
std::string SavePrintedFormPdfAs(const std::string& AXmlPath, bool ARejected, const std::string& APdfPath);

// Painting text needs a Qt application for its fonts. A program without a window (upd-convert)
// gets one on the offscreen platform, made once on first use; a program that has one keeps it.
void EnsurePaintingApplication();

}  // namespace upd
