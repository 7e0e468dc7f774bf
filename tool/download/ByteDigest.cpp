#include "download/ByteDigest.h"

#include <xxhash.h>
// On x86 the library reaches for AVX2 only through its dispatching entry points, which this
// header puts in the place of the plain ones: three times as fast here, on every byte of a
// download twice.
#if (defined(__x86_64__) || defined(__i386__)) && __has_include(<xxh_x86dispatch.h>)
#include <xxh_x86dispatch.h>
#endif

ByteDigest::~ByteDigest()
{
    XXH3_freeState(m_pState);
}

bool ByteDigest::Start()
{
    if (m_pState == nullptr) {
        m_pState = XXH3_createState();
    }
    return m_pState != nullptr && XXH3_64bits_reset(m_pState) == XXH_OK;
}

void ByteDigest::Add(const void* pBytes, size_t nCount)
{
    XXH3_64bits_update(m_pState, pBytes, nCount);
}

uint64_t ByteDigest::Value() const
{
    return XXH3_64bits_digest(m_pState);
}
