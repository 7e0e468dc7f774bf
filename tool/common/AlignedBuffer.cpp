#include "common/AlignedBuffer.h"

#include <cstdlib>
#include <limits>

namespace {

constexpr size_t kAlignment = 4096;

}  // namespace

void AlignedFree::operator()(uint8_t* p) const
{
    std::free(p);
}

AlignedBytes AllocateAligned(size_t nSize)
{
    // aligned_alloc takes only whole multiples of the alignment, and one of them at least.
    if (nSize > std::numeric_limits<size_t>::max() - (kAlignment - 1)) {
        return AlignedBytes();
    }
    const size_t nRounded = nSize == 0 ? kAlignment : (nSize + kAlignment - 1) / kAlignment * kAlignment;
    return AlignedBytes(static_cast<uint8_t*>(std::aligned_alloc(kAlignment, nRounded)));
}
