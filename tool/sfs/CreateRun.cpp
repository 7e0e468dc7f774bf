#include "sfs/CreateRun.h"

#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace {

const char kFailedToOpen[] = "Failed to open %s";
const char kFailedToRead[] = "Failed to read %s (%s)";
const char kFailedToWrite[] = "Failed to write bin %s (%s)";
const char kSizeChanged[] = "its size changed since the layout";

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

CreateFsRun::CreateFsRun(ICreateReport& report, IWorkerClock& clock)
    : m_report(report), m_clock(clock)
{
}

unsigned CreateFsRun::Run(const CreateFsSettings& settings)
{
    // Everything the run reads of its inputs is taken here, once: the user may edit the list
    // and the settings while the run goes on.
    m_settings = settings;
    m_rows = m_report.Sources().TakeRows();
    const size_t nFiles = m_rows.size();
    if (nFiles == 0) {
        m_report.ShowMessage("Can't Create File List!");
        return kExitDone;
    }

    // An image that cannot sit in the flash is refused before an earlier image at the path is
    // truncated. The lengths come from the folder entries; a file that cannot be looked at
    // counts as empty here and is reported by the layout pass when it cannot be opened.
    std::vector<SfsSource> sources(nFiles);
    for (size_t i = 0; i < nFiles; ++i) {
        sources[i].strName = SfsEntryName(m_rows[i].strPath);
        struct stat st {};
        if (::stat(m_rows[i].strPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            sources[i].nLength = static_cast<uint64_t>(st.st_size);
        }
    }
    std::string strFailure = Refusal(sources);
    if (!strFailure.empty()) {
        m_report.ShowMessage(strFailure);
        return kExitFailed;
    }

    m_report.SetProgressRange(0, static_cast<int>(nFiles));
    m_report.SetProgressStep(1);
    m_report.SetProgress(0);
    m_report.ShowPercentage(true);

    // Layout pass: every source is opened before the image is, so that a row that cannot be read
    // stops the run while an earlier image at the path is still whole.
    if (!(strFailure = MeasureSources(sources)).empty() ||
        !(strFailure = Refusal(sources)).empty()) {  // a file may have grown since stat()
        m_report.ShowMessage(strFailure);
        return kExitFailed;
    }

    ExclusiveFile image;
    if (!image.Open(m_settings.strImagePath, ExclusiveFile::Mode::CreateWrite)) {
        m_report.ShowMessage(FormatText("Failed to open bin %s", m_settings.strImagePath.c_str()));
        return kExitFailed;
    }
    // The image is closed before a failure is shown, so the user can look at it meanwhile.
    const auto fail = [&](const std::string& strText) {
        image.Close();
        m_report.ShowMessage(strText);
        return kExitFailed;
    };
    const SfsLayout layout = LayoutSimpleFS(m_settings.dwImageOffset, sources);

    // One bounded buffer serves every file.
    uint64_t nLargest = 0;
    for (const CSimpleFS& rec : layout.records) {
        nLargest = std::max<uint64_t>(nLargest, rec.GetSize());
    }
    const size_t nBuffer = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, nLargest));
    AlignedBytes pBuffer;
    if (nBuffer > 0) {
        pBuffer = AllocateAligned(nBuffer);
        if (!pBuffer) {
            return fail(FormatText("Not enough memory to create bin %s",
                                   m_settings.strImagePath.c_str()));
        }
    }

    const int64_t nStartSeconds = m_clock.NowSeconds();
    for (size_t i = 0; i < nFiles; ++i) {
        const CSimpleFS& rec = layout.records[i];
        strFailure = WriteEntry(image, i, rec, sources[i].strName, pBuffer.get(), nBuffer);
        if (!strFailure.empty()) {
            return fail(strFailure);
        }
        ReportWritten(i, nStartSeconds);
        if (rec.GetNextAddr() == 0) {
            break;
        }
    }

    // Closed before the hand-over, so that a download started right after it finds the image
    // free.
    image.Close();
    if (m_settings.bAutoMove) {
        m_report.HandOverImage(m_settings.strImagePath,
                               FormatText("0x%08x", m_settings.dwImageOffset));
    }
    Finish();
    return kExitDone;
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
        FileStamp stamp;
        if (!source.Open(strPath, ExclusiveFile::Mode::Read) || !source.Stamp(stamp) ||
            (bImageExists && stamp.IsSameFile(image))) {
            return FormatText(kFailedToOpen, strPath.c_str());
        }
        sources[i].nLength = static_cast<uint64_t>(stamp.nLength);
    }
    return {};
}

std::string CreateFsRun::WriteEntry(ExclusiveFile& image, size_t i, const CSimpleFS& rec,
                                    const std::string& strName, uint8_t* pBuffer,
                                    size_t nBuffer)
{
    const std::string& strPath = m_rows[i].strPath;
    ExclusiveFile source;
    if (!source.Open(strPath, ExclusiveFile::Mode::Read)) {
        return FormatText(kFailedToOpen, strPath.c_str());
    }
    // The header would promise other bytes than the file now holds. Nothing of this file is
    // written yet, so the image keeps the files before it.
    if (source.Length() != static_cast<int64_t>(rec.GetSize())) {
        return SizeChanged(strPath);
    }

    // From the header on, a failure leaves an image whose headers lie or that is cut short: it
    // is removed while still held, so that nobody takes it for a whole image.
    const auto spoiled = [&image](const std::string& strText) {
        image.Discard();
        return strText;
    };

    // Offsets are image addresses less the base, modulo 2^32 like the addresses themselves.
    const uint32_t dwBase = m_settings.dwImageOffset;
    const SfsHeaderBytes header = EncodeSfsHeader(rec);
    if (!image.Seek(uint64_t{kSfsHeaderSize} * i) || !image.Write(header.data(), header.size()) ||
        !image.Seek(static_cast<uint32_t>(rec.GetNameAddr() - dwBase)) ||
        !image.Write(strName.c_str(), strName.size() + 1) ||
        !image.Seek(static_cast<uint32_t>(rec.GetDataAddr() - dwBase))) {
        return spoiled(WriteFailure(image));
    }

    // Exactly the planned size, then nothing more: a file that another program cuts or extends
    // while it is copied would leave zeros in place of data, or data the header does not count.
    uint64_t nLeft = rec.GetSize();
    while (nLeft > 0) {
        const size_t nWant = static_cast<size_t>(std::min<uint64_t>(nBuffer, nLeft));
        const int64_t nRead = source.Read(pBuffer, nWant);
        if (nRead < 0) {
            return spoiled(ReadFailure(source));
        }
        if (nRead == 0) {
            return spoiled(SizeChanged(strPath));
        }
        if (!image.Write(pBuffer, static_cast<size_t>(nRead))) {
            return spoiled(WriteFailure(image));
        }
        nLeft -= static_cast<uint64_t>(nRead);
    }
    unsigned char byBeyond = 0;
    const int64_t nBeyond = source.Read(&byBeyond, 1);
    if (nBeyond != 0) {
        return spoiled(nBeyond < 0 ? ReadFailure(source) : SizeChanged(strPath));
    }
    return {};
}

void CreateFsRun::ReportWritten(size_t i, int64_t nStartSeconds)
{
    // Appended as it is: a '%' in a file name must reach the log unchanged.
    m_report.Log(" >> " + FileNamePart(m_rows[i].strPath) + " Add!!\r\n");
    if (m_settings.bAutoMove) {
        m_report.Sources().RemoveRow(m_rows[i].nId);
    }
    m_report.StepProgress();
    m_report.ShowAmount(
        FormatText("%d / %d File", static_cast<int>(i), static_cast<int>(m_rows.size())));
    m_report.ShowElapsed(ElapsedTimeText("%d:%02d", m_clock.NowSeconds() - nStartSeconds));
}

void CreateFsRun::Finish()
{
    m_report.SetProgress(0);
    m_report.ShowAmount("0 / 0 File");
    m_report.ShowElapsed("0:00");
    m_report.Log("\r\n -> Completed!!\r\n");
    m_report.Completed();
}
