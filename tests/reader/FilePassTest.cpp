/*
 * Checks how a workbook's FILEPASS data and a password lead to either a key or a particular error.
 * The helpers build the data from a fixed salt and verifier, run the check and turn its outcome
 * into a string, so the tests can put accepted and refused cases in one table. The last test goes
 * through a whole encrypted file instead, reading its records back with the right, a wrong and no
 * password.
 */
#include <gtest/gtest.h>

#include "CFileTestKit.h"
#include "reader/BiffStream.h"
#include "workbook/XLSError.h"

using namespace upd;
using namespace upd::test;

namespace {

// Fixed rather than random, so the same password gives the same bytes and key on each run.
constexpr TBIFF8Bytes16 kSalt = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr TBIFF8Bytes16 kVerifier = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                     0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};

// The digest that comes back with the record is dropped; a test that needs the key derives it
// again with BIFF8MakeDigest and the same salt.
std::string FilePassFor(std::u16string_view APassword) {
  TMD5Digest Ignored;
  return BIFF8MakeFilePass(APassword, kSalt, kVerifier, Ignored);
}

// The span only borrows the string's memory, so AData has to outlive it.
std::span<const uint8_t> Bytes(const std::string& AData) {
  return {reinterpret_cast<const uint8_t*>(AData.data()), AData.size()};
}

// The message CheckFilePassword raises, or "" with ADigest set when it accepts.
std::string Check(const std::string& AData, std::u16string_view APassword, TMD5Digest& ADigest) {
  // The prefixes show the type of the exception: a test that expects the bare message also fails
  // when the right text arrives as an EXLSError or ECFileError. The general handler has to stay
  // last, or it would catch derived types first.
  try {
    ADigest = CheckFilePassword(Bytes(AData), APassword);
    return "";
  } catch (const EXLSError& E) {
    return std::string("EXLSError: ") + E.what();
  } catch (const ECFileError& E) {
    return std::string("ECFileError: ") + E.what();
  } catch (const Exception& E) {
    return E.what();
  }
}

const std::u16string kDefault(kDefaultFilePassword);


}  // namespace

// A workbook protected with the default password opens whatever password is given, but the length
// limit still comes first: 15 characters pass, while 16 are refused even there. The reverse does
// not hold: a file set with "secret" opens neither with the default password nor with an empty
// one.
TEST(FilePass, ThePasswordGivenOrElseTheDefaultOneOpensTheWorkbook) {
  struct Case {
    std::u16string SetBy, Given;
    const char* Error;  // nullptr: accepted, with the key of SetBy
  } Cases[] = {
      {u"secret", u"secret", nullptr},
      {u"secret", u"Secret", kErrInvalidPassword},
      {u"secret", u"", kErrInvalidPassword},
      {u"secret", kDefault, kErrInvalidPassword},
      {kDefault, u"", nullptr},
      {kDefault, u"anything", nullptr},
      {kDefault, kDefault, nullptr},
      {u"", u"", nullptr},
      {u"", u"x", kErrInvalidPassword},
      {u"пароль", u"пароль", nullptr},
      {u"пароль", u"ПАРОЛЬ", kErrInvalidPassword},
      {u"123456789012345", u"123456789012345", nullptr},
      {u"1234567890123456", u"1234567890123456", kErrPasswordLength},
      {kDefault, u"1234567890123456", kErrPasswordLength},
  };
  for (const Case& C : Cases) {
    // Each UTF-16 unit is cut to its low byte, which is good enough for a trace label: U+043F
    // shows as '?', 0x3F.
    SCOPED_TRACE(std::string(C.SetBy.begin(), C.SetBy.end()) + " / " + std::string(C.Given.begin(), C.Given.end()));
    TMD5Digest Digest{};
    std::string Error = Check(FilePassFor(C.SetBy), C.Given, Digest);
    EXPECT_EQ(Error, C.Error ? C.Error : "");
    if (!C.Error) {
      // The key must come from the password that made the file, not the one given: for the default
      // password with "anything" it is the default one's digest.
      EXPECT_EQ(Digest, BIFF8MakeDigest(C.SetBy, kSalt));
    }
  }
}

TEST(FilePass, OnlyTheRC4KindIsSupported) {
  // Everything after the six bytes of kind and version, so the cases can put another header before
  // a valid RC4 body. Literals holding zero bytes need the explicit length, or the string would
  // end at the first zero.
  const std::string Rc4Tail = FilePassFor(u"x").substr(6);
  struct Case {
    const char* What;
    std::string Data;
    const char* Error;
    int Method;
  } Cases[] = {
      {"XOR obfuscation", std::string("\x00\x00\x4A\x51\x1A\xCC", 6), kErrEncryptionNotSupported, -1},
      {"unknown kind", std::string("\x02\x00\x01\x00\x01\x00", 6) + Rc4Tail, kErrEncryptionNotSupported, -1},
      {"no data", "", kErrEncryptionNotSupported, -1},
      {"one byte", "\x01", kErrEncryptionNotSupported, -1},
      {"RC4 CryptoAPI 2.2", std::string("\x01\x00\x02\x00\x02\x00", 6) + Rc4Tail, kErrStrongEncryption, -1},
      {"RC4 CryptoAPI 4.2", std::string("\x01\x00\x04\x00\x02\x00", 6) + Rc4Tail, kErrStrongEncryption, -1},
      {"version cut off", std::string("\x01\x00\x01\x00", 4), kErrStrongEncryption, -1},
      {"RC4 with the verifier cut off", FilePassFor(kDefault).substr(0, 40), kErrInvalidPassword, 10},
      {"RC4, default password", FilePassFor(kDefault), "", 0},
      {"RC4, user password", FilePassFor(u"x"), kErrInvalidPassword, 10},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    TMD5Digest Digest;
    EXPECT_EQ(Check(C.Data, u"", Digest), C.Error);
    // The method is found without a password: 0 when the default one fits, 10 when a user password
    // is needed or the verifier is cut short, -1 for kinds that cannot be read.
    EXPECT_EQ(FilePassProtectionMethod(Bytes(C.Data)), C.Method);
  }
}

// The password has 23 characters, over the limit of 15, so both errors apply and the result shows
// which check runs first.
TEST(FilePass, TheKindIsCheckedBeforeThePasswordLength) {
  TMD5Digest Digest;
  EXPECT_EQ(Check(std::string("\x00\x00\x4A\x51\x1A\xCC", 6), u"a password far too long", Digest), kErrEncryptionNotSupported);
}

TEST(FilePass, TheKeyOpensTheRecordsOfTheWorkbook) {
  // The whole path the reader takes: FILEPASS checked, its key handed to the stream.
  std::string File = MakeEncryptedWorkbookFile({{0x0809, std::string(16, 'b')}, {0x0042, "\xB0\x04"}, {0x000A, ""}}, u"secret");
  std::vector<TReadRecord> Got = ReadAllRecords(File, u"secret");
  // Three records went in and four come out: the added FILEPASS moves the 0x0042 record from index
  // 1 to 2.
  ASSERT_EQ(Got.size(), 4u);
  EXPECT_EQ(Got[2].Data, "\xB0\x04");
  try {
    ReadAllRecords(File, u"wrong");
    // Without this, a read that raised nothing would let the test pass.
    ADD_FAILURE() << "opened with a wrong password";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), kErrInvalidPassword);
  }
  // A workbook encrypted without a user password needs none.
  std::string Plainly = MakeEncryptedWorkbookFile({{0x0809, std::string(16, 'b')}, {0x0042, "\xB0\x04"}}, kDefault);
  EXPECT_EQ(ReadAllRecords(Plainly, u"").at(2).Data, "\xB0\x04");
}
