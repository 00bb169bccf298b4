#include "prepare/uDM.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/Guid.h"
#include "platform/Process.h"
#include "prepare/ProgramFolder.h"

namespace upd {

namespace {

namespace fs = std::filesystem;

// The classifier's country names and codes. The order matters: the last key containing the
// input wins, and a key that lies inside another comes after it, so that every key given in
// whole finds its own code ("КОНГО" after "КОНГО, ДЕМОКРАТИЧЕСКАЯ РЕСПУБЛИКА").
constexpr TDM::TCountry kCountries[] = {
    {u"АФГАНИСТАН", u"004"},
    {u"АЛБАНИЯ", u"008"},
    {u"АНТАРКТИДА", u"010"},
    {u"АЛЖИР", u"012"},
    {u"АМЕРИКАНСКОЕ САМОА", u"016"},
    {u"АНДОРРА", u"020"},
    {u"АНГОЛА", u"024"},
    {u"АНТИГУА И БАРБУДА", u"028"},
    {u"АЗЕРБАЙДЖАН", u"031"},
    {u"АРГЕНТИНА", u"032"},
    {u"АВСТРАЛИЯ", u"036"},
    {u"АВСТРИЯ", u"040"},
    {u"БАГАМЫ", u"044"},
    {u"БАХРЕЙН", u"048"},
    {u"БАНГЛАДЕШ", u"050"},
    {u"АРМЕНИЯ", u"051"},
    {u"БАРБАДОС", u"052"},
    {u"БЕЛЬГИЯ", u"056"},
    {u"БЕРМУДЫ", u"060"},
    {u"БУТАН", u"064"},
    {u"БОЛИВИЯ, МНОГОНАЦИОНАЛЬНОЕ ГОСУДАРСТВО", u"068"},
    {u"БОСНИЯ И ГЕРЦЕГОВИНА", u"070"},
    {u"БОТСВАНА", u"072"},
    {u"ОСТРОВ БУВЕ", u"074"},
    {u"БРАЗИЛИЯ", u"076"},
    {u"БЕЛИЗ", u"084"},
    {u"БРИТАНСКАЯ ТЕРРИТОРИЯ В ИНДИЙСКОМ ОКЕАНЕ", u"086"},
    {u"СОЛОМОНОВЫ ОСТРОВА", u"090"},
    {u"ВИРГИНСКИЕ ОСТРОВА, БРИТАНСКИЕ", u"092"},
    {u"БРУНЕЙ-ДАРУССАЛАМ", u"096"},
    {u"БОЛГАРИЯ", u"100"},
    {u"МЬЯНМА", u"104"},
    {u"БУРУНДИ", u"108"},
    {u"БЕЛАРУСЬ", u"112"},
    {u"КАМБОДЖА", u"116"},
    {u"КАМЕРУН", u"120"},
    {u"КАНАДА", u"124"},
    {u"КАБО-ВЕРДЕ", u"132"},
    {u"ОСТРОВА КАЙМАН", u"136"},
    {u"ЦЕНТРАЛЬНО-АФРИКАНСКАЯ РЕСПУБЛИКА", u"140"},
    {u"ШРИ-ЛАНКА", u"144"},
    {u"ЧАД", u"148"},
    {u"ЧИЛИ", u"152"},
    {u"ТАЙВАНЬ (КИТАЙ)", u"158"},
    {u"КИТАЙ", u"156"},
    {u"ОСТРОВ РОЖДЕСТВА", u"162"},
    {u"КОКОСОВЫЕ (КИЛИНГ) ОСТРОВА", u"166"},
    {u"КОЛУМБИЯ", u"170"},
    {u"КОМОРЫ", u"174"},
    {u"МАЙОТТА", u"175"},
    {u"КОНГО, ДЕМОКРАТИЧЕСКАЯ РЕСПУБЛИКА", u"180"},
    {u"КОНГО", u"178"},
    {u"ОСТРОВА КУКА", u"184"},
    {u"КОСТА-РИКА", u"188"},
    {u"ХОРВАТИЯ", u"191"},
    {u"КУБА", u"192"},
    {u"КИПР", u"196"},
    {u"ЧЕШСКАЯ РЕСПУБЛИКА", u"203"},
    {u"БЕНИН", u"204"},
    {u"ДОМИНИКАНСКАЯ РЕСПУБЛИКА", u"214"},
    {u"ДОМИНИКА", u"212"},
    {u"ЭКВАДОР", u"218"},
    {u"ЭЛЬ-САЛЬВАДОР", u"222"},
    {u"ЭКВАТОРИАЛЬНАЯ ГВИНЕЯ", u"226"},
    {u"ЭФИОПИЯ", u"231"},
    {u"ЭРИТРЕЯ", u"232"},
    {u"ЭСТОНИЯ", u"233"},
    {u"ФАРЕРСКИЕ ОСТРОВА", u"234"},
    {u"ФОЛКЛЕНДСКИЕ ОСТРОВА (МАЛЬВИНСКИЕ)", u"238"},
    {u"ЮЖНАЯ ДЖОРДЖИЯ И ЮЖНЫЕ САНДВИЧЕВЫ ОСТРОВА", u"239"},
    {u"ФИДЖИ", u"242"},
    {u"ФИНЛЯНДИЯ", u"246"},
    {u"ЭЛАНДСКИЕ ОСТРОВА", u"248"},
    {u"ФРАНЦИЯ", u"250"},
    {u"ФРАНЦУЗСКАЯ ГВИАНА", u"254"},
    {u"ФРАНЦУЗСКАЯ ПОЛИНЕЗИЯ", u"258"},
    {u"ФРАНЦУЗСКИЕ ЮЖНЫЕ ТЕРРИТОРИИ", u"260"},
    {u"ДЖИБУТИ", u"262"},
    {u"ГАБОН", u"266"},
    {u"ГРУЗИЯ", u"268"},
    {u"ГАМБИЯ", u"270"},
    {u"ПАЛЕСТИНСКАЯ ТЕРРИТОРИЯ, ОККУПИРОВАННАЯ", u"275"},
    {u"ГЕРМАНИЯ", u"276"},
    {u"ГАНА", u"288"},
    {u"ГИБРАЛТАР", u"292"},
    {u"КИРИБАТИ", u"296"},
    {u"ГРЕЦИЯ", u"300"},
    {u"ГРЕНЛАНДИЯ", u"304"},
    {u"ГРЕНАДА", u"308"},
    {u"ГВАДЕЛУПА", u"312"},
    {u"ГУАМ", u"316"},
    {u"ГВАТЕМАЛА", u"320"},
    {u"ГАЙАНА", u"328"},
    {u"ГАИТИ", u"332"},
    {u"ОСТРОВ ХЕРД И ОСТРОВА МАКДОНАЛЬД", u"334"},
    {u"ПАПСКИЙ ПРЕСТОЛ (ГОСУДАРСТВО - ГОРОД ВАТИКАН)", u"336"},
    {u"ГОНДУРАС", u"340"},
    {u"ГОНКОНГ", u"344"},
    {u"ВЕНГРИЯ", u"348"},
    {u"ИСЛАНДИЯ", u"352"},
    {u"ИНДИЯ", u"356"},
    {u"ИНДОНЕЗИЯ", u"360"},
    {u"ИРАН, ИСЛАМСКАЯ РЕСПУБЛИКА", u"364"},
    {u"ИРАК", u"368"},
    {u"ИРЛАНДИЯ", u"372"},
    {u"ИЗРАИЛЬ", u"376"},
    {u"ИТАЛИЯ", u"380"},
    {u"КОТ Д'ИВУАР", u"384"},
    {u"ЯМАЙКА", u"388"},
    {u"ЯПОНИЯ", u"392"},
    {u"КАЗАХСТАН", u"398"},
    {u"ИОРДАНИЯ", u"400"},
    {u"ДАНИЯ", u"208"},
    {u"КЕНИЯ", u"404"},
    {u"КОРЕЯ, НАРОДНО-ДЕМОКРАТИЧЕСКАЯ РЕСПУБЛИКА", u"408"},
    {u"КОРЕЯ, РЕСПУБЛИКА", u"410"},
    {u"КУВЕЙТ", u"414"},
    {u"КИРГИЗИЯ", u"417"},
    {u"ЛАОССКАЯ НАРОДНО-ДЕМОКРАТИЧЕСКАЯ РЕСПУБЛИКА", u"418"},
    {u"ЛИВАН", u"422"},
    {u"ЛЕСОТО", u"426"},
    {u"ЛАТВИЯ", u"428"},
    {u"ЛИБЕРИЯ", u"430"},
    {u"ЛИВИЙСКАЯ АРАБСКАЯ ДЖАМАХИРИЯ", u"434"},
    {u"ЛИХТЕНШТЕЙН", u"438"},
    {u"ЛИТВА", u"440"},
    {u"ЛЮКСЕМБУРГ", u"442"},
    {u"МАКАО", u"446"},
    {u"МАДАГАСКАР", u"450"},
    {u"МАЛАВИ", u"454"},
    {u"МАЛАЙЗИЯ", u"458"},
    {u"МАЛЬДИВЫ", u"462"},
    {u"МАЛЬТА", u"470"},
    {u"МАРТИНИКА", u"474"},
    {u"МАВРИТАНИЯ", u"478"},
    {u"МАВРИКИЙ", u"480"},
    {u"МЕКСИКА", u"484"},
    {u"МОНАКО", u"492"},
    {u"МОНГОЛИЯ", u"496"},
    {u"МОЛДОВА, РЕСПУБЛИКА", u"498"},
    {u"ЧЕРНОГОРИЯ", u"499"},
    {u"МОНТСЕРРАТ", u"500"},
    {u"МАРОККО", u"504"},
    {u"МОЗАМБИК", u"508"},
    {u"ОМАН", u"512"},
    {u"НАМИБИЯ", u"516"},
    {u"НАУРУ", u"520"},
    {u"НЕПАЛ", u"524"},
    {u"НИДЕРЛАНДЫ", u"528"},
    {u"КЮРАСАО", u"531"},
    {u"АРУБА", u"533"},
    {u"СЕН-МАРТЕН (нидерландская часть)", u"534"},
    {u"БОНЭЙР, СИНТ-ЭСТАТИУС И САБА", u"535"},
    {u"НОВАЯ КАЛЕДОНИЯ", u"540"},
    {u"ВАНУАТУ", u"548"},
    {u"НОВАЯ ЗЕЛАНДИЯ", u"554"},
    {u"НИКАРАГУА", u"558"},
    {u"НИГЕРИЯ", u"566"},
    {u"НИГЕР", u"562"},
    {u"НИУЭ", u"570"},
    {u"ОСТРОВ НОРФОЛК", u"574"},
    {u"НОРВЕГИЯ", u"578"},
    {u"СЕВЕРНЫЕ МАРИАНСКИЕ ОСТРОВА", u"580"},
    {u"МАЛЫЕ ТИХООКЕАНСКИЕ ОТДАЛЕННЫЕ ОСТРОВА СОЕДИНЕННЫХ", u"581"},
    {u"МИКРОНЕЗИЯ, ФЕДЕРАТИВНЫЕ ШТАТЫ", u"583"},
    {u"МАРШАЛЛОВЫ ОСТРОВА", u"584"},
    {u"ПАЛАУ", u"585"},
    {u"ПАКИСТАН", u"586"},
    {u"ПАНАМА", u"591"},
    {u"ПАПУА-НОВАЯ ГВИНЕЯ", u"598"},
    {u"ПАРАГВАЙ", u"600"},
    {u"ПЕРУ", u"604"},
    {u"ФИЛИППИНЫ", u"608"},
    {u"ПИТКЕРН", u"612"},
    {u"ПОЛЬША", u"616"},
    {u"ПОРТУГАЛИЯ", u"620"},
    {u"ГВИНЕЯ-БИСАУ", u"624"},
    {u"ГВИНЕЯ", u"324"},
    {u"ТИМОР-ЛЕСТЕ", u"626"},
    {u"ПУЭРТО-РИКО", u"630"},
    {u"КАТАР", u"634"},
    {u"РЕЮНЬОН", u"638"},
    {u"РУМЫНИЯ", u"642"},
    {u"РОССИЯ", u"643"},
    {u"РУАНДА", u"646"},
    {u"СЕН-БАРТЕЛЕМИ", u"652"},
    {u"СВЯТАЯ ЕЛЕНА, ОСТРОВ ВОЗНЕСЕНИЯ, ТРИСТАН-ДА-КУНЬЯ", u"654"},
    {u"СЕНТ-КИТС И НЕВИС", u"659"},
    {u"АНГИЛЬЯ", u"660"},
    {u"СЕНТ-ЛЮСИЯ", u"662"},
    {u"СЕН-МАРТЕН", u"663"},
    {u"СЕН-ПЬЕР И МИКЕЛОН", u"666"},
    {u"СЕНТ-ВИНСЕНТ И ГРЕНАДИНЫ", u"670"},
    {u"САН-МАРИНО", u"674"},
    {u"САН-ТОМЕ И ПРИНСИПИ", u"678"},
    {u"САУДОВСКАЯ АРАВИЯ", u"682"},
    {u"СЕНЕГАЛ", u"686"},
    {u"СЕРБИЯ", u"688"},
    {u"СЕЙШЕЛЫ", u"690"},
    {u"СЬЕРРА-ЛЕОНЕ", u"694"},
    {u"СИНГАПУР", u"702"},
    {u"СЛОВАКИЯ", u"703"},
    {u"ВЬЕТНАМ", u"704"},
    {u"СЛОВЕНИЯ", u"705"},
    {u"СОМАЛИ", u"706"},
    {u"МАЛИ", u"466"},
    {u"ЮЖНАЯ АФРИКА", u"710"},
    {u"ЗИМБАБВЕ", u"716"},
    {u"ИСПАНИЯ", u"724"},
    {u"ЗАПАДНАЯ САХАРА", u"732"},
    {u"СУДАН", u"736"},
    {u"СУРИНАМ", u"740"},
    {u"ШПИЦБЕРГЕН И ЯН МАЙЕН", u"744"},
    {u"СВАЗИЛЕНД", u"748"},
    {u"ШВЕЦИЯ", u"752"},
    {u"ШВЕЙЦАРИЯ", u"756"},
    {u"СИРИЙСКАЯ АРАБСКАЯ РЕСПУБЛИКА", u"760"},
    {u"ТАДЖИКИСТАН", u"762"},
    {u"ТАИЛАНД", u"764"},
    {u"ТОГО", u"768"},
    {u"ТОКЕЛАУ", u"772"},
    {u"ТОНГА", u"776"},
    {u"ТРИНИДАД И ТОБАГО", u"780"},
    {u"ОБЪЕДИНЕННЫЕ АРАБСКИЕ ЭМИРАТЫ", u"784"},
    {u"ТУНИС", u"788"},
    {u"ТУРЦИЯ", u"792"},
    {u"ТУРКМЕНИЯ", u"795"},
    {u"ОСТРОВА ТЕРКС И КАЙКОС", u"796"},
    {u"ТУВАЛУ", u"798"},
    {u"УГАНДА", u"800"},
    {u"УКРАИНА", u"804"},
    {u"РЕСПУБЛИКА МАКЕДОНИЯ", u"807"},
    {u"ЕГИПЕТ", u"818"},
    {u"СОЕДИНЕННОЕ КОРОЛЕВСТВО", u"826"},
    {u"ГЕРНСИ", u"831"},
    {u"ДЖЕРСИ", u"832"},
    {u"ОСТРОВ МЭН", u"833"},
    {u"ТАНЗАНИЯ, ОБЪЕДИНЕННАЯ РЕСПУБЛИКА", u"834"},
    {u"СОЕДИНЕННЫЕ ШТАТЫ", u"840"},
    {u"ВИРГИНСКИЕ ОСТРОВА, США", u"850"},
    {u"БУРКИНА-ФАСО", u"854"},
    {u"УРУГВАЙ", u"858"},
    {u"УЗБЕКИСТАН", u"860"},
    {u"ВЕНЕСУЭЛА БОЛИВАРИАНСКАЯ РЕСПУБЛИКА", u"862"},
    {u"УОЛЛИС И ФУТУНА", u"876"},
    {u"САМОА", u"882"},
    {u"ЙЕМЕН", u"887"},
    {u"ЗАМБИЯ", u"894"},
    {u"АБХАЗИЯ", u"895"},
    {u"ЮЖНАЯ ОСЕТИЯ", u"896"},
};

const std::vector<std::u16string>& UpperKeys() {
  static const std::vector<std::u16string> Keys = [] {
    std::vector<std::u16string> R;
    for (const TDM::TCountry& C : kCountries) R.push_back(WideUpperCase(C.Key));
    return R;
  }();
  return Keys;
}

// The log lines and the message of a missing LibreOffice. The lines keep the wording users and
// their support already search their logs for, Excel and all.
constexpr std::u16string_view kOpenFailed = u"Ошибка открытия документа MS Excel: ";
constexpr std::u16string_view kSaveFailed = u"Ошибка сохранения преобразованного документа MS Excel: ";
constexpr std::u16string_view kTempFolderFailed = u"Не удалось создать директорию Mirelbo во временной директории Windows.";
constexpr char kNoOffice[] =
    "Для подготовки файлов .csv и книг .xlsx, которые программа не читает сама, нужен LibreOffice Calc, а программа "
    "soffice не найдена. "
    "Установите LibreOffice (пакет libreoffice-calc-nogui).";

// Extension as the input's name gives it: from the last dot of the last part, dot included.
std::u16string ExtractFileExt(const std::u16string& aName) {
  size_t P = aName.find_last_of(u"./");
  if (P == std::u16string::npos || aName[P] != u'.') return {};
  return aName.substr(P);
}

std::u16string NameWithoutExt(const std::u16string& aName) {
  size_t Slash = aName.rfind(u'/');
  std::u16string Name = Slash == std::u16string::npos ? aName : aName.substr(Slash + 1);
  return Name.substr(0, Name.size() - ExtractFileExt(Name).size());
}

std::u16string Quote(const std::u16string& aText) { return u"«" + aText + u"»"; }

// The user's own folder in a temporary folder that others can write into as well: it is used
// only when it is a real folder (no symbolic link) owned by us, and nobody else may enter it.
// Empty text when it can be used, else why not.
std::u16string PrivateFolderProblem(const std::u16string& aFolder) {
  const TPrivateFolderCheck Check = UsePrivateFolder(Utf16ToUtf8(aFolder));
  switch (Check.State) {
    case TPrivateFolderCheck::Ready:
      return {};
    case TPrivateFolderCheck::CannotMake:
      return u"не удалось создать временную папку " + Quote(aFolder) + u": " + SysErrorMessage(Check.Error);
    case TPrivateFolderCheck::IsLink:
      return u"на месте временной папки " + Quote(aFolder) + u" стоит символическая ссылка; папка не используется";
    case TPrivateFolderCheck::CannotOpen:
      return u"временная папка " + Quote(aFolder) + u" недоступна: " + SysErrorMessage(Check.Error);
    case TPrivateFolderCheck::NotAFolder:
      return u"временная папка " + Quote(aFolder) + u" недоступна";
    case TPrivateFolderCheck::OtherOwner:
      return u"временная папка " + Quote(aFolder) + u" принадлежит другому пользователю (uid " + IntToStr(Check.Owner) +
             u"); в неё программа ничего не пишет. Удалите её или укажите другую временную папку в переменной TMPDIR";
    case TPrivateFolderCheck::CannotClose:
      return u"временную папку " + Quote(aFolder) + u" не удалось закрыть от других пользователей: " +
             SysErrorMessage(Check.Error);
  }
  return {};
}

std::string FileUrl(const std::string& aPath) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string Url = "file://";
  for (unsigned char C : aPath) {
    bool Plain = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9');
    if (Plain || C == '/' || C == '-' || C == '.' || C == '_' || C == '~') {
      Url += static_cast<char>(C);
    } else {
      Url += '%';
      Url += kHex[C >> 4];
      Url += kHex[C & 15];
    }
  }
  return Url;
}

// At most aLimit bytes from the start of a regular file; nothing from anything else (a pipe
// named like a spreadsheet would otherwise block the program).
std::string ReadHead(const std::string& aPath, size_t aLimit) {
  std::string S;
  ReadFileHead(aPath, aLimit, S);
  return S;
}

// True when the bytes read as UTF-8 (a sequence cut off by the end of the sample counts).
bool LooksLikeUtf8(const std::string& aBytes) {
  size_t I = 0, N = aBytes.size();
  while (I < N) {
    unsigned char C = static_cast<unsigned char>(aBytes[I]);
    size_t Len = C < 0x80 ? 1 : (C >> 5) == 0x6 && C >= 0xC2 ? 2 : (C >> 4) == 0xE ? 3 : (C >= 0xF0 && C <= 0xF4) ? 4 : 0;
    if (Len == 0) return false;
    for (size_t K = 1; K < Len; ++K) {
      if (I + K >= N) return true;
      if ((static_cast<unsigned char>(aBytes[I + K]) & 0xC0) != 0x80) return false;
    }
    I += Len;
  }
  return true;
}

// LibreOffice reads a CSV file as Latin-1 unless told otherwise; ours are Russian: UTF-8 when the
// bytes are UTF-8, else windows-1251 as Excel on a Russian system reads them. Fields are split at
// commas and quoted with double quotes, as Excel's automation opens a CSV file.
std::string CsvImportFilter(const std::string& aInput) {
  bool Utf8 = LooksLikeUtf8(ReadHead(aInput, 1 << 20));
  return std::string("--infilter=Text - txt - csv (StarCalc):44,34,") + (Utf8 ? "76" : "34") + ",1";
}

struct TConversion {
  enum TStatus { Done, LoadFailed, NotWritten } Status = NotWritten;
  std::u16string Message;  // for the failures, Russian
  std::string Said;        // what LibreOffice itself said, in its English: for the event log only
  std::string Output;      // for Done: the ".xls" file LibreOffice wrote
};

// LibreOffice's own failure lines in the user's language, those the program can foresee; for the
// others it says in Russian what failed (the English goes to the event log).
std::u16string OfficeFailureText(const std::string& ASaid) {
  if (ASaid.find("could not be loaded") != std::string::npos)
    return u"LibreOffice не смог открыть файл: он повреждён или это не таблица.";
  if (ASaid.find("no export filter") != std::string::npos)
    return u"LibreOffice не смог сохранить файл как книгу Excel 97–2003 (.xls).";
  return u"LibreOffice сообщил об ошибке и не записал файл .xls (подробности — в журнале событий).";
}

// LibreOffice says what went wrong on lines beginning "Error: "; the rest it prints is chatter.
std::string ErrorLines(const std::string& aText) {
  std::string Said;
  size_t Start = 0;
  while (Start < aText.size()) {
    size_t End = aText.find('\n', Start);
    if (End == std::string::npos) End = aText.size();
    std::string Line = Trim(aText.substr(Start, End - Start));
    Start = End + 1;
    if (Line.rfind("Error:", 0) != 0) continue;
    if (!Said.empty()) Said += "; ";
    Said += Trim(Line.substr(6));
  }
  return Said;
}

TConversion Convert(const std::string& aOffice, const std::u16string& aInput, bool aCsv, const std::string& aWork,
                    std::chrono::milliseconds aLimit, uint64_t aMemoryLimit) {
  TConversion R;
  const std::string Profile = aWork + "profile";
  const std::string OutDir = aWork + "out";
  const std::string Messages = aWork + "soffice.log";
  // LibreOffice's own temporary folders (lu*.tmp) go where it is told to put them: into the run's
  // folder, which goes with the run whatever ends it. A LibreOffice killed on the time limit or
  // on an interruption cannot remove them itself.
  const std::string Temporary = aWork + "tmp";
  std::error_code Ec;
  fs::create_directory(Temporary, Ec);
  const std::vector<std::string> Environment = {"TMPDIR=" + Temporary, "TMP=" + Temporary, "TEMP=" + Temporary};
  // An absolute path cannot be taken for an option, whatever the file is called.
  fs::path Input = fs::absolute(fs::path(Utf16ToUtf8(aInput)), Ec);
  if (Ec) Input = fs::path(Utf16ToUtf8(aInput));

  std::vector<std::string> Args = {"--headless", "--norestore", "-env:UserInstallation=" + FileUrl(Profile)};
  if (aCsv) Args.push_back(CsvImportFilter(Input.string()));
  for (const char* A : {"--convert-to", "xls", "--outdir"}) Args.emplace_back(A);
  Args.push_back(OutDir);
  Args.push_back(Input.string());

  TChildOutcome Outcome;
  try {
    Outcome = RunWithTimeLimit(aOffice, Args, Messages, aLimit, aMemoryLimit, Environment);
  } catch (const std::system_error&) {
    // What the system said stays out of the user's message: it is English, and the Russian one
    // says what to do.
    throw EOfficeUnavailable(kNoOffice);
  }

  for (const fs::directory_entry& E : fs::directory_iterator(OutDir, Ec)) {
    if (E.is_regular_file(Ec) && E.path().extension() == ".xls") {
      R.Output = E.path().string();
      break;
    }
  }
  const std::string Said = ErrorLines(ReadHead(Messages, 64 * 1024));
  R.Said = Said;
  // Stopped on the user's request: nothing of it is used, the caller's folder goes with the run.
  if (Outcome.Interrupted) CheckInterrupt();
  if (Outcome.TimedOut) {
    long long Seconds = std::chrono::ceil<std::chrono::seconds>(aLimit).count();
    R.Message = u"LibreOffice не закончил преобразование за " + IntToStr(Seconds) + u" с и был остановлен.";
    return R;
  }
  if (!R.Output.empty()) {
    R.Status = TConversion::Done;
    return R;
  }
  // LibreOffice could not make a spreadsheet of the input: Excel's failure to open it.
  if (Said.find("could not be loaded") != std::string::npos || Said.find("no export filter") != std::string::npos)
    R.Status = TConversion::LoadFailed;
  if (!Said.empty()) {
    R.Message = OfficeFailureText(Said);
  } else if (Outcome.Exited) {
    R.Message = u"LibreOffice не записал файл .xls (код завершения " + IntToStr(Outcome.ExitCode) + u").";
  } else {
    R.Message = u"LibreOffice не записал файл .xls (остановлен сигналом " + IntToStr(Outcome.Signal) + u").";
  }
  return R;
}

}  // namespace

TDM::TDM(TLogWriter aWriteLog) : FWriteLog(std::move(aWriteLog)) {}

std::u16string TDM::GetGUID() {
  std::u16string Text;
  if (!CoCreateGuidText(Text)) return {};
  std::erase(Text, u'{');
  std::erase(Text, u'}');
  return Text;
}

std::u16string TDM::GetCountryCode(const std::u16string& aCountry) {
  const std::u16string U = WideUpperCase(aCountry);
  std::u16string Result;
  if (U.empty()) return Result;
  const std::vector<std::u16string>& Keys = UpperKeys();
  for (size_t I = 0; I < Keys.size(); ++I)
    if (Keys[I].find(U) != std::u16string::npos) Result = kCountries[I].Code;
  return Result;
}

std::span<const TDM::TCountry> TDM::CountryTable() { return kCountries; }

std::u16string TDM::GetTempDirectory() {
  return IncludeTrailingPathDelimiter(Utf8ToUtf16(TempFolder()));
}

std::u16string TDM::LowerCaseExtension(const std::u16string& aFileName) {
  std::u16string Ext = ExtractFileExt(aFileName);
  for (char16_t& C : Ext)
    if (C >= u'A' && C <= u'Z') C = static_cast<char16_t>(C - u'A' + u'a');
  return Ext;
}

std::u16string TDM::PrepareXLSFile(std::u16string& aFileName, TRunFolder& aRunFolder, TPrepareAs aPrepareAs) {
  std::u16string Result;
  if (aPrepareAs == TPrepareAs::ByExtension) {
    const std::u16string Ext = LowerCaseExtension(aFileName);
    if (Ext == u".csv") aPrepareAs = TPrepareAs::Csv;
    else if (Ext == u".xlsx") aPrepareAs = TPrepareAs::Workbook;
    else return Result;
  }
  const bool Csv = aPrepareAs == TPrepareAs::Csv;

  const std::string Office = FindProgramOnPath("soffice");
  if (Office.empty()) throw EOfficeUnavailable(kNoOffice);

  // Everything of this preparation goes into the run's own folder; without it nothing is written.
  Result = aRunFolder.Make();
  if (!Result.empty()) {
    FWriteLog(std::u16string(kTempFolderFailed));
    return Result;
  }
  const std::string Work = Utf16ToUtf8(aRunFolder.Path());
  TConversion Conv = Convert(Office, aFileName, Csv, Work, FConversionTimeLimit, FOfficeMemoryLimit);
  // LibreOffice's own words stay in the event log, for whoever looks into a failure.
  if (!Conv.Said.empty() && Conv.Status != TConversion::Done) FWriteLog(u"LibreOffice: " + Utf8ToUtf16(Conv.Said));
  // LibreOffice's profile (large), its output and temporary folders and its messages are of no
  // use once the copy has its place: the run's folder then holds the copy alone.
  struct TWorkFiles {
    const std::string& Work;
    ~TWorkFiles() {
      std::error_code Ignored;
      for (const char* Name : {"profile", "out", "tmp", "soffice.log"}) fs::remove_all(Work + Name, Ignored);
    }
  } WorkFiles{Work};
  if (Conv.Status == TConversion::LoadFailed) {
    Result = Conv.Message;
    FWriteLog(std::u16string(kOpenFailed) + Result);
    return Result;
  }

  aFileName = aRunFolder.Path() + NameWithoutExt(aFileName) + u".xls";
  if (Conv.Status != TConversion::Done) {
    Result = Conv.Message;
  } else if (const int Error = RenameIntoPlace(Conv.Output, Utf16ToUtf8(aFileName))) {
    Result = u"Не удалось записать " + Quote(aFileName) + u": " + SysErrorMessage(Error);
  }
  if (!Result.empty()) FWriteLog(std::u16string(kSaveFailed) + Result);
  return Result;
}

TRunFolder::~TRunFolder() {
  if (FPath.empty()) return;
  std::error_code Ignored;
  fs::remove_all(Utf16ToUtf8(FPath), Ignored);
}

std::u16string TRunFolder::PrivateFolder() {
  return TDM::GetTempDirectory() + u"Mirelbo-" + IntToStr(CurrentUserId());
}

std::u16string TRunFolder::Make() {
  if (!FPath.empty()) return {};
  const std::u16string Private = PrivateFolder();
  std::u16string Why = PrivateFolderProblem(Private);
  if (!Why.empty()) return Why;
  int Error = 0;
  const std::string Made = MakeUniqueFolder(Utf16ToUtf8(Private) + "/run-", Error);
  if (Made.empty()) return u"не удалось создать рабочую папку в " + Quote(Private) + u": " + SysErrorMessage(Error);
  FPath = Utf8ToUtf16(Made) + u"/";
  return {};
}

}  // namespace upd
