#include "app/uSchemaReport.h"

#include <libxml/xmlerror.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <string_view>

#include "app/uFormLayout.h"
#include "app/uMain.h"
#include "platform/CodePage.h"
#include "platform/SysUtils.h"

namespace upd {

namespace {

// The rule a problem broke, as the report words it: its kind and the values it concerns.
struct TRule {
  enum TKind {
    Length, MinLength, MaxLength, Pattern, Enumeration, MinInclusive, MaxInclusive, MinExclusive, MaxExclusive,
    TotalDigits, FractionDigits, OtherFacet, Fixed, BadType, MissingAttribute, UnexpectedAttribute, MissingChild,
    UnexpectedElement, BadContent, NoRootDeclaration, Russian, Unknown,
  } Kind = Unknown;
  bool HasValue = false;
  std::string Value;
  std::string Limit;   // the allowed length, bound, digits, pattern, fixed value, or the type's name
  std::string Actual;  // the value's length, for the length rules
  std::vector<std::string> Names;  // the set of an enumeration, the expected elements, or the attribute
  std::string Text;                // a Russian message as it is
  std::string Element;             // the element the message is about, as it names it
};

bool StartsWith(std::string_view S, std::string_view P) { return S.substr(0, P.size()) == P; }

// "'a', 'b'" of an enumeration's set.
std::vector<std::string> SetItems(const std::string& ASet) {
  std::vector<std::string> Items;
  const std::string Sep = "', '";
  if (ASet.size() < 2 || ASet.front() != '\'' || ASet.back() != '\'') return Items;
  const std::string Inner = ASet.substr(1, ASet.size() - 2);
  for (size_t P = 0; P <= Inner.size();) {
    size_t Q = Inner.find(Sep, P);
    if (Q == std::string::npos) Q = Inner.size();
    Items.push_back(Inner.substr(P, Q - P));
    P = Q + Sep.size();
  }
  return Items;
}

// The rule a problem broke, from libxml2's code and the values it reported with it; a problem the
// program found itself carries its Russian text already.
TRule DecodeRule(const TSchemaProblem& AProblem) {
  TRule R;
  if (AProblem.Origin != TProblemOrigin::Schema) {
    R.Kind = TRule::Russian;
    R.Text = Utf16ToUtf8(AProblem.Message);
    return R;
  }
  std::vector<std::string> F;
  for (const std::u16string& Field : AProblem.Fields) F.push_back(Utf16ToUtf8(Field));
  auto Field = [&F](size_t I) { return I < F.size() ? F[I] : std::string(); };
  auto Value = [&R](const std::string& V) {
    R.HasValue = true;
    R.Value = V;
  };
  struct TBound {
    int Code;
    TRule::TKind Kind;
  };
  // The facets whose values come as (value, bound).
  static const TBound kBounds[] = {
      {XML_SCHEMAV_CVC_MININCLUSIVE_VALID, TRule::MinInclusive},
      {XML_SCHEMAV_CVC_MAXINCLUSIVE_VALID, TRule::MaxInclusive},
      {XML_SCHEMAV_CVC_MINEXCLUSIVE_VALID, TRule::MinExclusive},
      {XML_SCHEMAV_CVC_MAXEXCLUSIVE_VALID, TRule::MaxExclusive},
      {XML_SCHEMAV_CVC_TOTALDIGITS_VALID, TRule::TotalDigits},
      {XML_SCHEMAV_CVC_FRACTIONDIGITS_VALID, TRule::FractionDigits},
      {XML_SCHEMAV_CVC_PATTERN_VALID, TRule::Pattern},
      {XML_SCHEMAV_CVC_AU, TRule::Fixed},
  };
  for (const TBound& B : kBounds) {
    if (AProblem.Code != B.Code) continue;
    R.Kind = B.Kind;
    if (!F.empty()) Value(F[0]);
    R.Limit = Field(1);
    return R;
  }
  switch (AProblem.Code) {
    case XML_SCHEMAV_CVC_LENGTH_VALID:
    case XML_SCHEMAV_CVC_MINLENGTH_VALID:
    case XML_SCHEMAV_CVC_MAXLENGTH_VALID:
      R.Kind = AProblem.Code == XML_SCHEMAV_CVC_LENGTH_VALID      ? TRule::Length
               : AProblem.Code == XML_SCHEMAV_CVC_MINLENGTH_VALID ? TRule::MinLength
                                                                  : TRule::MaxLength;
      // (value, length, bound) for a value; (length, bound) for an element's text, which
      // libxml2 does not quote.
      if (F.size() >= 3) {
        Value(F[0]);
        R.Actual = F[1];
        R.Limit = F[2];
      } else {
        R.Actual = Field(0);
        R.Limit = Field(1);
      }
      break;
    case XML_SCHEMAV_CVC_ENUMERATION_VALID:
      R.Kind = TRule::Enumeration;
      if (!F.empty()) Value(F[0]);
      R.Names = SetItems(Field(1));
      break;
    case XML_SCHEMAV_CVC_FACET_VALID:
      R.Kind = TRule::OtherFacet;
      if (!F.empty()) Value(F[0]);
      break;
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_1:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_2:
    case XML_SCHEMAV_CVC_DATATYPE_VALID_1_2_3:
      R.Kind = TRule::BadType;
      if (!F.empty()) Value(F[0]);
      R.Limit = Utf16ToUtf8(AProblem.TypeName);
      break;
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_4:
      R.Kind = TRule::MissingAttribute;
      R.Names = {Field(0)};
      break;
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_3_2_2:
      R.Kind = TRule::UnexpectedAttribute;
      R.Names = {F.empty() ? Utf16ToUtf8(AProblem.Attribute) : F[0]};
      break;
    case XML_SCHEMAV_ELEMENT_CONTENT:
      R.Kind = AProblem.ContentEnded ? TRule::MissingChild : TRule::UnexpectedElement;
      for (const std::u16string& Name : AProblem.Expected) R.Names.push_back(Utf16ToUtf8(Name));
      break;
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_1:
    case XML_SCHEMAV_CVC_COMPLEX_TYPE_2_3:
    case XML_SCHEMAV_CVC_ELT_5_2_1:
      R.Kind = TRule::BadContent;
      break;
    case XML_SCHEMAV_CVC_ELT_1:
      R.Kind = TRule::NoRootDeclaration;
      break;
    default:
      break;
  }
  // The element a content problem is about: the last step of its path, without a position.
  if (R.Kind == TRule::UnexpectedElement) {
    std::u16string Last = AProblem.ElementPath.substr(AProblem.ElementPath.rfind(u'/') + 1);
    if (size_t B = Last.find(u'['); B != std::u16string::npos) Last.erase(B);
    R.Element = Utf16ToUtf8(Last);
  }
  return R;
}

std::u16string U(const std::string& S) { return Utf8ToUtf16(S); }

// The word after a count, as Russian has it: "1 знак", "3 знака", "11 знаков", "21 знак".
const char16_t* CountedWord(unsigned long long ACount, const char16_t* AOne, const char16_t* AFew,
                            const char16_t* AMany) {
  if (ACount % 100 >= 11 && ACount % 100 <= 14) return AMany;
  if (ACount % 10 == 1) return AOne;
  if (ACount % 10 >= 2 && ACount % 10 <= 4) return AFew;
  return AMany;
}

// A count as libxml2 reported it, with its word; a count that is no plain number takes the word
// of many.
std::u16string Counted(const std::string& ANumber, const char16_t* AOne, const char16_t* AFew, const char16_t* AMany) {
  unsigned long long N = 0;
  bool Digits = !ANumber.empty() && ANumber.size() < 10;
  for (char C : ANumber)
    if (C < '0' || C > '9') Digits = false;
    else N = N * 10 + static_cast<unsigned>(C - '0');
  return U(ANumber) + u" " + (Digits ? CountedWord(N, AOne, AFew, AMany) : AMany);
}
// "ровно 10 знаков", "6 цифр"; after "не больше", "не меньше": "1 знака", "19 цифр".
std::u16string Characters(const std::string& N) { return Counted(N, u"знак", u"знака", u"знаков"); }
std::u16string CharactersAfterBound(const std::string& N) { return Counted(N, u"знака", u"знаков", u"знаков"); }
std::u16string DigitsOf(const std::string& N) { return Counted(N, u"цифра", u"цифры", u"цифр"); }
std::u16string DigitsAfterBound(const std::string& N) { return Counted(N, u"цифры", u"цифр", u"цифр"); }

// A value as a problem line shows it: quoted, control characters written out, and cut short, so
// that a line stays short whatever a cell holds.
std::u16string Shown(const std::string& AValue) {
  constexpr size_t kLongest = 40;
  std::u16string V = U(AValue);
  if (CharacterCount(V) > kLongest) V = std::u16string(FirstCharacters(V, kLongest - 1)) + u"…";
  return QuotedValue(V);
}

std::u16string ShownNames(const std::vector<std::string>& ANames, const char16_t* AJoinLast) {
  std::u16string S;
  for (size_t I = 0; I < ANames.size(); ++I) {
    if (I > 0) S += I + 1 == ANames.size() ? AJoinLast : u", ";
    S += QuotedValue(U(ANames[I]));
  }
  return S;
}

// The patterns of the tax service's schemas, as an accountant reads them.
std::u16string PatternInWords(const std::string& APattern) {
  static const std::pair<const char*, const char16_t*> kKnown[] = {
      {"([0-9]{1}[1-9]{1}|[1-9]{1}[0-9]{1})[0-9]{8}", u"10 цифр, первые две — не «00»"},
      {"([0-9]{1}[1-9]{1}|[1-9]{1}[0-9]{1})[0-9]{10}", u"12 цифр, первые две — не «00»"},
      {"([0-9]{1}[1-9]{1}|[1-9]{1}[0-9]{1})([0-9]{2})([0-9A-Z]{2})([0-9]{3})",
       u"9 знаков: 4 цифры (первые две — не «00»), 2 цифры или заглавные латинские буквы, 3 цифры"},
      {"([0-1]{1}[0-9]{1}|2[0-3]{1})\\.([0-5]{1}[0-9]{1})\\.([0-5]{1}[0-9]{1})", u"время вида ЧЧ.ММ.СС"},
  };
  for (const auto& [Pattern, Words] : kKnown)
    if (APattern == Pattern) return Words;
  // Dates: "((((0[1-9]{1}|1[0-9]{1}|2[0-8]{1})\.(0[1-9]{1}|…" and the like.
  if (StartsWith(APattern, "((((0[1-9]") && APattern.find("29\\.02\\.") != std::string::npos)
    return u"дата вида ДД.ММ.ГГГГ";
  // "[0-9]{6}": so many digits.
  if (StartsWith(APattern, "[0-9]{") && APattern.back() == '}') {
    const std::string N = APattern.substr(6, APattern.size() - 7);
    if (!N.empty() && N.find_first_not_of("0123456789") == std::string::npos) return DigitsOf(N);
  }
  return {};
}

std::u16string TypeInWords(const std::string& AType) {
  std::string T = AType;
  if (size_t C = T.find(':'); C != std::string::npos) T.erase(0, C + 1);
  if (T == "decimal" || T == "double" || T == "float") return u"нужно число";
  if (T == "integer" || T == "int" || T == "long" || T == "short" || T == "byte" || T.find("Integer") != std::string::npos ||
      StartsWith(T, "unsigned"))
    return u"нужно целое число";
  if (T == "date") return u"нужна дата";
  if (T == "gYear") return u"нужен год";
  return u"значение недопустимого вида";
}

// What a rule asks, without the value and the place: a fragment of a problem line.
std::u16string RuleFragment(const TRule& R, bool AFromCell) {
  switch (R.Kind) {
    case TRule::Length:
      return u"нужно ровно " + Characters(R.Limit) + u", а здесь " + U(R.Actual);
    case TRule::MinLength:
      if (R.Actual == "0") return u"не заполнено";
      return u"нужно не меньше " + CharactersAfterBound(R.Limit) + u", а здесь " + U(R.Actual);
    case TRule::MaxLength:
      return u"нужно не больше " + CharactersAfterBound(R.Limit) + u", а здесь " + U(R.Actual);
    case TRule::Pattern: {
      const std::u16string Words = PatternInWords(R.Limit);
      return Words.empty() ? u"вид значения не тот, что требует схема" : u"нужно: " + Words;
    }
    case TRule::Enumeration: {
      constexpr size_t kShownItems = 10;
      std::vector<std::string> Items(R.Names.begin(), R.Names.begin() + std::min(R.Names.size(), kShownItems));
      std::u16string S = u"допустимые значения: ";
      for (size_t I = 0; I < Items.size(); ++I) S += (I ? u", " : u"") + Shown(Items[I]);
      if (R.Names.size() > kShownItems) S += u" и другие";
      if (R.Names.empty()) S = u"такого значения нет среди допустимых";
      return S;
    }
    case TRule::MinInclusive: return u"нужно не меньше " + U(R.Limit);
    case TRule::MaxInclusive: return u"нужно не больше " + U(R.Limit);
    case TRule::MinExclusive: return u"нужно больше " + U(R.Limit);
    case TRule::MaxExclusive: return u"нужно меньше " + U(R.Limit);
    case TRule::TotalDigits: return u"в числе нужно не больше " + DigitsAfterBound(R.Limit);
    case TRule::FractionDigits:
      if (R.Limit == "0") return u"нужно целое число";
      return u"после запятой нужно не больше " + CharactersAfterBound(R.Limit);
    case TRule::OtherFacet: return u"значение не подходит под ограничения схемы";
    case TRule::Fixed: return u"нужно " + Shown(R.Limit);
    case TRule::BadType: return TypeInWords(R.Limit);
    case TRule::MissingAttribute:
      return AFromCell ? u"не заполнено — это обязательное значение"
                       : u"нет обязательного атрибута " + QuotedValue(U(R.Names.empty() ? "" : R.Names[0]));
    case TRule::UnexpectedAttribute:
      return u"лишний атрибут " + QuotedValue(U(R.Names.empty() ? "" : R.Names[0]));
    case TRule::MissingChild:
      if (R.Names.empty()) return u"не хватает вложенных элементов";
      if (R.Names.size() == 1) return u"нет обязательного элемента " + ShownNames(R.Names, u" или ");
      return u"нет ни одного из обязательных элементов: " + ShownNames(R.Names, u" или ");
    case TRule::UnexpectedElement:
      // What stands there is known; whether what is due there is missing or the element is one too
      // many, only the document's author can tell.
      if (R.Names.empty()) return u"лишний элемент " + QuotedValue(U(R.Element));
      return u"на месте " + ShownNames(R.Names, u" или ") + u" стоит " + QuotedValue(U(R.Element));
    case TRule::BadContent: return u"недопустимое содержимое элемента";
    case TRule::NoRootDeclaration: return u"документ начинается не с того элемента, что требует схема";
    case TRule::Russian: {
      std::u16string T = U(R.Text);
      while (!T.empty() && (T.back() == u'.' || T.back() == u' ')) T.pop_back();
      return T;
    }
    case TRule::Unknown: break;
  }
  return u"нарушено правило схемы";
}

// The element path without the root's name, and its parent.
std::u16string ShortPath(const std::u16string& APath) {
  const std::u16string Root = u"Файл/";
  return APath.compare(0, Root.size(), Root) == 0 && APath.size() > Root.size() ? APath.substr(Root.size()) : APath;
}
std::u16string ParentPath(const std::u16string& APath) {
  const size_t P = APath.rfind(u'/');
  return P == std::u16string::npos ? std::u16string() : APath.substr(0, P);
}

// Whether the form gave a value for the field: a text that is not blank; a number always (the
// document gets one whenever it gets the part the number belongs to).
bool SourceFilled(const TFormSource& ASource, const TDeliveryNote& ANote) {
  if (ASource.Derived) return true;
  for (const TFormField* F : ASource.Fields) {
    if (FieldIsNumber(*F)) return true;
    if (!IsBlank(FieldText(ANote, *F, ASource.Item))) return true;
  }
  return false;
}

// The cell behind a problem, by the kind of problem: a missing element is the business of the
// field that fills it (or, failing that, of the one that fills its parent), a value's problem of
// the field the value came from.
TFormSource SourceOf(TDocumentFormat AFormat, const TSchemaProblem& P, const TRule& R) {
  switch (R.Kind) {
    case TRule::UnexpectedAttribute:
    case TRule::BadContent:
    case TRule::NoRootDeclaration:
      return {};  // what the program wrote wrong, not what a cell holds
    case TRule::MissingAttribute:
      return FindFormSource(AFormat, P.ElementPath, R.Names.empty() ? std::u16string() : U(R.Names[0]));
    case TRule::MissingChild:
    case TRule::UnexpectedElement: {
      // An unexpected element stands where a missing one was due: the parent lacks it.
      const std::u16string Parent = R.Kind == TRule::MissingChild ? P.ElementPath : ParentPath(P.ElementPath);
      if (R.Kind == TRule::UnexpectedElement && R.Names.empty()) return {};
      for (const std::string& Name : R.Names)
        if (TFormSource S = FindFormSource(AFormat, Parent + u"/" + U(Name), u""); S.Found()) return S;
      return FindFormSource(AFormat, Parent, u"");
    }
    default:
      return FindFormSource(AFormat, P.ElementPath, P.Attribute);
  }
}

struct TGroup {
  TFormSource Source;            // the cell, or none
  std::u16string Key;            // the cell's text, or the element's path
  std::u16string Value;          // the first value a problem of the group named
  bool HasValue = false;
  std::vector<std::u16string> Fragments;
  std::vector<std::string> MissingAttributes;  // of an element without a cell, said in one fragment
};

void AddFragment(TGroup& G, const std::u16string& AFragment) {
  if (std::find(G.Fragments.begin(), G.Fragments.end(), AFragment) == G.Fragments.end()) G.Fragments.push_back(AFragment);
}

// What a group's line says after its place: ": " and the problems.
std::u16string GroupFindings(const TGroup& G) {
  std::u16string S = u": ";
  std::vector<std::u16string> Fragments = G.Fragments;
  if (!G.MissingAttributes.empty()) {
    Fragments.insert(Fragments.begin(), G.MissingAttributes.size() == 1
                                            ? u"нет обязательного атрибута " + ShownNames(G.MissingAttributes, u", ")
                                            : u"нет обязательных атрибутов " + ShownNames(G.MissingAttributes, u", "));
  }
  if (G.HasValue && !G.Value.empty()) S += G.Value + u" — ";
  for (size_t I = 0; I < Fragments.size(); ++I) S += (I ? u"; " : u"") + Fragments[I];
  return S;
}

std::u16string GroupPlace(const TGroup& G) {
  if (!G.Source.Found()) return u"Элемент " + QuotedValue(ShortPath(G.Key));
  std::u16string S = FormSourceText(G.Source);
  if (G.Source.Fields.size() == 1) S += u" (" + QuotedValue(G.Source.Field->Label) + u")";
  return S;
}

// "20 000": the digits in groups of three, as a count reads.
std::u16string GroupedCount(size_t ACount) {
  std::u16string Digits = Utf8ToUtf16(std::to_string(ACount)), S;
  for (size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) S += u' ';
    S += Digits[I];
  }
  return S;
}

// "21 строка", "3 строки", "20 000 строк".
std::u16string RowsCounted(size_t ACount) {
  return GroupedCount(ACount) + u" " + CountedWord(ACount, u"строка", u"строки", u"строк");
}

// A goods column's group: its field, when the group is of one goods cell.
const TFormField* GoodsColumnOf(const TGroup& G) {
  const TFormField* F = G.Source.Field;
  return G.Source.Found() && !G.Source.Derived && G.Source.Fields.size() == 1 && F && F->Repeated() ? F : nullptr;
}

}  // namespace

std::u16string SchemaRuleText(const TSchemaProblem& AProblem) {
  const TRule R = DecodeRule(AProblem);
  std::u16string S = R.HasValue && !R.Value.empty() ? Shown(R.Value) + u" — " : u"";
  return S + RuleFragment(R, false);
}

std::vector<std::u16string> SchemaProblemLines(TDocumentFormat AFormat, const std::vector<TSchemaProblem>& AProblems,
                                               const TDeliveryNote* AData) {
  std::vector<TGroup> Cells, Elements;
  // The groups by key, so that a report of many problems stays linear in them.
  std::unordered_map<std::u16string, size_t> CellIndex, ElementIndex;
  auto GroupFor = [](std::vector<TGroup>& AGroups, std::unordered_map<std::u16string, size_t>& AIndex,
                     const std::u16string& AKey) -> TGroup& {
    auto [It, New] = AIndex.try_emplace(AKey, AGroups.size());
    if (New) {
      AGroups.push_back(TGroup{});
      AGroups.back().Key = AKey;
    }
    return AGroups[It->second];
  };
  // An invoice without a consignee of its own copies the buyer into "ГрузПолуч": what is wrong there
  // is wrong in "СвПокуп" too, and named once, at the buyer's cells.
  const bool BuyerCopied = AData && BuyerIsConsignee(*AData);
  for (const TSchemaProblem& P : AProblems) {
    if (BuyerCopied && P.ElementPath.find(u"/СвСчФакт/ГрузПолуч") != std::u16string::npos) continue;
    const TRule R = DecodeRule(P);
    TFormSource Source = SourceOf(AFormat, P, R);
    // A required value that the document lacks although its cell was filled was dropped with
    // its element for another cause, named before; the cell holds nothing wrong.
    if (R.Kind == TRule::MissingAttribute && Source.Found() && AData && SourceFilled(Source, *AData)) Source = {};
    if (Source.Found()) {
      TGroup& G = GroupFor(Cells, CellIndex, FormSourceText(Source));
      G.Source = Source;
      const bool Missing = R.Kind == TRule::MissingChild || R.Kind == TRule::UnexpectedElement;
      if (Missing && AData && SourceFilled(Source, *AData))
        AddFragment(G, u"из-за этого значения в документе " + RuleFragment(R, true));
      else if (Missing)
        AddFragment(G, u"не заполнено, и в документе " + RuleFragment(R, true));
      else
        AddFragment(G, RuleFragment(R, true));
      if (R.HasValue && !G.HasValue && !R.Value.empty()) {
        G.HasValue = true;
        G.Value = Shown(R.Value);
      }
      continue;
    }
    const std::u16string Element =
        R.Kind == TRule::UnexpectedElement && !R.Names.empty() ? ParentPath(P.ElementPath) : P.ElementPath;
    TGroup& G = GroupFor(Elements, ElementIndex, Element.empty() ? u"Файл" : Element);
    if (R.Kind == TRule::MissingAttribute && !R.Names.empty()) {
      if (std::find(G.MissingAttributes.begin(), G.MissingAttributes.end(), R.Names[0]) == G.MissingAttributes.end())
        G.MissingAttributes.push_back(R.Names[0]);
      continue;
    }
    std::u16string Fragment = RuleFragment(R, false);
    if (R.HasValue && !R.Value.empty()) Fragment = Shown(R.Value) + u" — " + Fragment;
    if (!P.Attribute.empty() && R.Kind != TRule::UnexpectedAttribute)
      Fragment = u"атрибут " + QuotedValue(P.Attribute) + u": " + Fragment;
    AddFragment(G, Fragment);
  }
  // A total made of a column whose cell is named already goes wrong through that cell: fixing
  // the cell fixes the total, so the total gets no line of its own.
  std::unordered_set<int> Named;
  for (const TGroup& G : Cells)
    if (G.Source.Field) Named.insert(static_cast<int>(G.Source.Field->Id));
  std::erase_if(Cells, [&Named](const TGroup& G) {
    const TDerivedValue* Total = G.Source.Derived;
    return Total && (Named.count(static_cast<int>(Total->First)) || Named.count(static_cast<int>(Total->Second)));
  });
  // A cell whose problems quote no value (a missing element) still shows what it holds.
  for (TGroup& G : Cells) {
    const TFormField* F = G.Source.Field;
    if (G.HasValue || !AData || !F || FieldIsNumber(*F) || !SourceFilled(G.Source, *AData)) continue;
    G.HasValue = true;
    G.Value = Shown(Utf16ToUtf8(FieldText(*AData, *F, G.Source.Item)));
  }
  std::vector<std::u16string> Lines;
  // The same findings in many rows of one goods column are one line naming the range and the
  // count, at the place of the first: a column left empty in 20 000 rows is one line, not 20 000.
  struct TRun {
    size_t Line;  // of the first row's line
    int First, Last;
    size_t Count;
  };
  std::unordered_map<std::u16string, TRun> Runs;  // by column and findings
  std::vector<const TFormField*> LineColumn;
  std::vector<std::u16string> LineFindings;
  for (const TGroup& G : Cells) {
    const std::u16string Findings = GroupFindings(G);
    if (const TFormField* F = GoodsColumnOf(G)) {
      const std::u16string Key = IntToStr(static_cast<int>(F->Id)) + u"\n" + Findings;
      auto [It, New] = Runs.try_emplace(Key, TRun{Lines.size(), G.Source.Item, G.Source.Item, 0});
      TRun& R = It->second;
      R.First = std::min(R.First, G.Source.Item);
      R.Last = std::max(R.Last, G.Source.Item);
      ++R.Count;
      if (!New) continue;
    }
    Lines.push_back(GroupPlace(G) + Findings + u".");
    LineColumn.push_back(GoodsColumnOf(G));
    LineFindings.push_back(Findings);
  }
  for (const auto& [Key, R] : Runs) {
    if (R.Count < 2) continue;
    const TFormField& F = *LineColumn[R.Line];
    Lines[R.Line] = SheetName(F.Sheet) + u", ячейки " + A1Name(FieldRow(F, R.First), F.Col) + u"–" +
                    A1Name(FieldRow(F, R.Last), F.Col) + u" (" + QuotedValue(F.Label) + u")" + LineFindings[R.Line] +
                    u" — " + RowsCounted(R.Count) + u".";
  }
  for (const TGroup& G : Elements) Lines.push_back(GroupPlace(G) + GroupFindings(G) + u".");
  // Problems of the form's cells start as errors do elsewhere in the run log.
  for (std::u16string& L : Lines) L = u"Ошибка! " + L;
  return Lines;
}

std::u16string RejectedDocumentLine(TDocumentFormat AFormat, int AProblemLines) {
  return u"Файл записан, но оператор ЭДО его отклонит: он не соответствует схеме формата " +
         U(DocumentFormatName(AFormat)) + u" (ошибок: " + IntToStr(AProblemLines) +
         u"). Исправьте то, что названо выше, и конвертируйте файл снова.";
}

}  // namespace upd
