/*
 * Converts text between byte code pages, UTF-8 and UTF-16 through ICU, and counts, cuts and
 * case-maps UTF-16 text. Code page work goes through a per-thread cache of converters, which falls
 * back to kAnsiCodePage for a page ICU can't open. Conversions don't report failure by throwing:
 * undecodable input ends up as a substitute character, as Latin-1 widening or as '?'. Case mapping
 * of bytes goes through UTF-16 and back.
 */
#include "platform/CodePage.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <map>
#include <memory>
#include <vector>

namespace upd {

int GetACP() { return kAnsiCodePage; }

namespace {

struct ConverterCloser {
  void operator()(UConverter* C) const { ucnv_close(C); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU knows Windows code pages under several aliases; try the common ones.
UConverter* OpenConverter(int ACodePage) {
  // For 1251 the names tried in turn are windows-1251, cp1251 and ibm-1251; the first that opens
  // wins, and the caller owns the result.
  const std::string N = std::to_string(ACodePage);
  std::vector<std::string> Names;
  if (ACodePage == 65001) Names = {"UTF-8"};
  else if (ACodePage == 1200) Names = {"UTF-16LE"};
  else if (ACodePage == 20127) Names = {"US-ASCII"};
  else if (ACodePage == 28591) Names = {"ISO-8859-1"};
  else Names = {"windows-" + N, "cp" + N, "ibm-" + N};
  for (const auto& Name : Names) {
    UErrorCode Err = U_ZERO_ERROR;
    UConverter* C = ucnv_open(Name.c_str(), &Err);
    if (U_SUCCESS(Err) && C) return C;
    if (C) ucnv_close(C);
  }
  return nullptr;
}

// Converters are costly to open; keep one per code page for the thread's life.
UConverter* Converter(int ACodePage) {
  // A UConverter carries conversion state and must not be shared between threads at once, hence
  // one cache for each thread.
  thread_local std::map<int, ConverterPtr> Cache;
  auto It = Cache.find(ACodePage);
  if (It == Cache.end()) {
    UConverter* C = OpenConverter(ACodePage);
    // The recursion goes one level deep, since kAnsiCodePage itself skips this line. If that page
    // can't be opened either, a null is cached and callers must handle it.
    if (!C && ACodePage != kAnsiCodePage) return Converter(kAnsiCodePage);
    It = Cache.emplace(ACodePage, ConverterPtr(C)).first;
  }
  return It->second.get();
}

}  // namespace

bool IsCodePageSupported(int ACodePage) {
  // Opens directly instead of asking Converter, whose fallback would hide an unknown page.
  UConverter* C = OpenConverter(ACodePage);
  if (C) ucnv_close(C);
  return C != nullptr;
}

std::u16string AnsiToUnicode(std::string_view ABytes, int ACodePage) {
  if (ABytes.empty()) return {};
  UConverter* C = Converter(ACodePage);
  if (!C) return WidenLatin1(ABytes);
  ucnv_reset(C);
  std::u16string Out(ABytes.size() * 2 + 4, u'\0');
  UErrorCode Err = U_ZERO_ERROR;
  int32_t Len = ucnv_toUChars(C, Out.data(), static_cast<int32_t>(Out.size()), ABytes.data(),
                              static_cast<int32_t>(ABytes.size()), &Err);
  // On overflow ICU returns the length it needs, so the second pass fits; the extra unit leaves
  // room for a terminator.
  if (Err == U_BUFFER_OVERFLOW_ERROR) {
    Out.assign(static_cast<size_t>(Len) + 1, u'\0');
    Err = U_ZERO_ERROR;
    ucnv_reset(C);
    Len = ucnv_toUChars(C, Out.data(), static_cast<int32_t>(Out.size()), ABytes.data(),
                        static_cast<int32_t>(ABytes.size()), &Err);
  }
  if (U_FAILURE(Err)) return WidenLatin1(ABytes);
  Out.resize(static_cast<size_t>(Len));
  return Out;
}

std::string UnicodeToAnsi(std::u16string_view AText, int ACodePage, bool* ALossy) {
  if (ALossy) *ALossy = false;
  if (AText.empty()) return {};
  UConverter* C = Converter(ACodePage);
  std::string Out;
  Out.reserve(AText.size());
  if (!C) {
    for (char16_t Ch : AText) {
      if (Ch < 0x80) Out.push_back(static_cast<char>(Ch));
      else { Out.push_back('?'); if (ALossy) *ALossy = true; }
    }
    return Out;
  }
  // Convert one code point at a time so that what the code page lacks becomes exactly one '?'.
  char Buf[16];
  for (size_t I = 0; I < AText.size();) {
    size_t Len = 1;
    if (U16_IS_LEAD(AText[I]) && I + 1 < AText.size() && U16_IS_TRAIL(AText[I + 1])) Len = 2;
    UErrorCode Err = U_ZERO_ERROR;
    ucnv_reset(C);
    // With the stop callback an unmappable character gives an error instead of the converter's own
    // substitute, so the loss can be seen and reported.
    ucnv_setFromUCallBack(C, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &Err);
    Err = U_ZERO_ERROR;
    int32_t N = ucnv_fromUChars(C, Buf, sizeof Buf, AText.data() + I, static_cast<int32_t>(Len), &Err);
    if (U_FAILURE(Err) || N <= 0) {
      Out.push_back('?');
      if (ALossy) *ALossy = true;
    } else {
      Out.append(Buf, static_cast<size_t>(N));
    }
    // A surrogate pair moves on by two units and so costs one '?', not two.
    I += Len;
  }
  return Out;
}

std::u16string WidenLatin1(std::string_view ABytes) {
  std::u16string Out(ABytes.size(), u'\0');
  // The unsigned cast prevents sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
  for (size_t I = 0; I < ABytes.size(); ++I) Out[I] = static_cast<unsigned char>(ABytes[I]);
  return Out;
}

std::u16string Utf8ToUtf16(std::string_view AText) {
  if (AText.empty()) return {};
  int32_t Len = 0;
  UErrorCode Err = U_ZERO_ERROR;
  // This pass only measures and ends in an overflow error. Err must be cleared before the next
  // call, as ICU functions do nothing when entered with a failure.
  u_strFromUTF8WithSub(nullptr, 0, &Len, AText.data(), static_cast<int32_t>(AText.size()), 0xFFFD, nullptr, &Err);
  std::u16string Out(static_cast<size_t>(Len), u'\0');
  Err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(Out.data(), Len, &Len, AText.data(), static_cast<int32_t>(AText.size()), 0xFFFD, nullptr, &Err);
  return Out;
}

std::string Utf16ToUtf8(std::u16string_view AText) {
  if (AText.empty()) return {};
  int32_t Len = 0;
  UErrorCode Err = U_ZERO_ERROR;
  // Measures first, then fills. A lone surrogate becomes U+FFFD, three bytes in UTF-8.
  u_strToUTF8WithSub(nullptr, 0, &Len, AText.data(), static_cast<int32_t>(AText.size()), 0xFFFD, nullptr, &Err);
  std::string Out(static_cast<size_t>(Len), '\0');
  Err = U_ZERO_ERROR;
  u_strToUTF8WithSub(Out.data(), Len, &Len, AText.data(), static_cast<int32_t>(AText.size()), 0xFFFD, nullptr, &Err);
  return Out;
}

size_t CharacterCount(std::u16string_view AText) {
  size_t Count = 0;
  for (size_t I = 0; I < AText.size(); ++I, ++Count)
    if (U16_IS_LEAD(AText[I]) && I + 1 < AText.size() && U16_IS_TRAIL(AText[I + 1])) ++I;
  return Count;
}

std::u16string_view FirstCharacters(std::u16string_view AText, size_t ACount) {
  size_t End = 0;
  for (; End < AText.size() && ACount > 0; ++End, --ACount)
    if (U16_IS_LEAD(AText[End]) && End + 1 < AText.size() && U16_IS_TRAIL(AText[End + 1])) ++End;
  // The result points into the caller's text and must not outlive it. A pair is never split, and a
  // count beyond the end gives the whole text.
  return AText.substr(0, End);
}

namespace {
template <typename F>
std::u16string CaseMap(std::u16string_view AText, F Fn) {
  if (AText.empty()) return {};
  std::u16string Out(AText.size() + 8, u'\0');
  UErrorCode Err = U_ZERO_ERROR;
  int32_t Len = Fn(Out.data(), static_cast<int32_t>(Out.size()), AText.data(), static_cast<int32_t>(AText.size()), "", &Err);
  // Mapping can lengthen text: nine ß become eighteen S, one more than the 17 units reserved, so
  // the second pass uses the reported length.
  if (Err == U_BUFFER_OVERFLOW_ERROR) {
    Out.assign(static_cast<size_t>(Len), u'\0');
    Err = U_ZERO_ERROR;
    Len = Fn(Out.data(), Len, AText.data(), static_cast<int32_t>(AText.size()), "", &Err);
  }
  if (U_FAILURE(Err)) return std::u16string(AText);
  Out.resize(static_cast<size_t>(Len));
  return Out;
}
}  // namespace

std::u16string WideUpperCase(std::u16string_view AText) { return CaseMap(AText, u_strToUpper); }
std::u16string WideLowerCase(std::u16string_view AText) { return CaseMap(AText, u_strToLower); }

// The byte length may change: in windows-1252 the single byte of ß becomes two, SS.
std::string AnsiUpperCase(std::string_view ABytes, int ACodePage) {
  return UnicodeToAnsi(WideUpperCase(AnsiToUnicode(ABytes, ACodePage)), ACodePage);
}
std::string AnsiLowerCase(std::string_view ABytes, int ACodePage) {
  return UnicodeToAnsi(WideLowerCase(AnsiToUnicode(ABytes, ACodePage)), ACodePage);
}

}  // namespace upd
