#include "common/AlignedBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

TEST(AllocateAligned, GivesWholeBlocksOnA4KiBBoundary)
{
    // The sizes the tool takes: a verified chunk, the download's block, the image's copy
    // buffer, and the odd sizes a small image's largest file may give.
    for (const size_t nSize : {size_t{0}, size_t{1}, size_t{2048}, size_t{4097}, size_t{131072},
                               size_t{1} << 20}) {
        const AlignedBytes block = AllocateAligned(nSize);
        ASSERT_TRUE(block) << nSize << " bytes";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % 4096, 0u)
            << nSize << " bytes: the kernel would copy into it at a fraction of its speed";
        std::memset(block.get(), 0x5A, nSize);  // every byte is the caller's (seen by ASan)
    }
}

TEST(AllocateAligned, SizeThatCannotBeRoundedGivesNothing)
{
    EXPECT_FALSE(AllocateAligned(std::numeric_limits<size_t>::max()))
        << "a size past the end of memory must read as memory that cannot be had";
}

}  // namespace
