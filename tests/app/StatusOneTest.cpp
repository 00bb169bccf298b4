// A form of status 1 (the invoice) as the run reads and writes it: column L, where filled, is
// exactly M − J or the run stops naming L and M with both sums; J against F × G warns past a
// kopeck; the tax of each row and of the totals as written; the buyer as the consignee and the
// document's date as the shipping date where the form gives neither, in both formats.

#include <gtest/gtest.h>

#include <optional>

#include "AppTestSupport.h"
#include "app/uChecks.h"
#include "app/uFieldMap.h"

using namespace upd;
using namespace upd::test;

namespace {

using F = TFormFieldId;
const std::string kDoc = "/Файл/Документ";
const std::string kInvoice = kDoc + "/СвСчФакт";
const std::string kTable = kDoc + "/ТаблСчФакт";

class StatusOne : public TStageTest {
 protected:
  // The form of status 1: item 1 that adds up, item 2 as the case gives it.
  std::unique_ptr<TWorkbook> Form(double AQuantity, double APrice, double AJ, const Variant& AL, double AM,
                                  const char16_t* ARate) {
    TFormGoodsRow Second = Good(2, u"Россия", u"", AJ, AM);
    Second.Amount = AQuantity;
    Second.Price = APrice;
    Second.TaxValue = ARate;
    TFormGoodsRow First = Good(1, u"Россия", u"", 2500, 3000);
    auto W = MakeForm({First, Second});
    SetField(*W, F::GoodsTaxAmount, 500.0, 1);
    if (!AL.IsEmpty()) SetField(*W, F::GoodsTaxAmount, AL, 2);
    SetField(*W, F::TransferStatus, 1.0);
    return W;
  }
  // A fresh run of the form into a document of the format, checked against the format's shipped
  // schema (and 5.03's rules) when ASchema; the written file, empty when none.
  std::filesystem::path RunIn(TDocumentFormat AFormat, TWorkbook& W, bool ASchema) {
    UI = TRecordingUI();
    UI.Folder = Out.U16();
    Options.Format = AFormat;
    Options.SchemaOff = !ASchema;
    Options.SchemaPath = ASchema ? ShippedSchema(SchemaFileName(AFormat)) : std::string();
    return Run(W);
  }
  std::vector<std::u16string> LinesWith(const std::u16string& AText) const {
    std::vector<std::u16string> Out;
    for (const std::u16string& L : Log())
      if (L.find(AText) != std::u16string::npos) Out.push_back(L);
    return Out;
  }
};

TEST_F(StatusOne, ColumnsAddUpOrTheRunStopsNamingLAndM) {
  struct TCase {
    const char* Title;
    double Quantity, Price, J;
    Variant L;
    double M;
    const char16_t* Rate;
    // Written: the row's tax ("без НДС" for none) and the totals' tax; else the fragments of the
    // one problem line.
    std::optional<std::string> RowTax, TotalTax;
    std::vector<std::u16string> Problem;
    bool CostWarning;  // J differs from F × G by more than a kopeck
  } const Cases[] = {
      {"L equal to M − J", 3, 33.35, 100.05, 20.01, 120.06, u"20%", "20.01", "520.01", {}, false},
      {"L empty: M − J", 3, 33.35, 100.05, Variant(), 120.06, u"20%", "20.01", "520.01", {}, false},
      {"L a kopeck above M − J", 3, 33.35, 100.05, 20.02, 120.06, u"20%", std::nullopt, std::nullopt,
       {u"Ошибка! Лист 2, ячейки L5 и M5 (позиция №2): ", u"100,05 + 20,02 = 120,07", u"в M5 — 120,06",
        u"исправьте L5 или M5 либо очистите L5"},
       false},
      {"L a kopeck below M − J", 3, 33.35, 100.05, 20.0, 120.06, u"20%", std::nullopt, std::nullopt,
       {u"Ошибка! Лист 2, ячейки L5 и M5 (позиция №2): ", u"100,05 + 20 = 120,05", u"в M5 — 120,06"}, false},
      {"L of 20,50 against J 100 and M 120", 1, 100, 100, 20.5, 120, u"20%", std::nullopt, std::nullopt,
       {u"Ошибка! Лист 2, ячейки L5 и M5 (позиция №2): ", u"100 + 20,5 = 120,5", u"в M5 — 120"}, false},
      {"L as text that is M − J", 3, 33.35, 100.05, u"20,01", 120.06, u"20%", "20.01", "520.01", {}, false},
      {"a row without tax says so in L", 1, 100, 100, u"без НДС", 100, u"без НДС", "без НДС", "500", {}, false},
      {"a row without tax with L of 0", 1, 100, 100, 0.0, 100, u"без НДС", "без НДС", "500", {}, false},
      {"a row without tax that costs more with tax", 1, 100, 100, Variant(), 110, u"без НДС", std::nullopt, std::nullopt,
       {u"Ошибка! Лист 2, ячейки J5 и M5 (позиция №2): ставка «без НДС», а стоимость с НДС в M5 — 110",
        u"стоимость без НДС в J5 — 100", u"укажите ставку НДС в K5"},
       false},
      {"a row without tax with a tax in L", 1, 100, 100, 10.0, 100, u"без НДС", std::nullopt, std::nullopt,
       {u"Ошибка! Лист 2, ячейки L5 и M5 (позиция №2): ", u"100 + 10 = 110", u"в M5 — 100"}, false},
      {"J a kopeck off F × G", 3, 33.35, 100.06, 20.01, 120.07, u"20%", "20.01", "520.01", {}, false},
      {"J two kopecks off F × G", 3, 33.35, 100.07, 20.01, 120.08, u"20%", "20.01", "520.01", {}, true},
      {"J after a discount", 2, 50, 90, 18.0, 108, u"20%", "18", "518", {}, true},
  };
  for (TDocumentFormat Format : {df501, df503}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Title) + ", " + DocumentFormatName(Format));
      auto W = Form(C.Quantity, C.Price, C.J, C.L, C.M, C.Rate);
      const auto File = RunIn(Format, *W, false);
      const std::string Log = Utf16ToUtf8(UI.LogText());
      const std::vector<std::u16string> Warnings = LinesWith(u"не равна цене × количество");
      if (C.CostWarning) {
        ASSERT_EQ(Warnings.size(), 1u) << Log;
        EXPECT_EQ(Warnings[0].rfind(u"Предупреждение: Лист 2, ячейка J5: позиция №2: ", 0), 0u) << Log;
      } else {
        EXPECT_TRUE(Warnings.empty()) << Log;
      }
      if (!C.RowTax) {
        EXPECT_TRUE(File.empty()) << Log;
        // One line, for the row that does not add up.
        const std::vector<std::u16string> Lines = LinesWith(u"Ошибка!");
        ASSERT_EQ(Lines.size(), 1u) << Log;
        for (const std::u16string& Fragment : C.Problem)
          EXPECT_NE(Lines[0].find(Fragment), std::u16string::npos) << Utf16ToUtf8(Fragment) << "\n" << Log;
        continue;
      }
      ASSERT_FALSE(File.empty()) << Log;
      EXPECT_TRUE(LinesWith(u"Ошибка!").empty()) << Log;
      TXmlFile X(File);
      ASSERT_TRUE(X.Ok());
      EXPECT_EQ(X.Str(kDoc + "/@Функция"), "СЧФДОП");
      EXPECT_EQ(X.Str(kTable + "/СведТов[1]/СумНал/СумНал"), "500");
      if (*C.RowTax == "без НДС") {
        EXPECT_EQ(X.Str(kTable + "/СведТов[2]/СумНал/БезНДС"), "без НДС");
        EXPECT_EQ(X.Count(kTable + "/СведТов[2]/СумНал/СумНал"), 0);
      } else {
        EXPECT_EQ(X.Str(kTable + "/СведТов[2]/СумНал/СумНал"), *C.RowTax);
      }
      EXPECT_EQ(X.Str(kTable + "/ВсегоОпл/СумНалВсего/СумНал"), *C.TotalTax);
      // Column 9 is column 5 plus column 8 in the totals too.
      const TDecimal J = CellDecimal(2500 + C.J), M = CellDecimal(3000 + C.M);
      EXPECT_EQ(X.Str(kTable + "/ВсегоОпл/@СтТовБезНДСВсего"), DecimalText(J));
      EXPECT_EQ(X.Str(kTable + "/ВсегоОпл/@СтТовУчНалВсего"), DecimalText(M));
      EXPECT_EQ(DecimalText(M - J), *C.TotalTax);
    }
  }
}

// The reading gives the document the totals and leaves them alone: the checks that follow read
// the note without changing it, whatever they find.
TEST_F(StatusOne, TheChecksLeaveTheNoteAsRead) {
  auto W = Form(2, 50, 90, 18.0, 108, u"20%");
  TFormData D = ReadForm(*W->Sheets()->GetSheet(kHeaderSheet), *W->Sheets()->GetSheet(kGoodsSheet));
  ASSERT_TRUE(D.Problems.empty()) << Utf16ToUtf8(D.Problems.front());
  EXPECT_EQ(DecimalText(D.Note.Totals.TaxSum), "518");
  EXPECT_EQ(DecimalText(D.Note.Totals.PriceWithoutTax), "2590");
  EXPECT_EQ(DecimalText(D.Note.Totals.PriceWithTax), "3108");
  const TGoodsTotals Before = D.Note.Totals;
  EXPECT_EQ(CheckRequisites(D).size(), 1u);  // J after a discount
  EXPECT_EQ(D.Note.Totals.TaxSum, Before.TaxSum);
  EXPECT_EQ(D.Note.Totals.PriceWithoutTax, Before.PriceWithoutTax);
  EXPECT_EQ(D.Note.Totals.PriceWithTax, Before.PriceWithTax);
}

// Column L has its place in both formats, the row tax's, which it shares with the difference of
// the costs: L, where filled, is that difference, which names the place whether L is read or not.
TEST(StatusOneLayout, TheRowTaxIsColumnLsPlace) {
  const TFormField& L = FormField(F::GoodsTaxAmount);
  for (TDocumentFormat Format : {df501, df503}) {
    SCOPED_TRACE(DocumentFormatName(Format));
    ASSERT_NE(L.Paths[Format], nullptr);
    EXPECT_EQ(ExpandPaths(L.Paths[Format]), std::vector<std::u16string>{u"Файл/Документ/ТаблСчФакт/СведТов/СумНал/СумНал"});
    EXPECT_EQ(Utf16ToUtf8(CellOfSchemaProblem(ProblemAt(u"Файл/Документ/ТаблСчФакт/СведТов[2]/СумНал/СумНал", u""),
                                              Format)),
              "Лист 2, разность ячеек M5 и J5");
  }
}

// Where the form gives neither a consignee nor a shipping date, the invoice for goods names the
// buyer as the consignee (who it is and its address, not its bank or phone) and passes the goods
// on the document's date, in both formats; the transfer document alone keeps its designed shape.
// Each written document conforms to its schema (and 5.03 to its rules).
TEST_F(StatusOne, TheBuyerIsTheConsigneeAndTheDocumentDateTheShippingDate) {
  struct TBuyer {
    const char* Title;
    std::vector<std::pair<F, Variant>> Cells;
    std::string Id;  // the identification's element
    std::vector<std::pair<std::string, std::string>> Values;
  } const Buyers[] = {
      {"an entrepreneur", {}, "СвИП",
       {{"/ИдСв/СвИП/@ИННФЛ", "788901234506"}, {"/ИдСв/СвИП/ФИО/@Фамилия", "Иванов"},
        {"/ИдСв/СвИП/ФИО/@Имя", "Пётр"}, {"/ИдСв/СвИП/ФИО/@Отчество", "Сергеевич"}}},
      {"a legal entity",
       {{F::BuyerFirmName, u"АО \"Лютик\""}, {F::BuyerITN, u"5024002119"}, {F::BuyerRegistrationReasonCode, u"502401001"},
        {F::BuyerStateRegistration, Variant()}, {F::BuyerSurname, Variant()}, {F::BuyerName, Variant()},
        {F::BuyerPatrName, Variant()}},
       "СвЮЛУч",
       {{"/ИдСв/СвЮЛУч/@НаимОрг", "АО \"Лютик\""}, {"/ИдСв/СвЮЛУч/@ИННЮЛ", "5024002119"},
        {"/ИдСв/СвЮЛУч/@КПП", "502401001"}}},
  };
  for (TDocumentFormat Format : {df501, df503}) {
    for (int Status : {1, 2}) {
      for (const TBuyer& B : Buyers) {
        SCOPED_TRACE(std::string(B.Title) + ", status " + std::to_string(Status) + ", " + DocumentFormatName(Format));
        auto W = MakeForm({Good(1, u"Россия", u"", 2500, 3000)});
        for (const auto& [Id, Value] : B.Cells) SetField(*W, Id, Value);
        if (Status == 1) SetField(*W, F::TransferStatus, 1.0);
        const auto File = RunIn(Format, *W, true);
        const std::string Log = Utf16ToUtf8(UI.LogText());
        ASSERT_FALSE(File.empty()) << Log;
        EXPECT_TRUE(Logged(u"Выгрузка завершена!")) << Log;
        TXmlFile X(File);
        ASSERT_TRUE(X.Ok());
        const std::string Per = kDoc + "/СвПродПер/СвПер/@ДатаПер";
        if (Status == 2) {
          EXPECT_EQ(X.Count(kInvoice + "/ГрузПолуч"), 0);
          EXPECT_EQ(X.Count(Per), Format == df503 ? 1 : 0);
        } else {
          const std::string To = kInvoice + "/ГрузПолуч";
          ASSERT_EQ(X.Count(To), 1);
          for (const auto& [Path, Value] : B.Values) EXPECT_EQ(X.Str(To + Path), Value) << Path;
          EXPECT_EQ(X.Str(To + "/Адрес/АдрРФ/@КодРегион"), "78");
          EXPECT_EQ(X.Str(To + "/Адрес/АдрРФ/@Город"), "Санкт-Петербург");
          EXPECT_EQ(X.Str(To + "/Адрес/АдрРФ/@Дом"), "28");
          EXPECT_EQ(X.Count(To + "/Контакт"), 0);
          EXPECT_EQ(X.Count(To + "/БанкРекв"), 0);
          EXPECT_EQ(X.Count(To + "/ИдСв/СвИП/@СвГосРегИП"), 0);
          EXPECT_EQ(X.Str(Per), "21.01.2020");
        }
        if (Status == 1 || Format == df503) {
          EXPECT_EQ(X.Str(Per), "21.01.2020");
        }
      }
    }
  }
}

}  // namespace

namespace {

// A buyer the document cannot carry as it stands is named once, at its own cells, though the
// invoice copies it into the consignee's block too.
TEST_F(StatusOne, ABuyerAtFaultIsNamedOnceAtItsCells) {
  for (TDocumentFormat Format : {df501, df503}) {
    SCOPED_TRACE(DocumentFormatName(Format));
    auto W = MakeForm({Good(1, u"Россия", u"", 2500, 3000)});
    SetField(*W, F::TransferStatus, 1.0);
    SetField(*W, F::BuyerITN, u"78890123450");  // 11 digits: neither shape of a party
    RunIn(Format, *W, true);
    const std::string Log = Utf16ToUtf8(UI.LogText());
    const std::u16string Buyer = FieldCellName(FormField(F::BuyerITN));
    const std::vector<std::u16string> Errors = LinesWith(u"Ошибка!");
    ASSERT_FALSE(Errors.empty()) << Log;
    for (const std::u16string& E : Errors) {
      EXPECT_EQ(E.rfind(u"Ошибка! " + Buyer, 0), 0u) << Log;
      EXPECT_EQ(E.find(u"ГрузПолуч"), std::u16string::npos) << Log;
      EXPECT_EQ(E.find(u"D184"), std::u16string::npos) << Log;
    }
    EXPECT_FALSE(Logged(u"Выгрузка завершена!")) << Log;
  }
}

}  // namespace
