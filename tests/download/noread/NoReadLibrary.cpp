// A transfer library that lacks "Read": it loads, but cannot be bound. It counts every call to
// what it does export, so that a test can tell that the tool called none of them.
#include <cstdint>

namespace {
int g_nCalls = 0;
}

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int OpenDevice(uint16_t)
{
    ++g_nCalls;
    return 1;
}

EXPORT int Write(const uint8_t*, uint32_t, uint32_t* pdwTransferred, uint32_t)
{
    ++g_nCalls;
    *pdwTransferred = 0;
    return 0;
}

EXPORT int Close(void)
{
    ++g_nCalls;
    return 0;
}

EXPORT int NoReadLibraryCalls(void)
{
    return g_nCalls;
}
