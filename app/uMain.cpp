#include "app/uMain.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "app/uChecks.h"
#include "app/uFieldMap.h"
#include "app/uFormLayout.h"
#include "app/uSchemaReport.h"
#include "document/uSchemaCheck.h"
#include "document/uSchematron.h"
#include "formulas/FormulaEval.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Process.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

std::u16string RunLogLine(const std::u16string& AMessage) {
  return u"[" + DateTimeToStrFull(Now()) + u"]: " + EscapeControls(AMessage);
}

std::u16string EscapeControls(const std::u16string& AText) {
  static const char16_t kHex[] = u"0123456789ABCDEF";
  // Control characters, line and paragraph separators, and the invisible format characters that
  // reorder or hide text on a terminal or in an editor (bidirectional marks, embeddings,
  // overrides and isolates, zero-width characters, the byte order mark).
  auto IsControl = [](char16_t C) {
    return C < 0x20 || (C >= 0x7F && C <= 0x9F) || C == 0x2028 || C == 0x2029 || C == 0x061C || C == 0x180E ||
           (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) || (C >= 0x2060 && C <= 0x206F) ||
           C == 0xFEFF || (C >= 0xFFF9 && C <= 0xFFFB);
  };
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
void AddRunWarning(IRunUI& AUI, const std::u16string& AMessage) { AUI.AppendWarningLine(RunLogLine(AMessage)); }

bool OutcomeWritten(TRunOutcome AOutcome) {
  return AOutcome == TRunOutcome::Rejected || AOutcome == TRunOutcome::Unchecked || AOutcome == TRunOutcome::Done;
}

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

// Checks the written file against the schema of its format and the rules the schema states in
// Schematron (which libxml2's validator does not apply) and reports what it found, one line per
// cell of the form, then the line that ends the run. A schema that cannot be loaded is reported
// and the document counts as unchecked. The schema is loaded once per process.
TRunOutcome CheckAgainstSchema(const std::u16string& AFile, const TDeliveryNoteBuilder& ANote,
                               TSchematron::TRowCheck* ARowCheck, const std::string& ASchemaPath,
                               TDocumentFormat AFormat, const TFormData& AData, IRunUI& AUI, int& AProblemLines) {
  std::shared_ptr<const TSchemaCheck> Schema;
  std::shared_ptr<const TSchematron> Rules;
  try {
    Schema = SharedSchema(ASchemaPath);
    Rules = SharedSchematron(ASchemaPath);
  } catch (const std::exception&) {
    // libxml2's account of the schema's faults is English and of no use to the user: the path is.
    AddRunWarning(AUI, u"Проверка по схеме не выполнена: не удалось загрузить схему " +
                           QuotedValue(Utf8ToUtf16(ASchemaPath)) + u".");
    AddRunWarning(AUI, u"Файл записан, но не проверен по схеме: примет ли его оператор ЭДО, неизвестно.");
    return TRunOutcome::Unchecked;
  }
  // The built document stands for the file only with its rows checked as they were written out;
  // otherwise the file is read back.
  TCheckedRows Rows;
  if (ARowCheck) Rows = TCheckedRows{ANote.RowsPlace(), ANote.RowCount(), std::move(ARowCheck->Found())};
  const std::vector<TSchemaProblem> Problems = CheckDocumentFile(
      *Schema, *Rules, Utf16ToUtf8(AFile), ARowCheck ? ANote.Built() : nullptr,
      [&AUI](TCheckStep AStep, double ARate) {
        if (AStep == TCheckStep::FormatRules && ARate == 0.0) AUI.ReportStatus(u"Проверка правил формата…");
        AUI.ReportProgress(ARate);
      },
      ARowCheck ? &Rows : nullptr);
  const std::vector<std::u16string> Lines = SchemaProblemLines(AFormat, Problems, &AData.Note);
  for (const auto& L : Lines) AddRunWarning(AUI, L);
  AProblemLines = static_cast<int>(Lines.size());
  if (Lines.empty()) return TRunOutcome::Done;
  AddRunWarning(AUI, RejectedDocumentLine(AFormat, AProblemLines));
  return TRunOutcome::Rejected;
}

// A workbook whose header holds none of the values no document can do without is some other
// spreadsheet: said at once, instead of a page of empty cells and a document nobody can use.
bool IsNotTheForm(TSheet& AHeader) {
  for (TFormFieldId Id : IdentifyingFields())
    if (!IsBlank(ShownText(FieldCell(AHeader, FormField(Id))))) return false;
  return true;
}

std::u16string NotTheFormLine() {
  std::u16string Cells;
  const auto Ids = IdentifyingFields();
  for (size_t I = 0; I < Ids.size(); ++I) {
    const TFormField& F = FormField(Ids[I]);
    Cells += (I == 0 ? u"" : I + 1 == Ids.size() ? u" и " : u", ") + A1Name(F.Row, F.Col);
  }
  return u"XML-файл не сформирован: книга не похожа на форму товарной накладной — на первом листе пусты все "
         u"ячейки, без которых документа нет (" + Cells + u"). Выберите файл с заполненной формой.";
}

}  // namespace

TRunResult RunDocumentStage(TWorkbook& AWorkbook, std::unique_ptr<TDeliveryNoteBuilder>& ADeliveryNote,
                            IRunUI& AUI, const TRunOptions& AOptions) {
  TRunResult Result;
  // Every way out says how the run ended; a failure unforeseen is one too.
  Result.Outcome = TRunOutcome::Failed;
  try {
    // A workbook without any sheet never gets here: the run frame refuses it, naming the file.
    if (AWorkbook.Sheets()->Count() < 2) {
      AddRunWarning(AUI, u"Отсутствует второй лист в Excel-файле!");
      Result.Outcome = TRunOutcome::NotTheForm;
      return Result;
    }
    TSheet* Header = AWorkbook.Sheets()->GetSheet(kHeaderSheet);
    TSheet* Goods = AWorkbook.Sheets()->GetSheet(kGoodsSheet);
    // Formulas the file holds without a value one can trust get theirs now; a field whose formula
    // cannot be worked out is named when the form is read.
    static constexpr int kFormSheets[] = {kHeaderSheet, kGoodsSheet};
    AUI.ReportStatus(u"Вычисление формул…");
    CalculateFormulas(AWorkbook, kFormSheets);
    AUI.ReportProgress(1.0);
    if (IsNotTheForm(*Header)) {
      AddRunWarning(AUI, NotTheFormLine());
      Result.Outcome = TRunOutcome::NotTheForm;
      return Result;
    }

    CheckInterrupt();
    std::u16string Folder;
    if (!AUI.ChooseOutputFolder(Folder)) {
      Result.Outcome = TRunOutcome::Cancelled;
      return Result;
    }

    const std::u16string Reciver = ReadFieldText(*Header, TFormFieldId::ReciverId);
    const std::u16string Sender = ReadFieldText(*Header, TFormFieldId::SenderId);
    // The identifiers become part of a path: refuse anything that could leave the chosen folder
    // or make a name the file system rejects.
    for (const auto& [Value, Id] : {std::pair{Reciver, TFormFieldId::ReciverId}, std::pair{Sender, TFormFieldId::SenderId}}) {
      if (IsUnsafeFileNamePart(Value)) {
        AddRunWarning(AUI, u"Идентификатор в ячейке " + A1Name(FormField(Id).Row, FormField(Id).Col) +
                               u" первого листа содержит символы, недопустимые в имени файла: " + QuotedValue(Value) +
                               u". XML-файл не сформирован!");
        Result.Outcome = TRunOutcome::FormProblems;
        return Result;
      }
    }
    const std::u16string FileName = Folder + u"/ON_NSCHFDOPPR_" + Reciver + u"_" + Sender + u"_" +
                                    FormatDateTime(u"yyyymmdd", Now()) + u"_" + TDM::GetGUID() + u".xml";

    AddRunLog(AUI, u"XML-выгрузка товарной накладной №" +
                       EscapeControls(ReadFieldText(*Header, TFormFieldId::DeliveryNoteNumber)));
    // Each run names its format at once; 5.01, which operators refuse, as the warning it is.
    if (AOptions.Format == df501)
      AddRunWarning(AUI, u"Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; выберите 5.03.");
    else
      AddRunLog(AUI, u"Формат документа: " + Utf8ToUtf16(DocumentFormatName(AOptions.Format)));
    // Which document this is: the invoice too, or the transfer document alone.
    AddRunLog(AUI, Trim(ReadFieldText(*Header, TFormFieldId::TransferStatus)) == u"1"
                       ? u"УПД со статусом 1 (счёт-фактура и передаточный документ)"
                       : u"УПД со статусом 2 (передаточный документ)");
    // The whole form first: the checks see the values the document gets, and a form that cannot
    // make a right document stops here, before a file is written.
    AUI.ReportStatus(u"Проверка формы…");
    const TFormData Data = ReadForm(*Header, *Goods);
    if (AOptions.ReleaseWorkbook) AWorkbook.Clear();
    AUI.ReportProgress(1.0);
    // Warnings only: a questionable requisite is the accountant's call, not a reason to stop.
    for (const auto& W : CheckRequisites(Data)) AddRunWarning(AUI, W);
    for (const auto& L : Data.Lines) {
      if (L.Warning) AddRunWarning(AUI, L.Text);
      else AddRunLog(AUI, L.Text);
    }
    if (!Data.Problems.empty()) {
      for (const auto& P : Data.Problems) AddRunWarning(AUI, u"Ошибка! " + P);
      AddRunWarning(AUI, u"XML-файл не сформирован: исправьте в форме то, что названо выше.");
      Result.Outcome = TRunOutcome::FormProblems;
      return Result;
    }

    CheckInterrupt();
    AUI.ReportStatus(u"Формирование XML-файла…");
    ADeliveryNote = NewDeliveryNoteBuilder(AOptions.Format, FileName);
    // The format's rules see each goods row while it is still a tree: the builder keeps none.
    std::optional<TSchematron::TRowCheck> RowCheck;
    if (!AOptions.SchemaPath.empty() && ADeliveryNote->Built()) {
      std::shared_ptr<const TSchematron> Rules;
      try {
        Rules = SharedSchematron(AOptions.SchemaPath);
      } catch (const std::exception&) {
        // Said once the file is written, when the check would have run.
      }
      if (Rules) {
        RowCheck.emplace(*Rules, ADeliveryNote->Built(), Utf16ToUtf8(FileName));
        ADeliveryNote->SetRowHook([&RowCheck](const _xmlNode* ARow, int APosition) { RowCheck->Check(ARow, APosition); });
      }
    }
    ADeliveryNote->Build(Data.Note, [&AUI] {
      AddRunWarning(AUI, u"Неверный формат данных на первом листе в блоке \"Сведения о счет-фактуре\"!");
    });
    ADeliveryNote->SetRowHook({});  // the check it reaches ends with this run
    // What the format cannot carry stops the document before it is written, named by its cell.
    const std::vector<TSchemaProblem> Problems = ADeliveryNote->Problems();
    AUI.ReportProgress(1.0);
    if (!Problems.empty()) {
      for (const auto& P : Problems) AddRunWarning(AUI, u"Ошибка! " + DescribeDocumentProblem(P, AOptions.Format));
      AddRunWarning(AUI, u"XML-файл не сформирован: исправьте в форме то, что названо выше.");
      Result.Outcome = TRunOutcome::FormProblems;
      return Result;
    }
    CheckInterrupt();
    AUI.ReportStatus(u"Запись XML-файла…");
    ADeliveryNote->Save();
    AUI.ReportProgress(1.0);
    AddRunLog(AUI, u"Записан файл: " + FileName);
    Result.OutputFile = FileName;
    Result.Outcome = TRunOutcome::Done;
    // Stopped right after the save: the file goes, as if it had not been written.
    try {
      CheckInterrupt();
    } catch (const EInterrupted&) {
      std::error_code Ignored;
      std::filesystem::remove(std::filesystem::path(Utf16ToUtf8(FileName)), Ignored);
      throw;
    }
    if (!AOptions.SchemaPath.empty()) {
      AUI.ReportStatus(u"Проверка по схеме…");
      Result.Outcome = CheckAgainstSchema(FileName, *ADeliveryNote, RowCheck ? &*RowCheck : nullptr,
                                          AOptions.SchemaPath, AOptions.Format, Data, AUI, Result.SchemaProblems);
      AUI.ReportProgress(1.0);
    } else if (!AOptions.SchemaOff) {
      // An installation without its schemas must not pass unchecked files off as finished ones.
      AddRunWarning(AUI, u"Проверка по схеме не выполнена: схема формата " +
                             Utf8ToUtf16(DocumentFormatName(AOptions.Format)) + u" (" +
                             Utf8ToUtf16(SchemaFileName(AOptions.Format)) +
                             u") не найдена — программа установлена не полностью. Установите её заново.");
      AddRunWarning(AUI, u"Файл записан, но не проверен по схеме: примет ли его оператор ЭДО, неизвестно.");
      Result.Outcome = TRunOutcome::Unchecked;
    }
    // Only a document written and found right is a finished conversion.
    if (Result.Outcome == TRunOutcome::Done) AddRunLog(AUI, u"Выгрузка завершена!");
    return Result;
  } catch (const EInterrupted&) {
    throw;  // the run frame says it and ends the run
  } catch (const std::exception& E) {
    // A failure must never look like success: say what stopped the document and why.
    Result.Outcome = TRunOutcome::Failed;
    Result.Failure = u"Ошибка! XML-файл не сформирован: " + Utf8ToUtf16(E.what());
    Result.Cause = std::current_exception();
    AddRunWarning(AUI, Result.Failure);
    return Result;
  }
}

}  // namespace upd
