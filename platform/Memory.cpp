/*
 * Maps anonymous memory on a chosen boundary by taking one alignment too much and unmapping the
 * surplus at both ends, then advises huge pages for what is left.
 */
#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace upd {

void* MapAlignedBlock(size_t ASize, size_t AAlignment) {
  // Mapped with room to spare, then cut to the boundary at both ends.
  void* Raw = mmap(nullptr, ASize + AAlignment, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Raw == MAP_FAILED) return nullptr;
  const uintptr_t Begin = reinterpret_cast<uintptr_t>(Raw);
  // Rounds up to the boundary: with alignment 0x200000, 0x101000 becomes 0x200000. The mask works
  // only for powers of two.
  const uintptr_t Aligned = (Begin + AAlignment - 1) & ~(uintptr_t{AAlignment} - 1);
  if (Aligned > Begin) munmap(Raw, Aligned - Begin);
  const uintptr_t End = Begin + ASize + AAlignment;
  if (End > Aligned + ASize) munmap(reinterpret_cast<void*>(Aligned + ASize), End - (Aligned + ASize));
  AdviseHugePages(reinterpret_cast<void*>(Aligned), ASize);
  return reinterpret_cast<void*>(Aligned);
}

void UnmapBlock(void* ABlock, size_t ASize) { munmap(ABlock, ASize); }

void AdviseHugePages(const void* AData, size_t ASize) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = 2 * 1024 * 1024;
  // The start is rounded up and the end down, so a block without a whole 2 MiB stretch gets no
  // advice.
  const uintptr_t Begin = (reinterpret_cast<uintptr_t>(AData) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t End = (reinterpret_cast<uintptr_t>(AData) + ASize) & ~(kHuge - 1);
  if (End > Begin) madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_HUGEPAGE);
#else
  (void)AData;
  (void)ASize;
#endif
}

}  // namespace upd
