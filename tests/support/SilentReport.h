// A run's report that shows nothing, for the benchmarks and for the tests whose point lies
// elsewhere: only the run's own work happens. Messages and log text are kept for a look
// afterwards, questions are answered No. A benchmark asks for the messages on stderr as well,
// so that one that fails says why.
#pragma once

#include "common/RunReport.h"

#include <cstdio>
#include <string>
#include <vector>

// Report is the run's interface; what it adds to IRunReport the user of this class supplies.
template <class Report = IRunReport>
class SilentReport : public Report {
public:
    explicit SilentReport(bool bEchoMessages = false) : m_bEchoMessages(bEchoMessages) {}

    void ShowMessage(const std::string& strText) override { Keep(strText); }
    bool AskYesNo(const std::string&) override { return false; }
    void Log(const std::string& strText) override { log += strText; }
    void SetProgressRange(int, int) override {}
    void SetProgressStep(int) override {}
    void SetProgress(int) override {}
    void StepProgress() override {}
    void ShowPercentage(bool) override {}
    void ShowAmount(const std::string&) override {}
    void ShowElapsed(const std::string&) override {}

    std::vector<std::string> messages;
    std::string log;

protected:
    void Keep(const std::string& strText)
    {
        if (m_bEchoMessages) {
            std::fprintf(stderr, "message: %s\n", strText.c_str());
        }
        messages.push_back(strText);
    }

private:
    bool m_bEchoMessages;
};
