#pragma once
// Large blocks of memory straight from the system, for the pools and buffers that hold a big
// workbook: huge pages where the system has them.

#include <cstddef>

namespace upd {

// A zeroed block of ASize bytes (a multiple of AAlignment, itself a power of two) that starts on
// an AAlignment boundary, advised to be backed by huge pages; nullptr when the system has no
// memory to give. Given back with UnmapBlock.
void* MapAlignedBlock(size_t ASize, size_t AAlignment);
void UnmapBlock(void* ABlock, size_t ASize);

// Asks the system to back the whole 2 MiB stretches inside the block with huge pages instead of
// faulting it in 4 KiB at a time. Advice only: where huge pages are off, nothing changes.
void AdviseHugePages(const void* AData, size_t ASize);

}  // namespace upd
