#pragma once
// Text encodings: Windows code pages through ICU, UTF-8/UTF-16, and Unicode casing.
// Every conversion between 8-bit text and UTF-16 in the program goes through here.

#include <string>
#include <string_view>

namespace upd {

// The "system ANSI code page" of the designed platform. Our users are Russian, so it is 1251.
constexpr int kAnsiCodePage = 1251;
int GetACP();

// Bytes in code page ACodePage to UTF-16. Bytes the code page does not define become U+FFFD.
std::u16string AnsiToUnicode(std::string_view ABytes, int ACodePage = kAnsiCodePage);
// UTF-16 to code page ACodePage; characters it cannot hold become '?' (and *ALossy is set).
std::string UnicodeToAnsi(std::u16string_view AText, int ACodePage = kAnsiCodePage, bool* ALossy = nullptr);

// Bytes U+0000..U+00FF widened one to one: the 8-bit form of BIFF8 strings.
std::u16string WidenLatin1(std::string_view ABytes);

std::u16string Utf8ToUtf16(std::string_view AText);
std::string Utf16ToUtf8(std::u16string_view AText);

// The characters of UTF-16 text, counted as the schemas count a value's length: one beyond the
// first 65536, held in two units, is one character.
size_t CharacterCount(std::u16string_view AText);
// The first ACount characters (the whole text when it has no more), never half of one.
std::u16string_view FirstCharacters(std::u16string_view AText, size_t ACount);

// Full Unicode casing (root locale), as the platform's wide casing does.
std::u16string WideUpperCase(std::u16string_view AText);
std::u16string WideLowerCase(std::u16string_view AText);
// Casing of 8-bit text in a code page: decode, case, encode back.
std::string AnsiUpperCase(std::string_view ABytes, int ACodePage = kAnsiCodePage);
std::string AnsiLowerCase(std::string_view ABytes, int ACodePage = kAnsiCodePage);

// True when ICU knows a converter for this Windows code page.
bool IsCodePageSupported(int ACodePage);

}  // namespace upd
