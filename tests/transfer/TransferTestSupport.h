// What the transfer library's tests share: the values the tool passes, the check that nothing
// moves while no device is open, the naming of table rows, and the one-at-a-time rule of the
// platform doubles.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

constexpr uint16_t kProduct = 0x12;       // the product id the tool opens
constexpr uint32_t kTimeoutMs = 5000;     // the time-out the tool passes
constexpr uint32_t kUntouched = 0xDEADBEEF;  // a count no transfer of these tests gives

// The interface GUID of product 0x12.
inline const std::string kGuid = "{82E638D8-EDD9-4627-AE56-F4909D5C066C}";

// A read and a write with no device open must each give 0 and a count of 0.
template <typename Device>
void ExpectNothingMoved(Device& device)
{
    uint8_t buffer[16] = {};
    uint32_t dwCount = kUntouched;
    EXPECT_EQ(device.Read(buffer, sizeof buffer, &dwCount, kTimeoutMs), 0);
    EXPECT_EQ(dwCount, 0u) << "bytes were reported received with no device open";
    dwCount = kUntouched;
    EXPECT_EQ(device.Write(buffer, sizeof buffer, &dwCount, kTimeoutMs), 0);
    EXPECT_EQ(dwCount, 0u) << "bytes were reported sent with no device open";
}

// Names each case of a parameterised test after its table row's pszName.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.pszName;
    }
};

// A platform double stands in for functions with C linkage, which reach it through Current():
// one exists at a time, from its construction to its destruction.
template <typename Fake>
class InstalledFake {
public:
    static Fake& Current()
    {
        if (s_pCurrent == nullptr) {
            std::fprintf(stderr, "a platform call with no double in place\n");
            std::abort();
        }
        return *s_pCurrent;
    }

protected:
    InstalledFake()
    {
        if (s_pCurrent != nullptr) {
            std::fprintf(stderr, "two platform doubles of one kind at once\n");
            std::abort();
        }
        s_pCurrent = static_cast<Fake*>(this);
    }
    ~InstalledFake() { s_pCurrent = nullptr; }

private:
    static inline Fake* s_pCurrent = nullptr;
};
