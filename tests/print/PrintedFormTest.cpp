// The printed form: what it reads from a document of either format, and what its PDF shows,
// read back with poppler's pdftotext -layout (real text, not a picture).

#include <gtest/gtest.h>

#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "print/PrintedForm.h"
#include "print/PrintedFormPainter.h"
#include "support/Files.h"

// Qt keeps the fontconfig patterns it matched for a fallback font (a Chinese character, an emoji)
// until the process ends without freeing them: fontconfig's allocations are left out of the leak
// check of the sanitizer build, ours are not.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

namespace fs = std::filesystem;
using upd::test::ReadBytes;
using upd::test::TTempFolder;

const fs::path kFixtures = fs::path(UPD_SOURCE_DIR) / "tests" / "print" / "fixtures";
const fs::path kSamples = fs::path(UPD_SOURCE_DIR) / "samples";
const fs::path kProgram = fs::path(UPD_BINARY_DIR) / "app" / "upd-convert";

bool HavePoppler() { return std::system("command -v pdftotext >/dev/null 2>&1 && command -v pdfinfo >/dev/null 2>&1") == 0; }

#define REQUIRE_POPPLER() \
  if (!HavePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed"

std::string Shell(const std::string& ACommand, const fs::path& AOutput) {
  const int Status = std::system((ACommand + " > '" + AOutput.string() + "' 2>&1").c_str());
  EXPECT_EQ(Status, 0) << ACommand << "\n" << ReadBytes(AOutput);
  return ReadBytes(AOutput);
}

// The text of one page (or all, APage 0), laid out as on the page.
std::string PdfText(const fs::path& APdf, int APage = 0) {
  const std::string Pages = APage > 0 ? " -f " + std::to_string(APage) + " -l " + std::to_string(APage) : "";
  return Shell("pdftotext -layout" + Pages + " '" + APdf.string() + "' -", APdf.string() + ".txt");
}

int PdfPages(const fs::path& APdf) {
  std::istringstream In(Shell("pdfinfo '" + APdf.string() + "'", APdf.string() + ".info"));
  for (std::string Line; std::getline(In, Line);)
    if (Line.rfind("Pages:", 0) == 0) return std::stoi(Line.substr(6));
  return -1;
}

std::vector<std::string> Lines(const std::string& AText) {
  std::vector<std::string> V;
  std::istringstream In(AText);
  for (std::string Line; std::getline(In, Line);) V.push_back(Line);
  return V;
}

// The first line holding AHeading; empty when none does.
std::string LineWith(const std::string& AText, const std::string& AHeading) {
  for (const std::string& L : Lines(AText))
    if (L.find(AHeading) != std::string::npos) return L;
  return {};
}

// The goods row that begins with AName: its values stand centred beside a name that may wrap to
// the next line, so the row is the name's line with the one above and below.
std::string RowWith(const std::string& AText, const std::string& AName) {
  const std::vector<std::string> L = Lines(AText);
  for (size_t I = 0; I < L.size(); ++I)
    if (L[I].find(AName) != std::string::npos)
      return (I > 0 ? L[I - 1] : "") + "\n" + L[I] + "\n" + (I + 1 < L.size() ? L[I + 1] : "");
  return {};
}

size_t Occurrences(const std::string& AText, const std::string& AWhat) {
  size_t N = 0;
  for (size_t P = AText.find(AWhat); P != std::string::npos; P = AText.find(AWhat, P + AWhat.size())) ++N;
  return N;
}

fs::path WritePdf(const TTempFolder& AFolder, const upd::TPrintedForm& AForm, const std::string& AName = "form.pdf") {
  return AFolder.Write(AName, upd::PrintedFormPdf(AForm).toStdString());
}

TEST(PrintedNumbers, AmountsGroupedWithTwoDecimalsOtherNumbersAsWritten) {
  const struct {
    const char* Xml;
    const char* Amount;
    const char* Number;
  } Cases[] = {
      {"0", "0,00", "0"},
      {"2332.6", "2 332,60", "2332,6"},
      {"13995.6", "13 995,60", "13995,6"},
      {"1234567.89", "1 234 567,89", "1234567,89"},
      {"999", "999,00", "999"},
      {"100000", "100 000,00", "100000"},
      {"-4500.5", "-4 500,50", "-4500,5"},
      {"0.125", "0,125", "0,125"},  // more decimals than an amount has: shown, not rounded away
      {"без НДС", "без НДС", "без НДС"},
      {"", "", ""},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(upd::PrintedAmount(C.Xml), C.Amount) << C.Xml;
    EXPECT_EQ(upd::PrintedNumber(C.Xml), C.Number) << C.Xml;
  }
}

TEST(PrintedFormRead, NotADeliveryNoteNamesTheFile) {
  TTempFolder Folder;
  const fs::path Other = Folder.Write("other.xml", "<?xml version=\"1.0\"?><Файл><Другое/></Файл>");
  const fs::path Broken = Folder.Write("broken.xml", "<Файл><Документ>");
  for (const fs::path& P : {Other, Broken, Folder.Path() / "absent.xml"}) {
    try {
      upd::ReadPrintedForm(P.string());
      ADD_FAILURE() << P << " was read";
    } catch (const upd::EPrintedFormError& E) {
      EXPECT_NE(std::string(E.what()).find(P.string()), std::string::npos) << E.what();
    }
  }
}

// The hand-made status-1 document in both formats: every place of the form filled with a marker.
class StatusOneForm : public ::testing::TestWithParam<const char*> {
 protected:
  upd::TPrintedForm Read() const { return upd::ReadPrintedForm((kFixtures / GetParam()).string()); }
};

TEST_P(StatusOneForm, ReadsEveryPlace) {
  const upd::TPrintedForm F = Read();
  EXPECT_EQ(F.Status, "1");
  const std::pair<std::string, std::string> Places[] = {
      {F.Number, "А-771"},
      {F.Date, "02.03.2026"},
      {F.CorrectionNumber, "3"},
      {F.CorrectionDate, "05.03.2026"},
      {F.Seller, "ООО \"Альфа-Маркер\""},
      {F.SellerInnKpp, "7789012347/778901001"},
      {F.Consignor, "АО Склад-Отправитель, 102002, Московская область, г. Химки, ул. Складская, д. 2"},
      {F.Consignee, "ООО Склад-Получатель, Беларусь, Минск, ул. Приёмная, 4"},
      {F.PaymentDocuments, "№ ПП-4455 от 01.03.2026"},
      {F.ShippingDocuments, "№ п/п 1–1 № А-771 от 02.03.2026"},
      {F.Buyer, "ООО \"Бета-Покупатель\""},
      {F.BuyerAddress, "190005, г. Санкт-Петербург, ул. Покупательская, д. 15"},
      {F.SellerAddress, "101001, г. Москва, ул. Продавцова, д. 7"},
      {F.BuyerInnKpp, "7802345678/780201001"},
      {F.CurrencyName, "Российский рубль"},
      {F.CurrencyCode, "643"},
      {F.ContractId, "ГК-2026-0099"},
      {F.TotalWithoutTax, "42 000,88"},
      {F.TotalTax, "8 400,18"},
      {F.TotalWithTax, "50 401,06"},
      {F.TransferBasis, "Договор поставки № ДП-31 от 15.01.2026"},
      {F.TransportInfo, "Груз-Маркер 2 паллеты; транспортная накладная № ТН-88 от 04.03.2026"},
      {F.ShippingDate, "04.03.2026"},
      {F.SignerJob, "Директор-Маркер"},
      {F.SignerName, "Подписантов Марк Маркович"},
      {F.Compiler, "ООО \"Альфа-Маркер\", ИНН/КПП 7789012347/778901001"},
  };
  for (const auto& [Read, Expected] : Places) EXPECT_EQ(Read, Expected);
  // Nothing the page cannot show: the declarations' own line break is no character to draw.
  upd::TPrintedForm Checked = F;
  upd::AddUndrawableWarnings(Checked);
  EXPECT_TRUE(Checked.Warnings.empty()) << Checked.Warnings.front();
  ASSERT_EQ(F.Lines.size(), 1u);
  const upd::TPrintedGoodsLine& L = F.Lines[0];
  const std::pair<std::string, std::string> Columns[] = {
      {L.Number, "1"},          {L.Code, "АРТ-777"},     {L.Name, "Насос-Маркер центробежный"},
      {L.KindCode, "8413701000"}, {L.UnitCode, "796"},    {L.UnitName, "шт"},
      {L.Quantity, "3,5"},      {L.Price, "12 000,25"},   {L.CostWithoutTax, "42 000,88"},
      {L.Excise, "100,50"},     {L.TaxRate, "20%"},      {L.Tax, "8 400,18"},
      {L.CostWithTax, "50 401,06"}, {L.CountryCode, "156"}, {L.CountryName, "Китай"},
      {L.Declaration, "10130010/150120/0009999\u2028ПРОСЛ-123"}, {L.TraceUnitCode, "166"}, {L.TraceUnitName, "кг"},
      {L.TraceQuantity, "70,25"},
  };
  for (const auto& [Read, Expected] : Columns) EXPECT_EQ(Read, Expected);
}

TEST_P(StatusOneForm, PdfShowsEveryValueBesideItsHeading) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  const fs::path Pdf = WritePdf(Folder, Read());
  EXPECT_EQ(PdfPages(Pdf), 1);
  const std::string Text = PdfText(Pdf);
  const std::pair<const char*, const char*> Beside[] = {
      {"Счет-фактура №", "А-771"},
      {"Счет-фактура №", "02.03.2026"},
      {"Исправление №", "05.03.2026"},
      {"Продавец:", "ООО \"Альфа-Маркер\""},
      {"ИНН/КПП продавца:", "7789012347/778901001"},
      {"Грузоотправитель и его адрес:", "АО Склад-Отправитель"},
      {"Грузополучатель и его адрес:", "ООО Склад-Получатель"},
      {"К платежно-расчетному документу:", "№ ПП-4455 от 01.03.2026"},
      {"Документ об отгрузке:", "№ А-771 от 02.03.2026"},
      {"Покупатель:", "ООО \"Бета-Покупатель\""},
      {"ИНН/КПП покупателя:", "7802345678/780201001"},
      {"Валюта: наименование, код:", "Российский рубль, 643"},
      {"Статус:", "1"},
      {"Всего к оплате (9)", "42 000,88"},
      {"Всего к оплате (9)", "8 400,18"},
      {"Всего к оплате (9)", "50 401,06"},
      {"Основание передачи", "Договор поставки № ДП-31 от 15.01.2026"},
      {"Данные о транспортировке и грузе", "Груз-Маркер 2 паллеты"},
      {"Дата отгрузки, передачи (сдачи)", "04.03.2026"},
      {"Иные сведения об отгрузке, передаче", "Товары переданы"},
  };
  for (const auto& [Heading, Value] : Beside) {
    const std::string Line = LineWith(Text, Heading);
    EXPECT_NE(Line, "") << "no heading " << Heading << "\n" << Text;
    EXPECT_NE(Line.find(Value), std::string::npos) << Heading << " without " << Value << ": " << Line;
  }
  // The goods row: every column's value on the row of the goods' name.
  const std::string Row = LineWith(Text, "Насос-Маркер");
  for (const char* Value : {"АРТ-777", "8413701000", "796", "шт", "3,5", "12 000,25", "42 000,88", "100,50", "20%",
                            "8 400,18", "50 401,06", "156", "Китай", "166", "кг", "70,25"})
    EXPECT_NE(Row.find(Value), std::string::npos) << Value << " not on the goods row: " << Row;
  for (const char* Value : {"ГК-2026-0099", "ПРОСЛ-123", "Директор-Маркер", "Подписантов Марк Маркович",
                            "ИНН/КПП 7789012347/778901001", "Лист 1 из 1", "Документ составлен на 1 листе"})
    EXPECT_NE(Text.find(Value), std::string::npos) << Value;
  EXPECT_EQ(Text.find("ОТКЛОНЁН"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, StatusOneForm, ::testing::Values("status1-501.xml", "status1-503.xml"));

// The fixture's text with one piece replaced: a small document showing one thing.
std::string FixtureWith(const char* AFixture, const std::string& AWas, const std::string& ABecomes) {
  std::string Xml = ReadBytes(kFixtures / AFixture);
  const size_t At = Xml.find(AWas);
  EXPECT_NE(At, std::string::npos) << AWas;
  if (At != std::string::npos) Xml.replace(At, AWas.size(), ABecomes);
  return Xml;
}

const char kSellerAddress[] =
    "<АдрРФ Индекс=\"101001\" КодРегион=\"77\" Город=\"Москва\" Улица=\"Продавцова\" Дом=\"7\"/>";

// Addresses as people write them: the region by its name (never its code), a federal city named
// once, the kinds of street, house, building and flat written out unless the value has them, no
// country inside a Russian address, a foreign one after its country's name.
TEST(PrintedAddresses, WrittenAsPeopleWriteThem) {
  const struct {
    const char* Address;
    const char* Printed;
  } Cases[] = {
      {"<АдрРФ Индекс=\"101000\" КодРегион=\"77\" Город=\"Москва\" Улица=\"Примерная\" Дом=\"19\" Кварт=\"5\"/>",
       "101000, г. Москва, ул. Примерная, д. 19, кв. 5"},
      {"<АдрРФ Индекс=\"101000\" КодРегион=\"77\" НаимРегион=\"г. Москва\" Город=\"Москва\" Улица=\"Примерная\" "
       "Дом=\"19\" Кварт=\"5\"/>",
       "101000, г. Москва, ул. Примерная, д. 19, кв. 5"},
      {"<АдрРФ Индекс=\"123456\" КодРегион=\"77\" Город=\"г. Москва\"/>", "123456, г. Москва"},
      {"<АдрРФ Индекс=\"143000\" КодРегион=\"50\" Район=\"Одинцовский\" Город=\"Одинцово\" Улица=\"пр-т Мира\" "
       "Дом=\"д. 5\" Корпус=\"2\" Кварт=\"оф. 12\"/>",
       "143000, Московская область, Одинцовский р-н, г. Одинцово, пр-т Мира, д. 5, корп. 2, оф. 12"},
      {"<АдрРФ КодРегион=\"16\" НаимРегион=\"Республика Татарстан (Татарстан)\" НаселПункт=\"с. Высокая Гора\" "
       "Улица=\"Ленинский проспект\" Дом=\"3А\"/>",
       "Республика Татарстан (Татарстан), с. Высокая Гора, Ленинский проспект, д. 3А"},
      {"<АдрИнф КодСтр=\"643\" АдрТекст=\"367009, Республика Дагестан, г. Махачкала, ул. Примерная, д. 1\"/>",
       "367009, Республика Дагестан, г. Махачкала, ул. Примерная, д. 1"},
      {"<АдрИнф КодСтр=\"643\" НаимСтран=\"Россия\" АдрТекст=\"г. Тула, ул. Советская, д. 2\"/>",
       "г. Тула, ул. Советская, д. 2"},
      {"<АдрИнф КодСтр=\"112\" АдрТекст=\"Минск, ул. Приёмная, 4\"/>", "Беларусь, Минск, ул. Приёмная, 4"},
      {"<АдрИнф КодСтр=\"398\" НаимСтран=\"Казахстан\" АдрТекст=\"Алматы, пр. Абая, 1\"/>",
       "Казахстан, Алматы, пр. Абая, 1"},
  };
  TTempFolder Folder;
  for (const auto& C : Cases) {
    const fs::path Xml = Folder.Write("address.xml", FixtureWith("status1-501.xml", kSellerAddress, C.Address));
    EXPECT_EQ(upd::ReadPrintedForm(Xml.string()).SellerAddress, C.Printed) << C.Address;
  }
}

// A value with control characters prints without them, and the run is told where; a character
// no font of the page has is told too, while one a fallback font has (Chinese, an emoji) prints.
TEST(PrintedFormWarnings, ControlCharactersAndCharactersNoFontHas) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  std::string Xml = FixtureWith("status1-501.xml", "НаимОрг=\"ООО &quot;Бета-Покупатель&quot;\"",
                                "НаимОрг=\"ООО&#10;Бета&#9;Покупатель&#x90;\"");
  const std::string Name = "НаимТов=\"Насос-Маркер центробежный\"";
  Xml.replace(Xml.find(Name), Name.size(), "НаимТов=\"Насос 螺栓 😀 ❤️ \U0010FFFD\"");
  const fs::path Path = Folder.Write("warnings.xml", Xml);
  upd::TPrintedForm F = upd::ReadPrintedForm(Path.string());
  EXPECT_EQ(F.Buyer, "ООО Бета Покупатель");
  upd::AddUndrawableWarnings(F);
  ASSERT_EQ(F.Warnings.size(), 2u);
  EXPECT_EQ(F.Warnings[0], "Печатная форма, строка (6) «Покупатель»: из значения убраны управляющие символы "
                           "(U+000A, U+0009, U+0090), которые не печатаются; исправьте значение в таблице");
  EXPECT_EQ(F.Warnings[1], "Печатная форма, строка 1 таблицы, графа 1 «Наименование товара»: символов U+10FFFD "
                           "нет ни в одном шрифте печатной формы, на бумаге на их месте будут пустые квадраты");
  const std::string Text = PdfText(WritePdf(Folder, F));
  EXPECT_NE(LineWith(Text, "Покупатель:").find("ООО Бета Покупатель"), std::string::npos) << Text;
  EXPECT_NE(Text.find("螺栓"), std::string::npos) << "the Chinese name is drawn by the fallback font\n" << Text;
  const std::string Fonts = Shell("pdffonts '" + (Folder.Path() / "form.pdf").string() + "'", Folder.Path() / "fonts.txt");
  EXPECT_NE(Fonts.find("NotoSansCJK"), std::string::npos) << "the fallback font is embedded\n" << Fonts;
}

// A form of many goods: each named distinctly, each value of a column distinct.
upd::TPrintedForm ManyGoods(size_t ACount) {
  upd::TPrintedForm F = upd::ReadPrintedForm((kFixtures / "status1-501.xml").string());
  const upd::TPrintedGoodsLine Model = F.Lines[0];
  F.Lines.clear();
  for (size_t I = 1; I <= ACount; ++I) {
    upd::TPrintedGoodsLine L = Model;
    L.Number = std::to_string(I);
    L.Name = "Изделие-" + std::to_string(I) + "-конец";
    F.Lines.push_back(L);
  }
  return F;
}

TEST(PrintedFormPages, ManyGoodsContinueWithTheHeadingOnEveryPage) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  const fs::path Pdf = WritePdf(Folder, ManyGoods(300));
  const int Pages = PdfPages(Pdf);
  ASSERT_GT(Pages, 5);
  RecordProperty("pages", Pages);
  std::string All;
  for (int P = 1; P <= Pages; ++P) {
    const std::string Text = PdfText(Pdf, P);
    All += Text;
    EXPECT_NE(Text.find("Лист " + std::to_string(P) + " из " + std::to_string(Pages)), std::string::npos) << P;
    // Every page but one given to the transfer part alone carries the table heading and numbers.
    if (Text.find("Изделие-") != std::string::npos) {
      EXPECT_NE(Text.find("Наименование товара"), std::string::npos) << "page " << P;
      EXPECT_NE(Text.find("Налоговая"), std::string::npos) << "page " << P;
      EXPECT_NE(LineWith(Text, " 10а ").find(" 1а "), std::string::npos) << "column numbers on page " << P;
    }
    EXPECT_EQ(Text.find("Продавец:") != std::string::npos, P == 1) << "the header belongs to the first page only";
  }
  for (int I = 1; I <= 300; ++I)
    EXPECT_EQ(Occurrences(All, "Изделие-" + std::to_string(I) + "-конец"), 1u) << "goods " << I;
  EXPECT_EQ(Occurrences(All, "Всего к оплате"), 1u);
  EXPECT_NE(All.find("Документ составлен на " + std::to_string(Pages) + " листах"), std::string::npos);
  // The totals and the transfer part come after the last goods.
  EXPECT_LT(All.find("Изделие-300-конец"), All.find("Всего к оплате"));
  EXPECT_LT(All.find("Всего к оплате"), All.find("Основание передачи"));
}

// The fixture's goods row repeated ACount times as a written document: row I is "Насос №I-конец"
// at the price 1000 × I + 0.5.
fs::path ManyRowsXml(const TTempFolder& AFolder, size_t ACount) {
  std::string Xml = ReadBytes(kFixtures / "status1-501.xml");
  const size_t Begin = Xml.find("<СведТов ");
  const size_t End = Xml.find("</СведТов>") + std::string("</СведТов>").size();
  const std::string Row = Xml.substr(Begin, End - Begin);
  std::string Rows;
  for (size_t I = 1; I <= ACount; ++I) {
    std::string R = Row;
    const auto Put = [&](const std::string& AWas, const std::string& ABecomes) {
      R.replace(R.find(AWas), AWas.size(), ABecomes);
    };
    Put("НомСтр=\"1\"", "НомСтр=\"" + std::to_string(I) + "\"");
    Put("Насос-Маркер центробежный", "Насос №" + std::to_string(I) + "-конец");
    Put("ЦенаТов=\"12000.25\"", "ЦенаТов=\"" + std::to_string(1000 * I) + ".5\"");
    Rows += R + "\n";
  }
  Xml.replace(Begin, End - Begin, Rows);
  return AFolder.Write("note-" + std::to_string(ACount) + ".xml", Xml);
}

const char kAnnex[] =
    "Приложение № 1 к постановлению Правительства Российской Федерации от 26 декабря 2011 г. № 1137";

// A note of three pages as an accountant reads it: the form's reference top right, (5а) naming the
// rows the document covers, the addresses written out, prices with two decimals like amounts.
TEST(PrintedFormPages, ThreePageNoteReadsAsTheRulesDrawIt) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  const fs::path Pdf = WritePdf(Folder, upd::ReadPrintedForm(ManyRowsXml(Folder, 30).string()));
  ASSERT_EQ(PdfPages(Pdf), 3);
  const std::string First = PdfText(Pdf, 1);
  const std::vector<std::string> FirstLines = Lines(First);
  ASSERT_FALSE(FirstLines.empty());
  EXPECT_NE(FirstLines.front().find(kAnnex), std::string::npos) << "not the first line: " << First;
  // Right-aligned: the line begins far to the right of the page's left edge.
  EXPECT_GT(FirstLines.front().find_first_not_of(' '), 40u) << FirstLines.front();
  EXPECT_NE(LineWith(First, "Документ об отгрузке:").find("№ п/п 1–30 № А-771 от 02.03.2026"), std::string::npos)
      << LineWith(First, "Документ об отгрузке:");
  for (const char* Address : {"101001, г. Москва, ул. Продавцова, д. 7", "190005, г. Санкт-Петербург, ул. Покупательская, д. 15",
                              "АО Склад-Отправитель, 102002, Московская область, г. Химки, ул. Складская, д. 2",
                              "ООО Склад-Получатель, Беларусь, Минск, ул. Приёмная, 4"})
    EXPECT_NE(First.find(Address), std::string::npos) << Address << "\n" << First;
  std::string All;
  for (int P = 1; P <= 3; ++P) All += PdfText(Pdf, P);
  EXPECT_EQ(Occurrences(All, kAnnex), 1u) << "the reference belongs to the first page";
  const std::pair<const char*, const char*> Prices[] = {
      {"Насос №1-конец", "1 000,50"}, {"Насос №15-конец", "15 000,50"}, {"Насос №30-конец", "30 000,50"}};
  for (const auto& [Name, Price] : Prices)
    EXPECT_NE(RowWith(All, Name).find(Price), std::string::npos) << Name << ": " << RowWith(All, Name);
}

TEST(PrintedFormPages, RejectedDocumentMarkedOnEveryPage) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  for (bool Rejected : {false, true}) {
    upd::TPrintedForm F = ManyGoods(120);
    F.Rejected = Rejected;
    const fs::path Pdf = WritePdf(Folder, F, Rejected ? "rejected.pdf" : "accepted.pdf");
    const int Pages = PdfPages(Pdf);
    ASSERT_GT(Pages, 1);
    for (int P = 1; P <= Pages; ++P)
      EXPECT_EQ(PdfText(Pdf, P).find("ОТКЛОНЁН: XML-файл не прошёл проверку по схеме") != std::string::npos, Rejected)
          << "page " << P << (Rejected ? " of the rejected document" : " of the accepted one");
  }
}

TEST(PrintedFormPages, FontsWithCyrillicEmbedded) {
  REQUIRE_POPPLER();
  TTempFolder Folder;
  const fs::path Pdf = WritePdf(Folder, ManyGoods(3));
  const std::string Fonts = Shell("pdffonts '" + Pdf.string() + "'", Folder.Path() / "fonts.txt");
  const std::vector<std::string> L = Lines(Fonts);
  ASSERT_GT(L.size(), 2u) << Fonts;
  for (size_t I = 2; I < L.size(); ++I) {
    std::istringstream Row(L[I]);
    std::vector<std::string> Cells;
    for (std::string C; Row >> C;) Cells.push_back(C);
    ASSERT_GE(Cells.size(), 5u) << L[I];
    // name type... encoding emb sub uni object ID: "emb" is the fifth field from the end.
    EXPECT_EQ(Cells[Cells.size() - 5], "yes") << "not embedded: " << L[I];
  }
}

// A word of the page and where it stands (pdftotext -bbox, in points).
struct TPdfWord {
  std::string Text;
  double XMin, YMin, XMax;
  double Centre() const { return (XMin + XMax) / 2; }
};

std::vector<TPdfWord> PdfWords(const fs::path& APdf) {
  const std::string Html = Shell("pdftotext -bbox -f 1 -l 1 '" + APdf.string() + "' -", APdf.string() + ".bbox");
  const std::regex Word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
  std::vector<TPdfWord> Words;
  for (auto It = std::sregex_iterator(Html.begin(), Html.end(), Word); It != std::sregex_iterator(); ++It)
    Words.push_back({(*It)[4], std::stod((*It)[1]), std::stod((*It)[2]), std::stod((*It)[3])});
  return Words;
}

// upd-convert --pdf on the sample: NAME.pdf beside NAME.xml, with the XML's digits and dates.
class ConvertPdf : public ::testing::TestWithParam<const char*> {};

TEST_P(ConvertPdf, WritesThePrintedFormBesideTheXml) {
  REQUIRE_POPPLER();
  TTempFolder Out, Work;
  const fs::path Input = Work.Path() / "delivery-note.xls";
  fs::copy_file(kSamples / "delivery-note.xls", Input);
  const std::string Command = "'" + kProgram.string() + "' --pdf --no-schema --format " + GetParam() + " -o '" +
                              Out.Path().string() + "' '" + Input.string() + "'";
  const std::string Output = Shell(Command + " </dev/null", Work.Path() / "run.txt");
  std::vector<fs::path> Xml, Pdf, Other;
  for (const auto& E : fs::directory_iterator(Out.Path()))
    (E.path().extension() == ".xml" ? Xml : E.path().extension() == ".pdf" ? Pdf : Other).push_back(E.path());
  ASSERT_EQ(Xml.size(), 1u) << Output;
  ASSERT_EQ(Pdf.size(), 1u) << Output;
  EXPECT_TRUE(Other.empty()) << "a temporary file stayed: " << Other[0];
  EXPECT_EQ(Pdf[0].stem(), Xml[0].stem());
  EXPECT_NE(Output.find(Pdf[0].string()), std::string::npos) << Output;
  EXPECT_EQ(Output.find("QStandardPaths"), std::string::npos) << "Qt's notes reached the user: " << Output;

  // Read the written document's own values back, then find each on the page.
  const upd::TPrintedForm F = upd::ReadPrintedForm(Xml[0].string());
  EXPECT_EQ(F.Status, "2");
  const std::string Text = PdfText(Pdf[0]);
  EXPECT_NE(LineWith(Text, "Счет-фактура №").find("125"), std::string::npos);
  EXPECT_NE(LineWith(Text, "Счет-фактура №").find("21.01.2020"), std::string::npos);
  EXPECT_NE(LineWith(Text, "Статус:").find("2"), std::string::npos);
  const std::string Totals = LineWith(Text, "Всего к оплате");
  for (const char* Value : {"11 663,00", "2 332,60", "13 995,60"})
    EXPECT_NE(Totals.find(Value), std::string::npos) << Value << ": " << Totals;
  for (const upd::TPrintedGoodsLine& L : F.Lines) {
    const std::string Row = RowWith(Text, L.Name.substr(0, L.Name.find(',')));
    for (const std::string* V : {&L.Quantity, &L.Price, &L.CostWithoutTax, &L.CostWithTax, &L.CountryName})
      EXPECT_NE(Row.find(*V), std::string::npos) << *V << " not on the row of " << L.Name << ": " << Row;
  }
  EXPECT_NE(LineWith(Text, "Продавец:").find(F.Seller), std::string::npos);
  EXPECT_NE(LineWith(Text, "Покупатель:").find(F.Buyer), std::string::npos);

  // As the rules draw it: the reference, (5а) naming the goods rows and the document itself,
  // addresses without the country's code, prices with two decimals.
  EXPECT_NE(Text.find(kAnnex), std::string::npos);
  ASSERT_FALSE(F.Lines.empty());
  EXPECT_NE(LineWith(Text, "Документ об отгрузке:").find("№ п/п 1–" + F.Lines.back().Number + " № 125 от 21.01.2020"),
            std::string::npos)
      << LineWith(Text, "Документ об отгрузке:");
  for (const std::string* Address : {&F.SellerAddress, &F.BuyerAddress, &F.Consignor, &F.Consignee}) {
    EXPECT_EQ(Address->find("643"), std::string::npos) << *Address;
    EXPECT_EQ(Address->rfind("Россия", 0), std::string::npos) << *Address;
  }
  const std::regex TwoDecimals("^\\d{1,3}( \\d{3})*,\\d{2,}$");
  for (const upd::TPrintedGoodsLine& L : F.Lines) EXPECT_TRUE(std::regex_match(L.Price, TwoDecimals)) << L.Price;

  // Every dash of the goods rows stands centred in its column, as the column's number does above
  // it (the sample leaves the traceability columns 12, 12а and 13 empty).
  const std::vector<TPdfWord> Words = PdfWords(Pdf[0]);
  double NumbersY = -1, TotalsY = -1;
  for (const TPdfWord& W : Words) {
    if (W.Text == "10а") NumbersY = W.YMin;
    if (W.Text == "Всего" && TotalsY < 0) TotalsY = W.YMin;
  }
  ASSERT_GT(NumbersY, 0);
  ASSERT_GT(TotalsY, NumbersY);
  std::vector<TPdfWord> Numbers;
  for (const TPdfWord& W : Words)
    if (std::abs(W.YMin - NumbersY) < 1) Numbers.push_back(W);
  std::vector<std::string> DashedColumns;
  for (const TPdfWord& W : Words) {
    if (W.Text != "—" || W.YMin <= NumbersY || W.YMin >= TotalsY) continue;
    const auto Nearest = std::min_element(Numbers.begin(), Numbers.end(), [&](const TPdfWord& A, const TPdfWord& B) {
      return std::abs(A.Centre() - W.Centre()) < std::abs(B.Centre() - W.Centre());
    });
    EXPECT_LT(std::abs(Nearest->Centre() - W.Centre()), 1.0) << "the dash under column " << Nearest->Text;
    DashedColumns.push_back(Nearest->Text);
  }
  for (const char* Column : {"12", "12а", "13"})
    EXPECT_NE(std::find(DashedColumns.begin(), DashedColumns.end(), Column), DashedColumns.end()) << Column;
}

INSTANTIATE_TEST_SUITE_P(BothFormats, ConvertPdf, ::testing::Values("5.01", "5.03"));

TEST(ConvertPdfRejected, TheRefusedDocumentIsPrintedMarked) {
  REQUIRE_POPPLER();
  TTempFolder Out, Work;
  const fs::path Input = Work.Path() / "bad-itn.xls";
  fs::copy_file(fs::path(UPD_SOURCE_DIR) / "tests" / "app" / "fixtures" / "bad-itn.xls", Input);
  // The schema check refuses the file, so the run ends with status 1; the PDF is written anyway.
  // In 5.01: 5.03 writes no document of the wrong number.
  const int Status = std::system(("'" + kProgram.string() + "' --format 5.01 --pdf -o '" + Out.Path().string() +
                                  "' '" + Input.string() + "' </dev/null >/dev/null 2>&1")
                                     .c_str());
  EXPECT_NE(Status, 0);
  std::vector<fs::path> Pdf;
  for (const auto& E : fs::directory_iterator(Out.Path()))
    if (E.path().extension() == ".pdf") Pdf.push_back(E.path());
  ASSERT_EQ(Pdf.size(), 1u);
  EXPECT_NE(PdfText(Pdf[0]).find("ОТКЛОНЁН"), std::string::npos);
}

TEST(ConvertPdfOff, NoPdfUnlessAsked) {
  TTempFolder Out, Work;
  const fs::path Input = Work.Path() / "delivery-note.xls";
  fs::copy_file(kSamples / "delivery-note.xls", Input);
  ASSERT_EQ(std::system(("'" + kProgram.string() + "' --no-schema -o '" + Out.Path().string() + "' '" +
                         Input.string() + "' </dev/null >/dev/null 2>&1")
                            .c_str()),
            0);
  for (const auto& E : fs::directory_iterator(Out.Path())) EXPECT_NE(E.path().extension(), ".pdf");
}

}  // namespace
