#include "sfs/CreateRun.h"

#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

const char kFailedToOpen[] = "Failed to open %s";
const char kFailedToRead[] = "Failed to read %s (%s)";
const char kFailedToWrite[] = "Failed to write bin %s (%s)";
const char kSizeChanged[] = "its size changed since the layout";
const char kAmountLabel[] = "%d / %d File";
const char kTimeLabel[] = "%d:%02d";

std::string ErrorText(int nError)
{
    return std::error_code(nError, std::generic_category()).message();
}

std::string WriteFailure(const ExclusiveFile& image)
{
    return FormatText(kFailedToWrite, image.Path().c_str(), ErrorText(image.Error()).c_str());
}

std::string ReadFailure(const ExclusiveFile& source)
{
    return FormatText(kFailedToRead, source.Path().c_str(), ErrorText(source.Error()).c_str());
}

std::string SizeChanged(const std::string& strPath)
{
    return FormatText(kFailedToRead, strPath.c_str(), kSizeChanged);
}

}  // namespace

// The image's bytes on their way into the file, which they fill in order from its start: the
// headers, the names, then the files' data. Files smaller than the buffer share it, so that many
// small files cost one write; a larger file goes through the whole buffer from its start, where
// read() fills whole pages.
class CreateFsRun::ImageWriter {
public:
    ImageWriter(ExclusiveFile& image, uint8_t* pBuffer, size_t nBuffer)
        : m_image(image), m_pBuffer(pBuffer), m_nBuffer(nBuffer)
    {
    }

    const ExclusiveFile& Image() const { return m_image; }
    size_t Room() const { return m_nBuffer - m_nFill; }
    uint8_t* Tail() { return m_pBuffer + m_nFill; }
    void Commit(size_t nCount) { m_nFill += nCount; }

    bool Append(const void* pBytes, size_t nCount)
    {
        const auto* p = static_cast<const uint8_t*>(pBytes);
        while (nCount > 0) {
            if (Room() == 0 && !Flush()) {
                return false;
            }
            const size_t nTake = std::min(nCount, Room());
            std::memcpy(Tail(), p, nTake);
            Commit(nTake);
            p += nTake;
            nCount -= nTake;
        }
        return true;
    }

    bool Flush()
    {
        const bool bOk = m_nFill == 0 || m_image.Write(m_pBuffer, m_nFill);
        m_nFill = 0;
        return bOk;
    }

private:
    ExclusiveFile& m_image;
    uint8_t* m_pBuffer;
    size_t m_nBuffer;
    size_t m_nFill = 0;
};

CreateFsRun::CreateFsRun(ICreateReport& report, IWorkerClock& clock)
    : m_report(report), m_clock(clock)
{
}

RunOutcome CreateFsRun::Run(const CreateFsSettings& settings)
{
    // Everything the run reads of its inputs is taken here, once: the user may edit the list
    // and the settings while the run goes on.
    m_settings = settings;
    m_rows = m_report.Sources().TakeRows();
    const size_t nFiles = m_rows.size();
    if (nFiles == 0) {
        m_report.ShowMessage("Can't Create File List!");
        return RunOutcome::Completed;
    }

    // An image that cannot sit in the flash is refused before an earlier image at the path is
    // truncated. The lengths come from the folder entries; a file that cannot be looked at
    // counts as empty here and is reported by the layout pass when it cannot be opened.
    std::vector<SfsSource> sources(nFiles);
    for (size_t i = 0; i < nFiles; ++i) {
        sources[i].strName = SfsEntryName(m_rows[i].strPath);
        FileStamp entry;
        if (StampOfPath(m_rows[i].strPath, entry) && entry.bRegularFile) {
            sources[i].nLength = static_cast<uint64_t>(entry.nLength);
        }
    }
    std::string strFailure = Refusal(sources);
    if (!strFailure.empty()) {
        m_report.ShowMessage(strFailure);
        return RunOutcome::Failed;
    }

    {
        const ReportBatch batch(m_report);
        m_report.SetProgressRange(0, static_cast<int>(nFiles));
        m_report.SetProgressStep(1);
        m_report.SetProgress(0);
        m_report.ShowPercentage(true);
    }

    // Layout pass: every source is opened before the image is, so that a row that cannot be read
    // stops the run while an earlier image at the path is still whole.
    if (!(strFailure = MeasureSources(sources)).empty() ||
        !(strFailure = Refusal(sources)).empty()) {  // a file may have grown since the first look
        m_report.ShowMessage(strFailure);
        return RunOutcome::Failed;
    }
    const SfsLayout layout = LayoutSimpleFS(m_settings.dwImageOffset, sources);

    // One bounded buffer serves the whole image, taken before the image is opened so that a
    // lack of memory leaves an earlier image whole. An image smaller than the buffer takes only
    // what it needs, and one byte more to see whether its last file has grown.
    const size_t nBuffer = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, layout.nImageLength + 1));
    const AlignedBytes pBuffer = AllocateAligned(nBuffer);
    if (!pBuffer) {
        m_report.ShowMessage(
            FormatText("Not enough memory to create bin %s", m_settings.strImagePath.c_str()));
        return RunOutcome::Failed;
    }

    ExclusiveFile image;
    if (!image.Open(m_settings.strImagePath, ExclusiveFile::Mode::CreateWrite)) {
        m_report.ShowMessage(FormatText("Failed to open bin %s", m_settings.strImagePath.c_str()));
        return RunOutcome::Failed;
    }
    // From here on a failure leaves no image: the earlier one is gone already, and what was
    // written would be a chain of headers that points at missing ones, or at bytes that are not
    // the files'. It is taken back before the failure is shown.
    const auto fail = [&](const std::string& strText) {
        image.Discard();
        m_report.ShowMessage(strText);
        return RunOutcome::Failed;
    };

    const int64_t nStartSeconds = m_clock.NowSeconds();
    ImageWriter writer(image, pBuffer.get(), nBuffer);
    if (!WriteHeadersAndNames(writer, layout, sources)) {
        return fail(WriteFailure(image));
    }
    for (size_t i = 0; i < nFiles; ++i) {
        const CSimpleFS& rec = layout.records[i];
        const bool bLast = rec.GetNextAddr() == 0;
        strFailure = CopySource(writer, i, sources[i].nLength);
        // The last file is reported once every byte of the image is in the file, and the file
        // closed: some file systems tell a write error only then. Closed before the hand-over
        // too, so that a download started right after it finds the image free.
        if (strFailure.empty() && bLast && (!writer.Flush() || !image.CloseWritten())) {
            strFailure = WriteFailure(image);
        }
        if (!strFailure.empty()) {
            return fail(strFailure);
        }
        ReportWritten(i, nStartSeconds);
        if (bLast) {
            break;
        }
    }

    if (m_settings.bAutoMove) {
        m_report.HandOverImage(m_settings.strImagePath,
                               FormatText("0x%08x", m_settings.dwImageOffset));
    }
    Finish();
    return RunOutcome::Completed;
}

std::string CreateFsRun::Refusal(const std::vector<SfsSource>& sources) const
{
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].nLength >= kSfsSizeLimit) {
            return FormatText("File too large for the image (4 GB or more): %s",
                              m_rows[i].strPath.c_str());
        }
    }
    const SfsLayout layout = LayoutSimpleFS(m_settings.dwImageOffset, sources);
    if (!SfsImageFits(m_settings.dwImageOffset, layout.nImageLength)) {
        return FormatText("Image too large: %llu bytes at base 0x%08x would pass the end of the "
                          "32-bit address space",
                          static_cast<unsigned long long>(layout.nImageLength),
                          m_settings.dwImageOffset);
    }
    return {};
}

std::string CreateFsRun::MeasureSources(std::vector<SfsSource>& sources) const
{
    // The image is not held yet, so a row that names it (or a link to it) would open: it is
    // refused here as it would be while the image is held.
    FileStamp image;
    const bool bImageExists = StampOfPath(m_settings.strImagePath, image);
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& strPath = m_rows[i].strPath;
        ExclusiveFile source;
        if (!source.Open(strPath, ExclusiveFile::Mode::Read) ||
            (bImageExists && source.StampAtOpen().IsSameFile(image))) {
            return FormatText(kFailedToOpen, strPath.c_str());
        }
        sources[i].nLength = static_cast<uint64_t>(source.StampAtOpen().nLength);
    }
    return {};
}

bool CreateFsRun::WriteHeadersAndNames(ImageWriter& writer, const SfsLayout& layout,
                                       const std::vector<SfsSource>& sources) const
{
    // The headers stand back to back from the image's start and the names follow them, each
    // with its NUL, as the layout placed them; the first file's data follows the last name.
    for (const CSimpleFS& rec : layout.records) {
        const SfsHeaderBytes header = EncodeSfsHeader(rec);
        if (!writer.Append(header.data(), header.size())) {
            return false;
        }
    }
    for (const SfsSource& source : sources) {
        if (!writer.Append(source.strName.c_str(), source.strName.size() + 1)) {
            return false;
        }
    }
    return true;
}

std::string CreateFsRun::CopySource(ImageWriter& writer, size_t i, uint64_t nPlanned)
{
    const std::string& strPath = m_rows[i].strPath;
    ExclusiveFile source;
    if (!source.Open(strPath, ExclusiveFile::Mode::Read)) {
        return FormatText(kFailedToOpen, strPath.c_str());
    }
    // The header promises the length the layout found.
    if (static_cast<uint64_t>(source.StampAtOpen().nLength) != nPlanned) {
        return SizeChanged(strPath);
    }

    // Exactly the planned size, then nothing more: a file that another program cuts or extends
    // while it is copied would leave bytes the header does not count, or too few.
    uint64_t nLeft = nPlanned;
    if (nLeft >= writer.Room() && !writer.Flush()) {
        return WriteFailure(writer.Image());
    }
    while (nLeft >= writer.Room()) {
        const size_t nWant = writer.Room();
        const int64_t nRead = source.Read(writer.Tail(), nWant);
        if (nRead < 0) {
            return ReadFailure(source);
        }
        if (static_cast<size_t>(nRead) != nWant) {
            return SizeChanged(strPath);
        }
        writer.Commit(nWant);
        nLeft -= nWant;
        if (!writer.Flush()) {
            return WriteFailure(writer.Image());
        }
    }

    // The rest, asked for with one byte more, which a file that has grown gives. A read that
    // stops short at the planned bytes has met the file's end, so a small file takes one read.
    const size_t nRest = static_cast<size_t>(nLeft);
    size_t nGot = 0;
    do {
        const int64_t nRead = source.ReadOnce(writer.Tail() + nGot, nRest + 1 - nGot);
        if (nRead < 0) {
            return ReadFailure(source);
        }
        if (nRead == 0) {
            break;
        }
        nGot += static_cast<size_t>(nRead);
    } while (nGot < nRest);
    if (nGot != nRest) {
        return SizeChanged(strPath);
    }
    writer.Commit(nRest);
    return {};
}

void CreateFsRun::ReportWritten(size_t i, int64_t nStartSeconds)
{
    // What the user sees of one written file reaches the window in one piece: a window that
    // woke for each of these calls would take far longer over a small file than its copy does.
    const ReportBatch batch(m_report);
    // Appended as it is: a '%' in a file name must reach the log unchanged.
    m_report.Log(" >> " + FileNamePart(m_rows[i].strPath) + " Add!!\r\n");
    if (m_settings.bAutoMove) {
        m_report.Sources().RemoveRow(m_rows[i].nId);
    }
    m_report.StepProgress();
    m_report.ShowAmount(
        FormatText(kAmountLabel, static_cast<int>(i), static_cast<int>(m_rows.size())));
    m_report.ShowElapsed(ElapsedTimeText(kTimeLabel, m_clock.NowSeconds() - nStartSeconds));
}

void CreateFsRun::Finish()
{
    const ReportBatch batch(m_report);
    m_report.SetProgress(0);
    m_report.ShowAmount(kIdleAmountFiles);
    m_report.ShowElapsed(kIdleElapsed);
    m_report.Log("\r\n -> Completed!!\r\n");
    m_report.Completed();
}
