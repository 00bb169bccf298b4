#include "app/uMain.h"

#include "app/uChecks.h"
#include "document/uSchemaCheck.h"

#include "document/uXMLDeliveryNote.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "prepare/uDM.h"
#include "workbook/XLSWorkbook.h"

namespace upd {

std::u16string RunLogLine(const std::u16string& AMessage) {
  return u"[" + DateTimeToStrFull(Now()) + u"]: " + AMessage;
}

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

// Cell access of the form: (row, column) as the cell collection takes it, read at the moment of use.
const Variant& CellValue(TSheet& ASheet, int ARow, int ACol) {
  return ASheet.Cells()->GetCell(static_cast<uint16_t>(ARow), static_cast<uint16_t>(ACol))->Value();
}
std::u16string Text(TSheet& S, int R, int C) { return ValueToText(CellValue(S, R, C)); }
std::u16string TrimmedText(TSheet& S, int R, int C) { return Trim(Text(S, R, C)); }
long double Real(TSheet& S, int R, int C) { return ValueToReal(CellValue(S, R, C)); }
int Integer(TSheet& S, int R, int C) { return ValueToInteger(CellValue(S, R, C)); }

std::u16string A1Name(int ARow, int ACol) {
  std::u16string S(1, static_cast<char16_t>(u'A' + ACol));
  return S + IntToStr(ARow + 1);
}

constexpr int kD = 3;  // every header value stands in column D

}  // namespace

void FillDeliveryNoteFromSheets(TSheet& H, TSheet& G, TXMLDeliveryNote& ANote, IRunUI& AUI, TDM& ADM) {
  // The buyer's block repeats the seller's 54 rows further down.
  auto Party = [&](int Base, int Off) { return Text(H, Base + Off, kD); };
  const int S = 26, B = 80;
  ANote.SetInfoSaler(Party(S, 0), Party(S, 2), Party(S, 4), Party(S, 6), Party(S, 8), Party(S, 10),
                     Party(S, 12), Party(S, 14), Party(S, 18), Party(S, 20), Party(S, 22), Party(S, 24),
                     Party(S, 26), Party(S, 28), Party(S, 30), Party(S, 32), Party(S, 34), Party(S, 38),
                     Party(S, 40), Party(S, 44), Party(S, 46), Party(S, 48), Party(S, 50));
  ANote.SetInfoBuyer(Party(B, 0), Party(B, 2), Party(B, 4), Party(B, 6), Party(B, 8), Party(B, 10),
                     Party(B, 12), Party(B, 14), Party(B, 18), Party(B, 20), Party(B, 22), Party(B, 24),
                     Party(B, 26), Party(B, 28), Party(B, 30), Party(B, 32), Party(B, 34), Party(B, 38),
                     Party(B, 40), Party(B, 44), Party(B, 46), Party(B, 48), Party(B, 50), true);

  int N = 1;
  long double SumWithoutTax = 0, SumWithTax = 0, NetWeight = 0;
  AddRunLog(AUI, u"Загрузка сведений о товарах!");
  if (Integer(G, 3, 0) != 1) {
    AddRunLog(AUI, u"Отсутствуют записи о товарах или неверная нумерация!");
  } else {
    do {
      const int R = N + 2;
      std::u16string Country = TrimmedText(G, R, 7);
      std::u16string Declaration = TrimmedText(G, R, 8);
      if (Declaration.empty()) Declaration = u"-";
      const std::u16string Pos = u"Позиция №" + IntToStr(N) + u". ";
      if (Declaration == u"-" && !Country.empty() && Country != u"Россия")
        AddRunLog(AUI, Pos + u"Страна происхождения не является Россией, " +
                           u"и отсутствует номер таможенной декларации!");
      std::u16string Code;
      if (!Country.empty()) {
        Code = ADM.GetCountryCode(Country);
        if (Code.empty())
          AddRunLog(AUI, Pos + u"Не найден код для страны происхождения: " + Country + u"! " +
                             u"Информация о таможенной декларации будет " + u"пропущена в XML-выгрузке.");
      } else {
        AddRunLog(AUI, Pos + u"Отсутствует страна происхождения! " + u"Данная информация будет пропущена в XML-выгрузке.");
      }
      ANote.AddInfoGood(N, Text(G, R, 2), Text(G, R, 4), Real(G, R, 5), Real(G, R, 6), Real(G, R, 9),
                        Text(G, R, 10), Real(G, R, 12), Code, Declaration, u"1", Text(G, R, 1), Text(G, R, 3),
                        Country, u"");
      SumWithoutTax += Real(G, R, 9);
      SumWithTax += Real(G, R, 12);
      ++N;
    } while (Integer(G, N + 2, 0) == N);
  }
  ANote.FinInfoGoods(SumWithoutTax, SumWithTax, SumWithTax - SumWithoutTax, NetWeight);

  std::u16string Kind = TrimmedText(H, 134, kD);
  TSignerType SignerType = Kind == u"3" ? stLegalEntity : Kind == u"2" ? stIndividualEmployer : stPhysicalEntity;
  ANote.AddInfoSigner(SignerType, Text(H, 136, kD), Text(H, 140, kD), Text(H, 146, kD), Text(H, 148, kD),
                      Text(H, 150, kD), Text(H, 152, kD), Text(H, 138, kD), Text(H, 142, kD), Text(H, 144, kD),
                      Text(H, 154, kD), Text(H, 156, kD), Text(H, 158, kD));
}

namespace {

// Checks the written file against the schema and reports every violation with the cell it came
// from. A schema that cannot be loaded is reported once and the check is skipped.
int CheckAgainstSchema(const std::u16string& AFile, const std::string& ASchemaPath, IRunUI& AUI) {
  std::vector<TSchemaProblem> Problems;
  try {
    TSchemaCheck Check(ASchemaPath);
    Problems = Check.Validate(Utf16ToUtf8(AFile));
  } catch (const std::exception& E) {
    AddRunLog(AUI, u"Проверка по схеме не выполнена: " + Utf8ToUtf16(E.what()));
    return -1;
  }
  for (const auto& P : Problems) AddRunLog(AUI, DescribeSchemaProblem(P));
  if (!Problems.empty())
    AddRunLog(AUI, u"Файл не соответствует схеме формата 5.01, найдено проблем: " +
                       IntToStr(static_cast<long long>(Problems.size())) + u".");
  return static_cast<int>(Problems.size());
}

}  // namespace

TRunResult RunDocumentStage(TWorkbook& AWorkbook, std::unique_ptr<TXMLDeliveryNote>& ADeliveryNote, IRunUI& AUI,
                            TDM& ADM, const TRunOptions& AOptions) {
  TRunResult Result;
  Result.Started = true;
  TSheet* Header = AWorkbook.Sheets()->GetSheet(0);
  try {
    if (AWorkbook.Sheets()->Count() < 2) {
      AddRunLog(AUI, u"Отсутствует второй лист в Excel-файле!");
      return Result;
    }
    TSheet* Goods = AWorkbook.Sheets()->GetSheet(1);

    std::u16string Folder;
    if (!AUI.ChooseOutputFolder(Folder)) return Result;

    const std::u16string Reciver = Text(*Header, 4, kD);
    const std::u16string Sender = Text(*Header, 2, kD);
    // The identifiers become part of a path: refuse anything that could leave the chosen folder
    // or make a name the file system rejects.
    for (const auto& [Value, Cell] : {std::pair{Reciver, A1Name(4, kD)}, std::pair{Sender, A1Name(2, kD)}}) {
      if (IsUnsafeFileNamePart(Value)) {
        AddRunLog(AUI, u"Идентификатор в ячейке " + Cell + u" первого листа содержит символы, " +
                           u"недопустимые в имени файла: \"" + Value + u"\". XML-файл не сформирован!");
        return Result;
      }
    }
    const std::u16string FileName = Folder + u"/ON_NSCHFDOPPR_" + Reciver + u"_" + Sender + u"_" +
                                    FormatDateTime(u"yyyymmdd", Now()) + u"_" + ADM.GetGUID() + u".xml";

    AddRunLog(AUI, u"XML-выгрузка товарной накладной №" + Text(*Header, 21, kD));
    // Warnings only: a questionable requisite is the accountant's call, not a reason to stop.
    for (const auto& W : CheckRequisites(*Header, *Goods)) AddRunLog(AUI, W);
    ADeliveryNote = std::make_unique<TXMLDeliveryNote>(FileName);
    ADeliveryNote->SetInfoDocFlowMembers(Text(*Header, 2, kD), Text(*Header, 4, kD), Text(*Header, 8, kD),
                                         Text(*Header, 10, kD), Text(*Header, 12, kD));
    try {
      ADeliveryNote->SetInfoDocDeliveryNote(Text(*Header, 15, kD), Text(*Header, 17, kD), Text(*Header, 21, kD),
                                            Text(*Header, 19, kD), static_cast<double>(Real(*Header, 23, kD)));
    } catch (const std::exception&) {
      AddRunLog(AUI, u"Неверный формат данных на первом листе в блоке \"Сведения о счет-фактуре\"!");
    }
    FillDeliveryNoteFromSheets(*Header, *Goods, *ADeliveryNote, AUI, ADM);
    ADeliveryNote->Save();
    AddRunLog(AUI, u"Записан файл: " + FileName);
    Result.OutputFile = FileName;
    if (!AOptions.SchemaPath.empty()) Result.SchemaProblems = CheckAgainstSchema(FileName, AOptions.SchemaPath, AUI);
    AddRunLog(AUI, u"Выгрузка завершена!");
    return Result;
  } catch (const std::exception& E) {
    // A failure must never look like success: say what stopped the document and why.
    AddRunLog(AUI, u"Ошибка! XML-файл не сформирован: " + Utf8ToUtf16(E.what()));
    return Result;
  }
}

}  // namespace upd
