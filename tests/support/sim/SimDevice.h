// The simulated KX905 device: a stand-in for the transfer library and the device behind it.
//
// It is built as libFerrolink.so in a folder of its own, exporting OpenDevice, Read, Write and
// Close with the real library's signatures, and plays the device's side of the download
// exchange: the magic reply, the answer to the request, the data written into its NAND, NOR and
// SPI flashes, a status after every verified chunk, the stop packet and the final command.
//
// Tests reach it through one more export, SimDeviceControl, which they look up on the same
// module the tool loads (dlopen of the same file name hands back the loaded module). With it
// they script the device before a download and read back afterwards what it holds and every
// call it saw. The device keeps its own notion of the wire format, written from the device's
// side, so that a fault in the tool's packets shows up here instead of being mirrored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sim {

enum class Flash { Nand, Nor, Spi0, Spi1 };

// How the device behaves during the next exchanges. Transfer indexes count every Read and
// Write since the last Reset, from 0.
struct Script {
    bool bRefuseOpen = false;                   // OpenDevice gives 0
    std::map<size_t, uint32_t> shortenTransfer;  // transfer index -> count reported; 0 fails it
    std::optional<std::vector<uint8_t>> handshakeReply;  // default: the magic and 44 more bytes
    uint8_t byInfoCode = 0x00;                   // first byte of the request's answer
    uint8_t byInfoAck = 'w';                     // second byte of the request's answer
    std::optional<uint32_t> verifyFailAddress;   // a verified chunk over it fails with:
    uint8_t byVerifyWritten = 0;
    uint8_t byVerifyRead = 0;
    std::optional<size_t> disappearAtTransfer;   // unplugged from this transfer on
    bool bKeepData = true;    // false: keep only a checksum of the data (large benchmarks)
    bool bRecord = true;      // false: keep no record of the calls
    std::function<void()> onClose;                     // runs when Close is called
    std::function<void(size_t nTransfer)> onTransfer;  // runs before each Read and Write
};

// One call the device saw.
struct Call {
    enum class Kind { Open, Write, Read, Close };
    Kind kind = Kind::Open;
    uint16_t wProductId = 0;      // Open
    uint32_t nLength = 0;         // Write: bytes offered; Read: bytes asked for
    uint32_t nMoved = 0;          // the count the device reported
    uint32_t nTimeoutMs = 0;
    std::vector<uint8_t> bytes;   // Write: the first kRecordedBytes offered; Read: bytes answered
    uintptr_t nBufferAddress = 0; // Write: where the caller's bytes lay in its memory
};

inline constexpr size_t kRecordedBytes = 4096;

class IDevice {
public:
    // Forgets every call, every flash byte and the protocol state, and takes a new script.
    virtual void Reset(const Script& script) = 0;

    virtual std::vector<Call> Calls() const = 0;
    virtual size_t TransferCount() const = 0;

    // Everything the tool did that the device did not expect, one line each.
    virtual std::vector<std::string> ProtocolErrors() const = 0;

    // Flash bytes; a byte never written reads as 0xFF, as erased flash does.
    virtual std::vector<uint8_t> ReadFlash(Flash flash, uint32_t dwAddress,
                                           uint32_t nLength) const = 0;

    // The data bytes taken in order, as a count and a StreamChecksum (kept in either mode).
    virtual uint64_t DataBytes() const = 0;
    virtual uint64_t DataChecksum() const = 0;

    virtual bool IsOpen() const = 0;
    virtual bool StopReceived() const = 0;
    virtual std::vector<uint8_t> FinalPacket() const = 0;  // empty when none came

protected:
    ~IDevice() = default;
};

// A checksum of a byte stream, taken 8 bytes at a time so that it costs the simulated device
// far less than the tool's own work, and the same however the stream was cut into transfers.
class StreamChecksum {
public:
    void Add(const uint8_t* p, size_t n)
    {
        while (n > 0 && m_nTail != 0) {
            Push(*p++);
            --n;
        }
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t nWord;
            std::memcpy(&nWord, p, 8);
            Mix(nWord);
        }
        while (n > 0) {
            Push(*p++);
            --n;
        }
    }

    uint64_t Value() const
    {
        StreamChecksum copy = *this;
        copy.Mix(copy.m_nPending ^ (uint64_t{copy.m_nTail} << 56));
        return copy.m_nHash;
    }

private:
    void Push(uint8_t b)
    {
        m_nPending |= uint64_t{b} << (8 * m_nTail);
        if (++m_nTail == 8) {
            Mix(m_nPending);
            m_nPending = 0;
            m_nTail = 0;
        }
    }
    void Mix(uint64_t nWord) { m_nHash = ((m_nHash ^ nWord) * 0x100000001b3ull) ^ (m_nHash >> 29); }

    uint64_t m_nHash = 14695981039346656037ull;
    uint64_t m_nPending = 0;
    unsigned m_nTail = 0;
};

}  // namespace sim

// The device the loaded module plays, for tests to script and read back.
extern "C" __attribute__((visibility("default"))) sim::IDevice* SimDeviceControl(void);
