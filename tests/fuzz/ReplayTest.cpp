// A fuzz target's seeds and every input that once crashed or hung it, run through the target as
// an ordinary test: a fault found once stays found, in every build (the sanitizer build too).
// One case per input, so that a failure names its file; a hang is ended by the test's time limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize);

namespace {

namespace fs = std::filesystem;

// The inputs of this target: every file of its seed folders, and the findings named after it.
std::vector<fs::path> Inputs() {
  std::vector<fs::path> Files;
  const std::string Folders = UPD_FUZZ_INPUTS;
  for (size_t P = 0; P < Folders.size();) {
    size_t Q = Folders.find('|', P);
    if (Q == std::string::npos) Q = Folders.size();
    const fs::path Folder = Folders.substr(P, Q - P);
    P = Q + 1;
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Folder, Ec))
      if (E.is_regular_file() && E.path().extension() != ".md") Files.push_back(E.path());
  }
  const fs::path Findings = fs::path(UPD_SOURCE_DIR) / "fuzz" / "findings";
  std::error_code Ec;
  for (const auto& E : fs::directory_iterator(Findings, Ec))
    if (E.is_regular_file() && E.path().filename().string().rfind(std::string(UPD_FUZZ_TARGET) + "-", 0) == 0)
      Files.push_back(E.path());
  std::sort(Files.begin(), Files.end());
  return Files;
}

class FuzzReplay : public ::testing::TestWithParam<fs::path> {};

TEST_P(FuzzReplay, RunsThroughTheTarget) {
  std::ifstream In(GetParam(), std::ios::binary);
  ASSERT_TRUE(In) << GetParam();
  const std::vector<char> Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  // The target returns 0 for every input; a crash, a sanitizer's report or a hang is the failure.
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, ::testing::ValuesIn(Inputs()),
                         [](const ::testing::TestParamInfo<fs::path>& AInfo) {
                           // The parent folder and the file name, in the characters a test name takes.
                           std::string Name = AInfo.param.parent_path().filename().string() + "_" +
                                              AInfo.param.filename().string();
                           for (char& C : Name)
                             if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                           return Name + "_" + std::to_string(AInfo.index);
                         });

// The seeds are there: a replay of nothing would prove nothing.
TEST(FuzzReplaySeeds, EveryTargetHasInputs) { EXPECT_FALSE(Inputs().empty()); }

}  // namespace
