#include "download/Download.h"

#include "common/TextFormat.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr int kProgressSteps = 100;           // the bar never counts more steps than this
constexpr unsigned kCompletionPauseMs = 500;  // the device's moment after its last block
constexpr uint32_t kKbyte = 1024;

// DL_INFO carries the size in 32 bits; a longer file cannot be described to the device.
constexpr int64_t kMaxFileLength = std::numeric_limits<uint32_t>::max();

const char kNotConnected[] = "KX905 USB Not Connect";
const char kCannotOpen[] = "Cannot open %s\r\n";
const char kNorAddressTooLow[] = "Input address over 0x00008000 for using NOR Flash!";
const char kFileTooLarge[] = "File too large, 4 GByte or more: %s";
const char kCannotWriteMagic[] = "Cannot Write USB, Magic!";
const char kCannotReadMagic[] = "Cannot Read USB, Magic!";
const char kMagicDifferent[] = "Magic is Different!";
const char kCannotWriteInformation[] = "Cannot Write USB, Information!";
const char kFlashInitFail[] = "Flash Init Fail!";
const char kNoMemory[] = "Not enough memory, Cannot Download!";
const char kCannotDownload[] = "Error, Cannot Download!";
const char kCannotReadStatus[] = "Error, Cannot Read Status!";
const char kVerifyFail[] = "Verify Fail!, addr: 0x%08x, wdata: 0x%02x, rdata: 0x%02x";
const char kCannotWriteStop[] = "Cannot Write USB, Stop!";
const char kStopped[] = "Stop, File Download!";
const char kLogFunc[] = "Func: Download\r\n";
const char kLogFile[] = "File: %s\r\n";
const char kLogSize[] = "Size: %uByte\r\n";
const char kLogTime[] = "Download Time: %d sec\r\n";
const char kLogComplete[] = " = Complete =\r\n";
const char kSizeLabel[] = "%d / %d Kbyte";
const char kTimeLabel[] = "%2d:%02d";

}  // namespace

DownloadRun::DownloadRun(IDownloadReport& report, IWorkerClock& clock, std::atomic<int>& nStopFlag,
                         std::atomic<bool>& bDownloading)
    : m_report(report), m_clock(clock), m_nStopFlag(nStopFlag), m_bDownloading(bDownloading)
{
}

RunOutcome DownloadRun::Run(const DownloadSettings& settings)
{
    m_settings = settings;
    m_packet.fill(0);
    m_report.Started();

    RunOutcome outcome = RunOutcome::BindingFailed;
    if (LoadDll(m_hModule, FERROLINK_FILE_NAME,
                {{m_pfnOpenDevice, "OpenDevice"}, {m_pfnWrite, "Write"}, {m_pfnRead, "Read"},
                 {m_pfnClose, "Close"}},
                m_report)) {
        outcome = Exchange();
        // Every way out after OpenDevice, a failed open included, releases in this order.
        m_pfnClose();
        m_file.Close();
        m_pBlock.reset();
    }
    EndRun();
    return outcome;
}

RunOutcome DownloadRun::Exchange()
{
    // The device comes before the file: with nothing attached, that is all the user hears.
    if (m_pfnOpenDevice(DL_PRODUCT_ID) == 0) {
        m_report.ShowMessage(kNotConnected);
        return RunOutcome::Failed;
    }
    if (!OpenFile()) {
        return RunOutcome::Failed;
    }
    if (m_settings.target.bNorFlash && m_settings.dwAddress < DL_NOR_MIN_ADDRESS) {
        m_report.ShowMessage(kNorAddressTooLow);
        return RunOutcome::Failed;
    }
    const int64_t nLength = m_fileAtOpen.nLength;
    if (nLength > kMaxFileLength) {
        m_report.ShowMessage(FormatText(kFileTooLarge, m_settings.strPath.c_str()));
        return RunOutcome::Failed;
    }
    m_dwLength = static_cast<uint32_t>(nLength);

    if (!Handshake() || !Request()) {
        return RunOutcome::Failed;
    }

    m_nBlocks = m_dwLength / DL_BLOCK_SIZE + (m_dwLength % DL_BLOCK_SIZE != 0 ? 1 : 0);
    m_nProgressMax = static_cast<int>(std::min<uint32_t>(m_nBlocks, kProgressSteps));
    m_report.SetProgressRange(0, m_nProgressMax);
    m_report.SetProgressStep(1);
    m_report.SetProgress(0);
    m_report.ShowPercentage(true);

    m_report.Log(kLogFunc);
    m_report.Log(FormatText(kLogFile, m_settings.strPath.c_str()));
    m_report.Log(FormatText(kLogSize, m_dwLength));

    if (!TakeBuffers()) {
        return RunOutcome::Failed;
    }
    m_nStartTime = m_clock.NowSeconds();
    return SendBlocks();
}

bool DownloadRun::OpenFile()
{
    if (!m_file.Open(m_settings.strPath, ExclusiveFile::Mode::Read) || !m_file.Stamp(m_fileAtOpen)) {
        const std::string strText = FormatText(kCannotOpen, m_settings.strPath.c_str());
        m_report.Log(strText);
        m_report.ShowMessage(strText);
        return false;
    }
    return true;
}

bool DownloadRun::Handshake()
{
    if (!WriteUsb(m_packet.data(), BuildHandshake(m_packet.data()))) {
        m_report.ShowMessage(kCannotWriteMagic);
        return false;
    }
    const uint32_t nReply = ReadUsb(m_packet.data(), DL_REPLY_SIZE);
    if (nReply == 0) {
        m_report.ShowMessage(kCannotReadMagic);
        return false;
    }
    if (!IsMagicReply(m_packet.data(), nReply)) {
        m_report.ShowMessage(kMagicDifferent);
        return false;
    }
    return true;
}

bool DownloadRun::Request()
{
    const uint32_t nInfo = BuildInfo(m_packet.data(), m_settings.target, m_settings.dwAddress,
                                     m_dwLength, m_settings.bVerify);
    if (!WriteUsb(m_packet.data(), nInfo)) {
        m_report.ShowMessage(kCannotWriteInformation);
        return false;
    }
    const uint32_t nReply = ReadUsb(m_packet.data(), DL_INFO_REPLY_LENGTH);
    if (nReply == 0) {
        m_report.ShowMessage(kCannotReadMagic);  // the same text as for the handshake reply
        return false;
    }
    if (!IsInfoAccepted(m_packet.data(), nReply)) {
        m_report.ShowMessage(kFlashInitFail);
        return false;
    }
    return true;
}

bool DownloadRun::TakeBuffers()
{
    // The digests' states come from the heap too: taken here, the check at the end cannot fail
    // for want of memory after the whole file went.
    m_pBlock = AllocateAligned(DL_BLOCK_SIZE);
    if (!m_pBlock || (m_bByteCheck && (!m_sentDigest.Start() || !m_fileDigest.Start()))) {
        m_report.ShowMessage(kNoMemory);
        return false;
    }
    return true;
}

RunOutcome DownloadRun::SendBlocks()
{
    for (uint32_t nBlock = 0; nBlock < m_nBlocks; ++nBlock) {
        // Polled once per block, so a stop always lands on a block boundary.
        if (m_nStopFlag.load() != 0) {
            return Stop();
        }
        const uint32_t nBlockBytes = std::min(DL_BLOCK_SIZE, m_dwLength - m_dwSent);
        const bool bSent = m_settings.bVerify ? SendVerifiedBlock(nBlockBytes)
                                              : SendPlainBlock(nBlockBytes);
        if (!bSent) {
            return RunOutcome::Failed;
        }
        m_dwSent += nBlockBytes;
        ShowBlockProgress(nBlock);
    }
    // The time shown is the transfer's; the check that follows is the tool's own affair.
    const int64_t nElapsed = m_clock.NowSeconds() - m_nStartTime;
    // The lock keeps out only those who ask for it: another program may have rewritten the file
    // while it streamed, and the flash would then hold part old, part new data. Where the file is
    // read again its bytes alone decide: a chmod, a new hard link, a rename there and back or the
    // same times set again move the file's change time without touching a byte the device got.
    const bool bAsSent = m_bByteCheck ? IsFileAsSent() : IsFileAsOpened();
    if (!bAsSent) {
        m_report.ShowMessage(kCannotDownload);
        return RunOutcome::Failed;
    }
    return Complete(nElapsed);
}

bool DownloadRun::SendPlainBlock(uint32_t nBlockBytes)
{
    if (!ReadFileInto(m_pBlock.get(), nBlockBytes)) {
        return false;
    }
    if (!WriteUsb(m_pBlock.get(), nBlockBytes)) {
        m_report.ShowMessage(kCannotDownload);
        return false;
    }
    return true;
}

bool DownloadRun::SendVerifiedBlock(uint32_t nBlockBytes)
{
    // One read per block, as in plain mode: 64 reads of a chunk cost several times one read of
    // the whole block. A file that cannot fill the block fails before its first chunk goes.
    if (!ReadFileInto(m_pBlock.get(), nBlockBytes)) {
        return false;
    }
    for (uint32_t nDone = 0; nDone < nBlockBytes;) {
        const uint32_t nChunk = std::min(DL_CHUNK_SIZE, nBlockBytes - nDone);
        if (!WriteUsb(m_pBlock.get() + nDone, nChunk)) {
            m_report.ShowMessage(kCannotDownload);
            return false;
        }
        if (ReadUsb(m_packet.data(), DL_STATUS_LENGTH) == 0) {
            m_report.ShowMessage(kCannotReadStatus);
            return false;
        }
        const VerifyStatus status = ReadVerifyStatus(m_packet.data());
        if (!status.bOk) {
            m_report.ShowMessage(FormatText(kVerifyFail, status.dwAddress,
                                            static_cast<unsigned>(status.byWritten),
                                            static_cast<unsigned>(status.byRead)));
            return false;
        }
        nDone += nChunk;
    }
    return true;
}

bool DownloadRun::ReadFileInto(uint8_t* pBuffer, uint32_t nBytes)
{
    // The device counts on exactly the size it was told: a file that shrank under us must not
    // be sent short and then reported complete.
    if (m_file.Read(pBuffer, nBytes) != static_cast<int64_t>(nBytes)) {
        m_report.ShowMessage(kCannotDownload);
        return false;
    }
    if (m_bByteCheck) {
        m_sentDigest.Add(pBuffer, nBytes);  // every byte read here goes to the device as it is
    }
    if (!m_bHeadKept) {
        std::memcpy(m_imageHead, pBuffer, std::min<size_t>(nBytes, sizeof m_imageHead));
        m_bHeadKept = true;
    }
    return true;
}

bool DownloadRun::IsFileAsOpened() const
{
    FileStamp now;
    return m_file.Stamp(now) && now.IsUnchangedSince(m_fileAtOpen);
}

// The length and times miss a rewrite of the same length within one tick of the file system's
// clock: a whole second on ext2 with 128-byte inodes, two on FAT. So the bytes decide, and they
// are read again whatever the times say. Old times would not prove the file unchanged either: a
// program that writes through a shared mapping moves neither time on tmpfs, and elsewhere only
// once the kernel has written the page back; a network share stamps with its server's clock,
// which may lag ours by any amount; and the clock can be set back. The file has just been read
// through, so the second pass mostly costs a copy out of the page cache, little beside the
// transfer itself.
bool DownloadRun::IsFileAsSent()
{
    // Through the descriptor held since the open: the file that was sent, whatever file its
    // name leads to by now.
    if (!m_file.Seek(0)) {
        return false;
    }
    uint64_t nRead = 0;
    for (;;) {
        const int64_t n = m_file.Read(m_pBlock.get(), DL_BLOCK_SIZE);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        nRead += static_cast<uint64_t>(n);
        if (nRead > m_dwLength) {
            return false;  // it grew
        }
        m_fileDigest.Add(m_pBlock.get(), static_cast<size_t>(n));
    }
    return nRead == m_dwLength && m_fileDigest.Value() == m_sentDigest.Value();
}

void DownloadRun::ShowBlockProgress(uint32_t nBlock)
{
    if (m_nProgressMax == kProgressSteps) {
        const auto nSteps = static_cast<uint32_t>(kProgressSteps);
        m_report.SetProgress(static_cast<int>(nSteps * nBlock / m_nBlocks + 1u));
    } else {
        m_report.StepProgress();
    }
    m_report.ShowAmount(FormatText(kSizeLabel, static_cast<int>(m_dwSent / kKbyte),
                                   static_cast<int>(m_dwLength / kKbyte)));
    const int64_t nElapsed = m_clock.NowSeconds() - m_nStartTime;
    m_report.ShowElapsed(ElapsedTimeText(kTimeLabel, nElapsed));
}

RunOutcome DownloadRun::Stop()
{
    // The stop packet stands where the next block or chunk would have gone; no answer follows.
    if (!WriteUsb(m_pBlock.get(), BuildStopPacket(m_pBlock.get()))) {
        m_report.ShowMessage(kCannotWriteStop);
    }
    m_report.ShowMessage(kStopped);
    m_nStopFlag.store(0);
    return RunOutcome::Stopped;
}

RunOutcome DownloadRun::Complete(int64_t nElapsed)
{
    // nElapsed was taken before this pause, which it leaves out.
    m_clock.SleepMs(kCompletionPauseMs);
    const std::string strTime = FormatText(kLogTime, static_cast<int>(nElapsed));
    m_report.Log(strTime);
    m_report.Log(kLogComplete);
    if (m_report.AskYesNo(strTime)) {
        SendFinal();
    }
    return RunOutcome::Completed;
}

void DownloadRun::SendFinal()
{
    // The head as it went to the device: the file may have been rewritten while the question
    // was open. Nothing is tested and the device never answers.
    WriteUsb(m_packet.data(), BuildFinal(m_packet.data(), m_imageHead));
}

void DownloadRun::EndRun()
{
    m_report.SetProgress(0);
    m_report.ShowPercentage(false);
    m_report.ShowAmount(kIdleAmountKbyte);
    m_report.ShowElapsed(kIdleElapsed);
    m_report.Ended(m_bDownloading);
}

bool DownloadRun::WriteUsb(const uint8_t* pBuffer, uint32_t nLength)
{
    // libusb gives the bytes that moved before a time-out, WinUSB those of a failed transfer:
    // a part of a packet is never what the device was meant to get.
    uint32_t nMoved = 0;
    m_pfnWrite(pBuffer, nLength, &nMoved, DL_TIMEOUT_MS);
    return nMoved == nLength;
}

uint32_t DownloadRun::ReadUsb(uint8_t* pBuffer, uint32_t nLength)
{
    // A short answer must never show a byte of an earlier one.
    std::memset(pBuffer, 0, nLength);
    uint32_t nMoved = 0;
    m_pfnRead(pBuffer, nLength, &nMoved, DL_TIMEOUT_MS);
    return nMoved;
}
