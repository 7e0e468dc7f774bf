#include "common/AlignedBuffer.h"

#include <limits>
#include <new>

namespace {

constexpr std::align_val_t kAlignment{4096};
constexpr size_t kAlignmentBytes = static_cast<size_t>(kAlignment);

}  // namespace

void AlignedFree::operator()(uint8_t* p) const
{
    ::operator delete(p, kAlignment);
}

AlignedBytes AllocateAligned(size_t nSize)
{
    // Whole pages, one at least: the block ends where a page does, as it begins.
    if (nSize > std::numeric_limits<size_t>::max() - (kAlignmentBytes - 1)) {
        return AlignedBytes();
    }
    const size_t nRounded =
        nSize == 0 ? kAlignmentBytes : (nSize + kAlignmentBytes - 1) / kAlignmentBytes * kAlignmentBytes;
    return AlignedBytes(static_cast<uint8_t*>(::operator new(nRounded, kAlignment, std::nothrow)));
}
