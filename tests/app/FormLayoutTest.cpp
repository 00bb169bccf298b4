// The form layout: one table that filling, checks, schema-problem cells, the tests' forms and the
// sample generator all follow. A form with a distinct marker in every cell shows where every value
// of the written document came from, and that the attribution of problems names that same cell.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>
#include <variant>

#include "AppTestSupport.h"
#include "app/uChecks.h"
#include "app/uFieldMap.h"
#include "app/uMain.h"
#include "document/DecimalText.h"
#include "document/uRegions.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/DateTime.h"
#include "prepare/uDM.h"
#include "reader/XLSFile.h"
#include "drawings/XLSCellValidation.h"
#include "workbook/XLSFormatStr.h"

extern char** environ;

using namespace upd;
using namespace upd::test;

namespace {

namespace fs = std::filesystem;
using F = TFormFieldId;

const fs::path kSamples = fs::path(UPD_SOURCE_DIR) / "samples";

// Every field feeds a member of the note of the kind its conversion gives, no member is fed twice,
// and every member of a part the form fills has its field, total or fixed value.
TEST(FormLayout, EveryFieldFeedsOneMemberOfItsKind) {
  TDeliveryNote Probe;
  Probe.Goods.resize(1);
  Probe.Signers.resize(1);
  auto Address = [](const TMemberRef& R) { return std::visit([](auto* P) -> const void* { return P; }, R); };
  auto Within = [](const void* P, const auto& APart) {
    const auto* B = reinterpret_cast<const char*>(&APart);
    return reinterpret_cast<const char*>(P) >= B && reinterpret_cast<const char*>(P) < B + sizeof(APart);
  };
  std::set<const void*> Fed;
  for (const TFormField& Fld : FormFields()) {
    const TMemberRef R = FieldMember(Probe, Fld);
    switch (Fld.Conversion) {
      case TFieldConversion::Text:
      case TFieldConversion::Country:
      case TFieldConversion::Declaration:
        EXPECT_TRUE(std::holds_alternative<std::u16string*>(R)) << Fld.Name;
        break;
      case TFieldConversion::Number:
        EXPECT_TRUE(std::holds_alternative<TDecimal*>(R) || std::holds_alternative<long double*>(R)) << Fld.Name;
        break;
      case TFieldConversion::DocumentDate: EXPECT_TRUE(std::holds_alternative<TDateTime*>(R)) << Fld.Name; break;
      case TFieldConversion::GoodsNumber: EXPECT_TRUE(std::holds_alternative<int32_t*>(R)) << Fld.Name; break;
      case TFieldConversion::SignerKind: EXPECT_TRUE(std::holds_alternative<TSignerType*>(R)) << Fld.Name; break;
      case TFieldConversion::Status: EXPECT_TRUE(std::holds_alternative<int32_t*>(R)) << Fld.Name; break;
      case TFieldConversion::Date: EXPECT_TRUE(std::holds_alternative<TDateTime*>(R)) << Fld.Name; break;
      case TFieldConversion::TaxAmount:
        EXPECT_TRUE(std::holds_alternative<std::optional<TDecimal>*>(R)) << Fld.Name;
        break;
    }
    EXPECT_EQ(FieldIsNumber(Fld), !std::holds_alternative<std::u16string*>(R)) << Fld.Name;
    EXPECT_TRUE(Fed.insert(Address(R)).second) << Fld.Name;
    if (Fld.DerivedMember) {
      EXPECT_TRUE(Fed.insert(Address(Fld.DerivedMember(Probe, 0))).second) << Fld.DerivedName;
    }
    EXPECT_EQ(FindFormField(Fld.Name), &Fld);
    // The name is the member's path in the note.
    const std::string Part = std::string(Fld.Name).substr(0, std::string(Fld.Name).find('.'));
    const void* P = Address(R);
    EXPECT_TRUE(Part == "Goods"     ? Within(P, Probe.Goods[0])
                : Part == "Signer"  ? Within(P, Probe.Signers[0])
                : Part == "Saler"   ? Within(P, Probe.Saler)
                : Part == "Buyer"   ? Within(P, Probe.Buyer)
                : Part == "DocFlow" ? Within(P, Probe.DocFlow)
                : Part == "Transfer" ? Within(P, Probe.Transfer)
                                    : Part == "Invoice" && Within(P, Probe.Invoice))
        << Fld.Name;
  }
  for (const TDerivedValue& D : DerivedValues())
    if (D.Total) {
      EXPECT_TRUE(Fed.insert(Address(D.Total(Probe, 0))).second) << D.TotalName;
    }
  // The parts made of texts alone: each of their texts has its field.
  auto AllFed = [&](const auto& APart) {
    size_t N = 0;
    for (const void* P : Fed) N += Within(P, APart);
    return N * sizeof(std::u16string) == sizeof(APart);
  };
  EXPECT_TRUE(AllFed(Probe.Saler));
  EXPECT_TRUE(AllFed(Probe.Buyer));
  EXPECT_TRUE(AllFed(Probe.DocFlow));
  // The other parts: all but the members with a fixed value (the goods' kind and article, the net
  // weight).
  auto FedIn = [&](const auto& APart) {
    size_t N = 0;
    for (const void* P : Fed) N += Within(P, APart);
    return N;
  };
  EXPECT_EQ(FedIn(Probe.Invoice), 5u);
  EXPECT_EQ(FedIn(Probe.Signers[0]), 13u);
  EXPECT_EQ(FedIn(Probe.Goods[0]), 14u);
  EXPECT_EQ(FedIn(Probe.Transfer), 15u);
  EXPECT_EQ(FedIn(Probe.Totals), 3u);
  // Two fields never share a cell.
  std::set<std::tuple<int, int, int>> Cells;
  for (const TFormField& Fld : FormFields()) EXPECT_TRUE(Cells.insert({Fld.Sheet, Fld.Row, Fld.Col}).second) << Fld.Name;
}

// A value the document drops must be dropped on purpose: every field without a place in a format
// says why, and a field with its places in both says nothing (a reason left behind is a lie).
TEST(FormLayout, AFieldWithoutAPlaceSaysWhy) {
  for (const TFormField& Fld : FormFields()) {
    bool Placeless = false;
    for (int Fmt = 0; Fmt < kDocumentFormatCount; ++Fmt) Placeless = Placeless || Fld.Paths[Fmt] == nullptr;
    if (Placeless) {
      EXPECT_TRUE(Fld.NoPlaceWhy != nullptr && *Fld.NoPlaceWhy != 0) << Fld.Name;
    } else {
      EXPECT_EQ(Fld.NoPlaceWhy, nullptr) << Fld.Name;
    }
  }
}

TEST(FormLayout, PathsExpandAndNamesRead) {
  EXPECT_EQ(ExpandPaths(u"A/{B|C}/D/@x|A/E"), (std::vector<std::u16string>{u"A/B/D/@x", u"A/C/D/@x", u"A/E"}));
  EXPECT_EQ(ExpandPaths(u"{A|B}/{C|D}"), (std::vector<std::u16string>{u"A/C", u"A/D", u"B/C", u"B/D"}));
  EXPECT_EQ(ColumnLetters(0), u"A");
  EXPECT_EQ(ColumnLetters(12), u"M");
  EXPECT_EQ(ColumnLetters(26), u"AA");
  EXPECT_EQ(ColumnLetters(255), u"IV");
  EXPECT_EQ(FieldCellName(FormField(F::GoodsPrice), 3), u"Лист 2, ячейка G6");
  EXPECT_EQ(FieldCellName(FormField(F::DeliveryNoteDate)), u"Лист 1, ячейка D24");
  EXPECT_EQ(FormSourceOf(df501, u"Файл/Документ/ТаблСчФакт/СведТов[12]", u"КолТов"), u"Лист 2, ячейка F15");
  EXPECT_EQ(FormSourceOf(df501, u"Файл/Документ/СвСчФакт/СвПокуп/ИдСв", u""), u"Лист 1, ячейка D83");
  EXPECT_EQ(FormSourceOf(df501, u"Файл/Документ/ТаблСчФакт/ВсегоОпл/СумНалВсего/СумНал", u""),
            u"Лист 2, разность сумм столбцов M и J");
  EXPECT_EQ(FormSourceOf(df501, u"Файл/Документ", u"КНД"), u"");
  EXPECT_EQ(FormSourceOf(df501, u"Файл/Документ/ТаблСчФакт/СведТов[x]", u"КолТов"), u"");
}

// The places of format 5.03 that differ from 5.01, and those the 5.03 builder names in its
// problems, lead to their cells.
TEST(FormLayout, PlacesOfFormat503NameTheirCells) {
  const std::u16string Doc = u"Файл/Документ", Inv = Doc + u"/СвСчФакт", Row = Doc + u"/ТаблСчФакт/СведТов";
  const struct {
    std::u16string Path, Attribute;
    const char16_t* Cell;
  } Cases[] = {
      {Inv, u"НомерДок", u"Лист 1, ячейка D22"},
      {Inv, u"ДатаДок", u"Лист 1, ячейка D24"},
      {Doc + u"/СвПродПер/СвПер", u"ДатаПер", u"Лист 1, ячейка D24"},
      {Inv + u"/ДенИзм", u"КодОКВ", u"Лист 1, ячейка D20"},
      {Inv + u"/ДенИзм", u"НаимОКВ", u"Лист 1, ячейка D18"},
      {Inv + u"/СвПрод/ИдСв", u"", u"Лист 1, ячейка D29"},
      {Inv + u"/СвПокуп/Адрес/АдрРФ", u"НаимРегион", u"Лист 1, ячейка D101"},
      {Inv + u"/СвПрод/Контакт/Тлф", u"", u"Лист 1, ячейка D65"},
      {Inv + u"/СвПокуп/Контакт/ЭлПочта", u"", u"Лист 1, ячейка D121"},
      {Row + u"[2]", u"НаимЕдИзм", u"Лист 2, ячейка D5"},
      {Row + u"[2]", u"НалСт", u"Лист 2, ячейка K5"},
      {Row + u"[2]/ДопСведТов/КрНаимСтрПр", u"", u"Лист 2, ячейка H5"},
      {Row + u"/СвДТ", u"КодПроисх", u"Лист 2, ячейка H4"},
      {Row + u"[7]/СвДТ", u"НомерДТ", u"Лист 2, ячейка I10"},
      {Row + u"[3]/СумНал/СумНал", u"", u"Лист 2, разность ячеек M6 и J6"},
      {Doc + u"/ТаблСчФакт", u"", u"Лист 2, ячейка A4"},
      {Doc + u"/Подписант", u"Должн", u"Лист 1, ячейка D145"},
      {Doc + u"/Подписант[2]/ФИО", u"Имя", u"Лист 1, ячейка D157"},
      // The bases of authority and other details, joined in this order.
      {Doc + u"/Подписант", u"ДопСведПодп", u"Лист 1, ячейки D151, D153 и D143"},
      {u"Файл", u"ИдФайл", u"Лист 1, ячейки D5 и D3 (имя файла)"},
      // 5.03 keeps the identifiers in the file name only; a blank one is named by the 5.01 place.
      {u"Файл/СвУчДокОбор", u"ИдОтпр", u"Лист 1, ячейка D3"},
      {u"Файл/СвУчДокОбор", u"ИдПол", u"Лист 1, ячейка D5"},
      // No place in 5.03: the operator, the 5.01 signer's shapes, 5.01's invoice number.
      {u"Файл/СвУчДокОбор/СвОЭДОтпр", u"ИННЮЛ", u""},
      {Doc + u"/Подписант/ЮЛ", u"Должн", u""},
      {Doc + u"/Подписант", u"СпосПодтПолном", u""},
      {Inv, u"НомерСчФ", u""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Utf16ToUtf8(FormSourceOf(df503, C.Path, C.Attribute)), Utf16ToUtf8(C.Cell))
        << Utf16ToUtf8(C.Path + u" @" + C.Attribute);
  // The row tax of an invoice has its place in 5.01 too.
  EXPECT_EQ(FormSourceOf(df501, Row + u"[3]/СумНал/СумНал", u""), u"Лист 2, разность ячеек M6 и J6");
  EXPECT_EQ(FormSourceOf(df501, Inv, u"НомерСчФ"), u"Лист 1, ячейка D22");
  TDocumentFormat Format = df501;
  EXPECT_TRUE(FindDocumentFormat("5.03", Format));
  EXPECT_EQ(Format, df503);
  for (const char* Bad : {"5.02", "", "503", "5.03 "}) EXPECT_FALSE(FindDocumentFormat(Bad, Format)) << Bad;
  EXPECT_EQ(Format, df503);
}

// The exported copy that the sample generator reads is the table as it is.
TEST(FormLayout, ExportedCopyMatchesTheTable) {
  std::ostringstream Now;
  WriteFormLayout(Now);
  const fs::path Copy = kSamples / "form-layout.tsv";
  if (std::getenv("UPD_UPDATE_EXPECTED")) std::ofstream(Copy, std::ios::binary) << Now.str();
  EXPECT_EQ(ReadBytes(Copy), Now.str()) << "set UPD_UPDATE_EXPECTED=1 to rewrite samples/form-layout.tsv, then run "
                                         "samples/build.sh and tests/app/fixtures/make-fixtures.sh";
}

// The sample generator follows the exported copy, and the committed sample is its output.
TEST(FormLayout, TheGeneratorWritesTheCommittedSample) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "Debian's /usr/bin/python3 is absent";
  TTempFolder Work;
  const std::string Script = (kSamples / "make_sample.py").string(), Out = (Work.Path() / "sample.fods").string();
  std::vector<std::string> Args = {"/usr/bin/python3", Script, Out};
  std::vector<char*> Argv;
  for (auto& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  ASSERT_EQ(posix_spawn(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ), 0);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  EXPECT_EQ(ReadBytes(Out), ReadBytes(kSamples / "delivery-note.fods")) << "run samples/build.sh";
}

// A workbook carries every label and caption where the layout puts them, as our reader reads it.
void ExpectTheLayoutsLabels(TWorkbook& W) {
  for (const TFormField& Fld : FormFields()) {
    TSheet& S = *W.Sheets()->GetSheet(Fld.Sheet);
    EXPECT_EQ(Utf16ToUtf8(ValueToText(S.Cells()->GetCell(uint16_t(LabelRow(Fld)), uint16_t(LabelCol(Fld)))->Value())),
              Utf16ToUtf8(Fld.Label))
        << Fld.Name;
  }
  for (const TFormCaption& Cap : FormCaptions())
    EXPECT_EQ(Utf16ToUtf8(ValueToText(W.Sheets()->GetSheet(Cap.Sheet)->Cells()->GetCell(uint16_t(Cap.Row), uint16_t(Cap.Col))->Value())),
              Utf16ToUtf8(Cap.Text));
}

// The sample workbook carries the layout's labels, and the conversion of it passes every check.
TEST(FormLayout, TheSampleWorkbookFollowsTheLayout) {
  TTempFolder Work;  // a copy of the test's own: the reader holds the file it reads exclusively
  fs::copy_file(kSamples / "delivery-note.xls", Work.Path() / "delivery-note.xls");
  TXLSFile File;
  File.OpenFile(Utf8ToUtf16((Work.Path() / "delivery-note.xls").string()));
  TWorkbook& W = *File.Workbook();
  ExpectTheLayoutsLabels(W);
  TFormData D = ReadForm(*W.Sheets()->GetSheet(kHeaderSheet), *W.Sheets()->GetSheet(kGoodsSheet));
  EXPECT_EQ(D.Problems, std::vector<std::u16string>{});
  EXPECT_EQ(CheckRequisites(D), std::vector<std::u16string>{});
  EXPECT_EQ(D.Note.Goods.size(), 3u);
}

// The blank form accountants fill is the form: every label where the layout puts it, every cell a
// value goes into empty. Converted as it is, it is "not the form" and nothing is written; the
// sample, the same form filled, converts with the shipped schema and not a single warning.
class BlankTemplate : public TStageTest {};

TEST_F(BlankTemplate, IsTheFormWithNoValueAndConvertsToNothing) {
  TTempFolder Work;
  for (const char* Name : {"template.xls", "delivery-note.xls"}) fs::copy_file(kSamples / Name, Work.Path() / Name);
  TXLSFile Template;
  Template.OpenFile(Utf8ToUtf16((Work.Path() / "template.xls").string()));
  TWorkbook& W = *Template.Workbook();
  ExpectTheLayoutsLabels(W);
  const int FirstGoodsRow = FormField(F::GoodsNumber).Row;
  for (const TFormField& Fld : FormFields()) {
    TSheet& S = *W.Sheets()->GetSheet(Fld.Sheet);
    // A goods field is looked at in its first row and the next few, where a filled form has items.
    for (int Row = Fld.Row; Row < (Fld.Repeated() ? FirstGoodsRow + 5 : Fld.Row + 1); ++Row) {
      TCell* C = S.Cells()->FindCell(uint16_t(Row), uint16_t(Fld.Col));
      // The goods costs are the form's own formulas: they show what they compute of empty cells.
      const bool Computed = C != nullptr && Fld.Repeated() && !C->Formula().empty();
      EXPECT_TRUE(C == nullptr || Computed || IsBlank(ValueToText(C->Value()))) << Fld.Name << " row " << Row;
    }
  }
  // Each cell formatted for what it holds: codes as text (a number typed in keeps its zeros and
  // all its digits), the date as a date; the goods costs by formulas; lists for the signer kind and
  // the tax rate.
  for (const TFormField& Fld : FormFields()) {
    TCell* C = W.Sheets()->GetSheet(Fld.Sheet)->Cells()->GetCell(uint16_t(Fld.Row), uint16_t(Fld.Col));
    const std::u16string Format = W.FormatStrings()->GetFormat(C->FormatStringIndex()).FormatString;
    const TCellKind Kind = FieldCellSpec(Fld.Id).Kind;
    if (Kind == TCellKind::Code) {
      EXPECT_EQ(Format, u"@") << Fld.Name;
    } else if (Kind == TCellKind::Date) {
      EXPECT_NE(Format.find(u"yyyy"), std::u16string::npos) << Fld.Name;
    } else if (Kind == TCellKind::Money) {
      EXPECT_EQ(Format, u"0.00") << Fld.Name;
    }
  }
  for (int Row = FirstGoodsRow; Row < FirstGoodsRow + 100; ++Row)
    for (F Cost : {F::GoodsPriceWithoutTax, F::GoodsPriceWithTax})
      EXPECT_FALSE(W.Sheets()->GetSheet(kGoodsSheet)->Cells()->GetCell(uint16_t(Row), uint16_t(FormField(Cost).Col))->Formula().empty())
          << Row;
  for (int Sheet : {kHeaderSheet, kGoodsSheet})
    EXPECT_EQ(W.Sheets()->GetSheet(Sheet)->CellValidations()->Count(), 1) << Sheet;

  TRunResult R = RunStage(W);
  EXPECT_EQ(R.Outcome, TRunOutcome::NotTheForm);
  EXPECT_TRUE(R.OutputFile.empty());
  EXPECT_TRUE(Out.Files().empty());
  EXPECT_EQ(UI.FolderRequests, 0);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log().back().rfind(u"XML-файл не сформирован: книга не похожа на форму товарной накладной", 0), 0u)
      << Utf16ToUtf8(Log().back());

  UI.Lines.clear();
  Options.SchemaPath = ShippedSchema();
  TXLSFile Sample;
  Sample.OpenFile(Utf8ToUtf16((Work.Path() / "delivery-note.xls").string()));
  R = RunStage(*Sample.Workbook());
  EXPECT_EQ(R.Outcome, TRunOutcome::Done);
  EXPECT_EQ(Out.Files().size(), 1u);
  EXPECT_EQ(Log().back(), u"Выгрузка завершена!");
  for (const auto& L : Log()) EXPECT_EQ(L.find(u"Предупреждение"), std::u16string::npos) << Utf16ToUtf8(L);
}

// The README's table of what goes in which cell (printed by make_sample.py --cell-table) names
// every field by its cell on sheet 1 and by its column on sheet 2, with the label the form shows,
// and names no cell the layout does not have.
TEST(FormLayout, TheReadmeTableNamesEveryFieldByItsCell) {
  std::set<std::pair<std::string, std::string>> Rows;
  std::istringstream In(ReadBytes(fs::path(UPD_SOURCE_DIR) / "README.md"));
  const std::regex Row(R"(^\| ([A-Z]+[0-9]*) \| ([^|]+) \|.*)");
  for (std::string Line; std::getline(In, Line);)
    if (std::smatch M; std::regex_match(Line, M, Row)) Rows.insert({M[1], M[2]});
  std::set<std::pair<std::string, std::string>> Expected;
  for (const TFormField& Fld : FormFields()) {
    const std::string Cell = Utf16ToUtf8(A1Name(Fld.Row, Fld.Col));
    Expected.insert({Fld.Repeated() ? Cell.substr(0, Cell.find_first_of("0123456789")) : Cell, Utf16ToUtf8(Fld.Label)});
  }
  EXPECT_EQ(Rows, Expected) << "print the table with: python3 samples/make_sample.py --cell-table";
}

// Any builder is built from the note the form gave, part by part in the designed order; a failure
// of the invoice details is reported and the building goes on.
class TRecordingBuilder : public TDeliveryNoteBuilder {
 public:
  std::vector<std::string> Calls;
  TParty Saler;
  std::vector<long double> Amounts;
  bool FailInvoiceDetails = false;
  bool BuyerIsReciverAlso = false;
  void Save() override {}

 protected:
  void PutTransfer(const TTransferDetails&) override { Calls.push_back("Transfer"); }
  void PutDocFlow(const TDocFlowMembers&) override { Calls.push_back("DocFlow"); }
  void PutInvoice(const TInvoiceDetails&) override {
    Calls.push_back("Invoice");
    if (FailInvoiceDetails) throw Exception("invoice details refused");
  }
  void PutSaler(const TParty& A) override {
    Calls.push_back("Saler");
    Saler = A;
  }
  void PutReciver(const TParty&) override { Calls.push_back("Reciver"); }
  void PutBuyer(const TParty&, bool IsReciverAlso) override {
    Calls.push_back("Buyer");
    BuyerIsReciverAlso = IsReciverAlso;
  }
  void PutGood(const upd::TGoodsRow& A) override {
    Calls.push_back("Good");
    Amounts.push_back(A.Amount);
  }
  void PutTotals(const TGoodsTotals&) override { Calls.push_back("Totals"); }
  void PutSigner(const TSigner&) override { Calls.push_back("Signer"); }
};

TEST(FormLayout, AnyBuilderIsBuiltFromTheNoteInTheDesignedOrder) {
  FormatSettings() = TFormatSettings::Russian();
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Китай", u"10130010/150120/0001234", 50, 60)});
  SetField(*W, F::GoodsAmount, 2.5, 2);
  const TFormData D = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
  for (bool Fail : {false, true}) {
    TRecordingBuilder B;
    B.FailInvoiceDetails = Fail;
    int Reported = 0;
    B.Build(D.Note, [&] { ++Reported; });
    EXPECT_EQ(B.Calls, (std::vector<std::string>{"Transfer", "DocFlow", "Invoice", "Saler", "Buyer", "Good", "Good", "Totals",
                                                 "Signer"}));
    EXPECT_EQ(Reported, Fail ? 1 : 0);
    EXPECT_EQ(B.Saler.ITN, u"7789012347");
    EXPECT_EQ(B.Saler.BankIdCode, u"044599987");
    EXPECT_EQ(B.Amounts, (std::vector<long double>{2, 2.5}));
    EXPECT_TRUE(B.BuyerIsReciverAlso);
  }
  // Without a handler the failure is the caller's.
  TRecordingBuilder B;
  B.FailInvoiceDetails = true;
  EXPECT_THROW(B.Build(D.Note), Exception);
}

// ---------------------------------------------------------------------------------------------
// The marker form.

struct TMarkerForm {
  TSignerType Signer;
  bool SalerIsEntrepreneur;  // else a legal entity; the buyer is the other kind
};

const TDateTime kMarkerDate = EncodeDate(2021, 3, 15);

// A distinct value for every cell of the layout: text "s1D29" (sheet and cell), a taxpayer number
// padded to the length that picks the party's shape, distinct numbers for the number columns.
Variant MarkerOf(const TFormField& Fld, int AItem, const TMarkerForm& AForm) {
  const std::u16string Cell = u"s" + IntToStr(Fld.Sheet + 1) + A1Name(FieldRow(Fld, AItem), Fld.Col);
  switch (Fld.Conversion) {
    case TFieldConversion::GoodsNumber: return double(AItem);
    case TFieldConversion::Number: return 100.0 * AItem + Fld.Col + 0.25;
    case TFieldConversion::DocumentDate: return Variant::FromDate(kMarkerDate);
    case TFieldConversion::SignerKind: return double(AForm.Signer + 1);
    case TFieldConversion::Country: return AItem == 1 ? u"Германия" : u"Китай";
    // The status and transfer block stays empty here: the form of status 2 as it always was.
    case TFieldConversion::Status:
    case TFieldConversion::Date:
    case TFieldConversion::TaxAmount: return Variant();
    default: break;
  }
  if (Fld.Row > FormField(F::SignerPatrName).Row && !Fld.Repeated()) return Variant();
  // Values a document of either format can take: rates of both lists, known region codes.
  if (Fld.Id == F::GoodsTaxValue) return AItem == 1 ? u"20%" : u"10%";
  if (Fld.Id == F::SalerAddrRegionCode) return u"77";
  if (Fld.Id == F::BuyerAddrRegionCode) return u"78";
  std::u16string Text = Cell;
  size_t Length = 0;
  if (Fld.Id == F::SalerITN) Length = AForm.SalerIsEntrepreneur ? 12 : 10;
  if (Fld.Id == F::BuyerITN) Length = AForm.SalerIsEntrepreneur ? 10 : 12;
  if (Text.size() < Length) Text += std::u16string(Length - Text.size(), u'x');
  return Text;
}

// An attribute or a leaf element's text of the written document, with its path as the schema check
// gives it ("СведТов[2]" only where there are several).
struct TPlace {
  std::u16string ElementPath, Attribute, Value;
};

void CollectPlaces(xmlNode* ANode, const std::u16string& APath, std::vector<TPlace>& AOut) {
  for (xmlAttr* A = ANode->properties; A; A = A->next) {
    xmlChar* V = xmlNodeGetContent(reinterpret_cast<xmlNode*>(A));
    AOut.push_back({APath, Utf8ToUtf16(reinterpret_cast<const char*>(A->name)), Utf8ToUtf16(reinterpret_cast<const char*>(V))});
    xmlFree(V);
  }
  bool HasElements = false;
  for (xmlNode* C = ANode->children; C; C = C->next) {
    if (C->type != XML_ELEMENT_NODE) continue;
    HasElements = true;
    int Same = 0, Position = 0;
    for (xmlNode* S = ANode->children; S; S = S->next) {
      if (S->type != XML_ELEMENT_NODE || xmlStrcmp(S->name, C->name) != 0) continue;
      ++Same;
      if (S == C) Position = Same;
    }
    std::u16string Step = Utf8ToUtf16(reinterpret_cast<const char*>(C->name));
    if (Same > 1) Step += u"[" + IntToStr(Position) + u"]";
    CollectPlaces(C, APath + u"/" + Step, AOut);
  }
  if (!HasElements && ANode->children) {
    xmlChar* V = xmlNodeGetContent(ANode);
    AOut.push_back({APath, u"", Utf8ToUtf16(reinterpret_cast<const char*>(V))});
    xmlFree(V);
  }
}

class MarkerForm : public TStageTest, public ::testing::WithParamInterface<TDocumentFormat> {};

// The item of a goods place ("…/СведТов[2]/…" → 2, 1 when there is one row).
int ItemOf(const std::u16string& APath) {
  const size_t P = APath.find(u"СведТов[");
  return P == std::u16string::npos ? 1 : std::stoi(Utf16ToUtf8(APath.substr(P + 8)));
}

TEST_P(MarkerForm, EveryValueOfTheDocumentIsTracedToItsCell) {
  const TDocumentFormat Format = GetParam();
  Options.Format = Format;
  // What the document holds that no cell gives.
  const std::set<std::u16string> Fixed = {u"ВерсПрог", u"ВерсФорм", u"КНД",     u"Функция",  u"ПоФактХЖ", u"НаимДокОпр",
                                          u"ДатаИнфПр", u"ВремИнфПр", u"СодОпер", u"НаимОсн", u"ПрТовРаб", u"БезАкциз",
                                          u"БезНДС", u"БезДокОснПер", u"СпосПодтПолном"};
  std::set<std::u16string> Traced;  // cells whose value the documents were seen to carry
  int Joined = 0;                   // places whose value several cells give
  const TMarkerForm Forms[] = {{stLegalEntity, false}, {stIndividualEmployer, true}, {stPhysicalEntity, false}};
  for (const TMarkerForm& Form : Forms) {
    SCOPED_TRACE(static_cast<int>(Form.Signer));
    auto W = std::make_unique<TWorkbook>(2);
    // Every cell's value, as a document may carry it, back to its cell.
    std::multimap<std::u16string, std::u16string> CellOfValue;
    auto Add = [&](const std::u16string& AValue, const std::u16string& ACell) {
      auto [First, End] = CellOfValue.equal_range(AValue);
      for (auto It = First; It != End; ++It)
        if (It->second == ACell) return;
      CellOfValue.insert({AValue, ACell});
    };
    std::map<F, long double> ColumnSums;
    std::map<std::pair<F, int>, long double> Numbers;
    for (const TFormField& Fld : FormFields()) {
      for (int Item = 1; Item <= (Fld.Repeated() ? 2 : 1); ++Item) {
        const Variant V = MarkerOf(Fld, Item, Form);
        SetField(*W, Fld.Id, V, Item);
        const std::u16string Cell = FieldCellName(Fld, Item);
        if (Fld.Conversion == TFieldConversion::Number) {
          Add(Utf8ToUtf16(DecimalText(V.AsDouble())), Cell);
          Add(Utf8ToUtf16(QuantityText(V.AsDouble())), Cell);
          ColumnSums[Fld.Id] += V.AsDouble();
          Numbers[{Fld.Id, Item}] = V.AsDouble();
        } else if (Fld.Conversion == TFieldConversion::GoodsNumber) {
          Add(IntToStr(Item), Cell);
        } else if (Fld.Conversion == TFieldConversion::DocumentDate) {
          Add(FormatDateTime(u"dd.mm.yyyy", kMarkerDate), Cell);
        } else if (Fld.Conversion == TFieldConversion::Country) {
          Add(V.WideValue(), Cell);
          Add(TDM::GetCountryCode(V.WideValue()), Cell);
        } else if (V.IsString()) {
          Add(V.WideValue(), Cell);
          // 5.03 writes the region's name beside its code.
          if (Fld.Id == F::SalerAddrRegionCode || Fld.Id == F::BuyerAddrRegionCode)
            Add(RegionName(V.WideValue()), Cell);
        }
      }
    }
    const auto File = Run(*W);
    ASSERT_FALSE(File.empty()) << Utf16ToUtf8(UI.LogText());
    TXmlFile X(File);
    ASSERT_TRUE(X.Ok());
    EXPECT_EQ(X.Str("/Файл/@ВерсФорм"), DocumentFormatName(Format));
    std::vector<TPlace> Places;
    xmlNode* Root = xmlDocGetRootElement(X.Doc());
    CollectPlaces(Root, Utf8ToUtf16(reinterpret_cast<const char*>(Root->name)), Places);
    ASSERT_GT(Places.size(), 60u);
    for (const TPlace& P : Places) {
      const std::string Where = Utf16ToUtf8(P.ElementPath + u"/@" + P.Attribute + u" = " + P.Value);
      const std::u16string Named = CellOfSchemaProblem(ProblemAt(P.ElementPath, P.Attribute), Format);
      const std::u16string Name = P.Attribute.empty() ? P.ElementPath.substr(P.ElementPath.rfind(u'/') + 1) : P.Attribute;
      if (Fixed.count(Name)) {
        EXPECT_EQ(Named, u"") << Where;
        continue;
      }
      if (P.Attribute == u"ИдФайл") {
        EXPECT_NE(P.Value.find(u"_s1D5_s1D3_"), std::u16string::npos) << Where;
        EXPECT_EQ(Named, u"Лист 1, ячейки D5 и D3 (имя файла)") << Where;
        Traced.insert({FieldCellName(FormField(F::SenderId)), FieldCellName(FormField(F::ReciverId))});
        continue;
      }
      if (P.ElementPath.find(u"/ВсегоОпл") != std::u16string::npos) {
        const long double J = ColumnSums[F::GoodsPriceWithoutTax], M = ColumnSums[F::GoodsPriceWithTax];
        const std::map<std::u16string, std::pair<long double, std::u16string>> Totals = {
            {u"СтТовБезНДСВсего", {J, u"Лист 2, сумма столбца J"}},
            {u"СтТовУчНалВсего", {M, u"Лист 2, сумма столбца M"}},
            {u"СумНал", {M - J, u"Лист 2, разность сумм столбцов M и J"}}};
        auto It = Totals.find(Name);
        ASSERT_NE(It, Totals.end()) << Where;
        EXPECT_EQ(Utf16ToUtf8(P.Value), DecimalText(It->second.first)) << Where;
        EXPECT_EQ(Named, It->second.second) << Where;
        continue;
      }
      if (P.ElementPath.find(u"/СведТов") != std::u16string::npos && Name == u"СумНал") {
        // The item's own tax: its cost with tax less its cost without (column L, which shares the
        // place, is not read in a form of status 2).
        const int N = ItemOf(P.ElementPath);
        const TFormField &With = FormField(F::GoodsPriceWithTax), &Without = FormField(F::GoodsPriceWithoutTax);
        EXPECT_EQ(Utf16ToUtf8(P.Value),
                  DecimalText(Numbers[{With.Id, N}] - Numbers[{Without.Id, N}])) << Where;
        EXPECT_EQ(Named, u"Лист 2, разность ячеек " + A1Name(FieldRow(With, N), With.Col) + u" и " +
                             A1Name(FieldRow(Without, N), Without.Col))
            << Where;
        continue;
      }
      auto [First, End] = CellOfValue.equal_range(P.Value);
      if (First == End) {
        // A value joined from several cells names them all, in the order the value joins them.
        std::vector<std::pair<size_t, std::u16string>> Parts;
        for (const auto& [Value, Cell] : CellOfValue) {
          const size_t At = P.Value.find(Value);
          const bool Whole = At != std::u16string::npos && Value.size() > 3 &&
                             (At + Value.size() == P.Value.size() || !iswalnum(P.Value[At + Value.size()]));
          if (Whole) Parts.push_back({At, Cell});
        }
        std::sort(Parts.begin(), Parts.end());
        ASSERT_GT(Parts.size(), 1u) << "no cell holds the value of " << Where;
        ++Joined;
        EXPECT_EQ(Named.rfind(SheetName(kHeaderSheet) + u", ячейки ", 0), 0u) << Where;
        size_t Last = 0;
        for (const auto& [At, Cell] : Parts) {
          const std::u16string A1 = Cell.substr(Cell.rfind(u' ') + 1);
          const size_t In = Named.find(A1, Last);
          EXPECT_NE(In, std::u16string::npos) << Utf16ToUtf8(A1) << " in the cells named for " << Where;
          Last = In == std::u16string::npos ? Last : In;
          Traced.insert(Cell);
        }
        continue;
      }
      ASSERT_EQ(std::next(First), End) << "several cells hold the value of " << Where;
      EXPECT_EQ(Utf16ToUtf8(Named), Utf16ToUtf8(First->second)) << Where;
      Traced.insert(First->second);
    }
  }
  // Only 5.03 joins values: the signer's bases of authority with the other details.
  EXPECT_EQ(Joined, Format == df503 ? 3 : 0);
  // Between them the documents carried every cell of the form that has a place in the format,
  // but the signer's kind, which chooses an element rather than giving a value, and the status and
  // transfer block and the tax column L, which only a form of status 1 reads (StatusOneTest follows
  // L into both formats).
  for (const TFormField& Fld : FormFields()) {
    if (Fld.Id == F::SignerKind || Fld.Id == F::GoodsTaxAmount || Fld.Paths[Format] == nullptr) continue;
    if (!Fld.Repeated() && Fld.Row > FormField(F::SignerPatrName).Row) continue;
    for (int Item = 1; Item <= (Fld.Repeated() ? 2 : 1); ++Item)
      EXPECT_TRUE(Traced.count(FieldCellName(Fld, Item))) << Fld.Name << " item " << Item;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, MarkerForm, ::testing::Values(df501, df503),
                         [](const ::testing::TestParamInfo<TDocumentFormat>& AInfo) {
                           return AInfo.param == df503 ? std::string("Format503") : std::string("Format501");
                         });

}  // namespace

namespace {

// The status and transfer cells, one case at a time on a complete form: what the note gets, or the
// cell a problem names.
TEST(FormLayout, TheStatusBlockIsReadOrItsCellNamed) {
  FormatSettings() = TFormatSettings::Russian();
  struct TCase {
    const char* Title;
    std::vector<std::pair<F, Variant>> Cells;
    int Status;                // what the note gets when there is no problem
    const char16_t* Problem;   // the cell a problem names, or nullptr
  } const Cases[] = {
      {"an empty block", {}, 2, nullptr},
      {"status 1", {{F::TransferStatus, 1.0}}, 1, nullptr},
      {"status 2 as text", {{F::TransferStatus, u" 2 "}}, 2, nullptr},
      {"status 3", {{F::TransferStatus, u"3"}}, 2, u"Лист 1, ячейка D164"},
      {"a basis with its date", {{F::BasisName, u"Договор поставки"}, {F::BasisDate, u"01.02.2020"}}, 2, nullptr},
      {"a basis without a date", {{F::BasisName, u"Договор поставки"}}, 2, u"Лист 1, ячейка D170"},
      {"a basis date that is none", {{F::BasisName, u"Договор"}, {F::BasisDate, u"32.13.2020"}}, 2,
       u"Лист 1, ячейка D170"},
      {"a payment number without a date", {{F::PaymentNumber, u"42"}}, 2, u"Лист 1, ячейка D195"},
      {"a consignor's taxpayer number of 11 digits",
       {{F::ConsignorName, u"ООО \"Склад\""}, {F::ConsignorITN, u"77070838931"}, {F::ConsignorAddress, u"Москва"}}, 2,
       u"Лист 1, ячейка D177"},
      {"status 1 and a consignee without an address",
       {{F::TransferStatus, 1.0}, {F::ConsigneeName, u"ООО \"Склад\""}, {F::ConsigneeITN, u"7707083893"}}, 1,
       u"Лист 1, ячейка D190"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
    for (const auto& [Id, Value] : C.Cells) SetField(*W, Id, Value);
    const TFormData D = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
    std::u16string Problems;
    for (const auto& P : D.Problems) Problems += P + u"\n";
    if (C.Problem) {
      EXPECT_NE(Problems.find(C.Problem), std::u16string::npos) << Utf16ToUtf8(Problems);
    } else {
      EXPECT_EQ(Utf16ToUtf8(Problems), "");
      EXPECT_EQ(D.Note.Transfer.Status, C.Status);
    }
  }
}

}  // namespace
