// Seeds for the record-stream fuzzer: the "Workbook" stream of every compound file in a
// folder, each written to a file of its own in another folder.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CodePage.h"
#include "reader/CFile.h"

using namespace upd;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <folder of .xls files> <seed folder>\n", argv[0]);
    return 2;
  }
  std::filesystem::create_directories(argv[2]);
  int Written = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(argv[1])) {
    try {
      TCFile F(cfCreateFromFile, Utf8ToUtf16(Entry.path().string()));
      TCFileStream* W = F.Root()->FindStream("Workbook");
      if (!W) continue;
      std::string Bytes(static_cast<size_t>(W->Size()), '\0');
      int32_t N = Bytes.empty() ? 0 : W->Read(Bytes.data(), static_cast<int32_t>(Bytes.size()));
      Bytes.resize(static_cast<size_t>(N > 0 ? N : 0));
      std::ofstream(std::filesystem::path(argv[2]) / (Entry.path().stem().string() + ".biff"), std::ios::binary) << Bytes;
      ++Written;
    } catch (const Exception&) {
    }
  }
  std::printf("%d workbook streams written\n", Written);
  return 0;
}
