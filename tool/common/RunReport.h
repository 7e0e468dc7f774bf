// What a run (Download, Convert, Create) tells the user while it goes on, and what it asks.
//
// The runs never see a window. The dialog carries each call out on its controls, on the
// user-interface thread, and returns once it has been carried out there, so a run sees its own
// calls take effect in order. Benchmarks carry them out on nothing, tests record them.
#pragma once

#include "common/FileRows.h"

#include <string>

// What the amount and time labels show when nothing runs: after a Download or a Convert, after a
// Create, and when the dialog opens. The amount texts differ on purpose, spacing included: each
// is the text users know from that moment.
constexpr char kIdleAmountKbyte[] = "0 / 0Kbyte";    // after a Download or a Convert
constexpr char kIdleAmountFiles[] = "0 / 0 File";    // after a Create
constexpr char kIdleAmountAtOpen[] = "0 / 0 Kbyte";  // when the dialog opens
constexpr char kIdleElapsed[] = "0:00";

class IRunReport {
public:
    virtual ~IRunReport() = default;

    // A message the user acknowledges; returns once the user has.
    virtual void ShowMessage(const std::string& strText) = 0;

    // A question the user answers with Yes or No; true for Yes.
    virtual bool AskYesNo(const std::string& strText) = 0;

    // Text for the run's log, each line ending in CR LF.
    virtual void Log(const std::string& strText) = 0;

    // How far the run has come, counted in steps from the lower end of a range to its upper end,
    // with the percentage shown or not. Each call stands for itself: a run sets up the range, the
    // step and the start and switches the percentage on, then moves the position (to a place, or
    // by one step) once per unit of its work, and sets it back at its end.
    virtual void SetProgressRange(int nLower, int nUpper) = 0;
    virtual void SetProgressStep(int nStep) = 0;
    virtual void SetProgress(int nPos) = 0;
    virtual void StepProgress() = 0;
    virtual void ShowPercentage(bool bShow) = 0;

    // How much of the work is done ("128 / 300 Kbyte") and the time it has taken ("0:05").
    virtual void ShowAmount(const std::string& strText) = 0;
    virtual void ShowElapsed(const std::string& strText) = 0;

    // The calls between BeginBatch and the matching EndBatch, those on the run's lists
    // (IFileRows) included, tell of one step of the run (a file written, a file converted) and
    // may reach the user together: each still takes effect, in the run's order, a call that
    // answers or shows a box sees the calls before it done, and all of them have taken effect
    // when EndBatch returns. Pairs may nest. A run brackets its calls with ReportBatch; a report
    // that shows each call as it comes ignores the brackets.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}
};

// A batch of report calls for as long as this object lives (IRunReport::BeginBatch).
class ReportBatch {
public:
    explicit ReportBatch(IRunReport& report) : m_report(report) { m_report.BeginBatch(); }
    ~ReportBatch() { m_report.EndBatch(); }
    ReportBatch(const ReportBatch&) = delete;
    ReportBatch& operator=(const ReportBatch&) = delete;

private:
    IRunReport& m_report;
};
