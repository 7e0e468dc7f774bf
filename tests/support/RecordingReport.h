// A run's report that records every call of the run, in order, as one line each, for the tests
// that check what the user saw and in which order. The tests of all three runs speak this one
// vocabulary:
//
//   "Box: <text>"     a message the user acknowledges (ShowMessage)
//   "Ask: <text>"     a Yes/No question (AskYesNo), answered as bAnswerYes says
//   "Log: <text>"     text for the log pane
//   "Range: 0-3", "Step: 1", "Pos: 2", "StepIt", "ShowText: 1" / "ShowText: 0"
//                     the progress bar
//   "Size: <text>", "Time: <text>"
//                     the amount and elapsed-time labels
//   "Batch {", "}"    the brackets of a ReportBatch, only with bRecordBatches
//
// A run's own calls (a download's start and end, a Create's hand-over) are recorded by the
// test's subclass through Add, in the same "Name: text" form.
#pragma once

#include "RecordedEvents.h"
#include "common/RunOutcome.h"
#include "common/RunReport.h"

#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// Report is the run's interface; what it adds to IRunReport the subclass supplies.
template <class Report = IRunReport>
class RecordingReport : public Report {
public:
    void ShowMessage(const std::string& strText) override { Add("Box: " + strText); }
    bool AskYesNo(const std::string& strText) override
    {
        Add("Ask: " + strText);
        return bAnswerYes;
    }
    void Log(const std::string& strText) override
    {
        log += strText;
        Add("Log: " + strText);
    }
    void SetProgressRange(int nLower, int nUpper) override
    {
        Add("Range: " + std::to_string(nLower) + "-" + std::to_string(nUpper));
    }
    void SetProgressStep(int nStep) override { Add("Step: " + std::to_string(nStep)); }
    void SetProgress(int nPos) override { Add("Pos: " + std::to_string(nPos)); }
    void StepProgress() override { Add("StepIt"); }
    void ShowPercentage(bool bShow) override { Add(bShow ? "ShowText: 1" : "ShowText: 0"); }
    void ShowAmount(const std::string& strText) override { Add("Size: " + strText); }
    void ShowElapsed(const std::string& strText) override { Add("Time: " + strText); }
    void BeginBatch() override
    {
        if (bRecordBatches) {
            Add("Batch {");
        }
    }
    void EndBatch() override
    {
        if (bRecordBatches) {
            Add("}");
        }
    }

    // Records one event, and lets the test act on it while the run waits for the call.
    void Add(const std::string& strEvent)
    {
        events.push_back(strEvent);
        if (onEvent) {
            onEvent(strEvent);
        }
    }

    // The events that start with one of the prefixes, in order.
    std::vector<std::string> Only(std::initializer_list<const char*> prefixes) const
    {
        return EventsStartingWith(events, prefixes);
    }
    // Every box the user had to answer.
    std::vector<std::string> Boxes() const { return Only({"Box: ", "Ask: ", "Loader: "}); }
    std::vector<std::string> Logs() const { return Only({"Log: "}); }

    std::vector<std::string> events;
    std::string log;  // the log text alone, as the pane would hold it
    bool bAnswerYes = true;
    bool bRecordBatches = false;
    std::function<void(const std::string&)> onEvent;
};

// "Completed" rather than "4-byte object <03-00 00-00>" in a failure.
inline void PrintTo(RunOutcome outcome, std::ostream* os)
{
    switch (outcome) {
    case RunOutcome::Completed:
        *os << "Completed";
        return;
    case RunOutcome::Stopped:
        *os << "Stopped";
        return;
    case RunOutcome::Failed:
        *os << "Failed";
        return;
    case RunOutcome::BindingFailed:
        *os << "BindingFailed";
        return;
    }
    *os << "RunOutcome(" << static_cast<int>(outcome) << ")";
}
