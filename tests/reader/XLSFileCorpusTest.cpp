// Every workbook of the shared corpus through TXLSFile::OpenFile: plain workbooks open, the
// encrypted, old-format, foreign and damaged ones fail with the errors their kind calls for; and
// the bundled delivery-note form reads as the conversion needs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "XLSBookKit.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"

using namespace upd;
using namespace upd::test;

namespace {

#define NEED_CORPUS()                                                                                  \
  if (CorpusDir().empty()) GTEST_SKIP() << "the shared corpus (" UPD_SHARED_DIR "/corpus/xls) is absent"

const std::string kCannotOpen = "Can not open a file (probably it is already opened or does not exist)";
const std::string kNoWorkbook = "Stream not found: Workbook. File format is not Excel 97 or higher.";

// The files that do not open, and why.
const std::map<std::string, std::string> kExpectedFailures = {
    {"poi-password.xls", "Error: file is protected, and password is invalid!"},
    {"poi-xor-encryption-abc.xls", "Error: data is protected, and this encryption type not supported."},
    {"poi-46904.xls", kNoWorkbook},
    {"poi-59074.xls", kNoWorkbook},
    {"poi-60284.xls", kNoWorkbook},
    {"poi-BOOK_in_capitals.xls", kNoWorkbook},
    {"poi-testEXCEL_5.xls", kNoWorkbook},
    {"poi-ex45698-22488.xls", kCannotOpen},
    {"poi-testEXCEL_4.xls", kCannotOpen},
    {"xlrd-biff4_no_format_no_window2.xls", kCannotOpen},
    // Its stream ends inside the globals, in the middle of a cell format record.
    {"poi-61300.xls", "Общие данные книги: файл повреждён: поток книги обрывается посреди записи, данные листа прочитаны не "
                      "все (запись 0x00E0 по смещению 1666). Откройте файл в Excel и сохраните его заново или возьмите "
                      "неповреждённую копию."},
};

// The texts a damaged file may end in: the reader's and the model's documented errors.
bool IsDocumentedError(const std::string& AMessage) {
  std::set<std::string> Texts = {kErrBiffRecord, kErrEncryptionNotSupported, kErrStrongEncryption, kErrInvalidPassword,
                                 kErrPasswordLength};
  for (int I = 1; I < kXLSErrorCodeCount; ++I) Texts.insert(XLSErrorText(static_cast<TXLSErrorCode>(I)));
  for (int I = 0; I < kCFileErrorCodeCount; ++I) Texts.insert(CFileErrorText(static_cast<TCFileErrorCode>(I)));
  Texts.insert(kNoWorkbook);
  return Texts.count(AMessage) || AMessage.rfind("List index (", 0) == 0 || AMessage.find(": файл повреждён: ") != std::string::npos;
}

// Opens a private copy: the reader holds a file exclusively while it reads it, and other tests
// read the same corpus at the same time.
std::string OpenMessage(const std::filesystem::path& APath, const std::u16string& APassword = u"") {
  TTempFolder Dir;
  const std::filesystem::path Copy = Dir.Path() / APath.filename();
  std::filesystem::copy_file(APath, Copy);
  TXLSFile F;
  try {
    F.OpenProtectedFile(U16(Copy), APassword);
  } catch (const std::exception& E) {
    return E.what();
  }
  return F.DataFromFile() ? "" : "opened without DataFromFile";
}

}  // namespace

TEST(XLSFileCorpus, EveryFileOpensOrFailsAsItsKindCallsFor) {
  NEED_CORPUS();
  int Opened = 0, Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusDir())) {
    const std::string Name = Entry.path().filename().string();
    if (Entry.path().extension() != ".xls") continue;
    ++Files;
    SCOPED_TRACE(Name);
    const std::string Message = OpenMessage(Entry.path());
    auto Expected = kExpectedFailures.find(Name);
    if (Expected != kExpectedFailures.end()) {
      EXPECT_EQ(Message, Expected->second);
    } else if (Name.find("clusterfuzz") != std::string::npos) {
      EXPECT_TRUE(Message.empty() || IsDocumentedError(Message)) << Message;
    } else {
      EXPECT_EQ(Message, "");
    }
    Opened += Message.empty();
  }
  EXPECT_GE(Files, 276);
  EXPECT_GE(Opened, 258);
}

namespace {

// What a reader makes of a file: its error, or every stored cell of every sheet.
struct TReadResult {
  std::string Message;
  std::vector<std::tuple<int, int, int, Variant>> Cells;
};

TReadResult ReadPrivateCopy(const std::filesystem::path& APath, const std::u16string& APassword = u"") {
  TTempFolder Dir;
  const std::filesystem::path Copy = Dir.Path() / APath.filename();
  std::filesystem::copy_file(APath, Copy);
  TReadResult R;
  TXLSFile F;
  try {
    F.OpenProtectedFile(U16(Copy), APassword);
  } catch (const std::exception& E) {
    R.Message = E.what();
    return R;
  }
  TSheets* Sheets = F.Workbook()->Sheets();
  for (int S = 0; S < Sheets->Count(); ++S) {
    TCells* Cells = Sheets->GetSheet(S)->Cells();
    for (int I = 0; I < Cells->Count(); ++I) {
      TCell* C = Cells->GetItem(I);
      R.Cells.emplace_back(S, C->Row(), C->Col(), C->Value());
    }
  }
  return R;
}

}  // namespace

TEST(XLSFileCorpus, FilesReadThroughWindowsReadAsFilesReadWhole) {
  NEED_CORPUS();
  std::vector<std::filesystem::path> Files{FixtureDir() / "root-with-siblings.xls"};
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusDir()))
    if (Entry.path().extension() == ".xls") Files.push_back(Entry.path());
  int Compared = 0;
  for (const auto& Path : Files) {
    SCOPED_TRACE(Path.filename().string());
    const TReadResult Whole = ReadPrivateCopy(Path);
    TReadResult Windowed;
    {
      TWholeReadLimit Limit(0);
      Windowed = ReadPrivateCopy(Path);
    }
    EXPECT_EQ(Windowed.Message, Whole.Message);
    ASSERT_EQ(Windowed.Cells.size(), Whole.Cells.size());
    // A NaN read from a file equals nothing, itself included; it must come out NaN both ways.
    auto Same = [](const auto& A, const auto& B) {
      const Variant &VA = std::get<3>(A), &VB = std::get<3>(B);
      auto IsNaN = [](const Variant& V) { return (V.IsFloat() || V.VarType() == varDate) && std::isnan(V.AsDouble()); };
      const bool BothNaN = IsNaN(VA) && IsNaN(VB);
      return std::get<0>(A) == std::get<0>(B) && std::get<1>(A) == std::get<1>(B) && std::get<2>(A) == std::get<2>(B) &&
             VA.VarType() == VB.VarType() && (VA == VB || BothNaN);
    };
    EXPECT_TRUE(std::equal(Windowed.Cells.begin(), Windowed.Cells.end(), Whole.Cells.begin(), Same));
    Compared += !Whole.Cells.empty();
  }
  EXPECT_GE(Compared, 230);
  // Encrypted: the decryption reads its blocks through the windows too.
  TWholeReadLimit Limit(0);
  const TReadResult Encrypted = ReadPrivateCopy(CorpusDir() / "poi-password.xls", u"password");
  EXPECT_EQ(Encrypted.Message, "");
  EXPECT_FALSE(Encrypted.Cells.empty());
}

// The damage checks of the cells (a cell out of its row's column order, outside the area
// DIMENSIONS gives, a cell record of a length its type cannot have, a formula's text without its
// formula) against what real writers put into their files: not one plain workbook of the corpus
// has a sheet called damaged by them. The sheets listed have records among their cells that
// belong after them (page setup, column widths, merged areas) and are called damaged for that;
// poi-52447.xls also has a blank cell and then its value in the same place.
TEST(XLSFileCorpus, NoPlainWorkbookHasADamagedSheet) {
  const std::set<std::string> kRecordsAmongCells = {
      "poi-42844.xls", "poi-51675.xls", "poi-52447.xls", "poi-53984.xls", "poi-57925.xls",
      "poi-ImaginaryFunctionTestCaseData.xls", "poi-IndexFunctionTestCaseData.xls", "poi-IndirectFunctionTestCaseData.xls",
      "poi-RomanFunctionTestCaseData.xls", "poi-WORKBOOK_in_capitals.xls", "poi-bug55505.xls", "poi-bug66319.xls",
      "poi-bug_42794.xls", "poi-ex42564-21435.xls", "poi-ex46548-23133.xls", "poi-finance.xls", "poi-maxindextest.xls"};
  NEED_CORPUS();
  int Read = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(CorpusDir())) {
    const std::string Name = Entry.path().filename().string();
    if (Entry.path().extension() != ".xls" || kExpectedFailures.count(Name) || Name.find("clusterfuzz") != std::string::npos)
      continue;
    SCOPED_TRACE(Name);
    TTempFolder Dir;
    const std::filesystem::path Copy = Dir.Path() / Entry.path().filename();
    std::filesystem::copy_file(Entry.path(), Copy);
    TXLSFile F;
    F.OpenFile(U16(Copy));
    for (const TReadDiagnostic& D : F.SheetDamages()) {
      const bool AmongCells = D.What.find(u"среди записей ячеек") != std::u16string::npos ||
                              D.What.find(u"после конца таблицы ячеек") != std::u16string::npos ||
                              (Name == "poi-52447.xls" && D.What.find(u"не по порядку столбцов") != std::u16string::npos);
      if (!AmongCells || !kRecordsAmongCells.count(Name)) ADD_FAILURE() << Utf16ToUtf8(DiagnosticText(D, true));
    }
    ++Read;
  }
  EXPECT_GE(Read, 255);
}

TEST(XLSFileCorpus, EncryptedWorkbooks) {
  NEED_CORPUS();
  EXPECT_EQ(OpenMessage(CorpusDir() / "poi-password.xls", u"password"), "");
  EXPECT_EQ(OpenMessage(CorpusDir() / "poi-50833.xls"), "");
  TTempFolder Dir;
  auto Copy = [&](const char* AName) {
    std::filesystem::copy_file(CorpusDir() / AName, Dir.Path() / AName);
    return U16(Dir.Path() / AName);
  };
  TXLSFile F;
  F.OpenProtectedFile(Copy("poi-password.xls"), u"password");
  EXPECT_EQ(F.Workbook()->Sheets()->GetSheet(0)->Name(), u"Лист1");
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(U16(Dir.Path() / "poi-password.xls")), 10);
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(Copy("poi-50833.xls")), 0);
  EXPECT_EQ(TXLSFile::GetFileProtectionMethod(Copy("poi-xor-encryption-abc.xls")), -1);
}

TEST(XLSFileFixtures, DatesAndLatin1TextWrittenByXlwt) {
  // The same workbook saved in the 1904 and in the 1900 date system reads the same: dates are
  // days since 30 December 1899 either way. Its Latin-1 texts are stored as 8-bit characters.
  for (const char* Name : {"dates-1904.xls", "dates-1900.xls"}) {
    SCOPED_TRACE(Name);
    TXLSFile F;
    F.SetCodePage(1251);
    F.OpenFile(U16(FixtureDir() / Name));
    TSheet* S = F.Workbook()->Sheets()->GetSheet(0);
    EXPECT_EQ(S->Name(), u"Café");
    const struct {
      uint16_t Row;
      TVarType Kind;
      double Value;
    } Cells[] = {{0, varDate, EncodeDate(2020, 1, 21)},
                 {1, varDate, EncodeDate(1904, 1, 1)},
                 {2, varDate, EncodeDate(2023, 3, 15) + 0.5},
                 {3, varDouble, 45000.5}};
    for (const auto& C : Cells) {
      const Variant& V = S->Cells()->GetCell(C.Row, 0)->Value();
      EXPECT_EQ(V.VarType(), C.Kind);
      EXPECT_DOUBLE_EQ(V.AsDouble(), C.Value);
    }
    EXPECT_EQ(S->Cells()->GetCell(0, 1)->Value(), Variant(u"±é"));
    EXPECT_EQ(S->Cells()->GetCell(1, 1)->Value(), Variant(u"Ünïcödé ×÷"));
  }
}

TEST(XLSFileSample, DeliveryNoteForm) {
  // A private copy, as everywhere: other tests read the same sample at the same time.
  TTempFolder Dir;
  const auto Path = Dir.Path() / "delivery-note.xls";
  std::filesystem::copy_file(std::filesystem::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls", Path);
  TXLSFile F;
  F.OpenFile(U16(Path));
  TSheets* S = F.Workbook()->Sheets();
  ASSERT_EQ(S->Count(), 2);
  TCells* Head = S->GetSheet(0)->Cells();
  EXPECT_EQ(Head->GetCell(2, 3)->Value(), Variant(u"2ZX-4D7F3A1C2B0E4A5C9F1B0D3E2C1A7B6F"));  // D3
  const Variant& Date = Head->GetCell(23, 3)->Value();                                        // D24
  EXPECT_EQ(Date.VarType(), varDate);
  EXPECT_DOUBLE_EQ(Date.AsDouble(), 43851.0);
  EXPECT_EQ(ValueToText(Head->GetCell(8, 3)->Value()), u"ООО \"Оператор Пример\"");
  TCells* Goods = S->GetSheet(1)->Cells();
  struct TRow {
    uint16_t Row;
    const char16_t* Name;
    double Quantity, Price, Total;
    const char16_t* Country;
  };
  const TRow Rows[] = {{3, u"Бумага офисная А4, 500 листов", 10, 250, 3000, u"Россия"},
                       {4, u"Картридж лазерный", 2, 3550.5, 8521.2, u"Китай"}};
  for (const TRow& R : Rows) {
    SCOPED_TRACE(R.Row);
    EXPECT_EQ(Goods->GetCell(R.Row, 2)->Value(), Variant(R.Name));
    EXPECT_EQ(ValueToReal(Goods->GetCell(R.Row, 5)->Value()), R.Quantity);
    EXPECT_DOUBLE_EQ(ValueToReal(Goods->GetCell(R.Row, 6)->Value()), R.Price);
    EXPECT_DOUBLE_EQ(ValueToReal(Goods->GetCell(R.Row, 12)->Value()), R.Total);
    EXPECT_EQ(Goods->GetCell(R.Row, 7)->Value(), Variant(R.Country));
  }
}
