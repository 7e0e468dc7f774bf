// The Create run: builds a Simple FileSystem image from the FileSystem page's list, reports
// its progress and, with Auto Move, empties the list and hands the image to the Download page.
//
// The run never touches a window: everything it shows or changes on the dialog goes through
// ICreateView, whose calls the dialog carries out on the user-interface thread.
#pragma once

#include "common/WorkerClock.h"
#include "common/WorkerView.h"
#include "sfs/SimpleFS.h"

#include <cstdint>
#include <string>
#include <vector>

class ExclusiveFile;

// What the Create run may do to the main dialog beyond what every worker may.
class ICreateView : public IWorkerView {
public:
    // The FileSystem page's list (m_ctrlFileSystemList).
    virtual IFileListView& FileSystemList() = 0;

    // Hands the image to the Download page in one step: m_strDownloadPath becomes strImagePath,
    // the window text of m_ctrlDownloadAddress becomes strAddressText, then UpdateData(FALSE)
    // shows the new path. The visible page does not change.
    virtual void HandOverToDownload(const std::string& strImagePath,
                                    const std::string& strAddressText) = 0;

    // UpdateData(TRUE): the controls' state into the dialog's members.
    virtual void UpdateDataFromControls() = 0;
};

// The settings of one run, taken by the dialog when the run starts and never read again.
struct CreateFsSettings {
    std::string strImagePath;    // a copy of m_strImagePath
    uint32_t dwImageOffset = 0;  // the base address B (m_dwImageOffset)
    bool bAutoMove = false;      // m_bAutoMove
};

class CreateFsRun {
public:
    static constexpr unsigned kExitDone = 0;
    static constexpr unsigned kExitFailed = static_cast<unsigned>(-1);

    // Sources are copied through a buffer of at most this many bytes, so that memory stays
    // bounded whatever the files' sizes.
    static constexpr size_t kCopyChunk = size_t{1} << 20;

    CreateFsRun(ICreateView& view, IWorkerClock& clock);

    // Builds the image. Returns kExitDone after a completed run and after the empty-list
    // message, kExitFailed after any failure, which has been shown in a message box; both
    // files are closed on every way out. Every row is opened before the image is, so a row that
    // cannot be read leaves an earlier image whole. A source whose size is not the planned one
    // fails the run; when its header is written already, or when the image cannot be written,
    // the image is removed.
    unsigned Run(const CreateFsSettings& settings);

private:
    // Each step returns an empty text when it succeeded, else the message for the user.
    std::string Refusal(const std::vector<SfsSource>& sources) const;
    std::string MeasureSources(std::vector<SfsSource>& sources) const;
    std::string WriteEntry(ExclusiveFile& image, size_t i, const CSimpleFS& rec,
                           const std::string& strName, uint8_t* pBuffer, size_t nBuffer);
    void ReportWritten(size_t i, int64_t nStartSeconds);
    void Finish();

    ICreateView& m_view;
    IWorkerClock& m_clock;

    // The run's own copies of its inputs.
    CreateFsSettings m_settings;
    std::vector<FileListRow> m_rows;
};
