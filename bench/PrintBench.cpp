// The printed form: a 300-row document read back from its XML, laid out over its pages and
// written as a PDF, the whole as upd-convert --pdf does it after the XML.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "print/PrintedForm.h"
#include "print/PrintedFormPainter.h"

namespace fs = std::filesystem;
using namespace upd;

namespace {

const fs::path kFixture = fs::path(UPD_SOURCE_DIR) / "tests" / "print" / "fixtures" / "status1-501.xml";

// The fixture's goods row repeated: the document of ARows rows as a file beside the others.
fs::path ManyRowsDocument(size_t ARows) {
  std::ifstream In(kFixture, std::ios::binary);
  std::string Xml((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const size_t Begin = Xml.find("<СведТов ");
  const size_t End = Xml.find("</СведТов>") + std::string("</СведТов>").size();
  const std::string Row = Xml.substr(Begin, End - Begin);
  std::string Rows;
  for (size_t I = 1; I <= ARows; ++I) {
    std::string R = Row;
    const std::string Number = "НомСтр=\"1\"";
    R.replace(R.find(Number), Number.size(), "НомСтр=\"" + std::to_string(I) + "\"");
    R.replace(R.find("Насос-Маркер"), std::string("Насос-Маркер").size(), "Насос №" + std::to_string(I));
    Rows += R + "\n";
  }
  Xml.replace(Begin, End - Begin, Rows);
  const fs::path Path = fs::temp_directory_path() / ("upd-print-bench-" + std::to_string(ARows) + ".xml");
  std::ofstream(Path, std::ios::binary) << Xml;
  return Path;
}

void BM_PrintedFormRead(benchmark::State& State) {
  const fs::path Xml = ManyRowsDocument(static_cast<size_t>(State.range(0)));
  for (auto _ : State) benchmark::DoNotOptimize(ReadPrintedForm(Xml.string()));
  fs::remove(Xml);
}
BENCHMARK(BM_PrintedFormRead)->Arg(300)->Unit(benchmark::kMillisecond);

void BM_PrintedFormPdf(benchmark::State& State) {
  const fs::path Xml = ManyRowsDocument(static_cast<size_t>(State.range(0)));
  EnsurePaintingApplication();
  size_t Bytes = 0;
  for (auto _ : State) {
    std::string PdfPath;
    const std::string Failure = SavePrintedFormPdf(Xml.string(), false, PdfPath);
    if (!Failure.empty()) State.SkipWithError(Failure.c_str());
    Bytes = fs::file_size(PdfPath);
  }
  State.counters["pdf_bytes"] = static_cast<double>(Bytes);
  fs::remove(Xml);
  fs::remove(PdfPathFor(Xml.string()));
}
BENCHMARK(BM_PrintedFormPdf)->Arg(3)->Arg(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
