#include "sound/ConvertRun.h"

#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
#include "sound/ConvertWav.h"

#include <algorithm>
#include <vector>

namespace {

constexpr char kNoFileList[] = "Can't Create File List!!\r\n";
constexpr char kSizeLabel[] = "%d / %dKbyte";
constexpr char kTimeLabel[] = "%d:%02d";
constexpr char kEncodedHead[] = " >> ";
constexpr char kEncodedTail[] = "  Encoded!!\r\n";
constexpr char kCompleted[] = "\r\n --> Completed!!\r\n";

// The bar counts whole 4 MiB units, or per cent of the total once there are 100 units or more.
constexpr int kUnitShift = 22;
constexpr int kMaxUnits = 100;

std::string SizeLabel(uint64_t nDone, uint64_t nTotal)
{
    return FormatText(kSizeLabel, static_cast<int>(nDone >> 10), static_cast<int>(nTotal >> 10));
}

}  // namespace

uint64_t ExclusiveFileSize(const std::string& strPath)
{
    ExclusiveFile file;
    if (!file.Open(strPath, ExclusiveFile::Mode::Read)) {
        return 0;
    }
    return static_cast<uint64_t>(std::max<int64_t>(file.Length(), 0));
}

ConvertRun::ConvertRun(IConvertView& view, IWorkerClock& clock)
    : m_view(view), m_clock(clock)
{
}

void ConvertRun::Run(const ConvertSettings& settings)
{
    const std::vector<FileListRow> rows = m_view.AdpcmList().TakeRows();
    if (rows.empty()) {
        m_view.ShowMessage(kNoFileList);
        m_view.AppendLog(kNoFileList);
        return;
    }

    // 64-bit sums, so that lists of 4 GiB and more still give a true bar and true labels.
    uint64_t nTotal = 0;
    for (const FileListRow& row : rows) {
        nTotal += m_view.FileSize(row.strPath);
    }
    const int nMax = static_cast<int>(std::min<uint64_t>(nTotal >> kUnitShift, kMaxUnits));

    m_view.ProgressSetRange(0, nMax);
    m_view.ProgressSetStep(1);
    m_view.ProgressSetPos(0);
    m_view.ProgressSetShowText(true);
    m_view.SetSizeLabel(SizeLabel(0, nTotal));
    m_view.SetTimeLabel("0:00");
    const int64_t nStartSeconds = m_clock.NowSeconds();

    const int nAdpcm = settings.bAdpcm ? 1 : 0;
    uint64_t nDone = 0;
    // No output of the run may replace a listed input or the output of an earlier row.
    ConvertRunFiles runFiles;
    for (const FileListRow& row : rows) {
        FileStamp input;
        if (StampOfPath(row.strPath, input)) {
            runFiles.inputs.push_back(input);
        }
    }
    for (const FileListRow& row : rows) {
        const std::string strOutput = ConvertWav(row.strPath, nAdpcm, m_view, &runFiles);
        if (strOutput.empty()) {
            continue;  // ConvertWav has said why; the row stays where it is
        }
        nDone += m_view.FileSize(row.strPath);
        ShowProgress(nDone, nTotal, nMax, nStartSeconds);
        m_view.AppendLog(kEncodedHead + FileNamePart(row.strPath) + kEncodedTail);
        if (settings.bAutoMove) {
            m_view.AdpcmList().RemoveRow(row.nId);
            m_view.FileSystemList().AddRow(strOutput);
        }
        m_view.AppendLog(kCompleted);
    }

    EndRun();
}

void ConvertRun::ShowProgress(uint64_t nDone, uint64_t nTotal, int nMax, int64_t nStartSeconds)
{
    const uint64_t nPos = (nMax == kMaxUnits) ? nDone * kMaxUnits / nTotal : nDone >> kUnitShift;
    m_view.ProgressSetPos(static_cast<int>(nPos));
    m_view.SetSizeLabel(SizeLabel(nDone, nTotal));
    const int64_t nElapsed = m_clock.NowSeconds() - nStartSeconds;
    m_view.SetTimeLabel(ElapsedTimeText(kTimeLabel, nElapsed));
}

void ConvertRun::EndRun()
{
    m_view.ProgressSetPos(0);
    m_view.ProgressSetShowText(false);
    m_view.SetSizeLabel("0 / 0Kbyte");
    m_view.SetTimeLabel("0:00");
    m_view.RedrawAfterRun();
}
