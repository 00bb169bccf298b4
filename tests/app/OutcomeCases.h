#pragma once
// Inputs that end a conversion in each of its outcomes, with what the user must be told of each.
// The window's tests and upd-convert's run the same table, so that a run which ends one way and is
// reported another (a failure shown as done, a written file shown as not written) is caught in both.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/uMain.h"
#include "support/Files.h"

namespace upd::test {

struct TOutcomeCase {
  const char* Name;
  TRunOutcome Outcome;
  // The format chosen; the program's own default when none is chosen.
  const char* Format;
  // The schema the written file is checked against: the one shipped for its format, or a file that
  // is no schema at all.
  bool BrokenSchema;
  // Only the window can do it: cancel the folder choice, or stop the run while it reads.
  enum TWindowAct { NoAct, CancelFolder, StopWhileReading } WindowAct;
  // Makes the input in AFolder; returns its path.
  std::function<std::filesystem::path(const std::filesystem::path& AFolder)> Make;
  // Part of the run log's last line; for a refused name, the message shown instead. Empty: the
  // run ends without a line of its own (a cancelled folder choice).
  std::u16string LastLine;
  // A line the run log holds besides (the format the run wrote in), or empty.
  std::u16string Said;
};

// A file that names a schema but is none: the check cannot be run.
inline std::filesystem::path MakeBrokenSchema(const std::filesystem::path& AFolder) {
  const std::filesystem::path File = AFolder / "broken.xsd";
  WriteBytes(File, "<?xml version=\"1.0\"?><not-a-schema/>");
  return File;
}

inline std::vector<TOutcomeCase> OutcomeCases() {
  namespace fs = std::filesystem;
  const fs::path Source = fs::path(UPD_SOURCE_DIR);
  // A private copy: the reader holds its input exclusively, and other tests read the same files.
  auto Copy = [](fs::path ASource) {
    return [ASource](const fs::path& AFolder) {
      const fs::path Input = AFolder / ASource.filename();
      fs::copy_file(ASource, Input, fs::copy_options::overwrite_existing);
      return Input;
    };
  };
  const auto Sample = Copy(Source / "samples" / "delivery-note.xls");
  // The sample whose sender identifier (D3) holds a slash, which cannot be part of the file's name.
  auto UnsafeSender = [](const fs::path& AFolder) {
    std::string Bytes = ReadBytes(fs::path(UPD_SOURCE_DIR) / "samples" / "delivery-note.xls");
    const size_t At = Bytes.find("2ZX-");
    if (At != std::string::npos && Bytes.find("2ZX-", At + 1) == std::string::npos) Bytes[At + 3] = '/';
    const fs::path Input = AFolder / "sender-slash.xls";
    WriteBytes(Input, Bytes);
    return Input;
  };
  auto Page = [](const fs::path& AFolder) {
    const fs::path Input = AFolder / "page.xls";
    WriteBytes(Input, "<!DOCTYPE html>\n<html><body><table><tr><td>УПД</td></tr></table></body></html>\n");
    return Input;
  };
  const std::u16string Finished = u"Выгрузка завершена!", In503 = u"Формат документа: 5.03",
                       In501 = u"Формат 5.01 операторы ЭДО не принимают с 1 апреля 2025 года; выберите 5.03.";
  using A = TOutcomeCase;
  return {
      {"sample", TRunOutcome::Done, "", false, A::NoAct, Sample, Finished, In503},
      {"sample 5.03", TRunOutcome::Done, "5.03", false, A::NoAct, Sample, Finished, In503},
      {"sample 5.01", TRunOutcome::Done, "5.01", false, A::NoAct, Sample, Finished, In501},
      {"wrong ИНН 5.01", TRunOutcome::Rejected, "5.01", false, A::NoAct,
       Copy(Source / "tests" / "app" / "fixtures" / "bad-itn.xls"), u"оператор ЭДО его отклонит", In501},
      {"no schema", TRunOutcome::Unchecked, "", true, A::NoAct, Sample,
       u"Файл записан, но не проверен по схеме: примет ли его оператор ЭДО, неизвестно.", In503},
      {"web page", TRunOutcome::Failed, "", false, A::NoAct, Page, u"» — это веб-страница (HTML), а не книга Excel", {}},
      {"blank template", TRunOutcome::NotTheForm, "", false, A::NoAct, Copy(Source / "samples" / "template.xls"),
       u"книга не похожа на форму товарной накладной", {}},
      {"slash in D3", TRunOutcome::FormProblems, "", false, A::NoAct, UnsafeSender,
       u"Идентификатор в ячейке D3 первого листа содержит символы, недопустимые в имени файла", {}},
      {"absent", TRunOutcome::NotStarted, "", false, A::NoAct,
       [](const fs::path& AFolder) { return AFolder / "absent.xls"; }, u"Указанный файл не существует!", {}},
      {"folder cancelled", TRunOutcome::Cancelled, "", false, A::CancelFolder, Sample, {}, {}},
      {"stopped", TRunOutcome::Interrupted, "", false, A::StopWhileReading, Sample,
       u"Конвертация прервана по запросу пользователя: ничего не записано.", {}},
  };
}

}  // namespace upd::test
