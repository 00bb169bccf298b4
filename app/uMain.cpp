#include "app/uMain.h"

#include "app/uChecks.h"
#include "app/uFieldMap.h"
#include "app/uFormLayout.h"
#include "document/uRules503.h"
#include "document/uSchemaCheck.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

std::u16string RunLogLine(const std::u16string& AMessage) {
  return u"[" + DateTimeToStrFull(Now()) + u"]: " + EscapeControls(AMessage);
}

std::u16string EscapeControls(const std::u16string& AText) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  auto IsControl = [](char16_t C) { return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x2028 || C == 0x2029; };
  size_t First = 0;
  while (First < AText.size() && !IsControl(AText[First])) ++First;
  if (First == AText.size()) return AText;
  std::u16string S = AText.substr(0, First);
  for (size_t I = First; I < AText.size(); ++I) {
    const char16_t C = AText[I];
    if (!IsControl(C)) {
      S += C;
      continue;
    }
    switch (C) {
      case 0x00: S += u"\\0"; break;
      case 0x09: S += u"\\t"; break;
      case 0x0A: S += u"\\n"; break;
      case 0x0D: S += u"\\r"; break;
      default:
        if (C <= 0xFF) {
          S += u"\\x";
        } else {
          S += u"\\u";
          S += kHex[(C >> 12) & 15];
          S += kHex[(C >> 8) & 15];
        }
        S += kHex[(C >> 4) & 15];
        S += kHex[C & 15];
    }
  }
  return S;
}

std::u16string QuotedValue(const std::u16string& AText) { return u"«" + EscapeControls(AText) + u"»"; }

void AddRunLog(IRunUI& AUI, const std::u16string& AMessage) { AUI.AppendLogLine(RunLogLine(AMessage)); }

bool IsUnsafeFileNamePart(const std::u16string& AText) {
  if (AText == u"." || AText == u"..") return true;
  for (char16_t C : AText) {
    if (C < 0x20 || C == 0x7F) return true;
    switch (C) {
      case u'/': case u'\\': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
      default:
        break;
    }
  }
  return false;
}

namespace {

// Checks the written file against the schema of its format and reports every violation with the
// cell it came from. A schema that cannot be loaded is reported once and the check is skipped.
int CheckAgainstSchema(const std::u16string& AFile, const std::string& ASchemaPath, TDocumentFormat AFormat,
                       IRunUI& AUI) {
  std::vector<TSchemaProblem> Problems;
  try {
    TSchemaCheck Check(ASchemaPath);
    Problems = Check.Validate(Utf16ToUtf8(AFile));
  } catch (const std::exception& E) {
    AddRunLog(AUI, u"Проверка по схеме не выполнена: " + Utf8ToUtf16(E.what()));
    return -1;
  }
  // The rules the 5.03 schema states in Schematron, which libxml2's validator does not apply.
  if (AFormat == df503)
    for (auto& P : CheckRules503(Utf16ToUtf8(AFile))) Problems.push_back(std::move(P));
  for (const auto& P : Problems) AddRunLog(AUI, DescribeSchemaProblem(P, AFormat));
  if (!Problems.empty())
    AddRunLog(AUI, u"Файл не соответствует схеме формата " + Utf8ToUtf16(DocumentFormatName(AFormat)) +
                       u", найдено проблем: " + IntToStr(static_cast<long long>(Problems.size())) + u".");
  return static_cast<int>(Problems.size());
}

}  // namespace

TRunResult RunDocumentStage(TWorkbook& AWorkbook, std::unique_ptr<TDeliveryNoteBuilder>& ADeliveryNote,
                            IRunUI& AUI, TDM& /*ADM*/, const TRunOptions& AOptions) {
  TRunResult Result;
  Result.Started = true;
  try {
    if (AWorkbook.Sheets()->Count() < 1) {
      AddRunLog(AUI, u"В Excel-файле нет ни одного листа!");
      return Result;
    }
    TSheet* Header = AWorkbook.Sheets()->GetSheet(kHeaderSheet);
    if (AWorkbook.Sheets()->Count() < 2) {
      AddRunLog(AUI, u"Отсутствует второй лист в Excel-файле!");
      return Result;
    }
    TSheet* Goods = AWorkbook.Sheets()->GetSheet(kGoodsSheet);

    std::u16string Folder;
    if (!AUI.ChooseOutputFolder(Folder)) return Result;

    const std::u16string Reciver = ReadFieldText(*Header, TFormFieldId::ReciverId);
    const std::u16string Sender = ReadFieldText(*Header, TFormFieldId::SenderId);
    // The identifiers become part of a path: refuse anything that could leave the chosen folder
    // or make a name the file system rejects.
    for (const auto& [Value, Id] : {std::pair{Reciver, TFormFieldId::ReciverId}, std::pair{Sender, TFormFieldId::SenderId}}) {
      if (IsUnsafeFileNamePart(Value)) {
        AddRunLog(AUI, u"Идентификатор в ячейке " + A1Name(FormField(Id).Row, FormField(Id).Col) +
                           u" первого листа содержит символы, недопустимые в имени файла: " + QuotedValue(Value) +
                           u". XML-файл не сформирован!");
        return Result;
      }
    }
    const std::u16string FileName = Folder + u"/ON_NSCHFDOPPR_" + Reciver + u"_" + Sender + u"_" +
                                    FormatDateTime(u"yyyymmdd", Now()) + u"_" + TDM::GetGUID() + u".xml";

    AddRunLog(AUI, u"XML-выгрузка товарной накладной №" +
                       EscapeControls(ReadFieldText(*Header, TFormFieldId::DeliveryNoteNumber)));
    // Format 5.01 is the one a run always wrote; another is said at once.
    if (AOptions.Format != df501)
      AddRunLog(AUI, u"Формат документа: " + Utf8ToUtf16(DocumentFormatName(AOptions.Format)));
    // The whole form first: the checks see the values the document gets, and a form that cannot
    // make a right document stops here, before a file is written.
    const TFormData Data = ReadForm(*Header, *Goods);
    // Warnings only: a questionable requisite is the accountant's call, not a reason to stop.
    for (const auto& W : CheckRequisites(Data)) AddRunLog(AUI, W);
    for (const auto& L : Data.Lines) AddRunLog(AUI, L);
    if (!Data.Problems.empty()) {
      for (const auto& P : Data.Problems) AddRunLog(AUI, u"Ошибка! " + P);
      AddRunLog(AUI, u"XML-файл не сформирован: исправьте в форме то, что названо выше.");
      return Result;
    }

    ADeliveryNote = NewDeliveryNoteBuilder(AOptions.Format, FileName);
    FeedDeliveryNote(*ADeliveryNote, Data, [&AUI] {
      AddRunLog(AUI, u"Неверный формат данных на первом листе в блоке \"Сведения о счет-фактуре\"!");
    });
    // What the format cannot carry stops the document before it is written, named by its cell.
    std::vector<TSchemaProblem> Problems = ADeliveryNote->Problems();
    // The 5.01 builder writes any rate, its schema takes only its own list.
    if (AOptions.Format == df501)
      for (auto& P : TaxRateProblems(Data, df501)) Problems.push_back(std::move(P));
    if (!Problems.empty()) {
      for (const auto& P : Problems) AddRunLog(AUI, u"Ошибка! " + DescribeDocumentProblem(P, AOptions.Format));
      AddRunLog(AUI, u"XML-файл не сформирован: исправьте в форме то, что названо выше.");
      return Result;
    }
    ADeliveryNote->Save();
    AddRunLog(AUI, u"Записан файл: " + FileName);
    Result.OutputFile = FileName;
    if (!AOptions.SchemaPath.empty())
      Result.SchemaProblems = CheckAgainstSchema(FileName, AOptions.SchemaPath, AOptions.Format, AUI);
    AddRunLog(AUI, u"Выгрузка завершена!");
    return Result;
  } catch (const std::exception& E) {
    // A failure must never look like success: say what stopped the document and why.
    AddRunLog(AUI, u"Ошибка! XML-файл не сформирован: " + Utf8ToUtf16(E.what()));
    return Result;
  }
}

}  // namespace upd
