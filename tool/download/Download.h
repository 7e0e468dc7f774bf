// DownloadRun: one download of a file into a KX905 device's flash, from binding the transfer
// library to the idle state again, with no window of its own.
//
// The Download worker takes a DownloadSettings, hands over the stop flag and the flag that a
// download runs, and calls Run on its own thread. Everything the run tells the user goes
// through IDownloadReport, whose calls each return once they have been carried out.
#pragma once

#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/RunOutcome.h"
#include "common/RunReport.h"
#include "common/WorkerClock.h"
#include "download/ByteDigest.h"
#include "download/DownloadPackets.h"
#include "download/LoadDll.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// What a download reports beyond what every run does, the loader's failure included
// (ILoaderReport).
class IDownloadReport : public IRunReport, public ILoaderReport {
public:
    // The download has started: from now on it can be stopped, and not started again.
    virtual void Started() = 0;

    // The download has ended. Stores false in bDownloading (the flag that a download runs) in
    // the same step, on the user-interface thread, as the dialog takes its end in: a click on
    // Download thus never finds the flag clear while the download still shows as running.
    virtual void Ended(std::atomic<bool>& bDownloading) = 0;
};

// The settings of one download, taken once when the worker starts.
struct DownloadSettings {
    std::string strPath;     // the file to send
    uint32_t dwAddress = 0;  // where in the flash it goes
    DownloadTarget target;   // which flash
    bool bVerify = false;    // every chunk checked by the device
};

class DownloadRun {
public:
    // nStopFlag is set by the Stop button on the user-interface thread; bDownloading, set
    // while a download runs, is cleared by the report as the run's last step
    // (IDownloadReport::Ended).
    DownloadRun(IDownloadReport& report, IWorkerClock& clock, std::atomic<int>& nStopFlag,
                std::atomic<bool>& bDownloading);

    // Runs one download to its end, then reports the idle state. Call it once per DownloadRun.
    //
    // A download is complete only when the file, read again at the end through the descriptor
    // that sent it, holds exactly the bytes that went to the device: the same length and the
    // same digest. Otherwise the user hears "Error, Cannot Download!" and is asked nothing.
    //
    // Completed: every byte went and the Yes/No question was asked. Stopped: the user's stop
    // was sent to the device. Failed: a message told the user which step failed.
    // BindingFailed: the loader has said what it did not find.
    RunOutcome Run(const DownloadSettings& settings);

    // Ends the download on the file's identity, length and times alone, without reading the
    // file again, as downloads did before the bytes were compared. Only the benchmark calls it,
    // to show what the comparison costs.
    void LeaveOutByteCheck() { m_bByteCheck = false; }

private:
    // The steps after the library is bound; each reports its own message on failure and leaves
    // the device, the file and the block buffer for Run to release.
    RunOutcome Exchange();
    bool OpenFile();
    bool Handshake();
    bool Request();
    bool TakeBuffers();
    RunOutcome SendBlocks();
    bool SendPlainBlock(uint32_t nBlockBytes);
    bool SendVerifiedBlock(uint32_t nBlockBytes);
    bool ReadFileInto(uint8_t* pBuffer, uint32_t nBytes);
    void ShowBlockProgress(uint32_t nBlock);
    bool IsFileAsOpened() const;
    bool IsFileAsSent();
    RunOutcome Stop();
    RunOutcome Complete(int64_t nElapsed);
    void SendFinal();
    void EndRun();

    // One transfer each. A write succeeds only when every byte of it moved; a read gives the
    // count of bytes that came, 0 when the transfer failed.
    bool WriteUsb(const uint8_t* pBuffer, uint32_t nLength);
    uint32_t ReadUsb(uint8_t* pBuffer, uint32_t nLength);

    IDownloadReport& m_report;
    IWorkerClock& m_clock;
    std::atomic<int>& m_nStopFlag;
    std::atomic<bool>& m_bDownloading;

    DownloadSettings m_settings;

    // The function table of this download.
    void* m_hModule = nullptr;
    PFN_OPENDEVICE m_pfnOpenDevice = nullptr;
    PFN_WRITE m_pfnWrite = nullptr;
    PFN_READ m_pfnRead = nullptr;
    PFN_CLOSE m_pfnClose = nullptr;

    std::array<uint8_t, DL_REPLY_SIZE> m_packet{};  // built packets and every answer
    ExclusiveFile m_file;
    FileStamp m_fileAtOpen;                         // what the file was when it was opened
    uint32_t m_dwLength = 0;
    // The file's first bytes as they went to the device, for the final command; zeros where a
    // shorter file has none.
    uint8_t m_imageHead[DL_FINAL_IMAGE_HEAD_LENGTH] = {};
    bool m_bHeadKept = false;
    AlignedBytes m_pBlock;                          // DL_BLOCK_SIZE bytes, taken once
    bool m_bByteCheck = true;
    ByteDigest m_sentDigest;                        // of every byte that went to the device
    ByteDigest m_fileDigest;                        // of the file read again at the end
    uint32_t m_nBlocks = 0;
    int m_nProgressMax = 0;
    uint32_t m_dwSent = 0;
    int64_t m_nStartTime = 0;
};
