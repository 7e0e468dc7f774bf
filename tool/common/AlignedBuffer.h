// AlignedBytes: a heap block that starts on a 4 KiB boundary, for buffers that carry a file's
// bytes in large pieces (the download's block, the image's copy).
//
// The kernel copies between the page cache and a buffer far faster when the buffer starts on a
// cache line: read() into a block 16 bytes past a page start, which is where glibc puts a large
// new[] of its own mmap, ran at a quarter of the speed. 4 KiB is a page here and a whole number
// of cache lines anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct AlignedFree {
    void operator()(uint8_t* p) const;
};

using AlignedBytes = std::unique_ptr<uint8_t[], AlignedFree>;

// nSize bytes, not cleared, starting on a 4 KiB boundary; 0 bytes give a block too. Empty when
// the memory cannot be had.
AlignedBytes AllocateAligned(size_t nSize);
