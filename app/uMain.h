#pragma once
// The conversion itself, free of any window: the run frame (checks, preparation, reading,
// clean-up), the document stage (output name, header blocks, save) and the sheet field map
// (which cell feeds which part of the document).

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "app/RunUI.h"
#include "document/uDeliveryNoteBuilder.h"

namespace upd {

class TWorkbook;
class TSheet;
class TDM;

// "[" + date-time + "]: " + message, appended to the run log. Control characters that slipped
// into the message are shown escaped (EscapeControls), so that one line stays one line.
std::u16string RunLogLine(const std::u16string& AMessage);
void AddRunLog(IRunUI& AUI, const std::u16string& AMessage);
// The same for a line that warns or tells of a failure (IRunUI::AppendWarningLine).
void AddRunWarning(IRunUI& AUI, const std::u16string& AMessage);

// A value from the form (or a file name) as a message shows it: control characters, line breaks
// and line separators written out ("\n", "\t", "\0", "\x1B", "\u2028"), so that a value keeps
// its line, and no escape sequence from a cell reaches a terminal. Everything else stays.
std::u16string EscapeControls(const std::u16string& AText);
// The same in the quotes the messages use: «value».
std::u16string QuotedValue(const std::u16string& AText);

// A character that cannot stand in a file name on Linux or Windows, or the names "." and "..":
// such an identifier must not become part of the output path.
bool IsUnsafeFileNamePart(const std::u16string& AText);

// The format a run writes unless the user chooses another: 5.03, the only one operators accept
// since 1 April 2025.
inline constexpr TDocumentFormat kDefaultDocumentFormat = df503;

struct TRunOptions {
  // The tax service's XSD to check each written file against. It must be the schema of Format
  // (SchemaFileName). Empty with SchemaOff false: the schema was not found, and a written file
  // is unchecked, not done.
  std::string SchemaPath;
  // The user chose to write files without the check (upd-convert --no-schema).
  bool SchemaOff = false;
  // The exchange format the document is written in.
  TDocumentFormat Format = kDefaultDocumentFormat;
  // The workbook was read for this run alone: it is cleared once the form has been read from it,
  // so that a note of many thousands of rows does not keep its cells beside its document.
  bool ReleaseWorkbook = false;
};

// How a run ended. The last run log line says it to the user; the window, upd-convert's exit
// status and summary read it from here. Only Done is a success.
enum class TRunOutcome : uint8_t {
  NotStarted,    // the file checks refused the name (a message box said why): nothing read or logged
  Failed,        // the input could not be prepared or read, or the document could not be made or saved
  NotTheForm,    // the workbook is not the delivery-note form: nothing written
  FormProblems,  // the form holds what no right document can be made of, each named above: nothing written
  Cancelled,     // the user cancelled the folder choice: nothing written, no line
  Interrupted,   // stopped on the user's request (a signal, the window's cancel): nothing written
  Rejected,      // written, but it breaks the schema: the operator will refuse it
  Unchecked,     // written, but the schema check could not be run
  Done,          // written, and it conforms (or the user turned the check off): "Выгрузка завершена!"
};
// Whether the run left a document (Rejected, Unchecked, Done).
bool OutcomeWritten(TRunOutcome AOutcome);

struct TRunResult {
  TRunOutcome Outcome = TRunOutcome::NotStarted;
  std::u16string OutputFile = {};  // the written XML file, empty when none
  int SchemaProblems = -1;         // problem lines the check of the written file gave; -1 when not checked
  // Why a Failed run wrote nothing, as its last run log line says it: Russian, naming the file.
  // Empty for every other outcome.
  std::u16string Failure = {};
  // What the reader (or the preparation) raised behind Failure, codes and all; null when the run
  // found the fault itself.
  std::exception_ptr Cause = nullptr;
  // Why the run's entry could not be written to the event log; empty when it was (or the run
  // never reached the clean-up). The run log has said so, as a warning, after the entry failed.
  std::u16string EventLogFailure = {};
  // The input was an exchange file, checked rather than converted: OutputFile is that file, and
  // nothing was written (uExchangeFile.h).
  bool InputChecked = false;
};

// The document stage of a run over a workbook already read. ADeliveryNote is the run frame's
// slot for the builder (of AOptions.Format), so the frame frees it whatever happens here.
// OutputFile of the result is the path of the written file, or empty text when no file was
// written. A document in format 5.03 is written only when its builder found nothing the format
// cannot carry, and its written file is checked against the Schematron rules of 5.03 too.
TRunResult RunDocumentStage(TWorkbook& AWorkbook, std::unique_ptr<TDeliveryNoteBuilder>& ADeliveryNote,
                            IRunUI& AUI, const TRunOptions& AOptions = {});

// One conversion of the file named in the window's file field, taken as given (blanks around a
// name belong to it). What the file holds decides how it is read (uInput.h). Every way the input
// can fail to become a document comes back as the result's outcome, said in the run log; an input
// that cannot be read is Failed, its Russian text naming the file. Only a fault of the program
// propagates, after the clean-up has run and the event log has kept it, for the top-level error
// handling to show.
TRunResult RunConversion(const std::u16string& AFileFieldText, IRunUI& AUI, TDM& ADM,
                         const TRunOptions& AOptions = {});

}  // namespace upd
