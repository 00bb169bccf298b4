// The workbook and its list of sheets, and the password verifier the protection records hold.

#include "workbook/XLSWorkbook.h"

#include "platform/SysUtils.h"

namespace upd {

// Turns a password into a 16-bit verifier, and runs the sheet list and the workbook around it. The
// list owns its sheets and keeps each sheet's index equal to its position, which its lookups by
// name and its deletions rely on. The workbook builds the shared tables before any sheet, because
// sheets take a pointer to them, and drops the sheets before it replaces or destroys those tables.
// List edits check positions and names before they change anything.
uint16_t PasswordVerifier(std::string_view APassword) {
  if (APassword.size() > 15) throw Exception("Sheet protection password must have 0-15 characters.");
  // The characters from the last to the first, then the length: each step rotates the 15-bit
  // register left by one and adds the byte.
  uint16_t Verifier = 0;
  auto Step = [&Verifier](uint8_t AByte) {
    // Bit 14 is read before the shift pushes it out and returns as bit 0. For the one-character
    // password "a" the register goes 0, 0x61, then 0xC2 with the length 1 mixed in, 0xC3, and the
    // result is 0xCE88.
    const uint16_t High = (Verifier & 0x4000) ? 1 : 0;
    Verifier = static_cast<uint16_t>(((Verifier << 1) & 0x7FFF) | High);
    Verifier ^= AByte;
  };
  for (auto It = APassword.rbegin(); It != APassword.rend(); ++It) Step(static_cast<uint8_t>(*It));
  Step(static_cast<uint8_t>(APassword.size()));
  // The register stays within 15 bits and the constant has the top bit set, so the result is at
  // least 0x8000 and never the 0 that means not protected. An empty password gives 0xCE4B and so
  // does protect.
  return static_cast<uint16_t>(Verifier ^ 0xCE4B);
}

// ---------------------------------------------------------------------------------------------
// TSheets

TSheets::TSheets(TWorkbook* AWorkbook) : FWbk(AWorkbook) {}
TSheets::~TSheets() = default;

TSheet* TSheets::GetSheet(int Ind) const {
  if (Ind < 0 || Ind >= Count()) throw EListError::OutOfBounds(Ind, true);
  return FSheets[static_cast<size_t>(Ind)].get();
}

TSheet* TSheets::GetSheetByName(const std::u16string& ASheetName) const {
  for (const auto& S : FSheets)
    if (S->Name() == ASheetName) return S.get();
  return nullptr;
}

TXLSErrorCode TSheets::CheckSheetName(const std::u16string& ASheetName) const {
  if (ASheetName.empty() || ASheetName.size() > 255) return EXLS_BADSHEETNAMELENGTH;
  // Trim serves only to detect a blank name; outer spaces are otherwise kept and count in the
  // comparison. Names that differ only in case can stand side by side.
  if (Trim(ASheetName).empty() || GetSheetByName(ASheetName)) return EXLS_BADSHEETNAME;
  return EXLS_NOERROR;
}

TSheet* TSheets::Add(const std::u16string& ASheetName) {
  TXLSErrorCode Code = CheckSheetName(ASheetName);
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  auto Sheet = std::make_unique<TSheet>(FWbk, FWbk ? FWbk->CommonWorkbookCellData() : nullptr);
  Sheet->AssignName(ASheetName);
  FSheets.push_back(std::move(Sheet));
  // Appending moves no other sheet, so only the new one needs its index.
  FSheets.back()->SetIndex(Count() - 1);
  return FSheets.back().get();
}

void TSheets::UpdateIndex() {
  for (int I = 0; I < Count(); ++I) FSheets[static_cast<size_t>(I)]->SetIndex(I);
}

namespace {
void CheckSheetPosition(int AInd, int ALast) {
  // ALast is inclusive: callers pass Count() where a sheet may go in at the end and Count() - 1
  // where one must exist. For an empty list the latter is -1 and refuses every position.
  if (AInd < 0 || AInd > ALast) throw EListError::OutOfBounds(AInd, true);
}
}  // namespace

TSheet* TSheets::AddTo(int ADestInd, const std::u16string& ASheetName) {
  // Checked before Add, or a bad position would throw from Move with the new sheet already in the
  // list.
  CheckSheetPosition(ADestInd, Count());
  TSheet* Sheet = Add(ASheetName);
  Move(Count() - 1, ADestInd);
  return Sheet;
}

void TSheets::Move(int ASourceInd, int ADestInd) {
  CheckSheetPosition(ASourceInd, Count() - 1);
  CheckSheetPosition(ADestInd, Count() - 1);
  std::unique_ptr<TSheet> Sheet = std::move(FSheets[static_cast<size_t>(ASourceInd)]);
  FSheets.erase(FSheets.begin() + ASourceInd);
  // ADestInd counts positions after the sheet has been taken out: moving 0 to 2 in A, B, C, D
  // gives B, C, A, D.
  FSheets.insert(FSheets.begin() + ADestInd, std::move(Sheet));
  UpdateIndex();
}

void TSheets::Delete(int Ind) {
  CheckSheetPosition(Ind, Count() - 1);
  FSheets.erase(FSheets.begin() + Ind);
  UpdateIndex();
}

void TSheets::DeleteByName(const std::u16string& ASheetName) {
  // The sheet's own index can serve as its position because every list edit renumbers.
  if (TSheet* S = GetSheetByName(ASheetName)) Delete(S->Index());
}

void TSheets::Clear() { FSheets.clear(); }

TSheet* TSheets::Copy(int ASourceInd, int ADestInd, const std::u16string& ANewSheetName) {
  CheckSheetPosition(ASourceInd, Count() - 1);
  CheckSheetPosition(ADestInd, Count());
  TXLSErrorCode Code = CheckSheetName(ANewSheetName);
  if (Code != EXLS_NOERROR) throw EXLSError(Code);
  auto Sheet = std::make_unique<TSheet>(FWbk, FWbk ? FWbk->CommonWorkbookCellData() : nullptr);
  Sheet->AssignName(ANewSheetName);
  // Filled before it joins the list, so an exception while copying leaves the list as it was, and
  // ASourceInd still points at the source, which the insertion may shift.
  Sheet->CopyFrom(*FSheets[static_cast<size_t>(ASourceInd)]);
  TSheet* Result = Sheet.get();
  FSheets.insert(FSheets.begin() + ADestInd, std::move(Sheet));
  UpdateIndex();
  return Result;
}

// ---------------------------------------------------------------------------------------------
// TWorkbook

TWorkbook::TWorkbook(int ASheetCount) : FPalette(std::make_unique<TXLPalette>()) {
  MakeTables();
  FSheets = std::make_unique<TSheets>(this);
  for (int I = 1; I <= ASheetCount; ++I) FSheets->Add(u"Sheet" + IntToStr(I));
  // A workbook may start without sheets, and GetSheet(0) would then throw.
  if (ASheetCount > 0) FSheets->GetSheet(0)->SetSelected(true);
}

TWorkbook::~TWorkbook() {
  // Sheets go before the tables their items point at.
  FSheets.reset();
}

void TWorkbook::MakeTables() {
  FFormatStrings = std::make_unique<TFormatStrings>();
  FFontTable = std::make_unique<TVirtualFontTable>();
  FXFTable = std::make_unique<TVirtualXFTable>();
  // Sheets hold the address of this structure, which never changes; only the pointers in it are
  // renewed. Assigning new tables destroys the old ones, so no sheet may exist at this point.
  FCommonWorkbookCellData.FontTable = FFontTable.get();
  FCommonWorkbookCellData.XFTable = FXFTable.get();
  FCommonWorkbookCellData.FormatStringsTable = FFormatStrings.get();
  FCommonWorkbookCellData.Palette = FPalette.get();
}

void TWorkbook::Protect(const std::string& APassword) {
  const uint16_t Verifier = PasswordVerifier(APassword);
  FProtectPassword = APassword;
  FProtectPasswordHash = Verifier;
}

bool TWorkbook::UnProtect(const std::string& APassword) {
  // An unprotected workbook holds 0, which no password produces, so the result is false.
  if (PasswordVerifier(APassword) != FProtectPasswordHash) return false;
  UnProtectWithoutPassword();
  return true;
}

void TWorkbook::UnProtectWithoutPassword() {
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
}

void TWorkbook::Clear() {
  // Replacing the list first destroys the old sheets while their tables still exist. The new list
  // is empty, without a default sheet.
  FSheets = std::make_unique<TSheets>(this);
  MakeTables();
  // Empties an attached link table but leaves it attached; with none attached nothing happens.
  FLinkTable.Clear();
  FProtectPassword.clear();
  FProtectPasswordHash = 0;
}

}  // namespace upd
