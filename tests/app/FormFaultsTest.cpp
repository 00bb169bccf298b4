// Forms as accountants really fill them, one small fault each, checked on the written XML file and
// on the run log: fractional quantities, totals rows, formatted numbers, document dates, characters
// the XML cannot carry or the code page lacks, values that are no numbers.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "AppTestSupport.h"
#include "app/uMain.h"
#include "document/uXMLDeliveryNote.h"
#include "platform/DateTime.h"
#include "prepare/uDM.h"
#include "workbook/XLSFormatStr.h"

using namespace upd;
using namespace upd::test;

namespace {

using F = TFormFieldId;
// kGoods and kTotals are built from this string when the program starts, in the order they are
// defined here, so it must stay above them.
const std::string kDoc = "/Файл/Документ";
// Selects every goods row at once. The cases add [1] or [2] to reach one row, or use it as it
// stands with Counts to learn how many rows were written.
const std::string kGoods = kDoc + "/ТаблСчФакт/СведТов";
const std::string kTotals = kDoc + "/ТаблСчФакт/ВсегоОпл";

// A number shown through a number format of the form's own.
void SetFormatted(TWorkbook& W, F AId, double AValue, const std::u16string& AFormat, int AItem = 1) {
  // AItem picks the goods row, counted from 1. Header fields such as the bank code leave it at its
  // default.
  TCell* C = FieldCellOf(W, AId, AItem);
  C->SetValue(AValue);
  // The format text is added to the workbook first, and the cell then holds only its index. The
  // value itself stays a number: 0.2 under "0%" is still 0.2 in the cell, and only its display is
  // 20%.
  C->SetFormatStringIndex(W.FormatStrings()->AddFormat(AFormat));
}

// One row of the fault table. Fill spoils a complete form of two goods, and the remaining members
// say what the run must then leave behind in the folder, the file and the log.
struct TFaultCase {
  const char* Name;
  std::function<void(TWorkbook&)> Fill;
  // True demands a returned file name, exactly one file in the output folder and "Выгрузка
  // завершена!" as the last message. False demands that none of the three is there. Values and
  // Counts are looked at only when this is true, so entries in a refused case would go unchecked.
  bool Written;
  std::vector<std::pair<std::string, std::string>> Values;  // path → text in the written file
  std::vector<std::pair<std::string, int>> Counts;          // path → how many it selects
  // Each text is compared with whole messages, so a changed word fails the case. Their order is
  // not compared, and further messages in the log do no harm.
  std::vector<std::u16string> Logged;                       // run log messages that must be there
};

// Adds nothing of its own; the suite takes UI, Out, Options and the run helpers from TStageTest.
// GoogleTest makes a new fixture for each TEST_F but not for each row of a table inside one, which
// is why the loops below clear the log and remove files themselves.
class FormFaults : public TStageTest {};

const std::u16string kNotWritten = u"XML-файл не сформирован: исправьте в форме то, что названо выше.";

// Each case runs the whole conversion on a new form and differs from the others only by its Fill.
// To add a fault, add a row to the table; the loop at the end needs no change.
TEST_F(FormFaults, EachFaultGivesItsDocumentAndItsLines) {
  const TFaultCase Cases[] = {
      {"fractional quantities keep their fraction, and their costs check out",
       [](TWorkbook& W) {
         // The costs follow from the quantities: 2.5 × 100 = 250 and 0.4 × 50 = 20, which add up
         // to the 270 expected in the totals. With a quantity cut to a whole number the products
         // would no longer match the costs.
         SetField(W, F::GoodsAmount, 2.5, 1);
         SetField(W, F::GoodsPrice, 100.0, 1);
         SetField(W, F::GoodsPriceWithoutTax, 250.0, 1);
         SetField(W, F::GoodsAmount, 0.4, 2);
         SetField(W, F::GoodsPrice, 50.0, 2);
         SetField(W, F::GoodsPriceWithoutTax, 20.0, 2);
       },
       true,
       {{kGoods + "[1]/@КолТов", "2.5"}, {kGoods + "[2]/@КолТов", "0.4"}, {kTotals + "/@СтТовБезНДСВсего", "270"}},
       {},
       {}},
      {"a totals row under the goods ends them, named",
       [](TWorkbook& W) {
         // Item 3 is sheet row 6, right below the two goods. The totals expected are those of the
         // goods alone, 100 + 50 = 150 and 120 + 60 = 180; if this row were taken as a third item
         // they would double to 300 and 360, and three rows would be counted.
         SetField(W, F::GoodsNumber, u"Итого", 3);
         SetField(W, F::GoodsPriceWithoutTax, 150.0, 3);
         SetField(W, F::GoodsPriceWithTax, 180.0, 3);
       },
       true,
       {{kTotals + "/@СтТовБезНДСВсего", "150"}, {kTotals + "/@СтТовУчНалВсего", "180"}},
       {{kGoods, 2}},
       {u"Лист 2, ячейка A6: «Итого» не является номером позиции, список товаров закончен на позиции №2."}},
      {"a note where the first item should be: the goods under it are named, nothing is written",
       [](TWorkbook& W) { SetField(W, F::GoodsNumber, u"Всего к оплате", 1); },
       false,
       {},
       {},
       {u"Отсутствуют записи о товарах или неверная нумерация!",
        u"Ошибка! Лист 2, строка 4: товар «Товар 1» с количеством или ценой не входит в список товаров (в ячейке A4 "
        u"нет номера 1) и в документ не попадёт. Пронумеруйте строки товаров в столбце A подряд (1, 2, 3 …) или "
        u"удалите строку.",
        u"Ошибка! Лист 2, строка 5: товар «Товар 2» с количеством или ценой не входит в список товаров (в ячейке A4 "
        u"нет номера 1) и в документ не попадёт. Пронумеруйте строки товаров в столбце A подряд (1, 2, 3 …) или "
        u"удалите строку.",
        kNotWritten}},
      {"a tax rate in a percent cell reads as the sheet shows it",
       [](TWorkbook& W) { SetFormatted(W, F::GoodsTaxValue, 0.2, u"0%"); },
       true,
       {{kGoods + "[1]/@НалСт", "20%"}, {kGoods + "[2]/@НалСт", "20%"}},
       {},
       {}},
      {"tax rates held as numbers give the format's own texts, whatever their cells' formats",
       [](TWorkbook& W) {
         SetField(W, F::GoodsTaxValue, 0.2);
         // This format shows 10.0%, a text the format's list of rates does not have. The expected
         // 10% can therefore only come from the number, not from the cell's display.
         SetFormatted(W, F::GoodsTaxValue, 0.1, u"0.0%", 2);
       },
       true,
       {{kGoods + "[1]/@НалСт", "20%"}, {kGoods + "[2]/@НалСт", "10%"}},
       {},
       {}},
      {"a rate of a size the format does not list is named, nothing written",
       [](TWorkbook& W) { SetFormatted(W, F::GoodsTaxValue, 0.05, u"0%"); },
       false,
       {},
       {},
       {u"Ошибка! Лист 2, ячейка K4: ставка НДС «5%» не входит в список формата 5.01: 0%, 10%, 18%, 20%, 10/110, "
        u"18/118, 20/120, без НДС, НДС исчисляется налоговым агентом.",
        kNotWritten}},
      {"a bank code with its leading zero shown by the format",
       [](TWorkbook& W) { SetFormatted(W, F::SalerBankIdCode, 44599987, u"000000000"); },
       true,
       {{kDoc + "/СвСчФакт/СвПрод/БанкРекв/СвБанк/@БИК", "044599987"}},
       {},
       {}},
      {"a date in a text field gives its date text",
       [](TWorkbook& W) { SetFormatted(W, F::GoodsCode, 43851, u"dd.mm.yyyy"); },
       true,
       {{kGoods + "[1]/ДопСведТов/@КодТов", "21.01.2020"}},
       {},
       {}},
      {"an amount stays a number whatever its format",
       [](TWorkbook& W) { SetFormatted(W, F::GoodsPrice, 1234.5, u"#,##0.00\\ \"₽\""); },
       true,
       {{kGoods + "[1]/@ЦенаТов", "1234.5"}},
       {},
       {}},
      {"the document date typed as text",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteDate, u" 21.01.2020 "); },
       true,
       {{kDoc + "/СвСчФакт/@ДатаСчФ", "21.01.2020"}, {kDoc + "/СвСчФакт/@НомерСчФ", "125"}},
       {},
       {}},
      {"the document date typed as digits in a number cell",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteDate, 21012020.0); },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «21012020» не является датой документа. Нужна дата с "
        u"1990 по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).",
        kNotWritten}},
      {"no document date",
       [](TWorkbook& W) { FieldCellOf(W, F::DeliveryNoteDate)->SetValue(Variant()); },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D24 («Дата документа»): не заполнена дата документа. Нужна дата с 1990 по 2099 год "
        u"или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).",
        kNotWritten}},
      {"a date that does not exist",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteDate, u"31.02.2020"); },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «31.02.2020» не является датой. Нужна дата с 1990 "
        u"по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).",
        kNotWritten}},
      {"a date in words",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteDate, u"21 января 2020"); },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «21 января 2020» не является датой. Нужна дата с "
        u"1990 по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).",
        kNotWritten}},
      {"a date before 1990",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteDate, Variant::FromDate(EncodeDate(1989, 12, 31))); },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «31.12.1989» не является датой документа. Нужна "
        u"дата с 1990 по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).",
        kNotWritten}},
      {"a price that is no number",
       [](TWorkbook& W) { SetField(W, F::GoodsPrice, u"договорная", 2); },
       false,
       {},
       {},
       {u"Ошибка! Лист 2, ячейка G5 («Цена»): значение «договорная» не является числом.", kNotWritten}},
      {"characters the XML cannot carry are left out, named",
       [](TWorkbook& W) {
         SetField(W, F::GoodsName, std::u16string(u"Бумага\x01 А4\x1B") + char16_t(0xD800), 1);
         // The length is given because a string built from the bare literal would end at the \0.
         // It counts 5 letters, the zero character and 4 letters, 10 in all, and must change along
         // with the text.
         SetField(W, F::SalerAddrStreet, std::u16string(u"Приме\0рная", 10));
       },
       true,
       {{kGoods + "[1]/@НаимТов", "Бумага А4"}, {kDoc + "/СвСчФакт/СвПрод/Адрес/АдрРФ/@Улица", "Примерная"}},
       {},
       {u"Лист 2, ячейка C4: символы, которые нельзя записать в XML-файл, опущены (U+0001, U+001B, U+D800).",
        u"Лист 1, ячейка D55: символы, которые нельзя записать в XML-файл, опущены (U+0000)."}},
      {"a value with line breaks and escapes keeps its log line",
       [](TWorkbook& W) { SetField(W, F::GoodsCountry, u"Атлан\nтида\r\t", 2); },
       true,
       {{kGoods + "[2]/ДопСведТов/@КрНаимСтрПр", "Атлан\nтида"}},
       {},
       {u"Позиция №2. Не найден код для страны происхождения: Атлан\\nтида! Информация о таможенной декларации будет "
        u"пропущена в XML-выгрузке."}},
      // A document of status 2 needs no consignor's address; the invoice (status 1) does, and a price
      // above zero beside a unit code.
      {"a status 2 consignor without an address is written without one",
       [](TWorkbook& W) {
         // The status cell is not set, and an empty one reads as status 2, hence the ДОП expected
         // below.
         SetField(W, F::ConsignorName, u"ООО \"Склад\"");
         SetField(W, F::ConsignorITN, u"7707083893");
       },
       true,
       {{kDoc + "/СвСчФакт/ГрузОт/ГрузОтпр/ИдСв/СвЮЛУч/@ИННЮЛ", "7707083893"}, {kDoc + "/@Функция", "ДОП"}},
       {{kDoc + "/СвСчФакт/ГрузОт/ГрузОтпр/Адрес", 0}},
       {}},
      {"a status 1 consignor with its address and goods with their prices are written",
       [](TWorkbook& W) {
         // Status 1 turns the expected Функция into СЧФДОП. No price is set here: the 50 expected
         // for the first row is the form's own, two units costing 100.
         SetField(W, F::TransferStatus, 1.0);
         SetField(W, F::ConsignorName, u"ООО \"Склад\"");
         SetField(W, F::ConsignorITN, u"7707083893");
         SetField(W, F::ConsignorAddress, u"101000, г. Москва, ул. Складская, д. 1");
       },
       true,
       {{kDoc + "/@Функция", "СЧФДОП"}, {kGoods + "[1]/@ЦенаТов", "50"}},
       {{kDoc + "/СвСчФакт/ГрузОт/ГрузОтпр/Адрес", 1}},
       {}},
      {"a status 1 consignor without an address is named, nothing written",
       [](TWorkbook& W) {
         // The same consignor as in the case before, less the address, so the refusal can have no
         // other cause.
         SetField(W, F::TransferStatus, 1.0);
         SetField(W, F::ConsignorName, u"ООО \"Склад\"");
         SetField(W, F::ConsignorITN, u"7707083893");
       },
       false,
       {},
       {},
       {u"Ошибка! Лист 1, ячейка D181 («Адрес»): для УПД со статусом 1 нужен адрес грузоотправителя.", kNotWritten}},
      {"a status 1 zero price beside a unit code is named, nothing written",
       [](TWorkbook& W) {
         SetField(W, F::TransferStatus, 1.0);
         // Only the second item gets the zero price, so the message must name G5 and not G4.
         SetField(W, F::GoodsPrice, 0.0, 2);
       },
       false,
       {},
       {},
       {u"Ошибка! Лист 2, ячейка G5 («Цена»): для УПД со статусом 1 при количестве товара нужна цена больше нуля.",
        kNotWritten}},
      {"the document number with a line break is one line",
       [](TWorkbook& W) { SetField(W, F::DeliveryNoteNumber, u"12\n5\x1B[2J"); },
       true,
       {{kDoc + "/СвСчФакт/@НомерСчФ", "12\n5[2J"}},
       {},
       {u"XML-выгрузка товарной накладной №12\\n5\\x1B[2J"}},
  };
  for (const TFaultCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The log outlives a case. Without this, messages of an earlier case could satisfy the Logged
    // texts of a later one.
    UI.Lines.clear();
    auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 50, 60)});
    C.Fill(*W);
    const auto File = Run(*W);
    EXPECT_EQ(!File.empty(), C.Written);
    // Looks at the folder itself, so a file left behind by a refused run is caught even when Run
    // returns no name.
    EXPECT_EQ(Out.Files().size(), C.Written ? 1u : 0u);
    const auto Log = UI.Messages_();
    std::string All;
    for (const auto& L : Log) All += "\n  " + Utf16ToUtf8(L);
    for (const auto& Want : C.Logged)
      EXPECT_NE(std::find(Log.begin(), Log.end(), Want), Log.end()) << Utf16ToUtf8(Want) << "\nlogged:" << All;
    EXPECT_EQ(Log.back() == u"Выгрузка завершена!", C.Written);
    // Checked for refused runs as well. Control characters taken from a cell must appear as
    // visible escapes, as with the number 12\n5\x1B[2J. A failure here ends the whole test, later
    // cases included.
    for (const auto& L : UI.Lines)
      for (char16_t Ch : L) ASSERT_GE(Ch, 0x20) << "a control character in the run log line " << Utf16ToUtf8(L);
    if (!C.Written) continue;
    TXmlFile X(File);
    ASSERT_TRUE(X.Ok());
    for (const auto& [Path, Value] : C.Values) EXPECT_EQ(X.Str(Path), Value) << Path;
    for (const auto& [Path, Count] : C.Counts) EXPECT_EQ(X.Count(Path), Count) << Path;
    // All cases share one output folder, and the next one counts its files from zero.
    std::filesystem::remove(File);
  }
}

// The first and the last day the form takes are days both formats take: such a date is written and
// the document conforms to its format's schema and rules; a day beyond either end stops the run at
// D24 before anything is written, whichever the format.
TEST_F(FormFaults, TheFormsFirstAndLastDatesAreThoseEveryFormatTakes) {
  const std::u16string Need = u" Нужна дата с 1990 по 2099 год или текст вида ДД.ММ.ГГГГ (например, 21.01.2020).";
  struct TCase {
    // A Variant, so that each day can be tried both as a date cell and as typed text.
    Variant Date;        // in D24
    const char* Written;  // the document's date; nullptr: refused
    // How the refused value reads between the quotation marks of the message; nullptr for a date
    // that is written.
    const char16_t* Shown;
  } const Cases[] = {
      {Variant::FromDate(EncodeDate(1990, 1, 1)), "01.01.1990", nullptr},
      {u"01.01.1990", "01.01.1990", nullptr},
      {Variant::FromDate(EncodeDate(2099, 12, 31) + EncodeTime(23, 59, 59, 0)), "31.12.2099", nullptr},
      {u"31.12.2099", "31.12.2099", nullptr},
      {Variant::FromDate(EncodeDate(1989, 12, 31)), nullptr, u"31.12.1989"},
      {u"31.12.1989", nullptr, u"31.12.1989"},
      {Variant::FromDate(EncodeDate(2100, 1, 1)), nullptr, u"01.01.2100"},
      {u"01.01.2100", nullptr, u"01.01.2100"},
  };
  for (TDocumentFormat Format : {df501, df503}) {
    Options.Format = Format;
    Options.SchemaOff = false;
    Options.SchemaPath = std::string(UPD_SOURCE_DIR) + "/schema/" + SchemaFileName(Format);
    // The two formats keep the document date under different attribute names.
    const std::string DatePath = kDoc + "/СвСчФакт/@" + (Format == df503 ? "ДатаДок" : "ДатаСчФ");
    for (const TCase& C : Cases) {
      // In each row either Shown or Written is null, and a string must not be built from a null
      // pointer.
      SCOPED_TRACE(std::string(SchemaFileName(Format)) + ", " + Utf16ToUtf8(C.Shown ? C.Shown : u"") +
                   (C.Written ? C.Written : ""));
      UI.Lines.clear();
      auto W = MakeForm({Good(1, u"Россия", u"", 100, 120), Good(2, u"Россия", u"", 50, 60)});
      SetField(*W, F::DeliveryNoteDate, C.Date);
      const TRunResult R = RunStage(*W);
      const std::vector<std::u16string> Log = UI.Messages_();
      std::string All;
      for (const auto& L : Log) All += "\n  " + Utf16ToUtf8(L);
      if (C.Written) {
        EXPECT_EQ(R.Outcome, TRunOutcome::Done) << All;
        TXmlFile X(Utf16ToUtf8(R.OutputFile));
        // For the date cell holding 31.12.2099 23:59:59 this shows that the last day counts to its
        // end and that the time is dropped.
        EXPECT_EQ(X.Str(DatePath), C.Written);
        // The refused dates later in the table expect an empty folder.
        std::filesystem::remove(Utf16ToUtf8(R.OutputFile));
      } else {
        EXPECT_EQ(R.Outcome, TRunOutcome::FormProblems) << All;
        EXPECT_TRUE(Out.Files().empty());
        // A real day out of range is "не является датой документа", while one that does not exist,
        // such as 31.02.2020 above, is "не является датой".
        const std::u16string Line = std::u16string(u"Ошибка! Лист 1, ячейка D24 («Дата документа»): значение «") +
                                    C.Shown + u"» не является датой документа." + Need;
        EXPECT_NE(std::find(Log.begin(), Log.end(), Line), Log.end()) << Utf16ToUtf8(Line) << "\nlogged:" << All;
      }
    }
  }
}

// Characters windows-1251 lacks stay in the document as character references, and read back as
// themselves.
TEST_F(FormFaults, CharactersOutsideTheCodePageStayAsReferences) {
  auto W = MakeForm({Good(1, u"Россия", u"", 100, 120)});
  SetField(*W, F::GoodsName, u"Чай 中国 😀 Ü", 1);
  const auto File = Run(*W);
  ASSERT_FALSE(File.empty());
  // The raw bytes are needed because an XML parser resolves references and would hide how the
  // characters were stored.
  std::ifstream In(File, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  EXPECT_NE(Bytes.find("encoding=\"windows-1251\""), std::string::npos);
  // The numbers are decimal code points: U+4E2D is 20013, U+56FD is 22269, U+00DC is 220. The
  // emoji is two UTF-16 units but must give one reference, 128512 (U+1F600), not one for each
  // half.
  EXPECT_NE(Bytes.find("&#20013;&#22269; &#128512; &#220;"), std::string::npos) << Bytes.substr(0, 2000);
  // Letters the code page does have must stay single bytes and not become references.
  EXPECT_NE(Bytes.find(UnicodeToAnsi(u"Чай ", 1251)), std::string::npos);
  TXmlFile X(File);
  EXPECT_EQ(X.Str(kGoods + "/@НаимТов"), "Чай 中国 😀 Ü");
}

// A goods list that runs to the last row a sheet can hold cannot be known to end there: no
// document, and the sheet is named; a row number never wraps around to the top.
TEST_F(FormFaults, GoodsReachingTheLastRowAreAProblemNamingTheSheet) {
  auto W = MakeForm({});
  TSheet& G = *W->Sheets()->GetSheet(kGoodsSheet);
  // Rows are counted from 0 here. The first item is in A4, index 3, so Last is 65533 and its row
  // index 3 + 65533 - 1 = 65535 is the highest that uint16_t holds.
  const int Last = 65536 - kFirstGoodsRow;  // the item in the sheet's last row
  // Unbroken numbers in column A are enough to keep the list going; the other goods cells stay
  // empty.
  for (int N = 1; N <= Last; ++N) G.Cells()->GetCell(static_cast<uint16_t>(kFirstGoodsRow + N - 1), 0)->SetValue(double(N));
  // Were the row to wrap, item Last + 1 would be read from row 1 of the sheet.
  G.Cells()->GetCell(0, 0)->SetValue(double(Last + 1));
  EXPECT_TRUE(Run(*W).empty());
  EXPECT_TRUE(Out.Files().empty());
  const auto Log = UI.Messages_();
  EXPECT_NE(std::find(Log.begin(), Log.end(),
                      u"Ошибка! Лист 2: список товаров доходит до последней строки листа (65536), его продолжение "
                      u"прочитать нельзя."),
            Log.end());
  EXPECT_EQ(Log.back(), kNotWritten);
}

}  // namespace
