// Benchmarks of the reader and of a whole conversion. Data files come from bench/compare.sh
// (bench/data/); a case whose file is missing is skipped with a message.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <string>

#include "app/RunUI.h"
#include "app/uMain.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "workbook/ItemPool.h"
#include "workbook/XLSWorkbook.h"

namespace fs = std::filesystem;
using namespace upd;

namespace {

const fs::path kData = fs::path(UPD_SOURCE_DIR) / "bench" / "data";
const fs::path kCorpus = fs::path(UPD_SHARED_DIR) / "corpus" / "xls";

// Bytes the model holds: what the allocator has handed out (from its heap and, for large
// requests, mapped on their own) and the 2 MiB blocks the cell pool and the hashed stores map
// themselves.
size_t HeapInUse() {
  const struct mallinfo2 M = mallinfo2();
  return M.uordblks + M.hblkhd + MappedLargeBlockBytes();
}

void OpenFileCase(benchmark::State& State, const fs::path& APath) {
  if (!fs::exists(APath)) {
    State.SkipWithError(("missing " + APath.string() + "; run bench/compare.sh first").c_str());
    return;
  }
  size_t Cells = 0, Heap = 0;
  for (auto _ : State) {
    size_t Before = HeapInUse();
    TXLSFile File;
    File.OpenFile(Utf8ToUtf16(APath.string()));
    Heap = HeapInUse() - Before;
    Cells = 0;
    for (int S = 0; S < File.Workbook()->Sheets()->Count(); ++S) Cells += File.Workbook()->Sheets()->GetSheet(S)->Cells()->Count();
  }
  State.counters["cells"] = static_cast<double>(Cells);
  State.counters["heap_MiB"] = static_cast<double>(Heap) / (1024.0 * 1024.0);
  State.counters["bytes_per_cell"] = Cells ? static_cast<double>(Heap) / static_cast<double>(Cells) : 0;
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations() * fs::file_size(APath)));
}

void BM_OpenLargeXlwt(benchmark::State& S) { OpenFileCase(S, kData / "large.xls"); }
void BM_OpenLargeLibreOffice(benchmark::State& S) { OpenFileCase(S, kData / "large-lo.xls"); }
BENCHMARK(BM_OpenLargeXlwt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenLargeLibreOffice)->Unit(benchmark::kMillisecond);

// Every corpus file once per iteration; the failing ones (encrypted, damaged) fail as they must.
void BM_OpenCorpus(benchmark::State& State) {
  if (!fs::exists(kCorpus)) {
    State.SkipWithError("corpus not found (../shared absent)");
    return;
  }
  std::vector<std::u16string> Files;
  for (const auto& E : fs::directory_iterator(kCorpus)) Files.push_back(Utf8ToUtf16(E.path().string()));
  int Failed = 0;
  for (auto _ : State) {
    Failed = 0;
    for (const auto& F : Files) {
      try {
        TXLSFile File;
        File.OpenFile(F);
      } catch (const std::exception&) {
        ++Failed;
      }
    }
  }
  State.counters["files"] = static_cast<double>(Files.size());
  State.counters["refused"] = Failed;
}
BENCHMARK(BM_OpenCorpus)->Unit(benchmark::kMillisecond);

// Memory of empty sheets: what a workbook of N sheets costs on the heap.
void BM_EmptySheets(benchmark::State& State) {
  size_t Heap = 0;
  for (auto _ : State) {
    size_t Before = HeapInUse();
    TWorkbook W(static_cast<int>(State.range(0)));
    Heap = HeapInUse() - Before;
    benchmark::DoNotOptimize(W.Sheets()->Count());
  }
  State.counters["heap_KiB"] = static_cast<double>(Heap) / 1024.0;
}
BENCHMARK(BM_EmptySheets)->Arg(2)->Arg(200);

// The same read from files: N sheets of three cells each (bench/make_sheets.py).
void BM_OpenSheets(benchmark::State& State) {
  OpenFileCase(State, kData / ("sheets-" + std::to_string(State.range(0)) + ".xls"));
}
BENCHMARK(BM_OpenSheets)->Arg(2)->Arg(200)->Unit(benchmark::kMillisecond);

class TQuietUI : public IRunUI {
 public:
  explicit TQuietUI(std::u16string AFolder) : FFolder(std::move(AFolder)) {}
  void AppendLogLine(const std::u16string& L) override { FLog += L + u"\r\n"; }
  std::u16string LogText() const override { return FLog; }
  bool ChooseOutputFolder(std::u16string& F) override {
    F = FFolder;
    return true;
  }
  void ShowMessage(const std::u16string&) override {}
  void ShowUncaughtError(const std::u16string&) override {}

 private:
  std::u16string FFolder, FLog;
};

// Reading the 1000-row delivery note and writing its XML file, as the document stage does it.
void BM_ConvertNote1000(benchmark::State& State) {
  const fs::path In = kData / "note-1000.xls";
  if (!fs::exists(In)) {
    State.SkipWithError("missing bench/data/note-1000.xls; run bench/compare.sh first");
    return;
  }
  const fs::path Out = fs::temp_directory_path() / "upd-bench-out";
  fs::create_directories(Out);
  // The format the results in bench/ were measured in.
  TRunOptions Options;
  Options.Format = df501;
  for (auto _ : State) {
    TQuietUI UI(Utf8ToUtf16(Out.string()));
    TXLSFile File;
    File.OpenFile(Utf8ToUtf16(In.string()));
    std::unique_ptr<TDeliveryNoteBuilder> Note;
    TRunResult R = RunDocumentStage(*File.Workbook(), Note, UI, Options);
    if (R.OutputFile.empty()) State.SkipWithError("the conversion wrote no file");
    else fs::remove(Utf16ToUtf8(R.OutputFile));
  }
  fs::remove_all(Out);
}
BENCHMARK(BM_ConvertNote1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
