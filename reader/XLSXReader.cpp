#include "reader/XLSXReader.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "reader/XLSFile.h"
#include "reader/XLSXParse.h"

namespace upd {

using namespace xlsx;

namespace {

// The last segment of a relationship type URI, transitional or strict alike:
// ".../relationships/worksheet" -> "worksheet".
std::string TypeName(std::string_view AType) {
  const size_t Slash = AType.rfind('/');
  return std::string(Slash == std::string_view::npos ? AType : AType.substr(Slash + 1));
}

std::string FolderOf(const std::string& APart) {
  const size_t Slash = APart.rfind('/');
  return Slash == std::string::npos ? std::string() : APart.substr(0, Slash + 1);
}

// A relationship's target as a part name: relative to the source part's folder, or from the
// package root with a leading "/"; "." and ".." segments resolved. Empty when it climbs out of
// the package or names nothing.
std::string ResolveTarget(const std::string& ASourcePart, std::string_view ATarget) {
  ATarget = ATarget.substr(0, ATarget.find('#'));
  std::string Path;
  if (!ATarget.empty() && ATarget.front() == '/')
    Path = std::string(ATarget.substr(1));
  else
    Path = FolderOf(ASourcePart) + std::string(ATarget);
  std::vector<std::string> Segments;
  size_t From = 0;
  while (From <= Path.size()) {
    size_t To = Path.find('/', From);
    if (To == std::string::npos) To = Path.size();
    const std::string Segment = Path.substr(From, To - From);
    if (Segment == "..") {
      if (Segments.empty()) return {};
      Segments.pop_back();
    } else if (!Segment.empty() && Segment != ".") {
      Segments.push_back(Segment);
    }
    From = To + 1;
  }
  std::string Out;
  for (const std::string& S : Segments) {
    if (!Out.empty()) Out += '/';
    Out += S;
  }
  return Out;
}

std::string RelationshipsPartOf(const std::string& APart) {
  const size_t Slash = APart.rfind('/');
  const std::string Folder = Slash == std::string::npos ? std::string() : APart.substr(0, Slash + 1);
  const std::string Base = Slash == std::string::npos ? APart : APart.substr(Slash + 1);
  return Folder + "_rels/" + Base + ".rels";
}

// The relationship id attribute (r:id) in either the transitional or the strict namespace.
bool IsRelationshipNamespace(const char* ANamespace) {
  return std::strcmp(ANamespace, "http://schemas.openxmlformats.org/officeDocument/2006/relationships") == 0 ||
         std::strcmp(ANamespace, "http://purl.oclc.org/ooxml/officeDocument/relationships") == 0;
}

}  // namespace

TXLSXReader::TXLSXReader(TXLSFile* AXLSFile) : FXLSFile(AXLSFile), FWorkbook(AXLSFile->Workbook()), FSink(*FWorkbook) {}

TXLSXReader::~TXLSXReader() = default;

void TXLSXReader::ReadFromFile(const std::u16string& AFileName, const TReaderOptions& AOptions) {
  FXLSFile->Clear();
  std::unique_ptr<TZipPackage> Package = TZipPackage::FromFile(AFileName, AFileName);
  Read(*Package, AOptions);
}

void TXLSXReader::ReadFromStream(TStream& AStream, const std::u16string& ADisplayName, const TReaderOptions& AOptions) {
  FXLSFile->Clear();
  std::unique_ptr<TZipPackage> Package = TZipPackage::FromStream(AStream, ADisplayName);
  Read(*Package, AOptions);
}

std::unique_ptr<TXmlPart> TXLSXReader::OpenXml(const std::string& APartName, bool AForProgress) {
  std::unique_ptr<TZipPart> Part = FPackage->OpenPart(APartName);
  if (!Part) return nullptr;
  std::function<void(uint64_t)> OnBytes;
  if (AForProgress && FOnProgress) {
    OnBytes = [this](uint64_t ABytes) {
      FProgressDone += ABytes;
      FOnProgress(FProgressTotal ? std::min(1.0, static_cast<double>(FProgressDone) / static_cast<double>(FProgressTotal))
                                 : 1.0);
    };
  }
  return std::make_unique<TXmlPart>(*FPackage, std::move(Part), std::move(OnBytes));
}

void TXLSXReader::Read(TZipPackage& APackage, const TReaderOptions& AOptions) {
  FPackage = &APackage;
  FOptions = AOptions;
  FWorkbook->SetProcessingState(psReading);
  const std::string WorkbookPart = FindWorkbookPart();
  const std::vector<TSheetEntry> Sheets = ReadWorkbookPart(WorkbookPart);
  const TRelationships Rels = ReadRelationships(WorkbookPart);
  for (const auto& [Id, Rel] : Rels) {
    if (Rel.External) continue;
    if (Rel.Type == "styles") ReadStyles(Rel.Target);
  }
  for (const auto& [Id, Rel] : Rels) {
    if (Rel.External) continue;
    if (Rel.Type == "sharedStrings") ReadSharedStrings(Rel.Target);
  }
  // Worksheets, and macro sheets, which are worksheets with formulas of macros (the .xls
  // reader reads their cells too), hold cells; the others are kept as empty sheets.
  auto HasCells = [&](const TSheetEntry& E) -> const TRelationship* {
    auto It = Rels.find(E.RelId);
    if (It == Rels.end() || It->second.External) return nullptr;
    const std::string& T = It->second.Type;
    return T == "worksheet" || T == "xlMacrosheet" || T == "xlIntlMacrosheet" ? &It->second : nullptr;
  };
  // Progress goes by the bytes of the worksheets, which are nearly all of the work.
  for (const TSheetEntry& E : Sheets) {
    const TRelationship* Rel = HasCells(E);
    if (!Rel) continue;
    if (auto Part = FPackage->OpenPart(Rel->Target)) FProgressTotal += Part->DeclaredSize();
  }
  FSink.SetAreaBudget(int64_t{1} << 20);
  TSheets* ModelSheets = FWorkbook->Sheets();
  for (const TSheetEntry& E : Sheets) {
    const TXLSErrorCode NameCheck = ModelSheets->CheckSheetName(E.Name);
    if (NameCheck != EXLS_NOERROR)
      APackage.Fail("недопустимое или повторённое имя листа «" + Utf16ToUtf8(E.Name) + "»");
    TSheet* Sheet = ModelSheets->Add(E.Name);
    Sheet->SetVisible(E.Visible);
    // Chart and dialog sheets stay empty, so that the sheets keep the positions the user sees.
    if (const TRelationship* Rel = HasCells(E)) ReadWorksheet(*Sheet, Rel->Target);
  }
  FWorkbook->XFTable()->UpdateDefaultIndex();
  FWorkbook->SetProcessingState(psDataFromFile);
  if (FOnProgress) FOnProgress(1.0);
}

// ---------------------------------------------------------------------------------------------
// Relationships and the workbook part

TXLSXReader::TRelationships TXLSXReader::ReadRelationships(const std::string& ASourcePart) {
  TRelationships Rels;
  const std::string RelsPart = ASourcePart.empty() ? std::string("_rels/.rels") : RelationshipsPartOf(ASourcePart);
  std::unique_ptr<TXmlPart> X = OpenXml(RelsPart);
  if (!X) return Rels;
  const char* kRelationship = X->Intern("Relationship");
  const char* kId = X->Intern("Id");
  const char* kType = X->Intern("Type");
  const char* kTarget = X->Intern("Target");
  const char* kTargetMode = X->Intern("TargetMode");
  while (X->Next()) {
    if (X->Node() != TXmlPart::ndElement || X->Name() != kRelationship) continue;
    std::string Id, Target;
    TRelationship R;
    while (X->NextAttribute()) {
      const char* N = X->AttributeName();
      if (N == kId) Id = X->AttributeValue();
      else if (N == kType) R.Type = TypeName(X->AttributeValue());
      else if (N == kTarget) Target = X->AttributeValue();
      else if (N == kTargetMode) R.External = X->AttributeValue() == "External";
    }
    if (R.External) {
      R.Target = std::move(Target);
    } else {
      R.Target = ResolveTarget(ASourcePart, Target);
      if (R.Target.empty()) continue;
    }
    // The first of equal ids counts.
    Rels.emplace(std::move(Id), std::move(R));
  }
  return Rels;
}

std::string TXLSXReader::FindWorkbookPart() {
  TRelationships Rels;
  try {
    Rels = ReadRelationships("");
  } catch (const EXLSError&) {
    // The root relationships only point at the workbook part: when they are damaged, the usual
    // place is looked at as for a package without them.
    if (!FPackage->HasPart("xl/workbook.xml")) throw;
  }
  for (const auto& [Id, Rel] : Rels)
    if (!Rel.External && Rel.Type == "officeDocument" && FPackage->HasPart(Rel.Target)) return Rel.Target;
  // A package without its root relationships, as some writers make them: the usual place.
  if (FPackage->HasPart("xl/workbook.xml")) return "xl/workbook.xml";
  throw EXLSError::CreateFmt(EXLS_XLSXNOWORKBOOK, Utf16ToUtf8(FPackage->DisplayName()));
}

std::vector<TXLSXReader::TSheetEntry> TXLSXReader::ReadWorkbookPart(const std::string& APartName) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName);
  std::vector<TSheetEntry> Sheets;
  const char* kWorkbook = X->Intern("workbook");
  const char* kWorkbookPr = X->Intern("workbookPr");
  const char* kDate1904 = X->Intern("date1904");
  const char* kCalcPr = X->Intern("calcPr");
  const char* kFullCalcOnLoad = X->Intern("fullCalcOnLoad");
  const char* kSheet = X->Intern("sheet");
  const char* kName = X->Intern("name");
  const char* kState = X->Intern("state");
  const char* kId = X->Intern("id");
  bool Root = true;
  while (X->Next()) {
    if (X->Node() != TXmlPart::ndElement) continue;
    const char* N = X->Name();
    if (Root) {
      // The office document of a word processor or presentation package is no workbook.
      if (N != kWorkbook) throw EXLSError::CreateFmt(EXLS_XLSXNOWORKBOOK, Utf16ToUtf8(FPackage->DisplayName()));
      Root = false;
    } else if (N == kWorkbookPr) {
      while (X->NextAttribute())
        if (X->AttributeName() == kDate1904) FSink.Set1904(ParseBool(X->AttributeValue()));
    } else if (N == kCalcPr) {
      while (X->NextAttribute())
        if (X->AttributeName() == kFullCalcOnLoad) FFullCalcOnLoad = ParseBool(X->AttributeValue());
    } else if (N == kSheet && X->Depth() == 2) {
      TSheetEntry E;
      while (X->NextAttribute()) {
        const char* A = X->AttributeName();
        if (A == kName) E.Name = XString(X->AttributeValue());
        else if (A == kState) E.Visible = X->AttributeValue() != "hidden" && X->AttributeValue() != "veryHidden";
        else if (A == kId && IsRelationshipNamespace(X->AttributeNamespace())) E.RelId = X->AttributeValue();
      }
      Sheets.push_back(std::move(E));
    }
  }
  if (Root) throw EXLSError::CreateFmt(EXLS_XLSXNOWORKBOOK, Utf16ToUtf8(FPackage->DisplayName()));
  return Sheets;
}

// ---------------------------------------------------------------------------------------------
// Strings

std::u16string TXLSXReader::ReadStringItem(TXmlPart& APart) {
  std::u16string Out;
  if (APart.IsEmptyElement()) return Out;
  const char* kT = APart.Intern("t");
  const char* kRPh = APart.Intern("rPh");
  const int At = APart.Depth();
  bool InText = false;
  while (APart.Next()) {
    switch (APart.Node()) {
      case TXmlPart::ndElement:
        if (APart.Name() == kRPh) APart.Skip();  // phonetic reading: not part of the string
        else if (APart.Name() == kT) InText = !APart.IsEmptyElement();
        break;
      case TXmlPart::ndText:
        if (InText) AppendXString(Out, APart.Text());
        break;
      case TXmlPart::ndEnd:
        if (APart.Depth() == At) {
          // Kept as long as the workbook: no room beyond the characters.
          if (Out.capacity() > Out.size() + 8) Out.shrink_to_fit();
          return Out;
        }
        if (APart.Name() == kT) InText = false;
        break;
      default:
        break;
    }
  }
  return Out;
}

void TXLSXReader::ReadSharedStrings(const std::string& APartName) {
  std::unique_ptr<TXmlPart> X = OpenXml(APartName);
  if (!X) FPackage->Fail("нет части " + APartName);
  const char* kSi = X->Intern("si");
  const char* kCount = X->Intern("uniqueCount");
  bool Root = true;
  while (X->Next()) {
    if (X->Node() != TXmlPart::ndElement) continue;
    if (Root) {
      Root = false;
      // Room for the strings the part says it has; a count beyond what a small part could hold
      // is not believed (the table grows as the strings come).
      while (X->NextAttribute()) {
        uint64_t Count = 0;
        if (X->AttributeName() == kCount && ParseUInt(X->AttributeValue(), Count))
          FSharedStrings.reserve(static_cast<size_t>(std::min<uint64_t>(Count, uint64_t{1} << 16)));
      }
      continue;
    }
    if (X->Name() != kSi) continue;
    FSharedStrings.emplace_back(ReadStringItem(*X));
  }
}

}  // namespace upd
