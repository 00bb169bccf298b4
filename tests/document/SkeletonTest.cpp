// The document as the constructor builds it, the two header operations, the active-document
// guard, and saving: encoding, indentation, atomic replacement and loud failures.

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <functional>

#include "DocumentTestSupport.h"
#include "SampleNote.h"
#include "document/XmlTree.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

using namespace doctest;
using upd::TXMLDeliveryNote;

namespace {

// Two spaces a level, so level 3 gives six. The level must not be negative: the cast would turn it
// into a huge length.
std::string Indent(int aLevel) { return std::string(static_cast<size_t>(aLevel) * 2, ' '); }

// The seller, the consignee and the buyer start with the same empty subtree, so one template
// serves all three. The inner lines are indented relative to aLevel, and each line, the last
// included, ends with a line break so that blocks can be joined directly.
std::string PartySkeleton(const std::string& aBlock, int aLevel) {
  const std::string I = Indent(aLevel);
  return I + "<" + aBlock + ">\n" +
         I + "  <ИдСв>\n" +
         I + "    <СвИП>\n" +
         I + "      <ФИО/>\n" +
         I + "    </СвИП>\n" +
         I + "    <СвЮЛУч/>\n" +
         I + "  </ИдСв>\n" +
         I + "  <Адрес>\n" +
         I + "    <АдрРФ/>\n" +
         I + "  </Адрес>\n" +
         I + "  <Контакт/>\n" +
         I + "  <БанкРекв>\n" +
         I + "    <СвБанк/>\n" +
         I + "  </БанкРекв>\n" +
         I + "</" + aBlock + ">\n";
}

// The whole file a fresh document is saved as, decoded to UTF-8.
std::string SkeletonText(const std::string& aId) {
  // The declaration names windows-1251 although this literal is UTF-8, because the saved bytes are
  // decoded before the comparison. Attribute order, indentation and the final line break all
  // count, so a change to what the constructor builds has to be repeated here.
  return "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
         "<Файл xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" ИдФайл=\"" + aId +
         "\" ВерсПрог=\"1.0\" ВерсФорм=\"5.01\">\n"
         "  <СвУчДокОбор>\n"
         "    <СвОЭДОтпр/>\n"
         "  </СвУчДокОбор>\n"
         "  <Документ>\n"
         "    <СвСчФакт>\n" +
         PartySkeleton("СвПрод", 3) + PartySkeleton("ГрузПолуч", 3) + PartySkeleton("СвПокуп", 3) +
         "      <ДопСвФХЖ1/>\n"
         "    </СвСчФакт>\n"
         "    <ТаблСчФакт/>\n"
         "    <СвПродПер>\n"
         "      <СвПер СодОпер=\"Товары переданы\">\n"
         "        <ОснПер НаимОсн=\"Без документа-основания\"/>\n"
         "        <СвПерВещи/>\n"
         "      </СвПер>\n"
         "      <ИнфПолФХЖ3/>\n"
         "    </СвПродПер>\n"
         "  </Документ>\n"
         "</Файл>\n";
}

// Goes through UTF-16 so that saved bytes can be compared with the UTF-8 literals of the tests.
// Character references are plain ASCII and pass through unresolved, which lets a test see them as
// written.
std::string FromWindows1251(const std::string& aBytes) { return upd::Utf16ToUtf8(upd::AnsiToUnicode(aBytes, 1251)); }

bool Contains(const std::string& aHay, const std::string& aNeedle) { return aHay.find(aNeedle) != std::string::npos; }

// Restores whatever a test changes in the process-wide clock and settings.
struct TGlobalsGuard {
  // The copy is taken when the guard is created, so the guard must stand before the first change
  // to the settings.
  upd::TFormatSettings Saved = upd::FormatSettings();
  // Runs on every way out of the test, including a fatal check that returns early, so later tests
  // do not inherit the changed clock or separators.
  ~TGlobalsGuard() {
    upd::FormatSettings() = Saved;
    upd::SetClockForTesting(nullptr);
  }
};

}  // namespace

TEST_F(DocumentTest, FreshDocumentIsSavedAsTheIndentedSkeletonInWindows1251) {
  auto Note = NewNote();
  Note->Save();
  std::string Bytes = ReadBytes(Folder.File(kName));
  // Cyrillic names arrive as single windows-1251 bytes ("Файл" is D4 E0 E9 EB), not as UTF-8.
  EXPECT_TRUE(Contains(Bytes, "<\xD4\xE0\xE9\xEB "));
  EXPECT_FALSE(Contains(Bytes, "Файл"));
  // The identifier in the expected text is the file's name without ".xml".
  EXPECT_EQ(FromWindows1251(Bytes), SkeletonText("ON_NSCHFDOPPR_2ZZ-2_2ZX-1_20200121_0A1B2C3D-0000-4000-8000-00000000ABCD"));

  TReadBack Back(Folder.File(kName));
  ASSERT_TRUE(Back.Ok());
  EXPECT_STREQ(reinterpret_cast<const char*>(Back.Doc()->encoding), "windows-1251");
  // The two prefixes are namespace declarations to a reader, not plain attributes.
  std::vector<std::string> Prefixes;
  // libxml2 keeps namespace declarations in a linked list of their own, apart from the attributes;
  // that is why the attribute list checked below holds neither prefix.
  for (xmlNs* Ns = Back.Root()->nsDef; Ns; Ns = Ns->next)
    Prefixes.emplace_back(std::string(reinterpret_cast<const char*>(Ns->prefix)) + "=" +
                          reinterpret_cast<const char*>(Ns->href));
  EXPECT_EQ(Prefixes, (std::vector<std::string>{"xsd=http://www.w3.org/2001/XMLSchema",
                                                "xsi=http://www.w3.org/2001/XMLSchema-instance"}));
  EXPECT_EQ(AttrNames(Back.Root()), (std::vector<std::string>{"ИдФайл", "ВерсПрог", "ВерсФорм"}));
}

TEST_F(DocumentTest, SavedTextIsWhatLibxml2WritesForTheSameTree) {
  auto Note = NewNote();
  // The quotes, the ampersand and the angle brackets must be escaped exactly as libxml2 does it,
  // and the Chinese characters in the next call must become character references.
  Note->SetInfoDocFlowMembers(u"2ZX-1", u"2ZZ-2", u"ООО \"Оператор Пример\" & <партнёры>", u"7689005177", u"2ZX");
  Note->AddInfoGood(1, u"Чай 中国", u"796", 2, 10, 20, u"20%", 24, u"156", u"10702070/010120/0001234", u"1",
                    u"A1", u"шт", u"КИТАЙ", u"");
  Note->Save();
  std::string Ours = ReadBytes(Folder.File(kName));

  // Parse our file without its indentation and let libxml2's own file saving write it again.
  xmlDoc* Doc = xmlReadFile(Folder.File(kName).c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  ASSERT_NE(Doc, nullptr);
  std::string Again = Folder.File("again.xml");
  // The last argument asks for indentation. It takes effect only because the blank text nodes were
  // dropped on reading; with them kept, libxml2 would leave the old layout alone.
  ASSERT_GT(xmlSaveFormatFileEnc(Again.c_str(), Doc, "windows-1251", 1), 0);
  xmlFreeDoc(Doc);
  EXPECT_EQ(ReadBytes(Again), Ours);
}

// Goods rows are serialized by the builder itself, not by libxml2: libxml2 writing the same tree
// again must give the same bytes, whatever the values hold (what XML escapes, line breaks and tabs
// in attributes and texts, characters outside the code page, empty values), in both formats.
TEST(RowText, IsWhatLibxml2WritesForTheSameRows) {
  // Each string gathers one kind of trouble: characters to escape, line breaks and tabs,
  // characters beyond the code page, outer blanks, and text that looks like markup already and so
  // must be escaped once more.
  const std::u16string Tricky[] = {u"a & b < c > d \"e\" 'f'", u"line\nbreak\r\ntab\tend", u"Чай 中国 \U0001F600 €",
                                   u" leading and trailing ", u"&amp; &#10; <![CDATA[x]]> <!--c-->"};
  for (upd::TDocumentFormat Format : {upd::df501, upd::df503}) {
    for (const std::u16string& Value : Tricky) {
      SCOPED_TRACE(std::string(upd::DocumentFormatName(Format)) + " " + upd::Utf16ToUtf8(Value));
      TTempFolder Folder;
      upd::TDeliveryNote F = SampleNote();
      // The value is spread over several fields and three rows, so that different places of a row
      // meet it in one save.
      F.Goods[0].Name = Value;
      F.Goods[0].Unit = Value;
      F.Goods[1].Country = Value;
      F.Goods[1].Code = Value;
      F.Goods[2].Artikul = Value;
      F.Goods[2].Declaration = Value;
      // An empty value in the row that also holds tricky ones covers how emptiness is written.
      F.Goods[2].GoodsType = u"";
      const std::string File = Folder.File(SampleFileName(F));
      auto Note = upd::NewDeliveryNoteBuilder(Format, upd::Utf8ToUtf16(File));
      Fill(*Note, F);
      Note->Save();
      xmlDoc* Doc = xmlReadFile(File.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
      ASSERT_NE(Doc, nullptr);
      const std::string Again = Folder.File("again.xml");
      ASSERT_GT(xmlSaveFormatFileEnc(Again.c_str(), Doc, "windows-1251", 1), 0);
      xmlFreeDoc(Doc);
      // Bytes are compared rather than trees, because two different spellings of one value would
      // read back as equal.
      EXPECT_EQ(ReadBytes(Again), ReadBytes(File));
    }
  }
}

TEST_F(DocumentTest, CharactersOutsideTheCodePageSurviveAsCharacterReferences) {
  const std::string Name = "ON_\xE4\xB8\xAD.xml";  // ON_中.xml
  auto Note = NewNote(Name);
  // The emoji is a surrogate pair in UTF-16. It must come out as the single reference 128512 (hex
  // 1F600), not as two references for its halves.
  Note->SetInfoDocFlowMembers(u"2ZX-1", u"2ZZ-2", u"Оператор \U0001F600 €", u"7689005177", u"2ZX");
  Note->Save();
  std::string Bytes = ReadBytes(Folder.File(Name));
  std::string Text = FromWindows1251(Bytes);
  // 20013 is the decimal form of U+4E2D, the character in the file name.
  EXPECT_TRUE(Contains(Text, "ИдФайл=\"ON_&#20013;\"")) << Text.substr(0, 300);
  EXPECT_TRUE(Contains(Text, "НаимОрг=\"Оператор &#128512; €\""));
  EXPECT_TRUE(Contains(Bytes, "\x88"));  // the euro sign is in the code page: one byte

  TReadBack Back(Folder.File(Name));
  ASSERT_TRUE(Back.Ok());
  // A reader resolves the references, so the original characters come back although the code page
  // has no bytes for them.
  EXPECT_EQ(Attr(Back.Root(), "ИдФайл"), "ON_中");
  EXPECT_EQ(Attr(Back.At({"СвУчДокОбор", "СвОЭДОтпр"}), "НаимОрг"), "Оператор \U0001F600 €");
}

// Documents are written through a table of the code page, not libxml2's own (iconv) encoder: the
// bytes must be the same for every character XML can carry, in a text and in an attribute, those
// the code page lacks becoming the same character references.
TEST(Windows1251Encoder, WritesWhatLibxml2sOwnEncoderWrites) {
  // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows. The
  // loop adds the rest of the 16-bit range except the surrogates, FFFE and FFFF, which XML
  // forbids.
  std::u16string All = u"\t\n\r";
  // The counter is wider than 16 bits on purpose: a char16_t could never reach 0x10000, and the
  // loop would not end.
  for (char32_t C = 0x20; C < 0x10000; ++C)
    if ((C < 0xD800 || C > 0xDFFF) && C != 0xFFFE && C != 0xFFFF) All += static_cast<char16_t>(C);
  // Characters above the 16-bit range are sampled, among them the first one, U+10000, and one
  // close to the upper end.
  All += u"\U0001F600\U00010000\U0010FFFD";
  xmlDoc* Doc = upd::xmltree::NewDocument("Проверка");
  xmlNode* Root = xmlDocGetRootElement(Doc);
  upd::xmltree::SetAttr(Root, "Все", All);
  upd::xmltree::SetText(upd::xmltree::AppendChild(Root, "Текст"), upd::xmltree::ToUtf8(All));
  // Serializes the one shared tree through the given encoder into a string, so any difference
  // between the two results comes from the encoder alone.
  auto Written = [Doc](xmlCharEncodingHandlerPtr aEncoder) {
    std::string Out;
    // libxml2 takes plain C callbacks, so the lambda captures nothing and reaches the string
    // through the context pointer. Returning the full length reports that every byte was taken. No
    // close callback is needed for a string.
    xmlOutputBufferPtr Buffer = xmlOutputBufferCreateIO(
        [](void* aOut, const char* aBytes, int aLength) {
          static_cast<std::string*>(aOut)->append(aBytes, static_cast<size_t>(aLength));
          return aLength;
        },
        nullptr, &Out, aEncoder);
    // This call also flushes and closes the buffer, so the string is complete afterwards and the
    // buffer must not be used or freed again.
    EXPECT_GT(xmlSaveFormatFileTo(Buffer, Doc, "windows-1251", 1), 0);
    return Out;
  };
  const std::string Ours = Written(upd::xmltree::Windows1251Encoder());
  const std::string Theirs = Written(xmlFindCharEncodingHandler("windows-1251"));
  xmlFreeDoc(Doc);
  // The form with four iterators stops at the end of the shorter string, so the results are equal
  // only if both iterators reach their ends. Otherwise they mark the first difference.
  const auto [Mine, Other] = std::mismatch(Ours.begin(), Ours.end(), Theirs.begin(), Theirs.end());
  // Shows at most 24 bytes as hex pairs, for example D4 E0, so that a failure prints the spot of
  // the difference instead of two very long strings.
  auto Hex = [](std::string_view aBytes) {
    std::string H;
    for (unsigned char C : aBytes.substr(0, 24)) H += "0123456789ABCDEF"[C >> 4], H += "0123456789ABCDEF"[C & 15], H += ' ';
    return H;
  };
  EXPECT_TRUE(Mine == Ours.end() && Other == Theirs.end())
      << "first difference at byte " << (Mine - Ours.begin()) << ": "
      << Hex(std::string_view(Ours).substr(static_cast<size_t>(Mine - Ours.begin()))) << "/ "
      << Hex(std::string_view(Theirs).substr(static_cast<size_t>(Other - Theirs.begin())));
  EXPECT_TRUE(Contains(Ours, "&#128512;"));  // outside the code page: a reference
  EXPECT_TRUE(Contains(Ours, "\xC0\xC1\xC2"));   // "АБВ": one byte each
}

TEST_F(DocumentTest, TextXmlCannotCarryIsLeftOutSoTheFileStaysReadable) {
  auto Note = NewNote();
  // U+0001 cannot stand in XML 1.0 even as a reference, so it is dropped and "2ZX-1" remains.
  Note->SetInfoDocFlowMembers(u"2ZX\u0001-1", u"a\tb\nc\rd", u"x", u"y", u"z");
  TReadBack Back = SaveAndRead(*Note);
  ASSERT_TRUE(Back.Ok());
  EXPECT_EQ(Attr(Back.At({"СвУчДокОбор"}), "ИдОтпр"), "2ZX-1");
  // A parser turns a literal tab or line break in an attribute into a space. Getting the three
  // back unchanged shows that they were written as character references.
  EXPECT_EQ(Attr(Back.At({"СвУчДокОбор"}), "ИдПол"), "a\tb\nc\rd");
}

TEST_F(DocumentTest, FileIdentifierIsTheFileNameWithoutFoldersAndExtension) {
  // Backslashes and colons are ordinary characters in a file name here, so Windows-style
  // paths can stand as the names of files inside the test folder.
  struct TCase {
    std::string FileName;
    std::string Id;
  } Cases[] = {
      {"C:\\Out\\ON_NSCHFDOPPR_A_B_20200121_X.xml", "ON_NSCHFDOPPR_A_B_20200121_X"},
      {"C:\\Out\\abc", "abc"},
      {"C:\\a.b\\abc", "abc"},
      {"C:\\Out\\  abc.xml", "abc"},
      {"ON_NSCHFDOPPR_A_B.v2.xml", "ON_NSCHFDOPPR_A_B.v2"},
      {"D:abc.xml", "abc"},
  };
  // Everything up to the last backslash or colon goes, then the blanks in front, then the last
  // extension only: "ON_NSCHFDOPPR_A_B.v2.xml" keeps ".v2". In "C:\a.b\abc" the dot belongs to a
  // folder, and "abc" stays whole.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.FileName);
    auto Note = NewNote(C.FileName);
    TReadBack Back = SaveAndRead(*Note, C.FileName);
    ASSERT_TRUE(Back.Ok());
    EXPECT_EQ(Attr(Back.Root(), "ИдФайл"), C.Id);
  }
  // Our own folders part the path by "/"; a dot in a folder name is no extension.
  std::filesystem::create_directory(Folder.Path() / "sub.dir");
  TXMLDeliveryNote Note(Folder.File16("sub.dir") + u"/abc");
  Note.Save();
  EXPECT_EQ(Attr(TReadBack(Folder.File("sub.dir") + "/abc").Root(), "ИдФайл"), "abc");
}

TEST_F(DocumentTest, DocFlowMembersAreWrittenUnchangedEvenWhenEmpty) {
  auto Note = NewNote();
  // An empty identifier and one with outer blanks: this operation neither skips nor trims, unlike
  // the optional values of a signer.
  Note->SetInfoDocFlowMembers(u"", u" 2ZZ-2 ", u"ООО \"Оператор Пример\"", u"7689005177", u"2ZX");
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Flow = Back.At({"СвУчДокОбор"});
  EXPECT_EQ(AttrNames(Flow), (std::vector<std::string>{"ИдОтпр", "ИдПол"}));
  EXPECT_EQ(Attr(Flow, "ИдОтпр"), "");
  EXPECT_EQ(Attr(Flow, "ИдПол"), " 2ZZ-2 ");
  xmlNode* Operator = Back.At({"СвУчДокОбор", "СвОЭДОтпр"});
  EXPECT_EQ(AttrNames(Operator), (std::vector<std::string>{"НаимОрг", "ИННЮЛ", "ИдЭДО"}));
  EXPECT_EQ(Attr(Operator, "НаимОрг"), "ООО \"Оператор Пример\"");
}

TEST_F(DocumentTest, DeliveryNoteDetailsCarryFixedTextsDatesAndTimeWithFullStops) {
  TGlobalsGuard Guard;
  // Regional separators of another kind must not reach the fixed formats.
  upd::FormatSettings().DateSeparator = u'/';
  upd::FormatSettings().TimeSeparator = u'-';
  // Day 43851 is 21.01.2020 and the fraction is 20:38:14 as a share of 86400 seconds. A fixed
  // clock makes the time of creation predictable.
  upd::SetClockForTesting([] { return 43851.0 + (20 * 3600 + 38 * 60 + 14) / 86400.0; });
  auto Note = NewNote();
  Note->SetInfoDocDeliveryNote(u"ООО \"Ромашка\"", u"Российский рубль", u" 17 ", u"643", 43851.75);
  TReadBack Back = SaveAndRead(*Note);

  xmlNode* Doc = Back.At({"Документ"});
  EXPECT_EQ(AttrNames(Doc), (std::vector<std::string>{"КНД", "Функция", "ПоФактХЖ", "НаимДокОпр", "ДатаИнфПр",
                                                      "ВремИнфПр", "НаимЭконСубСост"}));
  EXPECT_EQ(Attr(Doc, "КНД"), "1115131");
  EXPECT_EQ(Attr(Doc, "Функция"), "ДОП");
  // This text and the one for "НаимДокОпр" differ in a single letter: inside the last brackets
  // "документ" is lower-case here and capitalised there. They cannot share one constant.
  EXPECT_EQ(Attr(Doc, "ПоФактХЖ"),
            "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав (документ об оказании услуг)");
  EXPECT_EQ(Attr(Doc, "НаимДокОпр"),
            "Документ об отгрузке товаров (выполнении работ), передаче имущественных прав (Документ об оказании услуг)");
  // This date and the time below come from the clock, whereas "ДатаСчФ" comes from the argument;
  // here both fall on the same day.
  EXPECT_EQ(Attr(Doc, "ДатаИнфПр"), "21.01.2020");
  EXPECT_EQ(Attr(Doc, "ВремИнфПр"), "20.38.14");
  EXPECT_EQ(Attr(Doc, "НаимЭконСубСост"), "ООО \"Ромашка\"");

  xmlNode* Invoice = Back.At({"Документ", "СвСчФакт"});
  EXPECT_EQ(AttrNames(Invoice), (std::vector<std::string>{"НомерСчФ", "ДатаСчФ", "КодОКВ"}));
  EXPECT_EQ(Attr(Invoice, "НомерСчФ"), " 17 ");
  EXPECT_EQ(Attr(Invoice, "ДатаСчФ"), "21.01.2020");  // 43851.75 is 21.01.2020 18:00
  EXPECT_EQ(Attr(Invoice, "КодОКВ"), "643");
  EXPECT_EQ(Attr(Back.At({"Документ", "СвСчФакт", "ДопСвФХЖ1"}), "НаимОКВ"), "Российский рубль");
}

TEST_F(DocumentTest, InvoiceDateDropsTheTimeOfDayWithoutRounding) {
  struct TCase {
    // Days counted from 30.12.1899, so 2.0 is 01.01.1900. The value 43851.99999 lies within the
    // last second of 21.01.2020, and rounding would give the 22nd; 43861.5 rounded up would even
    // change the month.
    double Serial;
    const char* Date;
  } Cases[] = {{43851.0, "21.01.2020"}, {43851.99999, "21.01.2020"}, {43861.5, "31.01.2020"}, {2.0, "01.01.1900"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Serial);
    auto Note = NewNote();
    Note->SetInfoDocDeliveryNote(u"S", u"C", u"1", u"643", C.Serial);
    TReadBack Back = SaveAndRead(*Note);
    EXPECT_EQ(Attr(Back.At({"Документ", "СвСчФакт"}), "ДатаСчФ"), C.Date);
  }
}

TEST_F(DocumentTest, SecondDeliveryNoteDetailsOverwriteTheFirst) {
  auto Note = NewNote();
  Note->SetInfoDocDeliveryNote(u"Первый", u"Рубль", u"1", u"643", 43851);
  Note->SetInfoDocDeliveryNote(u"Второй", u"Доллар", u"2", u"840", 43852);
  TReadBack Back = SaveAndRead(*Note);
  xmlNode* Doc = Back.At({"Документ"});
  // Seven is the number one call writes, so the second call replaced the values instead of adding
  // attributes.
  EXPECT_EQ(AttrNames(Doc).size(), 7u);
  EXPECT_EQ(Attr(Doc, "НаимЭконСубСост"), "Второй");
  EXPECT_EQ(Attr(Back.At({"Документ", "СвСчФакт"}), "ДатаСчФ"), "22.01.2020");
  EXPECT_EQ(Attr(Back.At({"Документ", "СвСчФакт"}), "КодОКВ"), "840");
  EXPECT_EQ(Attr(Back.At({"Документ", "СвСчФакт", "ДопСвФХЖ1"}), "НаимОКВ"), "Доллар");
}

TEST_F(DocumentTest, InactiveDocumentIgnoresEveryFillingOperationUntilSaved) {
  auto Note = NewNote();
  EXPECT_TRUE(Note->Active());
  // From here on each filling call must return without a trace. The arguments are mostly
  // non-empty, so a call that slipped past the guard would show up in the saved text.
  Note->SetActive(false);
  Note->SetInfoDocFlowMembers(u"a", u"b", u"c", u"d", u"e");
  Note->SetInfoDocDeliveryNote(u"a", u"b", u"c", u"643", 43851);
  Note->SetInfoSaler(u"ООО", u"7789056785", u"", u"", u"", u"", u"", u"", u"", u"77", u"", u"", u"", u"", u"",
                     u"", u"", u"", u"", u"", u"", u"", u"");
  Note->SetInfoReciver(u"ООО", u"7789056785", u"", u"", u"", u"", u"", u"", u"", u"77", u"", u"", u"", u"", u"",
                       u"", u"", u"", u"", u"", u"", u"", u"");
  Note->SetInfoBuyer(u"ООО", u"7789056785", u"", u"", u"", u"", u"", u"", u"", u"77", u"", u"", u"", u"", u"",
                     u"", u"", u"", u"", u"", u"", u"", u"", true);
  Note->AddInfoGood(1, u"x", u"796", 1, 1, 1, u"20%", 1, u"", u"", u"1", u"1", u"", u"", u"");
  Note->FinInfoGoods(1, 1, 0, 0);
  Note->AddInfoSigner(upd::stLegalEntity, u"", u"", u"1", u"1", u"x", u"", u"", u"", u"", u"a", u"b", u"c");
  Note->SetPersonPassedGoods(u"a", u"b", u"c", u"d");
  Note->Save();
  // Saving is not held back by the flag and switches it on again, so filling works once more after
  // a save.
  EXPECT_TRUE(Note->Active());
  // Comparing with the whole skeleton covers all the calls at once: any added attribute, row or
  // signer would break the equality.
  EXPECT_EQ(FromWindows1251(ReadBytes(Folder.File(kName))),
            SkeletonText("ON_NSCHFDOPPR_2ZZ-2_2ZX-1_20200121_0A1B2C3D-0000-4000-8000-00000000ABCD"));
}

TEST_F(DocumentTest, SaveReplacesAnExistingFileAndLeavesNothingElse) {
  { std::ofstream(Folder.File(kName)) << "старое содержимое"; }
  auto Note = NewNote();
  Note->SetInfoDocFlowMembers(u"2ZX-1", u"2ZZ-2", u"О", u"7689005177", u"2ZX");
  Note->Save();
  // The folder listing shows that the new text took over the old name and that no temporary file
  // stayed beside it.
  EXPECT_EQ(Folder.Entries(), std::vector<std::string>{kName});
  EXPECT_EQ(Attr(TReadBack(Folder.File(kName)).At({"СвУчДокОбор"}), "ИдОтпр"), "2ZX-1");

  // The instance lives on after a save; a second save writes the changed document again.
  Note->SetInfoDocFlowMembers(u"3ZX-1", u"2ZZ-2", u"О", u"7689005177", u"2ZX");
  Note->Save();
  EXPECT_EQ(Folder.Entries(), std::vector<std::string>{kName});
  EXPECT_EQ(Attr(TReadBack(Folder.File(kName)).At({"СвУчДокОбор"}), "ИдОтпр"), "3ZX-1");
}

TEST_F(DocumentTest, DestroyingWithoutSaveWritesNothing) {
  { auto Note = NewNote(); }
  EXPECT_TRUE(Folder.Entries().empty());
}

TEST_F(DocumentTest, SaveIntoAMissingFolderFailsLoudlyAndCreatesNothing) {
  const std::string Path = Folder.File("нет такой папки") + "/" + kName;
  // Construction does not fail for such a path; the folder matters only when Save writes.
  TXMLDeliveryNote Note(upd::Utf8ToUtf16(Path));
  try {
    Note.Save();
    // Reached only if Save returned normally. FAIL records the error and leaves the test.
    FAIL() << "a save into a missing folder reported success";
  } catch (const upd::Exception& E) {
    std::string Message = E.what();
    EXPECT_TRUE(Contains(Message, Path)) << Message;
    // The message must carry the system's reason as well as the path, so that a user can tell
    // which folder to look for.
    EXPECT_TRUE(Contains(Message, "No such file or directory")) << Message;
  }
  EXPECT_TRUE(Folder.Entries().empty());
}

TEST_F(DocumentTest, FailedRenameLeavesNoTemporaryFileBehind) {
  // A folder standing under the file's name: the text is written, then cannot take the name.
  std::filesystem::create_directory(Folder.Path() / kName);
  // The entry makes the folder non-empty, so it cannot simply be removed or replaced to make way
  // for the file.
  std::filesystem::create_directory(Folder.Path() / kName / "inside");
  auto Note = NewNote();
  EXPECT_THROW(Note->Save(), upd::Exception);
  // After the failed rename the text already written under another name must be deleted, which
  // leaves only the folder.
  EXPECT_EQ(Folder.Entries(), std::vector<std::string>{kName});
  EXPECT_TRUE(std::filesystem::is_directory(Folder.Path() / kName / "inside"));
}

TEST_F(DocumentTest, WriteFailingHalfwayKeepsTheOldFileIntact) {
  { std::ofstream(Folder.File(kName)) << "старый файл"; }
  auto Note = NewNote();
  Note->SetInfoDocFlowMembers(u"2ZX-1", u"2ZZ-2", u"О", u"7689005177", u"2ZX");

  // Let the file system refuse everything past the first 100 bytes of any file this process
  // writes: the save runs out of room in the middle of the document.
  rlimit Old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &Old), 0);
  // By default this signal ends the process when the limit is passed. Once ignored, the write
  // returns an error that Save can report, so it must be ignored before the limit is lowered.
  auto OldHandler = signal(SIGXFSZ, SIG_IGN);
  // Starts from the old limits so that only the soft one changes. An ordinary process could not
  // raise a lowered hard limit again.
  rlimit Small = Old;
  Small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Small), 0);
  // The outcome is only noted here and checked later, because the limit holds for the whole
  // process and would also cut short a report the test run writes to a file.
  bool Raised = false;
  std::string Message;
  try {
    Note->Save();
  } catch (const upd::Exception& E) {
    Raised = true;
    Message = E.what();
  }
  // The limit is lifted before the old handler returns, so there is no moment in which a long
  // write could end the process.
  setrlimit(RLIMIT_FSIZE, &Old);
  signal(SIGXFSZ, OldHandler);

  EXPECT_TRUE(Raised) << "a save that could not write the whole file reported success";
  EXPECT_TRUE(Contains(Message, Folder.File(kName))) << Message;
  // The failed text never reached the final name: the old file is replaced only after a complete
  // write.
  EXPECT_EQ(ReadBytes(Folder.File(kName)), "старый файл");
  EXPECT_EQ(Folder.Entries(), std::vector<std::string>{kName});

  // Nothing is lost in memory: with room again, the same document saves whole.
  Note->Save();
  EXPECT_EQ(Attr(TReadBack(Folder.File(kName)).At({"СвУчДокОбор"}), "ИдОтпр"), "2ZX-1");
}
