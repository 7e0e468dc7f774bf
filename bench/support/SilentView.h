// A dialog that shows nothing, for the benchmark programs: only a run's own work is timed.
// Messages still reach stderr (and are kept), so a benchmark that fails says why.
#pragma once

#include "common/WorkerView.h"

#include <cstdio>
#include <string>
#include <vector>

template <class View>
class SilentView : public View {
public:
    void ShowMessage(const std::string& strText) override { Keep(strText); }
    bool AskYesNo(const std::string&) override { return false; }
    void AppendLog(const std::string&) override {}
    void ProgressSetRange(int, int) override {}
    void ProgressSetStep(int) override {}
    void ProgressSetPos(int) override {}
    void ProgressStepIt() override {}
    void ProgressSetShowText(bool) override {}
    void SetSizeLabel(const std::string&) override {}
    void SetTimeLabel(const std::string&) override {}

    std::vector<std::string> messages;

protected:
    void Keep(const std::string& strText)
    {
        std::fprintf(stderr, "message: %s\n", strText.c_str());
        messages.push_back(strText);
    }
};
