// The Create run: builds a Simple FileSystem image from a list of files, reports its progress
// and, with Auto Move, empties the list and hands the image over for the download.
//
// The run never touches a window: everything it tells the user goes through ICreateReport.
#pragma once

#include "common/RunOutcome.h"
#include "common/RunReport.h"
#include "common/WorkerClock.h"
#include "sfs/SimpleFS.h"

#include <cstdint>
#include <string>
#include <vector>

// What the Create run reports beyond what every run does, and the list it works on.
class ICreateReport : public IRunReport {
public:
    // The files to pack into the image.
    virtual IFileRows& Sources() = 0;

    // The image is written and goes to the download next, to be written at the address that
    // strAddressText gives ("0x" and eight hex digits), in one step.
    virtual void HandOverImage(const std::string& strImagePath,
                               const std::string& strAddressText) = 0;

    // The run completed: every file is in the image.
    virtual void Completed() = 0;
};

// The settings of one run, taken once when the worker starts and never read again.
struct CreateFsSettings {
    std::string strImagePath;    // the image file to write
    uint32_t dwImageOffset = 0;  // the base address B, where the image will sit in the flash
    bool bAutoMove = false;      // empty the list and hand the image over
};

class CreateFsRun {
public:
    // The image is written through a buffer of at most this many bytes, so that memory stays
    // bounded whatever the files' sizes.
    static constexpr size_t kCopyChunk = size_t{1} << 20;

    CreateFsRun(ICreateReport& report, IWorkerClock& clock);

    // Builds the image. Returns Completed after a completed run and after the empty-list
    // message, Failed after any failure, which has been shown in a message box; both
    // files are closed on every way out. Every row is opened before the image is, so a row that
    // cannot be read leaves an earlier image whole. Once the image is open, every failure (a
    // source that cannot be opened or read, or whose size is not the planned one, an image that
    // cannot be written, or whose close tells a write error) takes the image back
    // (ExclusiveFile::Discard): no image is left rather than one whose chain breaks.
    RunOutcome Run(const CreateFsSettings& settings);

private:
    class ImageWriter;

    // Each step returns an empty text when it succeeded, else the message for the user.
    std::string Refusal(const std::vector<SfsSource>& sources) const;
    std::string MeasureSources(std::vector<SfsSource>& sources) const;
    bool WriteHeadersAndNames(ImageWriter& writer, const SfsLayout& layout,
                              const std::vector<SfsSource>& sources) const;
    std::string CopySource(ImageWriter& writer, size_t i, uint64_t nPlanned);
    void ReportWritten(size_t i, int64_t nStartSeconds);
    void Finish();

    ICreateReport& m_report;
    IWorkerClock& m_clock;

    // The run's own copies of its inputs.
    CreateFsSettings m_settings;
    std::vector<FileListRow> m_rows;
};
