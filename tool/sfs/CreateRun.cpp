#include "sfs/CreateRun.h"

#include "download/ExclusiveFile.h"
#include "download/TextFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

namespace {

std::string ErrorText(int nError)
{
    return std::error_code(nError, std::generic_category()).message();
}

std::string WriteFailure(const ExclusiveFile& image)
{
    return FormatText("Failed to write bin %s (%s)", image.Path().c_str(),
                      ErrorText(image.Error()).c_str());
}

}  // namespace

CreateFsRun::CreateFsRun(ICreateView& view, IWorkerClock& clock)
    : m_view(view), m_clock(clock)
{
}

unsigned CreateFsRun::Run(const CreateFsSettings& settings)
{
    // Everything the run reads of the dialog is taken here, once: the user may edit the list
    // and the settings while the run goes on.
    m_settings = settings;
    m_rows = m_view.FileSystemList().TakeRows();
    const size_t nFiles = m_rows.size();
    if (nFiles == 0) {
        m_view.ShowMessage("Can't Create File List!");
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
        m_view.ShowMessage(strFailure);
        return kExitFailed;
    }

    m_view.ProgressSetRange(0, static_cast<int>(nFiles));
    m_view.ProgressSetStep(1);
    m_view.ProgressSetPos(0);
    m_view.ProgressSetShowText(true);

    ExclusiveFile image;
    if (!image.Open(m_settings.strImagePath, ExclusiveFile::Mode::CreateWrite)) {
        m_view.ShowMessage(FormatText("Failed to open bin %s", m_settings.strImagePath.c_str()));
        return kExitFailed;
    }
    // The image is closed before a failure is shown, so the user can look at it meanwhile.
    const auto fail = [&](const std::string& strText) {
        image.Close();
        m_view.ShowMessage(strText);
        return kExitFailed;
    };

    // Layout pass: every source is opened now, so a file that cannot be read stops the run
    // before any of the image is written.
    if (!(strFailure = MeasureSources(sources)).empty() ||
        !(strFailure = Refusal(sources)).empty()) {  // a file may have grown since stat()
        return fail(strFailure);
    }
    const SfsLayout layout = LayoutSimpleFS(m_settings.dwImageOffset, sources);

    // One bounded buffer serves every file.
    uint64_t nLargest = 0;
    for (const CSimpleFS& rec : layout.records) {
        nLargest = std::max<uint64_t>(nLargest, rec.GetSize());
    }
    const size_t nBuffer = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, nLargest));
    std::unique_ptr<unsigned char[]> pBuffer;
    if (nBuffer > 0) {
        pBuffer.reset(new (std::nothrow) unsigned char[nBuffer]);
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

    // Closed before the hand-over, so that a download started from the Download page right
    // after it finds the image free.
    image.Close();
    if (m_settings.bAutoMove) {
        m_view.HandOverToDownload(m_settings.strImagePath,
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
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& strPath = m_rows[i].strPath;
        ExclusiveFile source;
        if (!source.Open(strPath, ExclusiveFile::Mode::Read)) {
            return FormatText("Failed to open %s", strPath.c_str());
        }
        const int64_t nLength = source.Length();
        if (nLength < 0) {
            return FormatText("Failed to read %s (%s)", strPath.c_str(), ErrorText(errno).c_str());
        }
        sources[i].nLength = static_cast<uint64_t>(nLength);
    }
    return {};
}

std::string CreateFsRun::WriteEntry(ExclusiveFile& image, size_t i, const CSimpleFS& rec,
                                    const std::string& strName, unsigned char* pBuffer,
                                    size_t nBuffer)
{
    const std::string& strPath = m_rows[i].strPath;
    ExclusiveFile source;
    if (!source.Open(strPath, ExclusiveFile::Mode::Read)) {
        return FormatText("Failed to open %s", strPath.c_str());
    }

    // Offsets are image addresses less the base, modulo 2^32 like the addresses themselves.
    const uint32_t dwBase = m_settings.dwImageOffset;
    const SfsHeaderBytes header = EncodeSfsHeader(rec);
    if (!image.Seek(uint64_t{kSfsHeaderSize} * i) || !image.Write(header.data(), header.size()) ||
        !image.Seek(static_cast<uint32_t>(rec.GetNameAddr() - dwBase)) ||
        !image.Write(strName.c_str(), strName.size() + 1) ||
        !image.Seek(static_cast<uint32_t>(rec.GetDataAddr() - dwBase))) {
        return WriteFailure(image);
    }

    // Exactly the planned size at most: a file that grew since the layout pass gives only its
    // planned bytes, and one that shrank leaves a gap that keeps the next file's data where its
    // header says.
    uint64_t nLeft = rec.GetSize();
    while (nLeft > 0) {
        const size_t nWant = static_cast<size_t>(std::min<uint64_t>(nBuffer, nLeft));
        const int64_t nRead = source.Read(pBuffer, nWant);
        if (nRead < 0) {
            return FormatText("Failed to read %s (%s)", strPath.c_str(),
                              ErrorText(source.Error()).c_str());
        }
        if (nRead == 0) {
            break;
        }
        if (!image.Write(pBuffer, static_cast<size_t>(nRead))) {
            return WriteFailure(image);
        }
        nLeft -= static_cast<uint64_t>(nRead);
    }
    return {};
}

void CreateFsRun::ReportWritten(size_t i, int64_t nStartSeconds)
{
    // Appended as it is: a '%' in a file name must reach the log unchanged.
    m_view.AppendLog(" >> " + FileNamePart(m_rows[i].strPath) + " Add!!\r\n");
    if (m_settings.bAutoMove) {
        m_view.FileSystemList().RemoveRow(m_rows[i].nId);
    }
    m_view.ProgressStepIt();
    m_view.SetSizeLabel(
        FormatText("%d / %d File", static_cast<int>(i), static_cast<int>(m_rows.size())));
    m_view.SetTimeLabel(ElapsedTimeText("%d:%02d", m_clock.NowSeconds() - nStartSeconds));
}

void CreateFsRun::Finish()
{
    m_view.ProgressSetPos(0);
    m_view.SetSizeLabel("0 / 0 File");
    m_view.SetTimeLabel("0:00");
    m_view.AppendLog("\r\n -> Completed!!\r\n");
    m_view.UpdateDataFromControls();
}
