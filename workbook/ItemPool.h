#pragma once
// Storage for the many small, equally sized objects of the model (cells): blocks carved from
// chunks and handed back to a free list, instead of one heap allocation each. A workbook of a
// million cells then costs no allocator header per cell and no search of the heap, and freeing a
// sheet is a walk down a list. When the last block of a pool is freed, its chunks go back to the
// system, so memory does not stay with the program after the workbooks are gone.
//
// The first chunks are 64 KiB; once a pool holds a few megabytes it takes 2 MiB chunks that the
// kernel may back with huge pages, since faulting in a large model page by page costs more than
// reading the file it came from.
//
// Under AddressSanitizer the pool hands every request to the heap, so that a cell used after it
// was destroyed is still reported.

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace upd {

// Frees a block of AllocateLargeBlock: from the heap, or mapped on its own (Mapped bytes).
struct TLargeBlockDeleter {
  size_t Mapped = 0;
  void operator()(std::byte* APtr) const noexcept;
};
using TLargeBlock = std::unique_ptr<std::byte[], TLargeBlockDeleter>;

// ASize bytes; from 2 MiB on mapped on their own (zeroed), 2 MiB aligned and offered to the
// kernel for huge pages, else from the heap (uninitialised). Raises std::bad_alloc.
TLargeBlock AllocateLargeBlock(size_t ASize);
constexpr size_t kHugePageSize = 2 * 1024 * 1024;
// Bytes of the blocks mapped by AllocateLargeBlock that are alive (for memory measurements:
// the allocator's own statistics do not see them).
size_t MappedLargeBlockBytes();

class TItemPool {
 public:
  // Blocks of ABlockSize bytes, each aligned to AAlignment (a power of two): the alignment of the
  // one type the pool holds, so that a 40-byte cell does not take 48.
  explicit TItemPool(size_t ABlockSize, size_t AAlignment = alignof(std::max_align_t));
  ~TItemPool();
  TItemPool(const TItemPool&) = delete;
  TItemPool& operator=(const TItemPool&) = delete;

  // A block of the pool's size (ASize must not exceed it); raises std::bad_alloc.
  void* Allocate(size_t ASize);
  void Free(void* ABlock) noexcept;

  // Bytes held from the system, in use or not (for memory measurements).
  size_t HeldBytes() const;

 private:
  static constexpr size_t kSmallChunk = 64 * 1024;
  static constexpr size_t kSmallChunks = 32;  // then huge chunks: past 2 MiB held
  struct TFreeBlock {
    TFreeBlock* Next;
  };

  const size_t FBlockSize;
  mutable std::mutex FLock;
  std::vector<TLargeBlock> FChunks;
  size_t FHeld = 0;
  TFreeBlock* FFree = nullptr;
  std::byte* FNext = nullptr;  // unused rest of the newest chunk
  std::byte* FEnd = nullptr;
  size_t FLive = 0;
};

}  // namespace upd
