// Prints what one log line costs in a log pane that already holds 10 lines and in one that holds
// 100,000, for CMyOutputEdit::Append beside the way the pane appended before (select all, show
// the end, collapse the selection at the end, insert, show the end again), in the same run.
//
// Each figure comes from a fresh process with one pane in a shown window. A worker thread fills
// the pane as workers do, line by line (the reference a thousand lines per append for the long
// pane, as line by line, each line reading the whole text back, would take hours). Straight
// after the fill the worker appends a few hundred lines more, as a Convert or a download does:
// each line is carried to the user-interface thread and the worker waits for it. The work an
// append leaves for later (the layout of its line, the follow-up scroll) runs before the
// user-interface thread takes the next call, so it is counted with the next line, and that of
// the last line with one empty call at the end. The window benchmark (bench/app) measures the
// same in the dialog. The figures are the mean time of one such line and the time the fill took.
//
// It needs an X display and always makes its own (xvfb-run -a), so that it measures the pane
// without a desktop's compositor and never touches the selection of the desktop it runs on.
// Usage: log_pane_bench [runs] [appends]   (default 3 runs of 300 appends)
#include "FreshProcess.h"
#include "controls/CMyOutputEdit.h"
#include "ui/LocaleText.h"
#include "ui/UiCall.h"

#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Set in the environment of the run under our own X server.
constexpr char kOwnDisplay[] = "KX905_LOG_PANE_BENCH_XVFB";

const long kSizes[] = {10, 100000};

// The append as the pane did it before, kept here as the reference.
namespace previous {

void Append(CMyOutputEdit& pane, const std::string& strText)
{
    CallOnUiThread([&] {
        pane.SetSelection(-1, -1);
        pane.ShowPosition(pane.GetLastPosition());
        pane.SetInsertionPointEnd();
        pane.ShowPosition(pane.GetLastPosition());
        pane.WriteText(LocaleTextToWx(strText.c_str()));
        pane.ShowPosition(pane.GetLastPosition());
    });
}

}  // namespace previous

// A line as the Convert run writes it.
std::string LogLine(long n)
{
    return " >> /home/user/sounds/voice_" + std::to_string(n) + ".wav  Encoded!!\r\n";
}

struct Measurement {
    bool bPrevious = false;
    long nLines = 0;               // in the pane before the appends that are timed
    long nFillLinesPerAppend = 1;  // how the pane gets them
    long nAppends = 0;             // timed, one line each
};

class BenchApp : public wxApp {
public:
    explicit BenchApp(const Measurement& m) : m_m(m) {}

    bool OnInit() override
    {
        // No wxApp::OnInit: the measure arguments are ours, not wx's.
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "log pane", wxPoint(20, 20), wxSize(420, 220));
        auto* pPanel = new wxPanel(m_pFrame);
        m_pPane = new CMyOutputEdit(pPanel, wxID_ANY, wxPoint(10, 10), wxSize(340, 110));
        m_pFrame->Show();
        m_worker = std::thread([this] { Measure(); });
        return true;
    }

    int OnExit() override
    {
        if (m_worker.joinable()) {
            m_worker.join();
        }
        return wxApp::OnExit();
    }

    int m_nResult = 1;

private:
    // On the user-interface thread: everything that waits for it (window-system events, the
    // text view's layout and drawing as far as due) is done.
    static void Drain() { wxYield(); }

    void AppendText(const std::string& strText)
    {
        if (m_m.bPrevious) {
            previous::Append(*m_pPane, strText);
        } else {
            m_pPane->Append(strText);
        }
    }

    // The worker: waits for the window on the screen, fills, appends, reports, ends the loop.
    void Measure()
    {
        for (bool bShown = false; !bShown;) {
            CallOnUiThread([&] {
                Drain();
                bShown = m_pFrame->IsShownOnScreen();
            });
            if (!bShown) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }

        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < m_m.nLines; i += m_m.nFillLinesPerAppend) {
            std::string strLines;
            for (long j = i; j < std::min(m_m.nLines, i + m_m.nFillLinesPerAppend); ++j) {
                strLines += LogLine(j);
            }
            AppendText(strLines);
        }
        const double dFill = bench::SecondsSince(start);

        start = std::chrono::steady_clock::now();
        for (long i = 0; i < m_m.nAppends; ++i) {
            AppendText(LogLine(m_m.nLines + i));
        }
        CallOnUiThread([] {});
        const double dAppends = bench::SecondsSince(start);

        long nLast = 0;
        CallOnUiThread([&] { nLast = m_pPane->GetNumberOfLines(); });
        bench::Report("fill_seconds", dFill);
        bench::Report("append_seconds", dAppends / static_cast<double>(m_m.nAppends));
        bench::Report("lines", static_cast<double>(nLast));
        m_nResult = 0;
        CallAfter([this] {
            m_pFrame->Destroy();
            ExitMainLoop();
        });
    }

    Measurement m_m;
    wxFrame* m_pFrame = nullptr;
    CMyOutputEdit* m_pPane = nullptr;
    std::thread m_worker;
};

// Measure mode "append previous|current <lines> <appends>".
int MeasureAppend(const Measurement& m)
{
    auto* pApp = new BenchApp(m);
    wxApp::SetInstance(pApp);
    int argc = 1;
    char szName[] = "log_pane_bench";
    char* argv[] = {szName, nullptr};
    if (!wxEntryStart(argc, argv)) {
        std::fputs("log_pane_bench: no display\n", stderr);
        return 1;
    }
    int nResult = 1;
    if (wxTheApp->CallOnInit()) {
        wxTheApp->OnRun();
        nResult = pApp->m_nResult;
    }
    wxTheApp->OnExit();
    wxEntryCleanup();
    return nResult;
}

// Starts this program again under a display of its own; returns only when that failed.
int RunUnderOwnDisplay(int argc, char** argv)
{
    char szSelf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (n <= 0) {
        std::perror("readlink /proc/self/exe");
        return 1;
    }
    szSelf[n] = '\0';
    ::setenv(kOwnDisplay, "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24"),
                               szSelf};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror("log_pane_bench: cannot start xvfb-run");
    return 1;
}

struct Series {
    std::vector<double> fill;
    std::vector<double> append;
    bool bOk = true;
};

// The reference fills a long pane a thousand lines per append: line by line, each line reading
// the whole text back, 100,000 lines would take hours. The lines timed after the fill are single
// lines for both.
long FillLinesPerAppend(bool bPrevious, long nLines)
{
    return bPrevious && nLines > 10000 ? 1000 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 7 && std::string(argv[1]) == bench::kMeasure && std::string(argv[2]) == "append") {
        Measurement m;
        m.bPrevious = std::string(argv[3]) == "previous";
        m.nLines = std::max(0L, std::atol(argv[4]));
        m.nFillLinesPerAppend = std::max(1L, std::atol(argv[5]));
        m.nAppends = std::max(1L, std::atol(argv[6]));
        return MeasureAppend(m);
    }
    if (std::getenv(kOwnDisplay) == nullptr) {
        return RunUnderOwnDisplay(argc, argv);
    }
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const long nAppends = argc > 2 ? std::max(1L, std::atol(argv[2])) : 300;

    // [size][0 the reference, 1 CMyOutputEdit::Append]
    Series series[std::size(kSizes)][2];
    for (int i = 0; i < nRuns; ++i) {
        for (size_t s = 0; s < std::size(kSizes); ++s) {
            // Alternated, so that neither always runs right after the other.
            for (int j = 0; j < 2; ++j) {
                const int nWhich = (i + j) % 2;
                const bool bPrevious = nWhich == 0;
                const bench::Run run = bench::RunSelf(
                    {"append", bPrevious ? "previous" : "current", std::to_string(kSizes[s]),
                     std::to_string(FillLinesPerAppend(bPrevious, kSizes[s])), std::to_string(nAppends)});
                Series& out = series[s][nWhich];
                out.bOk = out.bOk && run.bOk &&
                          run.Figure("lines") >= static_cast<double>(kSizes[s] + nAppends);
                out.fill.push_back(run.Figure("fill_seconds"));
                out.append.push_back(run.Figure("append_seconds"));
            }
        }
    }

    std::printf("One log line appended from a worker thread to a pane that already holds N lines, right after\n"
                "the worker filled it, the mean of %ld appends, the median of %d fresh processes (own Xvfb):\n",
                nAppends, nRuns);
    bool bOk = true;
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        for (int w = 0; w < 2; ++w) {
            const Series& ser = series[s][w];
            const bool bPrevious = w == 0;
            const long nPerAppend = FillLinesPerAppend(bPrevious, kSizes[s]);
            bOk = bOk && ser.bOk;
            std::printf("  N = %6ld  %-38s %10.1f us per line;  filling N lines took %7.2f s (%s)%s\n",
                        kSizes[s], bPrevious ? "select all, then insert (reference)" : "CMyOutputEdit::Append",
                        bench::Median(ser.append) * 1e6, bench::Median(ser.fill),
                        nPerAppend == 1 ? "line by line" : "1000 lines per append",
                        ser.bOk ? "" : "   FAILED");
        }
    }
    return bOk ? 0 : 1;
}
