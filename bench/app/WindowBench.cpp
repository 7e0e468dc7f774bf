// Times what the user waits for in the real dialog, beside the same work without a window:
//   - Create with Auto Move of 1,000 (2,000, 10,000) small files, and Convert with Auto Move of
//     as many WAV files, from the click on the button to the worker's end, in the dialog, and
//     the same CreateFsRun / ConvertRun over a list in memory with a report that shows nothing;
//   - the longest the user-interface thread was busy (a stall of the window) during each run,
//     beside the longest while the dialog stood idle before the click;
//   - how far behind the end of the log its view stood during each Create and Convert run: at
//     every draw of the page's log pane, how many lines the last line lay below the last line
//     shown whole (0: the last line stood whole in view), the most of the window's frames and
//     the most of the paints made on the spot between frames;
//   - how long the Add handler holds the window while it lists 1,000 and 10,000 chosen files;
//   - Remove of as many selected rows (the first row clicked, Shift+End, the Remove button: the
//     handler's time, the list drawn), beside Auto Move's removal of as many rows (a worker
//     removing them one at a time, a carried call each, as Create and Convert do);
//   - what one log line costs, appended by a worker, in a pane holding 10 and 100,000 lines:
//     the worker fills the pane as workers do, a line a call, and goes straight on with the
//     lines it times (a burst right after a long burst).
//
// Every figure comes from a fresh process (a child per measurement), which times its own run:
// the window's start-up is not part of what is measured, only the run the user started. The
// dialog runs modally, as in the program, and a 5 ms timer on its thread ticks throughout: a
// stall is the longest gap between two ticks, 5 ms when the thread is never busy.
//
// The windows open on an Xvfb server of the benchmark's own: the program starts itself again
// under xvfb-run (with KX905_WINDOW_BENCH_XVFB set, it uses the DISPLAY it was given).
// A run that has not ended after --timeout seconds is stopped and shown as "> N s".
//
// Usage: window_bench [--sizes 1000,10000] [--rounds 3] [--timeout 1200]
//                     [--only create,convert,add,remove,log]
#include "FreshProcess.h"
#include "LogViewWatch.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "WavFiles.h"
#include "app/CKX905Dlg.h"
#include "app/FileChooser.h"
#include "app/ResourceIds.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
#include "common/WorkerClock.h"
#include "controls/FileListRows.h"
#include "sfs/CreateRun.h"
#include "sound/ConvertRun.h"
#include "ui/UiCall.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kUnderXvfb[] = "KX905_WINDOW_BENCH_XVFB";
constexpr int kProbeMs = 5;
constexpr size_t kSmallFileBytes = 512;
constexpr int kWavSamples = 2000;  // 4 KB of 16-bit mono samples
constexpr int kLogLines = 200;     // lines appended for the cost of one

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string SmallFilePath(const std::string& strDir, int i)
{
    return FormatText("%s/file%05d.bin", strDir.c_str(), i);
}

std::string WavPath(const std::string& strDir, int i)
{
    return FormatText("%s/sound%05d.wav", strDir.c_str(), i);
}

// ---- Without a window ----------------------------------------------------------------------

// A list in memory whose every call costs the same however long it is, so that the reference
// is the run's own work alone.
class MemoryRows : public IFileRows {
public:
    void Add(const std::string& strPath) { m_rows.push_back({++m_nLastId, strPath}); }
    size_t Size() const { return m_rows.size(); }

    std::vector<FileListRow> TakeRows() override { return {m_rows.begin(), m_rows.end()}; }
    void RemoveRow(uint64_t nId) override
    {
        const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), nId,
                                         [](const FileListRow& row, uint64_t n) { return row.nId < n; });
        if (it != m_rows.end() && it->nId == nId) {
            m_rows.erase(it);
        }
    }
    void AddRow(const std::string& strPath) override { Add(strPath); }

private:
    std::deque<FileListRow> m_rows;
    uint64_t m_nLastId = 0;
};

class SilentCreateView : public SilentReport<ICreateReport> {
public:
    SilentCreateView() : SilentReport(true) {}
    IFileRows& Sources() override { return list; }
    void HandOverImage(const std::string&, const std::string&) override {}
    void Completed() override {}
    MemoryRows list;
};

class SilentConvertView : public SilentReport<IConvertReport> {
public:
    SilentConvertView() : SilentReport(true) {}
    IFileRows& Inputs() override { return inputs; }
    IFileRows& Outputs() override { return outputs; }
    void Finished() override {}
    MemoryRows inputs;
    MemoryRows outputs;
};

// Measure mode "create-ref <folder> <n>".
int MeasureCreateReference(const std::string& strDir, int nFiles)
{
    SilentCreateView view;
    for (int i = 0; i < nFiles; ++i) {
        view.list.Add(SmallFilePath(strDir, i));
    }
    SystemWorkerClock clock;
    const auto start = Clock::now();
    const RunOutcome outcome = CreateFsRun(view, clock).Run({strDir + "/image.bin", 0x00020000, true});
    bench::Report("seconds", Seconds(Clock::now() - start));
    bench::Report("ok", outcome == RunOutcome::Completed && view.list.Size() == 0 ? 1 : 0);
    return 0;
}

// Measure mode "convert-ref <folder> <n>".
int MeasureConvertReference(const std::string& strDir, int nFiles)
{
    SilentConvertView view;
    for (int i = 0; i < nFiles; ++i) {
        view.inputs.Add(WavPath(strDir, i));
    }
    SystemWorkerClock clock;
    const auto start = Clock::now();
    ConvertRun(view, clock).Run({true, true});
    bench::Report("seconds", Seconds(Clock::now() - start));
    bench::Report("ok", view.inputs.Size() == 0 && view.outputs.Size() == static_cast<size_t>(nFiles) ? 1 : 0);
    return 0;
}

// ---- In the dialog -------------------------------------------------------------------------

// The Add button's file dialog, answered at once with the files chosen beforehand.
class ReadyChooser : public IFileChooser {
public:
    bool Choose(wxWindow*, const FileChooserRequest&, std::vector<std::string>& paths) override
    {
        paths = m_paths;
        return true;
    }
    std::vector<std::string> m_paths;
};

enum class Action { Create, Convert, Add, Log, Remove, AutoMoveRemoval };

// The rows the run still has to go through, as the last tick saw them, for the report of a run
// stopped at its time-out.
volatile sig_atomic_t g_nRowsLeft = -1;

// One measurement in the dialog, driven by the probe's ticks inside the dialog's modal loop:
// the dialog comes on the screen on the page of the action, settles (no tick late by more
// than 20 ms for 300 ms), stands idle for 500 ms (the idle stall), then the action runs, and
// the dialog ends once it is over.
class WindowScenario {
public:
    WindowScenario(CKX905Dlg& dlg, Action action, const std::string& strDir, int nCount)
        : m_dlg(dlg), m_action(action), m_strDir(strDir), m_nCount(nCount)
    {
        m_dlg.SetFileChooser(&m_chooser);
        if (action == Action::Create) {
            for (int i = 0; i < nCount; ++i) {
                m_dlg.m_ctrlFileSystemList.AddItem(SmallFilePath(strDir, i));
            }
            m_dlg.m_strImagePath = strDir + "/image.bin";
        } else if (action == Action::Convert) {
            for (int i = 0; i < nCount; ++i) {
                m_dlg.m_ctrlAdpcmList.AddItem(WavPath(strDir, i));
            }
        } else if (action == Action::Add) {
            for (int i = 0; i < nCount; ++i) {
                m_chooser.m_paths.push_back(ListedPath(i));
            }
        } else if (action == Action::Remove || action == Action::AutoMoveRemoval) {
            for (int i = 0; i < nCount; ++i) {
                m_dlg.m_ctrlFileSystemList.AddItem(ListedPath(i));
            }
        }
        if (action == Action::Create || action == Action::Convert) {
            m_pLogWatch = std::make_unique<LogViewWatch>(action == Action::Create ? m_dlg.m_ctrlFileSystemLog
                                                                                  : m_dlg.m_ctrlAdpcmLog);
        }
        m_probe.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
        m_probe.Start(kProbeMs);
    }

    ~WindowScenario()
    {
        m_probe.Stop();
        if (m_worker.joinable()) {
            m_worker.join();
        }
        m_dlg.SetFileChooser(nullptr);
    }

    void Report() const
    {
        bench::Report("idle_stall", m_dIdleStall);
        bench::Report("stall", m_dStall);
        bench::Report("seconds", m_dSeconds);
        bench::Report("ok", m_bOk ? 1 : 0);
        if (m_pLogWatch) {
            bench::Report("log_frames", m_pLogWatch->DrawCount(true));
            bench::Report("log_behind", m_pLogWatch->MaxLinesBehind(true));
            bench::Report("log_spot_paints", m_pLogWatch->DrawCount(false));
            bench::Report("log_spot_behind", m_pLogWatch->MaxLinesBehind(false));
        }
    }

private:
    enum class State { Showing, Settling, Idle, Running, Selecting, Extending, After, Done };

    static std::string ListedPath(int i) { return FormatText("/home/user/sounds/take%05d.wav", i); }

    void Tick()
    {
        const auto now = Clock::now();
        const double dGap = Seconds(now - m_lastTick);
        m_lastTick = now;
        switch (m_state) {
        case State::Showing:
            if (m_dlg.IsShownOnScreen()) {
                ShowPage(m_action == Action::Convert ? kPageAdpcm : kPageFileSystem);
                Enter(State::Settling, now);
            }
            break;
        case State::Settling:
            if (dGap > 0.020) {
                m_quietSince = now;
            }
            if (now - m_quietSince >= std::chrono::milliseconds(300) ||
                now - m_stateSince >= std::chrono::seconds(20)) {
                Enter(State::Idle, now);
            }
            break;
        case State::Idle:
            m_dIdleStall = std::max(m_dIdleStall, dGap);
            if (now - m_stateSince >= std::chrono::milliseconds(500)) {
                Start();
            }
            break;
        case State::Running:
            m_dStall = std::max(m_dStall, dGap);
            if (m_action == Action::Create || m_action == Action::Convert) {
                g_nRowsLeft = (m_action == Action::Create ? m_dlg.m_ctrlFileSystemList : m_dlg.m_ctrlAdpcmList)
                                  .GetItemCount();
            }
            if (IsOver()) {
                m_dSeconds = m_action == Action::Log ? m_dLogSeconds / kLogLines : Seconds(now - m_start);
                m_bOk = Succeeded();
                Finish();
            }
            break;
        case State::Selecting:
            // The click has reached the list: the first row alone is selected.
            if (FileSystemList().GetSelectedItemCount() == 1 &&
                FileSystemList().GetItemState(0, wxLIST_STATE_SELECTED) != 0) {
                Enter(State::Extending, now);
                wxUIActionSimulator().Char(WXK_END, wxMOD_SHIFT);
            } else if (now - m_stateSince >= std::chrono::seconds(20)) {
                Finish();
            }
            break;
        case State::Extending:
            if (FileSystemList().GetSelectedItemCount() == m_nCount) {
                m_start = Clock::now();
                Press(IDC_FILESYSTEM_REMOVE);
                m_dSeconds = Seconds(Clock::now() - m_start);
                Enter(State::After, m_start);
            } else if (now - m_stateSince >= std::chrono::seconds(20)) {
                Finish();
            }
            break;
        case State::After:
            m_dStall = std::max(m_dStall, dGap);
            if (now - m_stateSince >= std::chrono::seconds(1)) {
                m_bOk = FileSystemList().GetItemCount() == (m_action == Action::Add ? m_nCount : 0);
                Finish();
            }
            break;
        case State::Done:
            break;
        }
    }

    void Enter(State state, Clock::time_point now)
    {
        m_state = state;
        m_stateSince = now;
        m_quietSince = now;
    }

    CMyListCtrl& FileSystemList() { return m_dlg.m_ctrlFileSystemList; }

    // As a click on the page's tab chooses it.
    void ShowPage(int nPage)
    {
        m_dlg.m_ctrlTab.SetCurSel(nPage);
        wxCommandEvent event(wxEVT_TCN_SELCHANGE, m_dlg.m_ctrlTab.GetId());
        event.SetEventObject(&m_dlg.m_ctrlTab);
        m_dlg.m_ctrlTab.HandleWindowEvent(event);
    }

    // A click on a button as its handler receives it.
    void Press(int nId)
    {
        wxWindow* pButton = m_dlg.FindWindow(nId);
        wxCommandEvent event(wxEVT_BUTTON, nId);
        event.SetEventObject(pButton);
        pButton->HandleWindowEvent(event);
    }

    void Start()
    {
        m_start = Clock::now();
        switch (m_action) {
        case Action::Create:
            Enter(State::Running, m_start);
            Press(IDC_CREATE);
            break;
        case Action::Convert:
            Enter(State::Running, m_start);
            Press(IDC_CONVERT);
            break;
        case Action::Add:
            Press(IDC_FILESYSTEM_ADD);
            m_dSeconds = Seconds(Clock::now() - m_start);
            Enter(State::After, m_start);
            break;
        case Action::Remove: {
            // A real click on the first row, then Shift+End from the keyboard, each once the
            // one before has arrived; the Remove button's press is timed.
            wxRect rect;
            FileSystemList().GetItemRect(0, rect);
            wxUIActionSimulator input;
            input.MouseMove(FileSystemList().ClientToScreen(wxPoint(rect.x + 60, rect.y + rect.height / 2)));
            input.MouseClick();
            Enter(State::Selecting, m_start);
            break;
        }
        case Action::AutoMoveRemoval:
            Enter(State::Running, m_start);
            m_worker = std::thread([this] {
                // As Create and Convert remove the rows they have finished with: one at a time, in
                // a carried call of its own.
                FileListRows rows(m_dlg.m_ctrlFileSystemList);
                for (const FileListRow& row : rows.TakeRows()) {
                    BeginUiCallBatch();
                    rows.RemoveRow(row.nId);
                    EndUiCallBatch();
                }
                m_bWorkerDone = true;
            });
            break;
        case Action::Log:
            Enter(State::Running, m_start);
            m_worker = std::thread([this] {
                // No worker appends more than a line or two at a time, and the view lays out
                // each call's lines before it takes the next call.
                for (int i = 0; i < m_nCount; ++i) {
                    m_dlg.m_ctrlFileSystemLog.Append(FormatText(" >> file%05d.bin Add!!\r\n", i));
                }
                const auto start = Clock::now();
                for (int i = 0; i < kLogLines; ++i) {
                    m_dlg.m_ctrlFileSystemLog.Append(FormatText(" >> sound%05d.wav  Encoded!!\r\n", i));
                }
                // What the last line left for later (its layout, the scroll to it) runs before
                // the window takes another call.
                CallOnUiThread([] {});
                m_dLogSeconds = Seconds(Clock::now() - start);
                m_bWorkerDone = true;
            });
            break;
        }
        if (m_pLogWatch) {
            m_pLogWatch->Clear();
        }
    }

    bool IsOver() const
    {
        return m_action == Action::Log || m_action == Action::AutoMoveRemoval ? m_bWorkerDone.load()
                                                                              : m_dlg.RunningWorkers() == 0;
    }

    bool Succeeded() const
    {
        switch (m_action) {
        case Action::Create:
            return m_dlg.m_ctrlFileSystemList.GetItemCount() == 0 &&
                   m_dlg.m_ctrlFileSystemLog.GetValue().Find("Completed") != wxNOT_FOUND;
        case Action::Convert:
            return m_dlg.m_ctrlAdpcmList.GetItemCount() == 0 &&
                   m_dlg.m_ctrlFileSystemList.GetItemCount() == m_nCount;
        case Action::AutoMoveRemoval:
            return m_dlg.m_ctrlFileSystemList.GetItemCount() == 0;
        default:
            return true;
        }
    }

    void Finish()
    {
        m_state = State::Done;
        m_dlg.EndModal(wxID_CANCEL);
    }

    CKX905Dlg& m_dlg;
    Action m_action;
    std::string m_strDir;
    int m_nCount;
    ReadyChooser m_chooser;
    wxTimer m_probe;
    State m_state = State::Showing;
    Clock::time_point m_lastTick = Clock::now();
    Clock::time_point m_stateSince = Clock::now();
    Clock::time_point m_quietSince = Clock::now();
    Clock::time_point m_start;
    double m_dIdleStall = 0.0;
    double m_dStall = 0.0;
    double m_dSeconds = -1.0;
    bool m_bOk = false;
    std::thread m_worker;
    std::atomic<bool> m_bWorkerDone{false};
    double m_dLogSeconds = 0.0;
    std::unique_ptr<LogViewWatch> m_pLogWatch;
};

// The dialog as the program runs it, with one scenario inside its modal loop.
class WindowBenchApp : public wxApp {
public:
    WindowBenchApp(Action action, std::string strDir, int nCount)
        : m_action(action), m_strDir(std::move(strDir)), m_nCount(nCount)
    {
    }

    bool OnInit() override
    {
        {
            CKX905Dlg dlg(nullptr);
            SetTopWindow(&dlg);
            WindowScenario scenario(dlg, m_action, m_strDir, m_nCount);
            dlg.ShowModal();
            scenario.Report();
        }
        std::fflush(stdout);
        return false;
    }

private:
    Action m_action;
    std::string m_strDir;
    int m_nCount;
};

// A run past its time: what was printed so far stays, the parent sees the time-out.
extern "C" void OnTimeOut(int)
{
    // Only what a signal handler may call: the figures as digits of our own.
    static const char kText[] = "timed_out 1\nrows_left ";
    char szText[64];
    size_t n = 0;
    for (; n < sizeof kText - 1; ++n) {
        szText[n] = kText[n];
    }
    long nLeft = g_nRowsLeft;
    char szDigits[24];
    size_t nDigits = 0;
    do {
        szDigits[nDigits++] = static_cast<char>('0' + (nLeft < 0 ? 0 : nLeft % 10));
        nLeft /= 10;
    } while (nLeft > 0);
    while (nDigits > 0) {
        szText[n++] = szDigits[--nDigits];
    }
    szText[n++] = '\n';
    (void)!::write(STDOUT_FILENO, szText, n);
    ::_exit(4);
}

int MeasureInWindow(Action action, const std::string& strDir, int nCount, int nTimeoutSeconds, char* pszArgv0)
{
    std::setlocale(LC_ALL, "");
    ::signal(SIGALRM, OnTimeOut);
    ::alarm(static_cast<unsigned>(nTimeoutSeconds));
    int argc = 1;
    char* argv[] = {pszArgv0, nullptr};
    wxApp::SetInstance(new WindowBenchApp(action, strDir, nCount));
    // The figures say whether the run succeeded; wx's exit code tells only that OnInit ended it.
    wxEntry(argc, argv);
    return 0;
}

// ---- The parent ----------------------------------------------------------------------------

struct Options {
    std::vector<int> sizes = {1000, 10000};
    int nRounds = 3;
    int nTimeoutSeconds = 1200;
    std::vector<std::string> only;

    bool Wants(const std::string& strWhat) const
    {
        return only.empty() || std::find(only.begin(), only.end(), strWhat) != only.end();
    }
};

std::vector<std::string> SplitCommas(const std::string& strText)
{
    std::vector<std::string> parts;
    std::istringstream in(strText);
    std::string strPart;
    while (std::getline(in, strPart, ',')) {
        if (!strPart.empty()) {
            parts.push_back(strPart);
        }
    }
    return parts;
}

// The figures of one kind of measurement over its rounds.
struct Figures {
    std::vector<double> seconds;
    std::vector<double> stalls;
    std::vector<double> idleStalls;
    // Of each round, the most lines any draw of the log pane showed its end behind, and how many
    // draws there were: in the window's frames, and painted on the spot between them.
    std::vector<double> logBehind;
    std::vector<double> logFrames;
    std::vector<double> logSpotBehind;
    std::vector<double> logSpotPaints;
    bool bOk = true;
    bool bTimedOut = false;
    double dRowsLeft = -1.0;  // at the time-out

    void Add(const bench::Run& run)
    {
        if (run.Figure("timed_out") > 0) {
            bTimedOut = true;
            dRowsLeft = run.Figure("rows_left");
            return;
        }
        bOk = bOk && run.bOk && run.Figure("ok") == 1;
        seconds.push_back(run.Figure("seconds"));
        stalls.push_back(run.Figure("stall"));
        idleStalls.push_back(run.Figure("idle_stall"));
        if (run.Figure("log_frames") >= 0) {
            logBehind.push_back(run.Figure("log_behind"));
            logFrames.push_back(run.Figure("log_frames"));
            logSpotBehind.push_back(run.Figure("log_spot_behind"));
            logSpotPaints.push_back(run.Figure("log_spot_paints"));
        }
    }

    std::string Time(int nTimeoutSeconds, double dScale = 1.0, const char* pszUnit = "s") const
    {
        if (bTimedOut) {
            return dRowsLeft >= 0 ? FormatText("> %d s (%.0f rows left)", nTimeoutSeconds, dRowsLeft)
                                  : FormatText("> %d s (stopped)", nTimeoutSeconds);
        }
        if (seconds.empty()) {
            return "-";
        }
        return FormatText("%.3f %s (%.3f-%.3f)%s", bench::Median(seconds) * dScale, pszUnit,
                          bench::Best(seconds) * dScale, bench::Worst(seconds) * dScale,
                          bOk ? "" : " FAILED");
    }

    std::string Stall() const
    {
        return stalls.empty() ? "-" : FormatText("%.0f ms", bench::Worst(stalls) * 1000);
    }

    std::string IdleStall() const
    {
        return idleStalls.empty() ? "-" : FormatText("%.0f ms", bench::Worst(idleStalls) * 1000);
    }

    // The worst round's most lines behind, and how many draws the rounds saw at least and most.
    std::string LogBehind() const
    {
        if (logBehind.empty()) {
            return "-";
        }
        return FormatText("%.0f in %.0f-%.0f frames, %.0f in %.0f-%.0f paints on the spot", bench::Worst(logBehind),
                          bench::Best(logFrames), bench::Worst(logFrames), bench::Worst(logSpotBehind),
                          bench::Best(logSpotPaints), bench::Worst(logSpotPaints));
    }
};

Figures Measure(const std::vector<std::string>& args, int nRounds)
{
    Figures figures;
    for (int r = 0; r < nRounds && !figures.bTimedOut; ++r) {
        std::string strLine;
        for (const std::string& s : args) {
            strLine += " " + s;
        }
        std::fprintf(stderr, "  measuring%s (round %d of %d)\n", strLine.c_str(), r + 1, nRounds);
        figures.Add(bench::RunSelf(args));
    }
    return figures;
}

bool WriteSmallFiles(const std::string& strDir, int nFiles)
{
    std::filesystem::create_directories(strDir);
    std::vector<uint8_t> bytes(kSmallFileBytes);
    for (int i = 0; i < nFiles; ++i) {
        for (size_t j = 0; j < bytes.size(); ++j) {
            bytes[j] = static_cast<uint8_t>(i * 13 + j);
        }
        ExclusiveFile f;
        if (!f.Open(SmallFilePath(strDir, i), ExclusiveFile::Mode::CreateWrite) ||
            !f.Write(bytes.data(), bytes.size())) {
            return false;
        }
    }
    return true;
}

bool WriteWavFiles(const std::string& strDir, int nFiles)
{
    std::filesystem::create_directories(strDir);
    std::vector<int> samples(kWavSamples);
    for (int i = 0; i < nFiles; ++i) {
        for (int j = 0; j < kWavSamples; ++j) {
            samples[static_cast<size_t>(j)] = ((i + 1) * j * 37) % 30000 - 15000;
        }
        soundtest::WriteBytes(WavPath(strDir, i), soundtest::CanonicalWav(soundtest::Samples16(samples)));
    }
    return true;
}

// Starts this program again under its own Xvfb server; returns only when that fails.
int RestartUnderXvfb(int argc, char** argv)
{
    char szSelf[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", szSelf, sizeof szSelf - 1);
    if (n <= 0) {
        std::perror("window_bench: /proc/self/exe");
        return 1;
    }
    ::setenv(kUnderXvfb, "1", 1);
    ::setenv("GDK_BACKEND", "x11", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                               const_cast<char*>("-s"), const_cast<char*>("-screen 0 1280x1024x24"), szSelf};
    for (int i = 1; i < argc; ++i) {
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    ::execvp("xvfb-run", args.data());
    std::perror("window_bench: xvfb-run");
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::string(argv[1]) == bench::kMeasure) {
        const std::string strWhat = argv[2];
        const std::string strDir = argv[3];
        const int nCount = std::atoi(argv[4]);
        const int nTimeout = argc > 5 ? std::atoi(argv[5]) : 0;
        if (strWhat == "create-ref") {
            return MeasureCreateReference(strDir, nCount);
        }
        if (strWhat == "convert-ref") {
            return MeasureConvertReference(strDir, nCount);
        }
        const Action action = strWhat == "create"             ? Action::Create
                              : strWhat == "convert"          ? Action::Convert
                              : strWhat == "add"              ? Action::Add
                              : strWhat == "remove"           ? Action::Remove
                              : strWhat == "automove-removal" ? Action::AutoMoveRemoval
                                                              : Action::Log;
        return MeasureInWindow(action, strDir, nCount, nTimeout, argv[0]);
    }

    if (std::getenv(kUnderXvfb) == nullptr) {
        return RestartUnderXvfb(argc, argv);
    }

    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string strName = argv[i];
        const std::string strValue = argv[i + 1];
        if (strName == "--sizes") {
            options.sizes.clear();
            for (const std::string& s : SplitCommas(strValue)) {
                options.sizes.push_back(std::atoi(s.c_str()));
            }
        } else if (strName == "--rounds") {
            options.nRounds = std::max(1, std::atoi(strValue.c_str()));
        } else if (strName == "--timeout") {
            options.nTimeoutSeconds = std::max(1, std::atoi(strValue.c_str()));
        } else if (strName == "--only") {
            options.only = SplitCommas(strValue);
        } else {
            std::fprintf(stderr, "usage: window_bench [--sizes 1000,10000] [--rounds 3] [--timeout 1200] "
                                 "[--only create,convert,add,remove,log]\n");
            return 2;
        }
    }

    TempFolder folder("kx905-window-bench");
    if (!folder.Ok()) {
        return 1;
    }
    const std::string strTimeout = std::to_string(options.nTimeoutSeconds);
    bool bOk = true;
    const auto print = [](const std::string& strLine) {
        std::printf("%s\n", strLine.c_str());
        std::fflush(stdout);
    };

    print(FormatText("The real dialog under Xvfb beside the same run without a window; each figure from fresh "
                     "processes, median (best-worst) of %d rounds; a stall is the longest gap between the "
                     "5 ms ticks of a timer on the window's thread (the worst of the rounds).",
                     options.nRounds));
    for (const char* pszRun : {"create", "convert"}) {
        const std::string strRun = pszRun;
        if (!options.Wants(strRun)) {
            continue;
        }
        const bool bCreate = strRun == "create";
        print(bCreate ? FormatText("Create with Auto Move, files of %zu bytes (from the click to the worker's end):",
                                   kSmallFileBytes)
                      : FormatText("Convert with Auto Move, 16-bit mono WAV files of %d samples (from the click to "
                                   "the worker's end):",
                                   kWavSamples));
        print("   rows  in the window               without a window        ratio  stall in the run  idle stall  "
              "log: most lines the end lay below the view at a draw");
        for (const int nSize : options.sizes) {
            const std::string strDir = folder.PathOf(strRun + std::to_string(nSize));
            if (!(bCreate ? WriteSmallFiles(strDir, nSize) : WriteWavFiles(strDir, nSize))) {
                std::fprintf(stderr, "cannot write the files in %s\n", strDir.c_str());
                return 1;
            }
            const std::string strCount = std::to_string(nSize);
            const Figures reference = Measure({strRun + "-ref", strDir, strCount}, options.nRounds);
            const Figures window = Measure({strRun, strDir, strCount, strTimeout}, options.nRounds);
            const std::string strRatio =
                window.bTimedOut || window.seconds.empty() || reference.seconds.empty()
                    ? "-"
                    : FormatText("%.0f x", bench::Median(window.seconds) / bench::Median(reference.seconds));
            print(FormatText("  %5d  %-26s  %-22s  %7s  %-16s  %-10s  %s", nSize,
                             window.Time(options.nTimeoutSeconds).c_str(),
                             reference.Time(options.nTimeoutSeconds).c_str(), strRatio.c_str(),
                             window.Stall().c_str(), window.IdleStall().c_str(), window.LogBehind().c_str()));
            bOk = bOk && window.bOk && reference.bOk;
        }
    }
    if (options.Wants("add")) {
        print("Add of chosen files to the FileSystem list (the Add handler's time, the user-interface thread "
              "blocked all along):");
        print("   rows  handler                     stall (1 s after)  idle stall");
        for (const int nSize : options.sizes) {
            const Figures add = Measure({"add", "-", std::to_string(nSize), strTimeout}, options.nRounds);
            print(FormatText("  %5d  %-26s  %-17s  %s", nSize, add.Time(options.nTimeoutSeconds).c_str(),
                             add.Stall().c_str(), add.IdleStall().c_str()));
            bOk = bOk && add.bOk;
        }
    }
    if (options.Wants("remove")) {
        print("Remove of selected rows from the FileSystem list (the first row clicked, Shift+End, the Remove "
              "button: the handler's time, the list drawn), beside Auto Move's removal of as many rows (a worker "
              "removing them one at a time, as Create and Convert do):");
        print("   rows  Remove                      stall (1 s after)  Auto Move's removal         stall in the run");
        for (const int nSize : options.sizes) {
            const std::string strCount = std::to_string(nSize);
            const Figures remove = Measure({"remove", "-", strCount, strTimeout}, options.nRounds);
            const Figures autoMove = Measure({"automove-removal", "-", strCount, strTimeout}, options.nRounds);
            print(FormatText("  %5d  %-26s  %-17s  %-26s  %s", nSize, remove.Time(options.nTimeoutSeconds).c_str(),
                             remove.Stall().c_str(), autoMove.Time(options.nTimeoutSeconds).c_str(),
                             autoMove.Stall().c_str()));
            bOk = bOk && remove.bOk && autoMove.bOk;
        }
    }
    if (options.Wants("log")) {
        print(FormatText("One log line appended by a worker (the mean of %d), in the FileSystem page's pane, right "
                         "after the worker filled it line by line (the stall covers the fill):",
                         kLogLines));
        print("   pane holds     per line                    stall     idle stall");
        for (const int nLines : {10, 100000}) {
            const Figures log = Measure({"log", "-", std::to_string(nLines), strTimeout}, options.nRounds);
            print(FormatText("  %7d lines  %-26s  %-8s  %s", nLines,
                             log.Time(options.nTimeoutSeconds, 1000.0, "ms").c_str(), log.Stall().c_str(),
                             log.IdleStall().c_str()));
            bOk = bOk && log.bOk;
        }
    }
    return bOk ? 0 : 1;
}
