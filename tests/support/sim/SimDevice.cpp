// The device side of the download exchange, as the KX905 firmware plays it, behind the four
// exports of the transfer library.
#include "SimDevice.h"

#include "Ferrolink.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace {

// The wire, as the device knows it.
const char kMagic[] = "KX905 Update ver:100";
// A data transfer that carries this text instead of data stops the download. TakeData recognises
// it only at a block boundary, in a transfer of exactly kChunkBytes whose remaining bytes are all
// zero.
const char kStopText[] = "KX905_DOWNLOAD_STOP!";
// sizeof counts the terminating zero, so one is taken off to get the bytes on the wire.
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr size_t kStopTextLength = sizeof kStopText - 1;
constexpr uint16_t kProductId = 0x12;
// One byte with three uses: the handshake the host writes, the acknowledgement that lets streaming
// start, and the first byte of a good verify status.
constexpr uint8_t kAccept = 'w';
constexpr uint8_t kVerifyError = 'e';
// Without verify, a data transfer may carry up to a block. With verify, each transfer is at most a
// chunk and is followed by a status read.
constexpr uint32_t kBlockBytes = 128 * 1024;
constexpr uint32_t kChunkBytes = 2048;
constexpr uint32_t kReplyBytes = 64;
constexpr uint32_t kRequestBytes = 11;
constexpr uint32_t kFinalBytes = 8;
constexpr uint8_t kFinalCommand = 0x13;
// Stored flash is kept in sparse pages of this size, so memory is spent only where bytes were
// written.
constexpr size_t kPageBytes = 4096;

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Each accepted Write or Read moves the device one phase on. The order is: Open, the handshake
// write, the magic read, the request write, the reply read, then data (with a status read after
// each chunk when verifying), and finally the final packet.
enum class Phase {
    Closed,
    AwaitHandshake,
    AnswerMagic,
    AwaitRequest,
    AnswerRequest,
    Streaming,
    AnswerStatus,
    AwaitFinal,   // every byte arrived
    Done,         // stopped, refused, failed or finished: nothing more is expected
};

// All state is guarded by m_mutex. The test's hooks are copied under the lock and run after it is
// released, so a hook may block or call the getters without deadlocking on the non-recursive
// mutex.
class Device final : public sim::IDevice {
public:
    // Open refuses a scripted refusal, a vanished device, a wrong product id or an already open
    // device. Opening twice is also logged as a protocol error, and the call is recorded either
    // way.
    int Open(uint16_t wProductId)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool bOpened = !m_script.bRefuseOpen && !m_bGone && wProductId == kProductId &&
                             m_phase == Phase::Closed;
        if (m_phase != Phase::Closed) {
            Complain("OpenDevice while the device is open");
        }
        if (bOpened) {
            m_phase = Phase::AwaitHandshake;
        }
        sim::Call call;
        call.kind = sim::Call::Kind::Open;
        call.wProductId = wProductId;
        Record(std::move(call));
        return bOpened ? 1 : 0;
    }

    // Close returns to Closed from any phase but leaves m_bGone set. The onClose hook runs after
    // the lock is released.
    int Close()
    {
        std::function<void()> onClose;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_phase = Phase::Closed;
            sim::Call call;
            call.kind = sim::Call::Kind::Close;
            Record(std::move(call));
            onClose = m_script.onClose;
        }
        if (onClose) {
            onClose();
        }
        return 0;
    }

    // The transfer is counted and hooked before the lock is taken, then the script decides how
    // many bytes move. Only the moved bytes reach the protocol. Example: shortenTransfer {2: 5}
    // makes the 11-byte request arrive as 5 bytes, which TakeRequest rejects.
    int Write(const uint8_t* pBuffer, uint32_t nLength, uint32_t* pnMoved, uint32_t nTimeoutMs)
    {
        const size_t nIndex = BeforeTransfer();
        std::lock_guard<std::mutex> lock(m_mutex);
        uint32_t nTaken = Scripted(nIndex, nLength);
        if (nTaken != 0 && m_phase == Phase::Closed) {
            Complain("Write with no device open");
            nTaken = 0;
        }
        if (nTaken != 0) {
            TakeWrite(pBuffer, nTaken);
        }
        *pnMoved = nTaken;
        sim::Call call;
        call.kind = sim::Call::Kind::Write;
        call.nLength = nLength;
        call.nMoved = nTaken;
        call.nTimeoutMs = nTimeoutMs;
        call.nBufferAddress = reinterpret_cast<uintptr_t>(pBuffer);
        // Recorded bytes are capped at sim::kRecordedBytes, so a 128 KiB data write does not copy
        // the whole buffer into the log.
        if (m_script.bRecord) {
            call.bytes.assign(pBuffer, pBuffer + std::min<size_t>(nLength, sim::kRecordedBytes));
        }
        Record(std::move(call));
        return nTaken != 0 ? 1 : 0;
    }

    // Answer advances the phase as soon as a read is accepted, even when shortening moves fewer
    // bytes than the answer holds. A read of the 64-byte magic shortened to 10 bytes still leaves
    // the device in AwaitRequest.
    int Read(uint8_t* pBuffer, uint32_t nLength, uint32_t* pnMoved, uint32_t nTimeoutMs)
    {
        const size_t nIndex = BeforeTransfer();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint8_t> answer;
        uint32_t nMoved = 0;
        if (Scripted(nIndex, nLength) != 0) {
            answer = Answer();
            nMoved = std::min<uint32_t>(nLength, static_cast<uint32_t>(answer.size()));
            // Scripted only decided whether the read fails. Here the shortening is applied to the
            // answer's own length, which may already be below nLength.
            const auto it = m_script.shortenTransfer.find(nIndex);
            if (it != m_script.shortenTransfer.end()) {
                nMoved = std::min(nMoved, it->second);
            }
            std::copy_n(answer.begin(), nMoved, pBuffer);
        }
        *pnMoved = nMoved;
        sim::Call call;
        call.kind = sim::Call::Kind::Read;
        call.nLength = nLength;
        call.nMoved = nMoved;
        call.nTimeoutMs = nTimeoutMs;
        call.bytes.assign(pBuffer, pBuffer + nMoved);
        Record(std::move(call));
        return nMoved != 0 ? 1 : 0;
    }

    // ---- sim::IDevice -------------------------------------------------------------------------
    void Reset(const sim::Script& script) override
    {
        // The transfer count restarts at zero, so script indices count from the first transfer
        // after Reset. The verify flag, address, size and received count are set by each request
        // rather than here.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_script = script;
        m_calls.clear();
        m_errors.clear();
        for (auto& flash : m_flash) {
            flash.clear();
        }
        m_phase = Phase::Closed;
        m_nTransfers = 0;
        m_bGone = false;
        m_nDataBytes = 0;
        m_checksum = sim::StreamChecksum();
        m_bStopReceived = false;
        m_final.clear();
    }

    std::vector<sim::Call> Calls() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

    size_t TransferCount() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nTransfers;
    }

    std::vector<std::string> ProtocolErrors() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_errors;
    }

    // Bytes that were never stored, or all bytes when bKeepData was off, read as 0xFF. Widening to
    // 64 bits keeps a range past 4 GiB from wrapping: address 0xFFFFFFFF with length 2 reads
    // 0xFFFFFFFF and 0x100000000.
    std::vector<uint8_t> ReadFlash(sim::Flash flash, uint32_t dwAddress,
                                   uint32_t nLength) const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<uint8_t> out(nLength);
        for (uint32_t i = 0; i < nLength; ++i) {
            out[i] = ByteAt(flash, static_cast<uint64_t>(dwAddress) + i);
        }
        return out;
    }

    uint64_t DataBytes() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nDataBytes;
    }

    uint64_t DataChecksum() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_checksum.Value();
    }

    bool IsOpen() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_phase != Phase::Closed;
    }

    bool StopReceived() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bStopReceived;
    }

    std::vector<uint8_t> FinalPacket() const override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_final;
    }

private:
    // Counts the transfer and runs the test's hook, outside the lock.
    size_t BeforeTransfer()
    {
        size_t nIndex = 0;
        std::function<void(size_t)> onTransfer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The index is taken and the count advanced under the lock, so each transfer gets a
            // distinct zero-based index even from several threads. Open and Close are not counted.
            nIndex = m_nTransfers++;
            onTransfer = m_script.onTransfer;
        }
        if (onTransfer) {
            onTransfer(nIndex);
        }
        return nIndex;
    }

    // How many of nLength bytes the wire moves for this transfer: 0 when it fails.
    uint32_t Scripted(size_t nIndex, uint32_t nLength)
    {
        // Once the scripted index is reached, the device stays gone. Every later transfer fails
        // and Open refuses until Reset. With the value 3, transfers 0 to 2 pass.
        if (m_script.disappearAtTransfer && nIndex >= *m_script.disappearAtTransfer) {
            m_bGone = true;
        }
        if (m_bGone) {
            return 0;
        }
        const auto it = m_script.shortenTransfer.find(nIndex);
        // An entry larger than nLength changes nothing: {2: 50} on an 11-byte request still moves
        // 11.
        return it == m_script.shortenTransfer.end() ? nLength : std::min(nLength, it->second);
    }

    void TakeWrite(const uint8_t* p, uint32_t n)
    {
        // Closed was already excluded by Write. The answer phases and Done only log a complaint
        // and keep their phase.
        switch (m_phase) {
        case Phase::AwaitHandshake:
            // A wrong handshake leaves the phase at AwaitHandshake, so a later correct one is
            // still accepted.
            if (n == 1 && p[0] == kAccept) {
                m_phase = Phase::AnswerMagic;
            } else {
                Complain("handshake of " + std::to_string(n) + " bytes");
            }
            return;
        case Phase::AwaitRequest:
            TakeRequest(p, n);
            return;
        case Phase::Streaming:
            TakeData(p, n);
            return;
        case Phase::AwaitFinal:
            // A wrong write here is logged, and the device keeps waiting for a correct final
            // packet.
            if (n == kFinalBytes && p[0] == kFinalCommand) {
                m_final.assign(p, p + n);
                m_phase = Phase::Done;
            } else {
                Complain("write of " + std::to_string(n) + " bytes after the last data byte");
            }
            return;
        default:
            Complain("write of " + std::to_string(n) + " bytes in a state that expects none");
            return;
        }
    }

    void TakeRequest(const uint8_t* p, uint32_t n)
    {
        // A wrong-length request ends the exchange. Any later read then logs "read with nothing to
        // answer".
        if (n != kRequestBytes) {
            Complain("request of " + std::to_string(n) + " bytes");
            m_phase = Phase::Done;
            return;
        }
        // Request layout: bytes 0 and 1 pick the flash, bytes 2–5 hold the start address and bytes
        // 6–9 the size (both little-endian), and byte 10 is the verify flag.
        m_bVerify = p[10] != 0;
        m_dwAddress = Le32(p + 2);
        m_dwSize = Le32(p + 6);
        m_dwReceived = 0;
        if (p[0] == 0x11 && p[1] == 0) {
            m_target = sim::Flash::Nand;
        } else if (p[0] == 0x21 && p[1] == 0) {
            m_target = sim::Flash::Nor;
        } else if (p[0] == 0x41 && p[1] <= 1) {
            m_target = p[1] == 0 ? sim::Flash::Spi0 : sim::Flash::Spi1;
        } else {
            // An unknown flash is only logged. The phase still moves on, and m_target keeps its
            // previous value.
            Complain("request for flash command " + std::to_string(p[0]) + " channel " +
                     std::to_string(p[1]));
        }
        m_phase = Phase::AnswerRequest;
    }

    void TakeData(const uint8_t* p, uint32_t n)
    {
        // m_dwReceived starting at 0 counts as a boundary. After 131072 bytes, a 2048-byte stop
        // text counts as a stop. The same transfer at offset 2048 is stored as data.
        if (m_dwReceived % kBlockBytes == 0 && n == kChunkBytes &&
            std::memcmp(p, kStopText, kStopTextLength) == 0 &&
            std::all_of(p + kStopTextLength, p + n, [](uint8_t b) { return b == 0; })) {
            m_bStopReceived = true;
            m_phase = Phase::Done;
            return;
        }
        // Example without verify and a size of 300000: transfers of 131072, 131072 and 37856 are
        // accepted. With verify, a 4096-byte transfer is too long and ends the exchange.
        const uint32_t nLimit = m_bVerify ? kChunkBytes : kBlockBytes;
        // The subtraction cannot underflow: m_dwReceived only grows by an n that passed this
        // check, so it never exceeds m_dwSize.
        if (n > nLimit || n > m_dwSize - m_dwReceived) {
            Complain("data transfer of " + std::to_string(n) + " bytes at offset " +
                     std::to_string(m_dwReceived) + " of " + std::to_string(m_dwSize));
            m_phase = Phase::Done;
            return;
        }
        const uint64_t nStart = static_cast<uint64_t>(m_dwAddress) + m_dwReceived;
        StoreData(nStart, p, n);
        m_dwReceived += n;
        // With verify, the status read after the last chunk is what leads to AwaitFinal in Answer.
        if (m_bVerify) {
            m_status = VerifyStatus(nStart, n);
            m_phase = Phase::AnswerStatus;
        } else if (m_dwReceived == m_dwSize) {
            m_phase = Phase::AwaitFinal;
        }
    }

    void StoreData(uint64_t nAddress, const uint8_t* p, uint32_t n)
    {
        // The counters are kept even when data is not stored, so a large download can be checked
        // without holding its bytes.
        m_nDataBytes += n;
        m_checksum.Add(p, n);
        if (!m_script.bKeepData) {
            return;
        }
        auto& pages = m_flash[static_cast<size_t>(m_target)];
        // Writes are split at page boundaries. Address 4000 with 200 bytes puts 96 bytes at offset
        // 4000 of page 0 and 104 at offset 0 of page 1. A new page starts as 0xFF, so its
        // unwritten parts read as erased.
        for (uint32_t i = 0; i < n;) {
            const uint64_t nAt = nAddress + i;
            auto it = pages.find(nAt / kPageBytes);
            if (it == pages.end()) {
                it = pages.emplace(nAt / kPageBytes, std::array<uint8_t, kPageBytes>{}).first;
                it->second.fill(0xFF);
            }
            const size_t nOffset = nAt % kPageBytes;
            const size_t nRun = std::min<size_t>(kPageBytes - nOffset, n - i);
            std::memcpy(it->second.data() + nOffset, p + i, nRun);
            i += static_cast<uint32_t>(nRun);
        }
    }

    std::vector<uint8_t> VerifyStatus(uint64_t nStart, uint32_t n)
    {
        const auto& failAt = m_script.verifyFailAddress;
        // The failure status is sent only when the scripted address falls in this chunk, [nStart,
        // nStart + n). It carries the error byte, the address little-endian, then the scripted
        // written and read bytes.
        if (failAt && *failAt >= nStart && *failAt < nStart + n) {
            const uint32_t a = *failAt;
            return {kVerifyError,
                    static_cast<uint8_t>(a),
                    static_cast<uint8_t>(a >> 8),
                    static_cast<uint8_t>(a >> 16),
                    static_cast<uint8_t>(a >> 24),
                    m_script.byVerifyWritten,
                    m_script.byVerifyRead};
        }
        // The firmware fills the rest of a good status too; the tool must not care what with.
        const uint8_t byLast = ByteAt(m_target, nStart + n - 1);
        // A good status holds the accept byte, the low 32 bits of the chunk's start little-endian,
        // and the chunk's last stored byte twice. That byte is 0xFF when data is not kept.
        return {kAccept,
                static_cast<uint8_t>(nStart),
                static_cast<uint8_t>(nStart >> 8),
                static_cast<uint8_t>(nStart >> 16),
                static_cast<uint8_t>(nStart >> 24),
                byLast,
                byLast};
    }

    // A byte never written reads as erased flash does.
    uint8_t ByteAt(sim::Flash flash, uint64_t nAddress) const
    {
        const auto& pages = m_flash[static_cast<size_t>(flash)];
        const auto it = pages.find(nAddress / kPageBytes);
        return it == pages.end() ? 0xFF : it->second[nAddress % kPageBytes];
    }

    // What a Read gets in the current phase, and the phase that follows it.
    std::vector<uint8_t> Answer()
    {
        switch (m_phase) {
        case Phase::AnswerMagic: {
            m_phase = Phase::AwaitRequest;
            // A scripted reply replaces the magic reply whatever its length. Read copies at most
            // nLength bytes of it.
            if (m_script.handshakeReply) {
                return *m_script.handshakeReply;
            }
            std::vector<uint8_t> reply(kReplyBytes, 0);
            std::memcpy(reply.data(), kMagic, kMagicLength);
            return reply;
        }
        case Phase::AnswerRequest:
            // Any acknowledgement other than kAccept ends the exchange. An accepted request with
            // size 0 skips streaming and waits for the final packet.
            if (m_script.byInfoAck != kAccept) {
                m_phase = Phase::Done;
            } else {
                m_phase = m_dwSize == 0 ? Phase::AwaitFinal : Phase::Streaming;
            }
            return {m_script.byInfoCode, m_script.byInfoAck};
        case Phase::AnswerStatus:
            // A verify error ends the exchange. After a good status, streaming resumes unless
            // every byte has arrived.
            if (m_status[0] != kAccept) {
                m_phase = Phase::Done;
            } else {
                m_phase = m_dwReceived == m_dwSize ? Phase::AwaitFinal : Phase::Streaming;
            }
            return m_status;
        default:
            // This also covers a read while Closed. The empty answer moves nothing, so Read
            // returns 0.
            Complain("read with nothing to answer");
            return {};
        }
    }

    void Complain(const std::string& strWhat)
    {
        // The count already includes the current transfer. A bad request at index 2 is reported as
        // "(after 3 transfers)".
        m_errors.push_back(strWhat + " (after " + std::to_string(m_nTransfers) + " transfers)");
    }

    void Record(sim::Call&& call)
    {
        // With bRecord off, Calls stays empty, but transfers are still counted and the protocol
        // still runs.
        if (m_script.bRecord) {
            m_calls.push_back(std::move(call));
        }
    }

    mutable std::mutex m_mutex;
    sim::Script m_script;
    std::vector<sim::Call> m_calls;
    std::vector<std::string> m_errors;
    // One page map per target, indexed by the sim::Flash value cast to size_t.
    std::array<std::map<uint64_t, std::array<uint8_t, kPageBytes>>, 4> m_flash;
    Phase m_phase = Phase::Closed;
    size_t m_nTransfers = 0;
    bool m_bGone = false;
    sim::Flash m_target = sim::Flash::Nor;
    bool m_bVerify = false;
    uint32_t m_dwAddress = 0;
    uint32_t m_dwSize = 0;
    uint32_t m_dwReceived = 0;
    // Set by TakeData after each verified chunk and returned by the status read that follows.
    std::vector<uint8_t> m_status;
    uint64_t m_nDataBytes = 0;
    sim::StreamChecksum m_checksum;
    bool m_bStopReceived = false;
    std::vector<uint8_t> m_final;
};

Device& TheDevice()
{
    // One device per loaded library, built on first use. C++ makes the initialisation of a
    // function-local static thread-safe.
    static Device device;
    return device;
}

}  // namespace

extern "C" {

// The tests look this up with dlsym to script and inspect the same device that the four transfer
// exports drive.
sim::IDevice* SimDeviceControl(void)
{
    return &TheDevice();
}

// The four C exports only forward to the single device, which does its own locking.
int OpenDevice(uint16_t wProductId)
{
    return TheDevice().Open(wProductId);
}

int Read(uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred, uint32_t dwTimeoutMs)
{
    return TheDevice().Read(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

int Write(const uint8_t* pBuffer, uint32_t dwLength, uint32_t* pdwTransferred,
          uint32_t dwTimeoutMs)
{
    return TheDevice().Write(pBuffer, dwLength, pdwTransferred, dwTimeoutMs);
}

int Close(void)
{
    return TheDevice().Close();
}

}  // extern "C"
