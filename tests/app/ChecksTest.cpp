// Requisite checks of the form and the schema check of written files, reported with the cells
// the user has to fix.

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/uChecks.h"
#include "app/uMain.h"
#include "app/uSchemaReport.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/DateTime.h"
#include "prepare/uDM.h"

using namespace upd;
using namespace upd::test;

namespace {

TEST(Requisites, ControlDigitsAndShapes) {
  // Most good numbers are followed by the same number with its last digit one higher, which must
  // fail. For 7789012347 the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 give 216, which leaves 7 over 11,
  // the last digit. For 7789012080 they give 230, which leaves 10 and so the digit 0.
  struct Case { const char16_t* Text; bool Ok; } ITN[] = {
      {u"7789012347", true},   {u"7789012348", false}, {u"788901234506", true}, {u"788901234507", false},
      {u"77890123471", false}, {u"", false},           {u"77890 1234", false},  {u"7689005177", true},
      // A weighted sum leaving 10 over 11 gives the control digit 0, never 1 or "10": here the
      // one digit of a 10-digit number, the first, the second and both of a 12-digit one.
      {u"7789012080", true},   {u"7789012081", false},
      {u"788901231304", true}, {u"788901231314", false},
      {u"788901230340", true}, {u"788901230341", false},
      {u"788901230100", true}, {u"788901230101", false}};
  for (const auto& C : ITN) EXPECT_EQ(IsValidITN(C.Text), C.Ok) << Utf16ToUtf8(C.Text);
  EXPECT_TRUE(IsValidKPP(u"778901001"));
  // The fifth and sixth characters may be capital Latin letters. Small letters are refused, and so
  // is a code of eight characters.
  EXPECT_TRUE(IsValidKPP(u"7736AB001"));
  EXPECT_FALSE(IsValidKPP(u"7736ab001"));
  EXPECT_FALSE(IsValidKPP(u"77360100"));
  EXPECT_TRUE(IsValidBIC(u"044599987"));
  EXPECT_FALSE(IsValidBIC(u"04452522"));
  // An account is checked together with its bank's code: the code's last three digits, 987, go
  // before the account, and the weights 7, 1, 3 repeat over all 23 digits. The last digits of the
  // products add up to 60 here, a multiple of 10; ending the account in 2 makes it 61.
  EXPECT_TRUE(IsValidAccount(u"40702810600000004321", u"044599987"));
  EXPECT_FALSE(IsValidAccount(u"40702810600000004322", u"044599987"));
  EXPECT_TRUE(IsValidCorrAccount(u"30101810600000000987", u"044599987"));
  EXPECT_FALSE(IsValidCorrAccount(u"30101810600000000988", u"044599987"));
  // A settlement account that passes with this bank code must still fail as a correspondent
  // account.
  EXPECT_FALSE(IsValidCorrAccount(u"40702810600000004321", u"044599987"));
}

class FormChecks : public ::testing::Test {
 protected:
  // The warnings print numbers by the global format settings; the "2,5" expected below needs the
  // Russian decimal comma.
  void SetUp() override { FormatSettings() = TFormatSettings::Russian(); }
  std::vector<std::u16string> Check(TWorkbook& W) {
    // Sheet 0 holds the header fields and sheet 1 the goods; the warnings call them "Лист 1" and
    // "Лист 2".
    return CheckRequisites(*W.Sheets()->GetSheet(0), *W.Sheets()->GetSheet(1));
  }
  // Both texts must stand in the same line, so the cell of one warning cannot pair with the
  // wording of another.
  static bool Has(const std::vector<std::u16string>& ALines, const std::u16string& ACell, const std::u16string& AWord) {
    for (const auto& L : ALines)
      if (L.find(ACell) != std::u16string::npos && L.find(AWord) != std::u16string::npos) return true;
    return false;
  }
};

TEST_F(FormChecks, AWellFilledFormGivesNoWarning) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Китай", u"10130010/150120/0001234", 50.5, 60.6)});
  EXPECT_EQ(Check(*W), std::vector<std::u16string>{});
}

TEST_F(FormChecks, EachProblemNamesItsCell) {
  using F = TFormFieldId;
  // Starts from a form that gives no warning, so each line found below comes from one of the five
  // changes.
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 100, 120)});
  SetField(*W, F::SalerITN, u"7789012348");                  // wrong control digit
  SetField(*W, F::BuyerITN, u"50010073225");                 // 11 characters
  SetField(*W, F::SalerRegistrationReasonCode, u"77-36-01");  // another shape
  SetField(*W, F::SalerBankAccount, u"40702810600000004322");
  SetField(*W, F::GoodsPriceWithoutTax, 99.0, 2);            // 2 × 50 is not 99
  auto Lines = Check(*W);
  EXPECT_TRUE(Has(Lines, u"Лист 1, ячейка D29", u"ИНН продавца")) << Lines.size();
  EXPECT_TRUE(Has(Lines, u"Лист 1, ячейка D83", u"ИНН покупателя"));
  EXPECT_TRUE(Has(Lines, u"Лист 1, ячейка D33", u"КПП"));
  EXPECT_TRUE(Has(Lines, u"Лист 1, ячейка D71", u"расчётный счёт"));
  EXPECT_TRUE(Has(Lines, u"Лист 2, ячейка J5", u"цене × количество"));
  // Exactly one warning for each change. Item 2 now costs 99 without tax and still 120 with 20%
  // tax, and that mismatch must not add a sixth line.
  EXPECT_EQ(Lines.size(), 5u);
  for (const auto& L : Lines) EXPECT_EQ(L.rfind(u"Предупреждение: ", 0), 0u);
}

// The checks look at the values the document gets: a fractional quantity as it is, a bank code
// as the sheet shows it through its number format.
TEST_F(FormChecks, ChecksSeeTheValuesTheDocumentGets) {
  using F = TFormFieldId;
  struct Case {
    double Amount, Price, Cost;
    bool Warned;
  } Cases[] = {{2.5, 100, 250, false}, {0.4, 50, 20, false}, {2.5, 100, 200, true}, {1.333, 3, 4, false}};
  // A quantity cut to 2 would let 2.5 × 100 = 200 pass. 1.333 × 3 = 3.999 agrees with 4 once
  // rounded to kopecks. The price with tax stays 120 in every case, so these counts also rely on
  // it not being compared with the cost.
  for (const Case& C : Cases) {
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
    SetField(*W, F::GoodsAmount, C.Amount);
    SetField(*W, F::GoodsPrice, C.Price);
    SetField(*W, F::GoodsPriceWithoutTax, C.Cost);
    auto Lines = Check(*W);
    EXPECT_EQ(Lines.size(), C.Warned ? 1u : 0u) << C.Amount;
    if (C.Warned) {
      EXPECT_TRUE(Has(Lines, u"Лист 2, ячейка J4", u"× 2,5 = 250")) << Utf16ToUtf8(Lines[0]);
    }
  }
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  TCell* BIC = FieldCellOf(*W, F::SalerBankIdCode);
  // The bank code is now a number cell, which cannot keep a leading zero as the text "044599987"
  // does.
  BIC->SetValue(1044599987.0);
  EXPECT_TRUE(Has(Check(*W), u"Лист 1, ячейка D75", u"БИК")) << "ten digits";
  BIC->SetValue(44599987.0);
  EXPECT_EQ(Check(*W), std::vector<std::u16string>{}) << "a number of eight digits: the zero the sheet dropped is back";
  BIC->SetFormatStringIndex(W->FormatStrings()->AddFormat(u"000000000"));
  EXPECT_EQ(Check(*W), std::vector<std::u16string>{}) << "shown as 044599987";
}

class SchemaReport : public TStageTest {
 protected:
  // The base SetUp is still needed for the clock, the settings and the output folder. SchemaOff
  // stays true in the options, so these tests rely on a named schema path being used all the same.
  void SetUp() override {
    TStageTest::SetUp();
    Options.SchemaPath = ShippedSchema();
  }
};

TEST_F(SchemaReport, AConformingDocumentAddsNoLine) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  TRunResult R = RunStage(*W);
  ASSERT_FALSE(R.OutputFile.empty());
  EXPECT_EQ(R.SchemaProblems, 0);
  EXPECT_EQ(R.Outcome, TRunOutcome::Done);
  // The stem "схем" catches the Russian word for schema in its different case endings.
  for (const auto& L : UI.Messages_()) EXPECT_EQ(L.find(u"схем"), std::u16string::npos) << Utf16ToUtf8(L);
}

TEST_F(SchemaReport, ViolationsNameTheCellAndTheRule) {
  // Item 2 is priced at 5.0625, so its cost of 10.125 agrees with price × quantity and breaks only
  // the limit of two decimals.
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 10.125, 12)});
  SetField(*W, TFormFieldId::SalerITN, u"77890123471");  // 11 characters
  TRunResult R = RunStage(*W);
  ASSERT_FALSE(R.OutputFile.empty()) << "the document is still written";
  // Rejected does not mean unwritten: the file exists, but the run does not count as done.
  EXPECT_EQ(R.Outcome, TRunOutcome::Rejected);
  auto Lines = UI.Messages_();
  std::string All;
  for (const auto& L : Lines) All += Utf16ToUtf8(L) + "\n";
  EXPECT_EQ(R.SchemaProblems, 2) << All;
  auto Find = [&](const std::u16string& A, const std::u16string& B) {
    for (const auto& L : Lines)
      if (L.find(A) != std::u16string::npos && L.find(B) != std::u16string::npos) return true;
    return false;
  };
  // The wrong number is reported at its own cell, although what the document lacks because of it
  // is a whole element.
  EXPECT_TRUE(Find(u"Ошибка! Лист 1, ячейка D29 («ИНН»): «77890123471» — из-за этого значения в документе нет",
                   u"«СвЮЛУч»"));
  // The value is quoted with a decimal point, as the document has it, not with the comma of the
  // Russian settings.
  EXPECT_TRUE(Find(u"Ошибка! Лист 2, ячейка J5 («Стоимость без НДС»): «10.125» — ",
                   u"после запятой нужно не больше 2 знаков"));
  // The closing line carries the same count as SchemaProblems and takes the place of the line that
  // reports a finished run.
  EXPECT_EQ(Lines.back(), RejectedDocumentLine(df501, 2));
  for (const auto& L : Lines) EXPECT_NE(L, u"Выгрузка завершена!");
}

}  // namespace
