// DownloadRun: one download of a file into a KX905 device's flash, from binding the transfer
// library to restoring the page, with no window of its own.
//
// The Download worker builds a DownloadSettings from the dialog's members, hands over the
// dialog's stop flag and downloading flag, and calls Run on its own thread. Everything the run
// does to the dialog goes through IDownloadView, whose calls each wait until the user-interface
// thread has carried them out.
#pragma once

#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/WorkerClock.h"
#include "common/WorkerView.h"
#include "download/DownloadPackets.h"
#include "download/LoadDll.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// What a download does to the dialog beyond what every worker does.
class IDownloadView : public IWorkerView, public ILoaderErrorBox {
public:
    // Hides IDC_DOWNLOAD and, when the Download page is the current page, shows IDC_STOP. The
    // test of the current page and the showing happen together on the user-interface thread.
    virtual void ShowStopButton() = 0;

    // Ends the running state in one step on the user-interface thread: stores false in
    // bDownloading (the dialog's m_bDownloading), hides IDC_STOP and, when the Download page is
    // the current page, shows IDC_DOWNLOAD; on another page both stay hidden until the page
    // switching shows the Download page again. A click on Download thus never finds the flag
    // clear while Stop still stands in its place.
    virtual void ShowDownloadButton(std::atomic<bool>& bDownloading) = 0;

    // ILoaderErrorBox::ShowLoaderError: the loader's own box (no owner, caption "Error", OK,
    // no icon), unlike the application boxes of ShowMessage.
};

// The dialog's settings as one download uses them, taken once when the worker starts.
struct DownloadSettings {
    std::string strPath;         // m_strDownloadPath
    uint32_t dwAddress = 0;      // m_dwDownloadAddress
    DownloadTarget target;       // m_bNandFlash, m_bNorFlash, m_bSpiFlash, m_byChannel
    bool bVerify = false;        // m_bVerify
};

// How a download ended. The worker returns 0 whatever it is; tests and benchmarks look at it.
enum class DownloadOutcome {
    BindingFailed,  // the library or one of its exports was not found; nothing was called
    Failed,         // a message told the user which step failed
    Stopped,        // the user's stop was sent to the device
    Completed,      // every byte went; the Yes/No question was asked
};

class DownloadRun {
public:
    // nStopFlag is the dialog's m_nStopFlag (set by the Stop button on the user-interface
    // thread), bDownloading its m_bDownloading, which the view clears as the run's last step,
    // together with bringing the Download button back (IDownloadView::ShowDownloadButton).
    DownloadRun(IDownloadView& view, IWorkerClock& clock, std::atomic<int>& nStopFlag,
                std::atomic<bool>& bDownloading);

    // Runs one download to its end and restores the page. Call it once per DownloadRun.
    DownloadOutcome Run(const DownloadSettings& settings);

private:
    // The steps after the library is bound; each shows its own message on failure and leaves
    // the device, the file and the block buffer for Run to release.
    DownloadOutcome Exchange();
    bool OpenFile();
    bool Handshake();
    bool Request();
    bool TakeBlockBuffer();
    DownloadOutcome SendBlocks();
    bool SendPlainBlock(uint32_t nBlockBytes);
    bool SendVerifiedBlock(uint32_t nBlockBytes);
    bool ReadFileInto(uint8_t* pBuffer, uint32_t nBytes);
    void ShowBlockProgress(uint32_t nBlock);
    bool IsFileAsOpened() const;
    DownloadOutcome Stop();
    DownloadOutcome Complete();
    void SendFinal();
    void RestorePage();

    // One transfer each. A write succeeds only when every byte of it moved; a read gives the
    // count of bytes that came, 0 when the transfer failed.
    bool WriteUsb(const uint8_t* pBuffer, uint32_t nLength);
    uint32_t ReadUsb(uint8_t* pBuffer, uint32_t nLength);

    IDownloadView& m_view;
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
    uint32_t m_nBlocks = 0;
    int m_nProgressMax = 0;
    uint32_t m_dwSent = 0;
    int64_t m_nStartTime = 0;
};
