#include "sound/ConvertRun.h"

#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
#include "sound/ConvertWav.h"

#include <algorithm>
#include <utility>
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

ConvertRun::ConvertRun(IConvertReport& report, IWorkerClock& clock, FileSizeQuery fileSize)
    : m_report(report), m_clock(clock), m_fileSize(std::move(fileSize))
{
}

RunOutcome ConvertRun::Run(const ConvertSettings& settings)
{
    const std::vector<FileListRow> rows = m_report.Inputs().TakeRows();
    if (rows.empty()) {
        m_report.ShowMessage(kNoFileList);
        m_report.Log(kNoFileList);
        return RunOutcome::Completed;
    }

    // 64-bit sums, so that lists of 4 GiB and more still give a true bar and true labels.
    uint64_t nTotal = 0;
    for (const FileListRow& row : rows) {
        nTotal += m_fileSize(row.strPath);
    }
    const int nMax = static_cast<int>(std::min<uint64_t>(nTotal >> kUnitShift, kMaxUnits));

    {
        const ReportBatch batch(m_report);
        m_report.SetProgressRange(0, nMax);
        m_report.SetProgressStep(1);
        m_report.SetProgress(0);
        m_report.ShowPercentage(true);
        m_report.ShowAmount(SizeLabel(0, nTotal));
        m_report.ShowElapsed(kIdleElapsed);
    }
    const int64_t nStartSeconds = m_clock.NowSeconds();

    const int nAdpcm = settings.bAdpcm ? 1 : 0;
    uint64_t nDone = 0;
    RunOutcome outcome = RunOutcome::Completed;
    // No output of the run may replace a listed input or the output of an earlier row.
    ConvertRunFiles runFiles;
    for (const FileListRow& row : rows) {
        FileStamp input;
        if (StampOfPath(row.strPath, input)) {
            runFiles.inputs.push_back(input);
        }
    }
    for (const FileListRow& row : rows) {
        const std::string strOutput = ConvertWav(row.strPath, nAdpcm, m_report, &runFiles);
        if (strOutput.empty()) {
            outcome = RunOutcome::Failed;
            continue;  // ConvertWav has said why; the row stays where it is
        }
        nDone += m_fileSize(row.strPath);
        // What the user sees of one converted file reaches the window in one piece: a window
        // that woke for each of these calls would take longer over a short sound than its
        // conversion does.
        const ReportBatch batch(m_report);
        ShowProgress(nDone, nTotal, nMax, nStartSeconds);
        m_report.Log(kEncodedHead + FileNamePart(row.strPath) + kEncodedTail);
        if (settings.bAutoMove) {
            m_report.Inputs().RemoveRow(row.nId);
            m_report.Outputs().AddRow(strOutput);
        }
        m_report.Log(kCompleted);
    }

    EndRun();
    return outcome;
}

void ConvertRun::ShowProgress(uint64_t nDone, uint64_t nTotal, int nMax, int64_t nStartSeconds)
{
    const uint64_t nPos = (nMax == kMaxUnits) ? nDone * kMaxUnits / nTotal : nDone >> kUnitShift;
    m_report.SetProgress(static_cast<int>(nPos));
    m_report.ShowAmount(SizeLabel(nDone, nTotal));
    const int64_t nElapsed = m_clock.NowSeconds() - nStartSeconds;
    m_report.ShowElapsed(ElapsedTimeText(kTimeLabel, nElapsed));
}

void ConvertRun::EndRun()
{
    const ReportBatch batch(m_report);
    m_report.SetProgress(0);
    m_report.ShowPercentage(false);
    m_report.ShowAmount(kIdleAmountKbyte);
    m_report.ShowElapsed(kIdleElapsed);
    m_report.Finished();
}
