#include "workbook/ItemPool.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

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

TLargeBlock AllocateLargeBlock(size_t ASize) {
  void* P = nullptr;
  if (ASize >= kHugePageSize) {
    const size_t Rounded = (ASize + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    P = std::aligned_alloc(kHugePageSize, Rounded);
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off or short, the block is simply made of small ones.
    if (P) madvise(P, Rounded, MADV_HUGEPAGE);
#endif
  } else {
    P = std::malloc(ASize);
  }
  if (!P) throw std::bad_alloc();
  return TLargeBlock(static_cast<std::byte*>(P));
}

TItemPool::TItemPool(size_t ABlockSize)
    : FBlockSize((std::max(ABlockSize, sizeof(TFreeBlock)) + alignof(std::max_align_t) - 1) /
                 alignof(std::max_align_t) * alignof(std::max_align_t)) {}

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
