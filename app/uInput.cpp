/*
 * Sorts a file into a kind from at most its first 4096 bytes, turns that kind into one route, and
 * words reader exceptions for the user. RouteInput starts from SniffInputKind and looks at the
 * extension or at HasExchangeRoot only where the bytes leave the choice open. PackageRefused and
 * ReadFailureText work later, on the exception a reading attempt threw, and both go by EXLSError
 * codes. Nothing is kept between calls.
 */
#include "app/uInput.h"

#include <cstring>

#include "app/uExchangeFile.h"
#include "app/uMain.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "prepare/uDM.h"
#include "reader/XLSFile.h"
#include "workbook/XLSError.h"

namespace upd {

namespace {

// Searching backwards from position 0 can match only at the start, so the rest of the text is
// never scanned.
bool StartsWith(const std::string& S, const char* APrefix) { return S.rfind(APrefix, 0) == 0; }

// Changes ASCII letters only, whatever the locale: length, offsets and the bytes of non-Latin text
// stay as they were.
std::string LowerAscii(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

// Text as people's exports are: no control bytes but tab, line breaks, form feed and the old
// end-of-file mark; UTF-16 text carries its byte order mark.
bool LooksLikeText(const std::string& AHead) {
  // Must come before the loop: Latin letters in UTF-16 carry a zero byte each, which the loop
  // would take for binary data.
  if (StartsWith(AHead, "\xFF\xFE") || StartsWith(AHead, "\xFE\xFF")) return true;
  // The bytes are read as unsigned because Cyrillic ones are 0x80 and above: as negative chars
  // they would fall below 0x20 and be refused.
  for (unsigned char C : AHead)
    if (C < 0x20 && C != '\t' && C != '\n' && C != '\r' && C != '\f' && C != 0x1A) return false;
  return true;
}

// Starts with a space, so that it can follow a finished sentence directly.
std::u16string SaveAsWorkbook() {
  return u" Откройте его в Excel или LibreOffice Calc, сохраните как книгу Excel (.xlsx или .xls) и "
         u"конвертируйте сохранённый файл.";
}

}  // namespace

TInputKind SniffInputKind(const std::u16string& AFileName) {
  // The first bytes of a regular file; nothing from anything else (a pipe would block the run).
  std::string Head;
  if (!ReadFileHead(Utf16ToUtf8(AFileName), 4096, Head)) return TInputKind::Other;
  // Tested here because an empty head would pass LooksLikeText and end up as Text.
  if (Head.empty()) return TInputKind::Empty;
  // The containers as the reader tells them apart, so that the run and the reader never disagree.
  switch (ClassifySpreadsheetBytes(Head)) {
    case skCompound: return TInputKind::CompoundFile;
    case skZip: return TInputKind::ZipPackage;
    case skOther: break;
  }
  if (!LooksLikeText(Head)) return TInputKind::Other;
  // Markup: after a UTF-8 byte order mark and blanks, a tag.
  std::string Start = Head;
  if (StartsWith(Start, "\xEF\xBB\xBF")) Start.erase(0, 3);
  // When there are only blanks the search gives npos, the erase clears everything and the result
  // is Text.
  Start.erase(0, Start.find_first_not_of(" \t\r\n\f"));
  const std::string Lower = LowerAscii(Start);
  if (StartsWith(Lower, "mime-version:")) return TInputKind::Html;  // a web archive (.mht)
  if (!StartsWith(Lower, "<")) return TInputKind::Text;
  // Searched through the whole head, so the loop below matters only for pages whose html tag is
  // absent or lies beyond it.
  if (Lower.find("<html") != std::string::npos) return TInputKind::Html;
  // The first tag tells, after an XML declaration (XHTML has one too) and comments (browsers
  // note where they saved a page from in one).
  size_t At = 0;
  // Steps over declarations and comments one at a time. With <?xml version="1.0"?>, a line feed
  // and <table>, the "?>" is found at 19, the search goes on from 21 and At becomes 22, where
  // "<table" makes it Html; another tag there would leave it XmlSpreadsheet.
  for (;;) {
    const bool Declaration = Lower.compare(At, 2, "<?") == 0, Comment = Lower.compare(At, 4, "<!--") == 0;
    if (!Declaration && !Comment) break;
    const size_t End = Lower.find(Declaration ? "?>" : "-->", At);
    // A declaration or comment not closed within the head leaves At on its opening, which matches
    // none of the tags below.
    if (End == std::string::npos) break;
    At = Lower.find_first_not_of(" \t\r\n\f", End + (Declaration ? 2 : 3));
    if (At == std::string::npos) break;
  }
  // When nothing follows the last comment At is npos, and substr would throw on it.
  const std::string First = At == std::string::npos ? std::string() : Lower.substr(At);
  for (const char* Tag : {"<!doctype html", "<table", "<head", "<body"})
    if (StartsWith(First, Tag)) return TInputKind::Html;
  // XML without a declaration comes out as Text; RouteInput gives it a second chance through
  // HasExchangeRoot.
  return StartsWith(Lower, "<?xml") ? TInputKind::XmlSpreadsheet : TInputKind::Text;
}

TInputRoute RouteInput(const std::u16string& AFileName) {
  const bool NamedCsv = TDM::LowerCaseExtension(AFileName) == u".csv";
  // QuotedValue escapes control characters, so an odd file name cannot break up the message.
  const std::u16string File = u"Файл " + QuotedValue(AFileName);
  TInputRoute R;
  switch (SniffInputKind(AFileName)) {
    case TInputKind::CompoundFile:
      R.Way = TInputRoute::ReadWorkbook;
      break;
    case TInputKind::ZipPackage:
      R.Way = TInputRoute::ReadPackage;  // an Office Open XML package, whatever it is called
      break;
    case TInputKind::Html:
      R.Way = TInputRoute::Refuse;
      R.Refusal = File + u" — это веб-страница (HTML), а не книга Excel." + SaveAsWorkbook();
      break;
    case TInputKind::XmlSpreadsheet:
      R.Way = TInputRoute::CheckExchange;
      break;
    case TInputKind::Text:
      // Asked before the extension counts, so an exchange file named .csv is still checked as one.
      if (HasExchangeRoot(AFileName)) {
        R.Way = TInputRoute::CheckExchange;
        break;
      }
      R.Way = NamedCsv ? TInputRoute::PrepareCsv : TInputRoute::Refuse;
      if (!NamedCsv) R.Refusal = File + u" — это текстовый файл, а не книга Excel." + SaveAsWorkbook();
      break;
    case TInputKind::Empty:
      R.Way = TInputRoute::Refuse;
      R.Refusal = File + u" пуст (0 байт): в нём нет накладной.";
      break;
    case TInputKind::Other:
      // Here the name decides alone: the head was unreadable or binary without a known container.
      R.Way = NamedCsv ? TInputRoute::PrepareCsv : TInputRoute::ReadWorkbook;
      break;
  }
  return R;
}

bool PackageRefused(const std::exception& AFailure) {
  // The pointer form of the cast gives null for an exception of another type, which then counts as
  // no refusal.
  const auto* X = dynamic_cast<const EXLSError*>(&AFailure);
  return X && X->ErrorCode() == EXLS_XLSXNOWORKBOOK;
}

// Goes from the specific to the general: container errors, workbook errors, known message texts,
// exception types, and last the exception's own text.
std::u16string ReadFailureText(const std::exception& AFailure, const std::u16string& AFileName) {
  const std::u16string File = QuotedValue(AFileName);
  const std::u16string Damaged = u"Файл " + File + u" повреждён: ";
  const std::u16string Resave = u" Если он открывается в Excel или LibreOffice Calc, сохраните его заново как книгу Excel.";
  if (const auto* C = dynamic_cast<const ECFileError*>(&AFailure)) {
    switch (C->ErrorCode()) {
      // Damage is not asserted here, since the file may simply be in another format; hence the
      // advice on converting rather than Resave.
      case ECFILE_OPEN_DOCFILE:
        return u"Файл " + File + u" не открывается как книга Excel 97–2003 (.xls): он повреждён или сохранён в другом "
                                 u"формате." + SaveAsWorkbook();
      case ECFILE_OPEN_STREAM:
      case ECFILE_OPEN_STORAGE:
        return Damaged + u"не удалось открыть данные книги внутри него." + Resave;
      case ECFILE_STREAM_SETPOSITION:
        return Damaged + u"данные книги обрываются." + Resave;
      default:
        return u"Не удалось прочитать файл " + File + u": ошибка составного файла (код " +
               IntToStr(static_cast<int>(C->ErrorCode())) + u").";
    }
  }
  if (const auto* X = dynamic_cast<const EXLSError*>(&AFailure)) {
    // The .xlsx reader's own texts are Russian and name the file (and the sheet) as it was given;
    // one that does not name this file gets the name in front.
    auto Own = [&](const std::u16string& AAdvice) {
      // Escaped before the search because File is escaped too: a name with a tab would otherwise
      // not be found. File includes the « » marks, so a text naming the file without them still
      // gets the prefix.
      std::u16string Text = EscapeControls(Utf8ToUtf16(X->what()));
      if (Text.find(File) == std::u16string::npos) Text = u"Файл " + File + u": " + Text;
      return Text + AAdvice;
    };
    switch (X->ErrorCode()) {
      case EXLS_XLSXDAMAGED:
        return Own(Resave);
      case EXLS_XLSXNOWORKBOOK:
        return Own(SaveAsWorkbook());
      case EXLS_XLSXSHEETCUT:
        return Own(u"");
      case EXLS_STREAMNOTFOUND:
        return u"В файле " + File + u" нет книги Excel 97–2003 (нет потока «Workbook»). Если это книга другого формата "
                                    u"или файл, защищённый паролем, откройте его в Excel, снимите пароль и сохраните "
                                    u"как книгу Excel.";
      case EXLS_NOSHEETS:
        return u"В книге " + File + u" нет ни одного листа.";
      case EXLS_BADROWCOL:
        return Damaged + u"в нём есть ячейка за пределами листа (неверный номер строки или столбца)." + Resave;
      case EXLS_INVALIDLINKTABLE:
        return Damaged + u"ошибка в таблице ссылок книги." + Resave;
      case EXLS_INVALIDDRAWING:
        return Damaged + u"ошибка в данных рисунков." + Resave;
      case EXLS_INVALIDHLINK:
        return Damaged + u"ошибка в гиперссылке." + Resave;
      case EXLS_BADFORMULA:
      case EXLS_BADFORMULAFUNCTION:
      case EXLS_FMLASTRINGTOOLONG:
      case EXLS_UNKNOWNFORMULA:
        return Damaged + u"формулу в нём не удалось прочитать." + Resave;
      // The reader's own text is dropped for these codes, so the number is all that tells such
      // failures apart.
      default:
        return Damaged + u"ошибка в данных книги (код " + IntToStr(static_cast<int>(X->ErrorCode())) + u")." + Resave;
    }
  }
  const std::string What = AFailure.what();
  // Compared before the type test below, so an EPasswordError carrying one of these texts is
  // reported as unsupported protection, not as a password on opening.
  if (What == kErrEncryptionNotSupported || What == kErrStrongEncryption)
    return u"Файл " + File + u" защищён паролем способом, который программа не читает. Снимите пароль в Excel и "
                             u"сохраните книгу заново.";
  if (dynamic_cast<const EPasswordError*>(&AFailure))
    return u"Файл " + File + u" защищён паролем на открытие. Снимите пароль в Excel и сохраните книгу заново.";
  if (What == kErrBiffRecord) return Damaged + u"запись книги не удалось обработать." + Resave;
  if (dynamic_cast<const EListError*>(&AFailure)) return Damaged + u"в нём нет нужного листа или записи." + Resave;
  // Escaping keeps a text with line breaks on one line.
  return u"Не удалось прочитать файл " + File + u": " + EscapeControls(Utf8ToUtf16(What));
}

}  // namespace upd
