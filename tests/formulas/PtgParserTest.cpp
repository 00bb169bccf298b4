/*
 * Hand-built token strings go through TPtgParser, and the resulting formula text, or the refusal,
 * is compared with what is expected. The small builders below make one token apiece and Seq joins
 * them in postfix order, operands before the operator or function that takes them. The fixture
 * prepares a link table, which the parser consults for names, sheets and add-in functions, and
 * sets the process-wide format, separator and code page before each test. Later tests cover
 * truncated input, base cells, shared formulas, token callbacks and the function table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formulas/PtgParser.h"
#include "formulas/XLSLinkTable.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"
#include "RecordBytes.h"
#include "workbook/XLSSettings.h"

using namespace upd;
using upd::test::Bytes;

namespace {

// Column words: the column with bit 14 (column relative) and bit 15 (row relative).
constexpr int kRel = 0xC000;

// Rows and columns count from zero and a clear bit writes a dollar sign: Ref(4, 0x8000 | 3) has
// only the row relative, so it reads $D5.
Bytes Ref(int ARow, int AColumnWord) { return Bytes().B(0x44).W(ARow).W(AColumnWord); }
// Same layout as Ref, but a part whose relative bit is set holds an offset from the base cell: row
// 0xFFFF means one row up, column byte 0xFF one column left.
Bytes RefN(int ARow, int AColumnWord) { return Bytes().B(0x4C).W(ARow).W(AColumnWord); }
// Both rows come before both columns, so Area(0, 2, kRel, kRel) is A1:A3.
Bytes Area(int ARowFrom, int ARowTo, int AColumnFrom, int AColumnTo) {
  return Bytes().B(0x25).W(ARowFrom).W(ARowTo).W(AColumnFrom).W(AColumnTo);
}
Bytes Int(int AValue) { return Bytes().B(0x1E).W(AValue); }
Bytes Num(double AValue) { return Bytes().B(0x1F).F(AValue); }
Bytes Func(int ACode) { return Bytes().B(0x41).W(ACode); }
// The argument count precedes the function number. Its top bit is a flag and not part of the
// count: 0x81 still means one argument.
Bytes FuncVar(int ACount, int ACode) { return Bytes().B(0x42).B(ACount).W(ACode); }
Bytes Attr(int AOptions, int AData = 0) { return Bytes().B(0x19).B(AOptions).W(AData); }
// The length takes one byte, so AText must stay within 255 characters; a longer text would store a
// wrapped count in front of all its characters.
Bytes Str8(const std::u16string& AText) { return Bytes().B(0x17).B(static_cast<int>(AText.size())).B(0).Chars8(AText); }
Bytes Str16(const std::u16string& AText) { return Bytes().B(0x17).B(static_cast<int>(AText.size())).B(1).Chars16(AText); }
Bytes Op(int APtg) { return Bytes().B(APtg); }
Bytes Seq(std::initializer_list<Bytes> AParts) {
  Bytes R;
  for (const auto& P : AParts) R.Add(P);
  return R;
}

// A workbook's link table with the sheets Data and Other, the names Total and "My Total", and an
// add-in whose first function is EUROCONVERT. EXTERNSHEET: (local Data), (local Data..Other),
// (add-in).
class PtgParserTest : public ::testing::Test {
 protected:
  // Runs before each test, so a test may change these global settings without affecting the next
  // one. The Russian settings write a decimal comma, which is why the expected texts pair 1,5 with
  // a semicolon between arguments.
  void SetUp() override {
    FormatSettings() = TFormatSettings::Russian();
    SetXLSListSeparator(';');
    SetXLSCodePage(1251);
    // The order fixes the sheet indexes, Data 0 and Other 1, which the EXTERNSHEET entries below
    // refer to.
    Links.LocalDocument()->AddSheetName(u"Data");
    Links.LocalDocument()->AddSheetName(u"Other");
    // The first SUPBOOK stands for this workbook with its two sheets, the second for add-ins.
    // Their order matters, because EXTERNSHEET names them by index 0 and 1.
    Links.AddSupbook(Bytes().W(2).B(1).B(4));
    Links.AddSupbook(Bytes().W(1).B(1).B(0x3A));
    // Must follow the add-in SUPBOOK, since an external name belongs to the one before it. The 11
    // is the length of EUROCONVERT.
    Links.AddExternname(Bytes().W(0).W(0).W(0).B(11).B(0).Raw("EUROCONVERT").W(2).B(0x1C).B(0x17));
    // A count of three, then triples of SUPBOOK index, first sheet and last sheet: (0, 0, 0), (0,
    // 0, 1) and (1, 0xFFFE, 0xFFFE). Tokens pick a triple by its zero-based position.
    Links.AddExternsheet(Bytes().W(3).W(0).W(0).W(0).W(0).W(0).W(1).W(1).W(0xFFFE).W(0xFFFE));
    for (const char* Name : {"Total", "My Total"}) {
      const std::string N = Name;
      // Name tokens count from one in the order added here, so 1 is Total and 2 is My Total. The
      // length byte must match the characters that end the record.
      Links.AddName(Bytes().W(0).B(0).B(static_cast<int>(N.size())).W(0).W(0).W(0).D(0).B(0).Raw(N));
    }
  }
  void TearDown() override { FormatSettings() = TFormatSettings::Russian(); }

  // Text of tokens for the cell B2 of the first sheet; "<error>" when they are not decoded.
  std::string Text(const std::string& ATokens, uint16_t AOptions = 0) {
    // Row 1 and column 1 count from zero, hence B2. Only offset tokens and shared formulas depend
    // on this position.
    const int R = Parser.Parse(0, 1, 1, AOptions, ATokens);
    // Each refusal passing through here is also checked for its contract: the result is exactly -1
    // and no partial text remains. An exception from the link table is not caught.
    if (R != 0) {
      EXPECT_EQ(R, -1);
      EXPECT_EQ(Parser.Expression(), "");
      return "<error>";
    }
    return Parser.Expression();
  }

  // Declared before Parser, which keeps its address: members are destroyed in reverse order, so
  // the table outlives the parser.
  TXLSLinkTable Links;
  TPtgParser Parser{&Links};
};

// The parser returns text in the code page chosen in SetUp, so expected Cyrillic has to be
// converted with the same 1251.
std::string Ansi(const std::u16string& S) { return UnicodeToAnsi(S, 1251); }

}  // namespace

TEST_F(PtgParserTest, DecodesTheSupportedTokens) {
  struct Case {
    const char* What;
    Bytes Tokens;
    std::string Text;
  };
  // Text is joined in token order and parentheses appear only where token 0x15 stands: 1 2 - 3 /
  // gives 1-2/3, with nothing added for precedence. The memory token's 11 is the byte length of
  // the area token after it. For the add-in call the count 3 includes the name operand, leaving
  // two arguments. The accented letter in the 8-bit string has no place in code page 1251 and
  // becomes a question mark.
  const std::vector<Case> Cases = {
      {"relative cells", Seq({Ref(0, kRel), Ref(0, kRel | 1), Op(0x03)}), "A1+B1"},
      {"absolute cells", Seq({Ref(0, 0), Ref(0, 1), Op(0x03)}), "$A$1+$B$1"},
      {"mixed marks", Seq({Ref(4, 0x8000 | 3), Ref(4, 0x4000 | 3), Op(0x05)}), "$D5*D$5"},
      {"last column and row", Ref(65535, 255), "$IV$65536"},
      {"sum as attribute", Seq({Area(0, 2, kRel, kRel), Attr(0x10)}), "SUM(A1:A3)"},
      {"sum as function call", Seq({Area(0, 2, kRel, kRel), FuncVar(1, 4)}), "SUM(A1:A3)"},
      {"sum of several", Seq({Ref(0, kRel), Int(2), Num(1.5), FuncVar(3, 4)}), "SUM(A1;2;1,5)"},
      {"fixed function", Seq({Ref(0, kRel), Int(2), Func(27)}), "ROUND(A1;2)"},
      {"no arguments", Func(221), "TODAY()"},
      {"missing argument", Seq({Ref(0, kRel), Op(0x16), FuncVar(2, 27)}), "ROUND(A1;)"},
      {"operators", Seq({Int(1), Int(2), Op(0x04), Int(3), Op(0x06), Int(4), Op(0x08), Int(5), Op(0x09)}), "1-2/3&4<5"},
      {"comparisons", Seq({Int(1), Int(2), Op(0x0A), Int(3), Op(0x0B), Int(4), Op(0x0C), Int(5), Op(0x0D), Int(6), Op(0x0E)}),
       "1<=2=3>=4>5<>6"},
      {"range operator", Seq({Ref(0, 0), Ref(1, 1), Op(0x11)}), "$A$1:$B$2"},
      {"parentheses", Seq({Ref(0, kRel), Ref(0, kRel | 1), Op(0x03), Op(0x15), Int(2), Op(0x05)}), "(A1+B1)*2"},
      {"booleans", Seq({Bytes{0x1D, 1}, Bytes{0x1D, 0}, Func(38), FuncVar(2, 36)}), "AND(TRUE;NOT(FALSE))"},
      {"number", Num(-1234.5), "-1234,5"},
      {"large integer", Int(65535), "65535"},
      {"if with jumps skipped",
       Seq({Ref(0, kRel), Attr(0x02, 7), Int(2), Attr(0x08, 10), Int(3), Attr(0x08, 3), FuncVar(3, 1)}), "IF(A1;2;3)"},
      {"spaces and volatile skipped", Seq({Attr(0x01), Attr(0x40, 0x0100), Func(74)}), "NOW()"},
      {"string", Str8(u"abc"), "\"abc\""},
      {"quote inside a string stays single", Str8(u"say \"hi\""), "\"say \"hi\"\""},
      {"empty string", Str8(u""), "\"\""},
      {"wide string", Seq({Str16(u"Итого: "), Ref(0, kRel), Op(0x08)}), "\"" + Ansi(u"Итого: ") + "\"&A1"},
      {"8-bit string is widened", Str8(u"caf\u00E9"), "\"caf?\""},
      {"defined name", Seq({Bytes().B(0x23).W(1).W(0), Int(2), Op(0x05)}), "Total*2"},
      {"defined name with a blank", Bytes().B(0x43).W(2).W(0), "'My Total'"},
      {"sheet cell", Bytes().B(0x3A).W(0).W(4).W(kRel | 2), "'Data'!C5"},
      {"sheet area", Bytes().B(0x5B).W(1).W(0).W(9).W(0).W(kRel | 1), "'Data:Other'!$A$1:B10"},
      {"memory function skipped",
       Seq({Bytes().B(0x29).W(11), Bytes().B(0x3B).W(0).W(0).W(2).W(0).W(0), Attr(0x10)}), "SUM('Data'!$A$1:$A$3)"},
      {"add-in function",
       Seq({Bytes().B(0x39).W(2).W(1).W(0), Ref(0, kRel), Str8(u"EUR"), FuncVar(3, 255)}), "EUROCONVERT(A1;\"EUR\")"},
      {"prompt bit of the count", Seq({Ref(0, kRel), FuncVar(0x81, 24)}), "ABS(A1)"},
  };
  for (const auto& C : Cases) EXPECT_EQ(Text(C.Tokens), C.Text) << C.What;
}

TEST_F(PtgParserTest, JoinsArgumentsWithTheListSeparator) {
  // The same bytes are decoded under both separators by a parser that already exists, so the
  // separator cannot be fixed when the parser is constructed.
  const Bytes Round = Seq({Ref(0, kRel), Int(2), Func(27)});
  SetXLSListSeparator(';');
  EXPECT_EQ(Text(Round), "ROUND(A1;2)");
  SetXLSListSeparator(',');
  EXPECT_EQ(Text(Round), "ROUND(A1,2)");
  // Now the decimal sign is a point, so 2.25 can stand next to a comma separator without
  // ambiguity.
  FormatSettings() = TFormatSettings::English();
  EXPECT_EQ(Text(Seq({Num(2.25), Num(1e20), FuncVar(2, 6)})), "MIN(2.25,1E20)");
}

TEST_F(PtgParserTest, RefusesTokensOutsideItsSubset) {
  struct Case {
    const char* What;
    Bytes Tokens;
  };
  // Several rows depend on the function table: 4 and 304 take a variable number of arguments, so
  // the fixed call token, which carries no count, cannot say how many operands to take. ROUND
  // needs two operands and finds one. Code 255 needs at least the operand that holds the
  // function's name.
  const std::vector<Case> Cases = {
      {"unary minus", Seq({Ref(0, kRel), Op(0x13)})},
      {"unary plus", Seq({Ref(0, kRel), Op(0x12)})},
      {"power", Seq({Int(2), Int(3), Op(0x07)})},
      {"percent", Seq({Int(50), Op(0x14)})},
      {"union", Seq({Ref(0, 0), Ref(1, 1), Op(0x10)})},
      {"error constant", Bytes{0x1C, 0x2A}},
      {"array constant", Bytes().B(0x20).D(0).W(0).B(0)},
      {"choose attribute", Seq({Int(1), Attr(0x04, 0), Int(2)})},
      {"unknown function number", Seq({Int(1), Func(300)})},
      {"fixed call of a variable function", Seq({Int(1), Func(4)})},
      {"fixed call without a fixed count", Seq({Int(1), Int(2), Func(304)})},
      {"unknown variable function", Seq({Int(1), FuncVar(1, 1000)})},
      {"operator without operands", Op(0x03)},
      {"function without its arguments", Seq({Int(1), Func(27)})},
      {"user-defined call without a name", FuncVar(0, 255)},
      {"parentheses alone", Op(0x15)},
      {"nothing", Bytes()},
      {"only skipped tokens", Attr(0x40)},
      {"sheet reference of a deleted sheet", Bytes().B(0x3A).W(2).W(0).W(0)},
  };
  for (const auto& C : Cases) {
    // The row is recognised by its label, so the two strings must change together; otherwise the
    // exception would escape from Text and fail the test.
    if (std::string(C.What) == "sheet reference of a deleted sheet") {
      // The add-in entry names no sheets: the link table refuses it and the error passes through.
      EXPECT_THROW(Parser.Parse(0, 1, 1, 0, C.Tokens), EXLSError);
      EXPECT_EQ(Parser.Expression(), "");
      continue;
    }
    EXPECT_EQ(Text(C.Tokens), "<error>") << C.What;
    // A refusal must also leave a diagnostic behind, not just the -1.
    EXPECT_FALSE(Parser.DebugInfo().empty()) << C.What;
  }
}

TEST_F(PtgParserTest, LinkTableErrorsLeaveNoTextAndTheNextFormulaDecodes) {
  // Caught by hand instead of with EXPECT_THROW, because the error code is checked as well.
  try {
    // The link table holds two names, so number 3 is the first one past the end.
    Parser.Parse(0, 0, 0, 0, Seq({Bytes().B(0x23).W(3).W(0)}));
    FAIL() << "a name beyond the names must raise";
  } catch (const EXLSError& E) {
    EXPECT_EQ(E.ErrorCode(), EXLS_INVALIDLINKTABLE);
  }
  EXPECT_EQ(Parser.Expression(), "");
  // The error state is set even though Parse left by an exception and returned no value.
  EXPECT_EQ(Parser.Error(), -1);
  // Three EXTERNSHEET entries have the indexes 0 to 2, so 3 is just outside.
  EXPECT_THROW(Parser.Parse(0, 0, 0, 0, Bytes().B(0x3A).W(3).W(0).W(0)), EXLSError);
  // The same parser object must recover: nothing left over from the failed calls may reach this
  // text, and Error goes back to 0.
  EXPECT_EQ(Text(Seq({Ref(0, kRel), Ref(0, kRel | 1), Op(0x03)})), "A1+B1");
  EXPECT_EQ(Parser.Error(), 0);

  // Without a link table a name is an ordinary refusal with -1, not an exception, while tokens
  // that need no lookup still decode.
  TPtgParser Lonely(nullptr);
  EXPECT_EQ(Lonely.Parse(0, 0, 0, 0, Bytes().B(0x23).W(1).W(0)), -1);
  EXPECT_EQ(Lonely.Parse(0, 0, 0, 0, Ref(0, 0)), 0);
  EXPECT_EQ(Lonely.Expression(), "$A$1");
}

TEST_F(PtgParserTest, EveryCutOfTheTokensIsDecodedOrRefused) {
  // One string with many token kinds, so that the cuts below fall inside each of their bodies. SUM
  // takes 13 operands, the last being the inner SUM that Attr(0x10) makes from the sheet area;
  // ROUND then takes that result and the 2. If an operand is added, the 13 must follow.
  const Bytes All = Seq({Str16(u"Итого"), Str8(u"x"), Bytes{0x1D, 1}, Int(7), Num(0.5), Ref(1, kRel), RefN(1, kRel),
                         Area(0, 1, 0, 1), Bytes().B(0x2D).W(0).W(1).W(kRel).W(kRel), Bytes().B(0x23).W(1).W(0),
                         Bytes().B(0x39).W(2).W(1).W(0), Bytes().B(0x3A).W(0).W(0).W(0),
                         Bytes().B(0x3B).W(1).W(0).W(1).W(0).W(1), Bytes().B(0x29).W(3), Attr(0x10), Attr(0x40),
                         FuncVar(13, 4), Int(2), Func(27)});
  const std::string Full = All;
  // The base cell is row 5, column 5, that is F6, so the offset token one row down reads F7 and
  // the offset area F6:F7.
  ASSERT_EQ(Parser.Parse(0, 5, 5, 0, Full), 0);
  EXPECT_EQ(Parser.Expression(), "ROUND(SUM(\"" + Ansi(u"Итого") +
                                     "\";\"x\";TRUE;7;0,5;A2;F7;$A$1:$B$2;F6:F7;Total;EUROCONVERT;'Data'!$A$1;"
                                     "SUM('Data:Other'!$A$1:$B$2));2)");
  // Tries each proper prefix, from empty to one byte short. A cut between tokens may leave a valid
  // formula, so 0 is accepted as well as -1; an exception or leftover text after a refusal fails.
  for (size_t Len = 0; Len < Full.size(); ++Len) {
    const int R = Parser.Parse(0, 5, 5, 0, Full.substr(0, Len));
    EXPECT_TRUE(R == 0 || R == -1) << Len;
    if (R != 0) {
      EXPECT_EQ(Parser.Expression(), "") << Len;
    }
  }
}

TEST_F(PtgParserTest, RelativeReferencesFollowTheBaseCell) {
  // Stored as offsets from the cell being decoded, wrapping at the sheet's edges.
  struct Case {
    int Row, Column;
    Bytes Tokens;
    std::string Text;
  };
  // From row 10, column 2, offset 0xFFFF gives row index 9, written as 10, and column byte 0xFF
  // gives index 1, which is B. From A1 the same offsets wrap to IV65536. A part without its
  // relative bit is taken as it is: with 0x8000 | 5 the row becomes 10 + 3 = 13, shown as 14,
  // while column 5 stays $F.
  const std::vector<Case> Cases = {
      {10, 2, RefN(0xFFFF, kRel | 0), "C10"},
      {10, 2, RefN(0xFFFF, kRel | 0xFF), "B10"},
      {0, 0, RefN(0xFFFF, kRel | 0xFF), "IV65536"},
      {10, 2, RefN(3, 0x0000 | 5), "$F$4"},
      {10, 2, RefN(3, 0x8000 | 5), "$F14"},
      {10, 2, RefN(3, 0x4000 | 5), "H$4"},
      {10, 2, Bytes().B(0x2D).W(0).W(2).W(kRel).W(kRel | 1), "C11:D13"},
      {10, 2, Ref(0, kRel), "A1"},  // a plain reference is not moved
  };
  for (const auto& C : Cases) {
    ASSERT_EQ(Parser.Parse(0, static_cast<uint16_t>(C.Row), static_cast<uint8_t>(C.Column), 0, C.Tokens), 0);
    EXPECT_EQ(Parser.Expression(), C.Text) << C.Row << "," << C.Column;
  }
}

TEST_F(PtgParserTest, SharedFormulasAreDecodedForEachCellOfTheirRectangle) {
  // SHRFMLA over C10:C12 of sheet 0: the cell above plus one; then the extra data some tokens
  // keep after the token string.
  const Bytes Tokens = Seq({RefN(0xFFFF, kRel), Int(1), Op(0x03)});
  // First and last row as words, first and last column as bytes, two more bytes, the token length
  // and the tokens. The length is 9 here (5 + 3 + 1), and it alone separates the tokens from the
  // two extra bytes.
  Parser.SharedFormulas()->AddSharedFormula(
      0, Bytes().W(9).W(11).B(2).B(2).B(0).B(3).W(static_cast<int>(Tokens.Size())).Add(Tokens).Raw("\x01\x02"));
  Parser.SharedFormulas()->AddSharedFormula(1, Bytes().W(0).W(100).B(0).B(10).W(0).W(3).Add(Int(42)));
  Parser.SharedFormulas()->AddSharedFormula(0, Bytes().W(0).W(1).B(0));  // too short: passed over
  ASSERT_EQ(Parser.SharedFormulas()->Count(), 2);
  // The trailing extra bytes are not part of the stored tokens.
  EXPECT_EQ(Parser.SharedFormulas()->GetItem(0).BinaryData, Tokens.Data());

  const Bytes Own = Bytes().B(0x01).W(9).W(2);  // the cell's own tokens: a pointer to the shared ones
  struct Case {
    int Sheet, Row, Column;
    std::string Text;
  };
  // Lookup goes by sheet and by the rectangle around the decoded cell, not by the position inside
  // Own: on sheet 1 the same pointer finds the formula whose rectangle starts at A1. Cell row 9
  // yields C9+1, as the offset leads to row index 8. Row 12 and column 3 lie just outside the
  // rectangle, so nothing is found and the formula is refused.
  const Case Cases[] = {
      {0, 9, 2, "C9+1"}, {0, 10, 2, "C10+1"}, {0, 11, 2, "C11+1"},
      {1, 10, 2, "42"},  {0, 12, 2, "<error>"}, {0, 10, 3, "<error>"},
  };
  for (const auto& C : Cases) {
    // Option bit 0x0008 marks the cell as using a shared formula and makes the parser look for
    // one.
    const int R = Parser.Parse(static_cast<uint16_t>(C.Sheet), static_cast<uint16_t>(C.Row), static_cast<uint8_t>(C.Column),
                               0x0008, Own);
    EXPECT_EQ(R == 0 ? Parser.Expression() : "<error>", C.Text) << C.Sheet << ":" << C.Row << "," << C.Column;
  }
  // Without the shared flag the cell's own tokens count.
  EXPECT_EQ(Parser.Parse(0, 10, 2, 0, Int(5)), 0);
  EXPECT_EQ(Parser.Expression(), "5");
  EXPECT_EQ(Parser.SharedFormulas()->GetSharedFormulaData(0, 10, 2), Tokens.Data());
  // No match is reported as an empty string, not as an error.
  EXPECT_EQ(Parser.SharedFormulas()->GetSharedFormulaData(2, 10, 2), "");
}

TEST_F(PtgParserTest, TokensAreReportedAsDecodedAndAsFreed) {
  std::vector<std::string> Parsed, Freed;
  // A tilde marks tokens flagged as ignored. The callbacks write to local vectors while the parser
  // belongs to the fixture and outlives them, so tokens have to be cleared before the test body
  // ends.
  Parser.SetOnParsePtgToken([&](TPtgParser&, TPtgToken& T) { Parsed.push_back(T.Expression + (T.IgnoreToken ? "~" : "")); });
  Parser.SetOnFreePtgToken([&](TPtgParser&, TPtgToken& T) { Freed.push_back(T.Expression); });
  ASSERT_EQ(Parser.Parse(0, 0, 0, 0, Seq({Area(0, 2, kRel, kRel), Attr(0x40), Attr(0x10)})), 0);
  EXPECT_EQ(Parsed, (std::vector<std::string>{"A1:A3", "~", "SUM"}));
  // The skipped attribute is kept in the list too, so positions match the token string and SUM is
  // at index 2.
  ASSERT_EQ(Parser.TokensCount(), 3);
  EXPECT_EQ(Parser.GetToken(0).TokenType, ptgOperand);
  // BinaryData holds the token's body without its leading type byte.
  EXPECT_EQ(Parser.GetToken(0).BinaryData, Area(0, 2, kRel, kRel).Data().substr(1));
  EXPECT_EQ(Parser.GetToken(2).TokenType, ptgFunction);
  EXPECT_EQ(Parser.GetToken(2).ArgsCount, 1);
  // Decoded tokens stay alive after Parse returns; Clear frees them in list order, the ignored one
  // with an empty text.
  EXPECT_TRUE(Freed.empty());
  Parser.Clear();
  EXPECT_EQ(Freed, (std::vector<std::string>{"A1:A3", "", "SUM"}));
  EXPECT_EQ(Parser.TokensCount(), 0);
}

// Pins the table's size, its end rows and some lookups, so adding a function means changing the 79
// here. An ArgsCount of -1 stands for a variable number of arguments.
TEST(XLSFunctions, TableRowsAndLookups) {
  const auto& T = XLSFunctions();
  ASSERT_EQ(T.size(), 79u);
  EXPECT_STREQ(T.front().Name, "IF");
  EXPECT_STREQ(T.back().Name, "<UDF>");
  EXPECT_EQ(T.back().Code, 255);
  struct Case {
    int Code;
    const char* Name;
    int Args;
  };
  const Case Cases[] = {{1, "IF", 3},       {0, "COUNT", -1},     {27, "ROUND", 2},    {74, "NOW", 0},
                        {102, "VLOOKUP", 4}, {304, "SUMX2MY2", -1}, {347, "COUNTBLANK", 1}, {345, "SUMIF", -1}};
  for (const auto& C : Cases) {
    const TXLSFunctionRec* F = FindXLSFunction(static_cast<uint16_t>(C.Code));
    // Has to be an ASSERT, since F is dereferenced right after it.
    ASSERT_NE(F, nullptr) << C.Code;
    EXPECT_STREQ(F->Name, C.Name);
    EXPECT_EQ(F->ArgsCount, C.Args) << C.Name;
  }
  // Codes have gaps: 2 is absent although 1 is present, and a missing code gives null instead of a
  // neighbouring row.
  EXPECT_EQ(FindXLSFunction(2), nullptr);
  EXPECT_EQ(FindXLSFunction(1000), nullptr);
}
