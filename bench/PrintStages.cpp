// Where the printed form's time goes, stage by stage, in one process as upd-convert --pdf and the
// window's preview spend it: the painting application's start, reading the XML back, the check
// of the characters, the layout of the pages, the painting and the save. Each stage's wall and
// CPU time, and the peak memory of the whole process at the end.
//
// Usage: print_stages FILE.xml [--preview]
//   --preview: instead of the PDF, what the preview does before its first page is seen: the
//   layout of all pages and the picture of the first at a screen's size.

#include <sys/resource.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "print/PrintedForm.h"
#include "print/PrintedFormPainter.h"

using namespace upd;

namespace {

double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

class TStages {
 public:
  TStages() : FWall(std::chrono::steady_clock::now()), FCpu(CpuSeconds()) {}
  void Stage(const char* AName) {
    const auto Wall = std::chrono::steady_clock::now();
    const double Cpu = CpuSeconds();
    std::printf("%-28s %8.1f ms wall %8.1f ms CPU\n", AName,
                std::chrono::duration<double, std::milli>(Wall - FWall).count(), (Cpu - FCpu) * 1000);
    FWall = Wall;
    FCpu = Cpu;
  }

 private:
  std::chrono::steady_clock::time_point FWall;
  double FCpu;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: print_stages FILE.xml [--preview]\n");
    return 2;
  }
  const std::string Xml = argv[1];
  const bool Preview = argc > 2 && std::strcmp(argv[2], "--preview") == 0;
  const auto Start = std::chrono::steady_clock::now();
  const double StartCpu = CpuSeconds();
  TStages S;
  EnsurePaintingApplication();
  S.Stage("application start");
  TPrintedForm Form = ReadPrintedForm(Xml);
  S.Stage("read the XML back");
  AddUndrawableWarnings(Form);
  S.Stage("characters checked");
  if (Preview) {
    TPrintedPages Pages(Form);
    S.Stage("pages laid out");
    QImage Picture(1076, 761, QImage::Format_RGB32);
    Picture.fill(Qt::white);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.scale(Picture.width() / TPrintedPages::PaperSize().width(),
                  Picture.height() / TPrintedPages::PaperSize().height());
    Pages.Paint(Painter, 0);
    Painter.end();
    S.Stage("first page drawn");
    std::printf("pages: %d\n", Pages.Count());
  } else {
    const QByteArray Pdf = PrintedFormPdf(Form);
    S.Stage("PDF drawn");
    std::FILE* Out = std::fopen(PdfPathFor(Xml).c_str(), "wb");
    if (!Out || std::fwrite(Pdf.constData(), 1, static_cast<size_t>(Pdf.size()), Out) != static_cast<size_t>(Pdf.size())) {
      std::fprintf(stderr, "cannot write %s\n", PdfPathFor(Xml).c_str());
      return 1;
    }
    std::fclose(Out);
    S.Stage("PDF saved");
    std::printf("PDF: %.1f MiB\n", static_cast<double>(Pdf.size()) / 1048576);
  }
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("total: %.2f s wall, %.2f s CPU, peak %.1f MiB\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(),
              CpuSeconds() - StartCpu, static_cast<double>(Usage.ru_maxrss) / 1024);
  return 0;
}
