#pragma once
// The zip package of an Office Open XML workbook, read through libzip, and its parts handed out
// one at a time as byte streams for the XML reader.
//
//   TZipPackage P = TZipPackage::FromFile(u"/path/book.xlsx", u"/path/book.xlsx");
//   if (auto Part = P.OpenPart("xl/workbook.xml")) { char B[4096]; while (Part->Read(B, 4096) > 0) ...; }
//
// The package is untrusted. What it may cost is bounded by the bytes it really holds:
//  - a part unpacks to at most MaxPartSize bytes, and a part above RatioFreeSize to at most
//    MaxRatio times its compressed size; all parts read in one open together to at most
//    MaxRatio times the size of the file (plus RatioFreeSize per part, for the small ones).
//    The sizes the zip directory claims are not believed: the bytes are counted as they come.
//  - part names are names inside the package only; nothing in the package ever becomes a path
//    of the file system.
// Every failure (not a zip, truncated, a part beyond the limits, a checksum that does not match,
// an encrypted part) raises EXLSError EXLS_XLSXDAMAGED naming the file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "reader/Streams.h"
#include "reader/XLSFileTypes.h"
#include "workbook/XLSError.h"

struct zip;
struct zip_file;

namespace upd {

struct TZipLimits {
  uint64_t MaxPartSize = uint64_t{1} << 31;
  uint64_t MaxRatio = 200;
  uint64_t RatioFreeSize = uint64_t{8} << 20;
};
// The limits every package opened from now on gets (tests lower them); returns the old ones.
TZipLimits SetZipLimits(const TZipLimits& ALimits);
TZipLimits ZipLimits();

// EXLS_XLSXDAMAGED for the file shown as ADisplayName, with AReason (Russian, no final stop).
EXLSError XLSXDamaged(const std::u16string& ADisplayName, const std::string& AReason);

class TZipPackage;

// One part being read. Read gives up to ACount bytes (0 at the end of the part); a part that
// goes beyond its limits or turns out damaged raises EXLS_XLSXDAMAGED.
class TZipPart {
 public:
  ~TZipPart();
  TZipPart(const TZipPart&) = delete;
  TZipPart& operator=(const TZipPart&) = delete;

  int64_t Read(char* ABuffer, int64_t ACount);
  const std::string& Name() const { return FName; }
  // The size the zip directory gives (which the limits keep honest), for progress.
  uint64_t DeclaredSize() const { return FDeclaredSize; }
  uint64_t BytesRead() const { return FRead; }

 private:
  friend class TZipPackage;
  TZipPart(TZipPackage* APackage, zip_file* AFile, std::string AName, uint64_t ADeclaredSize, uint64_t ALimit);
  TZipPackage* FPackage;
  zip_file* FFile;
  std::string FName;
  uint64_t FDeclaredSize;
  uint64_t FLimit;
  uint64_t FRead = 0;
};

class TZipPackage {
 public:
  // Opens the file (held exclusively while open, like the .xls reader holds its files); a file
  // that cannot be opened raises ECFileError ECFILE_OPEN_DOCFILE as for .xls files, one that
  // is no readable zip EXLS_XLSXDAMAGED.
  static std::unique_ptr<TZipPackage> FromFile(const std::u16string& AFileName, const std::u16string& ADisplayName);
  // The zip from a stream (read from position 0, its bytes copied).
  static std::unique_ptr<TZipPackage> FromStream(TStream& AStream, const std::u16string& ADisplayName);
  ~TZipPackage();
  TZipPackage(const TZipPackage&) = delete;
  TZipPackage& operator=(const TZipPackage&) = delete;

  const std::u16string& DisplayName() const { return FDisplayName; }
  // Part names without a leading "/", matched without regard to ASCII letter case as the
  // package format wants.
  bool HasPart(std::string_view AName) const;
  // The part, or nullptr when the package has none of that name.
  std::unique_ptr<TZipPart> OpenPart(std::string_view AName);
  [[noreturn]] void Fail(const std::string& AReason) const;

 private:
  friend class TZipPart;
  struct TSource;
  TZipPackage(std::unique_ptr<TSource> ASource, const std::u16string& ADisplayName);
  void Open();
  // Books bytes read from a part against the package's budget.
  void Spend(uint64_t ABytes);

  std::unique_ptr<TSource> FSource;
  std::u16string FDisplayName;
  zip* FZip = nullptr;
  // Lower-case part name -> entry index.
  std::unordered_map<std::string, uint64_t> FEntries;
  TZipLimits FLimits;
  uint64_t FBudget = 0;
};

}  // namespace upd
