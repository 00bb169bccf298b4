#pragma once
// Compound files ("OLE structured storage"): an .xls workbook is the stream "Workbook" in the
// root storage of one. TCFile opens a compound file, walks its whole tree once and offers it as
// TCFileStorage / TCFileStream objects; it can also build a new one (on disk or in memory).
// libgsf does the format work underneath; every failure it reports becomes an ECFileError.
//
//   TCFile F(cfCreateFromFile, u"/path/book.xls");              // or TCFile::CreateFromStream(S)
//   TCFileStream* W = F.Root()->FindStream("Workbook");          // letter case ignored
//   if (!W) throw EXLSError::CreateFmt(EXLS_STREAMNOTFOUND, "Workbook");

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "reader/Streams.h"
#include "workbook/XLSError.h"

// libgsf's objects, kept out of this header.
struct _GsfInput;
struct _GsfOutput;

namespace upd {

enum TCFileCreateMode { cfCreateNew, cfCreateFromFile, cfCreateNewInMemory };

class TCFile;

// A node of the tree. Its name is the element's UTF-16 name in the ANSI code page (only for
// lookup; characters the code page lacks become '?').
class TCFileItem {
 public:
  virtual ~TCFileItem() = default;
  TCFileItem(const TCFileItem&) = delete;
  TCFileItem& operator=(const TCFileItem&) = delete;
  const std::string& Name() const { return FName; }

 protected:
  explicit TCFileItem(std::string AName) : FName(std::move(AName)) {}
  std::string FName;
};

class TCFileStream : public TCFileItem {
 public:
  ~TCFileStream() override;

  // Reads up to ACount bytes at the position; returns the number read.
  int32_t Read(void* ABuffer, int32_t ACount);
  // Writes at the position (streams made by AddNewStream only); returns the number written.
  int32_t Write(const void* ABuffer, int32_t ACount);
  // Moves from the beginning (0), the position (1) or the end (2); returns the new position.
  // A move outside 0..Size is refused and the position stays.
  int64_t Seek(int64_t AOffset, int AOrigin);
  int64_t Size();
  int64_t Position();
  // Raises ECFileError ECFILE_STREAM_SETPOSITION when the stream cannot go there.
  void SetPosition(int64_t AValue);

  // True only when all 2 or 4 bytes were read (little-endian); false when ABuff is absent.
  // A failed read leaves *ABuff as it was.
  bool ReadWord(uint16_t* ABuff);
  bool ReadDWord(uint32_t* ABuff);
  // True when at least one byte was read: a short read counts as success.
  bool ReadBytes(void* ABuff, int32_t ASize);

  bool WriteByte(uint8_t AValue);
  bool WriteWord(uint16_t AValue);
  bool WriteDWord(uint32_t AValue);
  bool WriteBytes(const void* ABuff, int32_t ASize);

 private:
  friend class TCFileStorage;
  TCFileStream(std::string AName, TCFile* AFile, _GsfInput* AInput);
  TCFile* FFile;                 // the file this stream belongs to
  _GsfInput* FStream = nullptr;  // reading: an owned reference
  // Writing: the content, kept here until the root is committed (libgsf writes a compound
  // file in one go, one stream after the other).
  std::vector<uint8_t> FData;
  int64_t FPosition = 0;
};

class TCFileStorage : public TCFileItem {
 public:
  TCFileStorage();
  explicit TCFileStorage(std::string AName);  // CreateNew
  ~TCFileStorage() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError "List index (I) out of bounds" for a bad position.
  TCFileItem* GetItem(int I) const;

  // The first direct child, in enumeration order, whose name equals AName when both are
  // upper-cased in the ANSI code page; nullptr when there is none.
  TCFileItem* FindItem(std::string_view AName) const;
  // FindItem when the child found is a stream; nullptr otherwise.
  TCFileStream* FindStream(std::string_view AName) const;

  // Writing: a new child storage or stream (name in the ANSI code page, 1..31 UTF-16 units,
  // none of / \ : !, not equal to a sibling's name in any letter case). Failures raise
  // ECFILE_CREATE_STORAGE and ECFILE_CREATE_STREAM.
  TCFileStorage* AddNewStorage(std::string_view AName);
  TCFileStream* AddNewStream(std::string_view AName);
  // Writing: committing the root writes the whole file as it stands (again after later
  // changes, if committed again); the other storages go out with it. A storage opened for
  // reading has nothing to commit. Failure raises ECFILE_COMMIT_STORAGE.
  void Commit();

 private:
  friend class TCFile;
  // Frees the present children and walks AStorage (an infile), taking over the reference.
  void FillFromIStorage(_GsfInput* AStorage);
  bool NameTaken(const std::string& AUpperName) const;
  bool WriteTo(_GsfOutput* ADir) const;

  _GsfInput* FStorage = nullptr;  // reading: an owned reference to the infile
  TCFile* FFile = nullptr;        // the file being written (writing only)
  bool FIsRoot = false;
  std::vector<std::unique_ptr<TCFileItem>> FItems;
};

// Releases a libgsf (GObject) reference.
struct TGObjectUnref {
  void operator()(void* AObject) const;
};

// The byte array behind an in-memory compound file.
using TLockBytes = std::vector<uint8_t>;

class TCFile {
  struct FromStreamTag {};

 public:
  // cfCreateFromFile opens AFileName read-only and holds it with an exclusive lock until the
  // object is destroyed (ECFILE_OPEN_DOCFILE on any failure: missing, locked, not a compound
  // file, damaged). cfCreateNew creates AFileName for writing, cfCreateNewInMemory a file in
  // memory (AFileName unused); both raise ECFILE_CREATE_DOCFILE.
  TCFile(TCFileCreateMode ACreateMode, const std::u16string& AFileName);
  // Opens for reading a compound file whose bytes are AStream's, from position 0.
  // Raises ECFILE_CREATE_DOCFILE when the bytes are not a compound file.
  static std::unique_ptr<TCFile> CreateFromStream(TStream& AStream);
  TCFile(FromStreamTag, TStream& AStream);  // for CreateFromStream
  ~TCFile();
  TCFile(const TCFile&) = delete;
  TCFile& operator=(const TCFile&) = delete;

  TCFileStorage* Root() const { return FRoot.get(); }
  const std::u16string& Name() const { return FName; }
  // The bytes of an in-memory file (nullptr for files on disk). For a file being written
  // they are there once the root has been committed.
  const TLockBytes* LockBytes() const { return FInMemory ? &FBuffer : nullptr; }

  // Commits the root, then copies the bytes of an in-memory file to AStream in chunks of
  // 100000 bytes. Does nothing for files on disk.
  void SaveLockBytesToStream(TStream& AStream);

 private:
  friend class TCFileStorage;
  friend class TCFileStream;
  void OpenFromFile();
  void OpenFromLockBytes(TCFileErrorCode AError);
  // Reads the directory tree from FSource.
  void OpenSource(TCFileErrorCode AError);
  void CreateForWriting();
  // Writes the tree out (the root's Commit).
  void WriteOut();
  // Copies AStream from position 0 into the byte array in chunks of 100000 bytes.
  void ReadLockBytesFromStream(TStream& AStream);

  std::u16string FName;
  TFileHandle FLock;  // the open file holding the lock of an opened file
  bool FInMemory = false;
  // The bytes libgsf reads (a file below SetWholeReadLimit's size is read whole, so it cannot
  // change under the reader), or those it wrote in memory. Declared before the libgsf objects so that it outlives them.
  TLockBytes FBuffer;
  std::unique_ptr<_GsfInput, TGObjectUnref> FSource;  // the bytes as libgsf reads them
  std::unique_ptr<_GsfOutput, TGObjectUnref> FSink;   // a new file on disk, made at once
  bool FWriting = false;
  bool FDirty = false;  // changed since the last commit (or never committed)
  std::unique_ptr<TCFileStorage> FRoot;
};

// Files on disk of this many bytes or more are read through windows instead of whole into
// memory (16 MiB unless set). Returns the limit it replaces.
uint64_t SetWholeReadLimit(uint64_t ABytes);

// libgsf and GObject report damaged files as GLib log messages. They are dropped unless a
// handler is set here (for diagnostics); installed on the first TCFile.
using TCFileLogHandler = void (*)(const char* ADomain, const char* AMessage);
void SetCFileLogHandler(TCFileLogHandler AHandler);

}  // namespace upd
