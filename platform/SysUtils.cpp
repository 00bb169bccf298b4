/*
 * Trims text, writes numbers as UTF-16 and turns errno values into Russian phrases. The Trim
 * functions and IsBlank share one template and differ only in which ends it cuts. Nothing here
 * keeps state between calls.
 */
#include "platform/SysUtils.h"

#include <cerrno>

namespace upd {

EListError EListError::OutOfBounds(long long AIndex, bool AWithBang) {
  std::string Msg = "List index (" + std::to_string(AIndex) + ") out of bounds";
  if (AWithBang) Msg += " !";
  return EListError(Msg);
}

namespace {
template <typename S>
S TrimImpl(const S& Str, bool ALeft, bool ARight) {
  // What stays is the range from B up to, not including, E. Codes are compared unsigned, so the
  // UTF-8 byte 0xD0, negative in a signed char, counts as 208 and is kept. In blank text B reaches
  // E and the result is empty.
  size_t B = 0, E = Str.size();
  if (ALeft)
    while (B < E && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(Str[B])) <= 32) ++B;
  if (ARight)
    while (E > B && static_cast<uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(Str[E - 1])) <= 32) --E;
  return Str.substr(B, E - B);
}
}  // namespace

std::u16string Trim(const std::u16string& S) { return TrimImpl(S, true, true); }
std::u16string TrimLeft(const std::u16string& S) { return TrimImpl(S, true, false); }
std::u16string TrimRight(const std::u16string& S) { return TrimImpl(S, false, true); }
std::string Trim(const std::string& S) { return TrimImpl(S, true, true); }
bool IsBlank(const std::u16string& S) { return TrimImpl(S, true, true).empty(); }

std::u16string IntToStr(long long AValue) {
  std::string S = std::to_string(AValue);
  // Digits and the minus sign are ASCII, so each char widens to exactly one UTF-16 unit.
  return std::u16string(S.begin(), S.end());
}

std::u16string SysErrorMessage(int AError) {
  switch (AError) {
    case EACCES: case EPERM: return u"нет прав доступа";
    case ENOENT: return u"такой папки или файла нет";
    case ENOTDIR: return u"часть пути не является папкой";
    case EISDIR: return u"на этом месте находится папка";
    case ENOSPC: return u"на диске нет места";
    case EDQUOT: return u"превышена дисковая квота";
    case EROFS: return u"диск доступен только для чтения";
    case ENAMETOOLONG: return u"слишком длинный путь";
    case ELOOP: return u"в пути символическая ссылка";
    case EEXIST: return u"такое имя уже занято";
    case EIO: return u"ошибка ввода-вывода (диск неисправен или отключён)";
    case EMFILE: case ENFILE: return u"открыто слишком много файлов";
    case ENOMEM: return u"не хватает памяти";
    case EBUSY: case ETXTBSY: return u"файл занят";
    // A number with no phrase of its own is still shown, as its digits.
    default: return u"системная ошибка " + IntToStr(AError);
  }
}

}  // namespace upd
