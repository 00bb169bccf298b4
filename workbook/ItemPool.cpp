/*
 * Serves fixed-size blocks cut from larger chunks, under one mutex per pool. Allocate takes a
 * freed block first, then the unused rest of the newest chunk, and only then a new chunk from
 * AllocateLargeBlock. Free threads blocks onto the list Allocate draws from, and drops every chunk
 * once no block is live. Mapped chunks are counted in a process-wide total.
 */
#include "workbook/ItemPool.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/Memory.h"

namespace upd {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBypass = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBypass = true;
#else
constexpr bool kBypass = false;
#endif
#else
constexpr bool kBypass = false;
#endif
}  // namespace

namespace {
std::atomic<size_t> GMappedBytes{0};
}  // namespace

void TLargeBlockDeleter::operator()(std::byte* APtr) const noexcept {
  if (!APtr) return;
  if (Mapped) {
    UnmapBlock(APtr, Mapped);
    GMappedBytes.fetch_sub(Mapped, std::memory_order_relaxed);
  } else {
    std::free(APtr);
  }
}

size_t MappedLargeBlockBytes() { return GMappedBytes.load(std::memory_order_relaxed); }

TLargeBlock AllocateLargeBlock(size_t ASize) {
  if (ASize < kHugePageSize) {
    void* P = std::malloc(ASize);
    if (!P) throw std::bad_alloc();
    return TLargeBlock(static_cast<std::byte*>(P));
  }
  // Rounds up to whole huge pages: 3 MiB maps 4 MiB. The deleter keeps the rounded size, which
  // unmapping and the total both need.
  const size_t Size = (ASize + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* Block = MapAlignedBlock(Size, kHugePageSize);
  if (!Block) throw std::bad_alloc();
  GMappedBytes.fetch_add(Size, std::memory_order_relaxed);
  return TLargeBlock(static_cast<std::byte*>(Block), TLargeBlockDeleter{Size});
}

// The stride must hold a free-list link and keep every block aligned: 40 bytes at alignment 8 stay
// 40, at 16 they become 48.
TItemPool::TItemPool(size_t ABlockSize, size_t AAlignment)
    : FBlockSize((std::max(ABlockSize, sizeof(TFreeBlock)) + std::max(AAlignment, alignof(TFreeBlock)) - 1) /
                 std::max(AAlignment, alignof(TFreeBlock)) * std::max(AAlignment, alignof(TFreeBlock))) {}

TItemPool::~TItemPool() = default;

void* TItemPool::Allocate(size_t ASize) {
  if (ASize > FBlockSize) throw std::bad_alloc();
  if constexpr (kBypass) return ::operator new(ASize);
  std::lock_guard<std::mutex> Guard(FLock);
  void* Block;
  if (FFree) {
    Block = FFree;
    FFree = FFree->Next;
  } else {
    if (FNext == FEnd) {
      const size_t Size = FChunks.size() < kSmallChunks ? kSmallChunk : kHugePageSize;
      FChunks.push_back(AllocateLargeBlock(Size));
      FHeld += Size;
      FNext = FChunks.back().get();
      // Ends on a whole block, so FNext meets FEnd exactly: 64 KiB holds 1638 blocks of 40 bytes
      // and leaves 16 bytes unused.
      FEnd = FNext + Size / FBlockSize * FBlockSize;
    }
    Block = FNext;
    FNext += FBlockSize;
  }
  ++FLive;
  return Block;
}

void TItemPool::Free(void* ABlock) noexcept {
  if (!ABlock) return;
  if constexpr (kBypass) {
    ::operator delete(ABlock);
    return;
  }
  std::lock_guard<std::mutex> Guard(FLock);
  if (--FLive == 0) {
    // Nothing lives in the pool any more: every chunk goes back to the heap.
    FChunks.clear();
    FChunks.shrink_to_fit();
    FHeld = 0;
    // The free list and the carving pointers led into the chunks just released.
    FFree = nullptr;
    FNext = FEnd = nullptr;
    return;
  }
  auto* F = static_cast<TFreeBlock*>(ABlock);
  F->Next = FFree;
  FFree = F;
}

size_t TItemPool::HeldBytes() const {
  std::lock_guard<std::mutex> Guard(FLock);
  return FHeld;
}

}  // namespace upd
