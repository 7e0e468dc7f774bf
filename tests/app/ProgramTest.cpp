// The KX905 program as the user starts and ends it: its dialog comes up, and Esc, Enter in the
// path field and the close box each end the program, also in the middle of a download.
#include "BinaryFolder.h"
#include "GuiTest.h"
#include "TempFolder.h"
#include "VersionCaption.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kCaption = VersionCaption();
// The caption of the program's message boxes: its file's name without extension.
const char kBoxCaption[] = "KX905";
const char kLoaderBoxCaption[] = "Error";

// The viewable top-level window whose title is strTitle, or None.
Window FindViewable(Display* pDisplay, Window window, const std::string& strTitle)
{
    char* pszName = nullptr;
    if (XFetchName(pDisplay, window, &pszName) != 0 && pszName != nullptr) {
        const bool bMatch = strTitle == pszName;
        XFree(pszName);
        if (bMatch) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(pDisplay, window, &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                return window;
            }
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* pChildren = nullptr;
    unsigned nChildren = 0;
    Window found = None;
    if (XQueryTree(pDisplay, window, &root, &parent, &pChildren, &nChildren) != 0) {
        for (unsigned i = 0; i < nChildren && found == None; ++i) {
            found = FindViewable(pDisplay, pChildren[i], strTitle);
        }
        XFree(pChildren);
    }
    return found;
}

std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Exists(const std::string& strPath)
{
    struct stat st {};
    return stat(strPath.c_str(), &st) == 0;
}

// The program of this build, beside this test.
std::string Program()
{
    return BinaryFolder() + "/KX905";
}

// A copy of the program beside the simulated device that holds a download until the test says go.
std::string ProgramBesideHeldSim()
{
    return BinaryFolder() + "/heldsim/KX905";
}

// The folder of another libFerrolink.so, one without "Read".
std::string NoReadFolder()
{
    return BinaryFolder() + "/noread";
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        // The program answers the window manager's pings on the root window.
        XSelectInput(m_pDisplay, DefaultRootWindow(m_pDisplay), SubstructureNotifyMask);
    }

    void TearDown() override
    {
        if (m_pid > 0 && !m_bEnded) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_pDisplay != nullptr) {
            XCloseDisplay(m_pDisplay);
        }
    }

    // Starts strProgram with the environment of this test plus extra, and waits until its
    // dialog is on the screen and the program handles its events; the pointer then rests over
    // the banner, where no control takes it, and the keys go to the dialog.
    void Start(const std::string& strProgram = Program(), const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> environment(extra);
        for (char** ppsz = environ; *ppsz != nullptr; ++ppsz) {
            environment.emplace_back(*ppsz);
        }
        std::vector<char*> envp;
        for (std::string& str : environment) {
            envp.push_back(str.data());
        }
        envp.push_back(nullptr);
        std::string strArg0 = strProgram;
        char* const argv[] = {strArg0.data(), nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, strProgram.c_str(), nullptr, nullptr, argv, envp.data()), 0);

        ASSERT_TRUE(PumpUntil([&] { return (m_dialog = Find(kCaption)) != None; }, 2 * kWaitMs))
            << "the program showed no window titled \"" << kCaption << "\"";
        ASSERT_TRUE(AnswersPing(m_dialog)) << "the program does not handle its events";
        m_input.MoveTo(ScreenPoint(wxPoint(60, 40)));
    }

    Window Find(const std::string& strTitle) const
    {
        return FindViewable(m_pDisplay, DefaultRootWindow(m_pDisplay), strTitle);
    }

    // Whether one of the program's message boxes is on the screen, the library loader's included.
    bool AnyBox() const { return Find(kBoxCaption) != None || Find(kLoaderBoxCaption) != None; }

    // Where a point of the dialog's client area lies on the screen.
    wxPoint ScreenPoint(const wxPoint& ptClient) const
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, m_dialog, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
        return wxPoint(x, y) + ptClient;
    }

    // Sends the window the window manager's ping and waits for the answer, which the program
    // gives once it has handled every event that came before.
    bool AnswersPing(Window window)
    {
        const Atom protocols = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        const Atom ping = XInternAtom(m_pDisplay, "_NET_WM_PING", False);
        const long nStamp = ++m_nPings;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = nStamp;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
        XFlush(m_pDisplay);
        return PumpUntil([&] {
            while (XPending(m_pDisplay) > 0) {
                XEvent reply;
                XNextEvent(m_pDisplay, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == nStamp) {
                    return true;
                }
            }
            return false;
        });
    }

    // Keys and clicks for the program: they go to its windows, not to this process's, so each
    // is known to have been handled once the program answers a ping after it.
    void SendText(const std::string& strChars)
    {
        for (const char c : strChars) {
            m_input.SendKey(c, std::isupper(static_cast<unsigned char>(c)) ? wxMOD_SHIFT : wxMOD_NONE);
        }
    }
    void SendClick(const wxPoint& ptClient)
    {
        m_input.MoveTo(ScreenPoint(ptClient));
        m_input.SendClick();
    }

    // Whether the program ends, normally, before the deadline. Its exit status is then in
    // m_nExitStatus.
    bool Ends()
    {
        int nStatus = 0;
        const bool bEnded = PumpUntil([&] { return waitpid(m_pid, &nStatus, WNOHANG) == m_pid; });
        m_bEnded = bEnded;
        if (bEnded && WIFEXITED(nStatus)) {
            m_nExitStatus = WEXITSTATUS(nStatus);
            return true;
        }
        return false;
    }

    Display* m_pDisplay = nullptr;
    pid_t m_pid = 0;
    bool m_bEnded = false;
    int m_nExitStatus = -1;
    Window m_dialog = None;
    long m_nPings = 0;
    UserInput m_input;
};

// The three ways a user ends the program from its dialog.
enum class Ending { Esc, EnterInThePathField, CloseBox };

struct EndingCase {
    const char* name;
    Ending ending;
    const char* pszFailure;  // what the user saw go wrong
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

const EndingCase kEndingCases[] = {
    {"Esc", Ending::Esc, "the program did not end on Esc"},
    {"EnterInTheDownloadPathField", Ending::EnterInThePathField, "the program did not end on Enter"},
    {"CloseBox", Ending::CloseBox, "the program did not end by its close box"},
};

class ProgramEndingTest : public ProgramTest, public ::testing::WithParamInterface<EndingCase> {
protected:
    // The window manager's message for a click on the close box.
    void SendCloseBox()
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_dialog;
        event.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDisplay, m_dialog, False, NoEventMask, &event);
        XFlush(m_pDisplay);
    }
};

TEST_P(ProgramEndingTest, EndsTheProgram)
{
    const EndingCase& c = GetParam();
    Start();
    switch (c.ending) {
    case Ending::Esc:
        m_input.SendKey(WXK_ESCAPE);
        break;
    case Ending::EnterInThePathField:
        // The path field has the focus when the dialog opens.
        m_input.SendKey(WXK_RETURN);
        break;
    case Ending::CloseBox:
        SendCloseBox();
        break;
    }
    ASSERT_TRUE(Ends()) << c.pszFailure;
    // Launchers and scripts take any other status for a failure.
    EXPECT_EQ(m_nExitStatus, 0) << "a normal close reported a failure";
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramEndingTest, ::testing::ValuesIn(kEndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

// Started where no display can be reached (over ssh without X forwarding, say), the program can
// only say so on the terminal, and end with a failure rather than a crash.
TEST(ProgramWithoutADisplay, SaysWhyOnTheTerminalAndEndsWithAFailure)
{
    const std::string strCommand = "env -u DISPLAY -u WAYLAND_DISPLAY '" + Program() + "' 2>&1";
    FILE* pOutput = popen(strCommand.c_str(), "r");
    ASSERT_NE(pOutput, nullptr);
    std::string strSaid;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, pOutput)) > 0;) {
        strSaid.append(buf, n);
    }
    const int nStatus = pclose(pOutput);

    ASSERT_TRUE(WIFEXITED(nStatus)) << "the program did not end by itself: " << strSaid;
    EXPECT_NE(WEXITSTATUS(nStatus), 0) << "a program that could not show its window reported success";
    EXPECT_NE(strSaid.find("DISPLAY"), std::string::npos) << "the terminal was not told why: " << strSaid;
}

// A scratch folder with a file to download and room for the simulated device's report.
class Scratch {
public:
    Scratch()
    {
        if (m_folder.Ok()) {
            std::ofstream out(DataFile(), std::ios::binary);
            const std::vector<char> data(40 * 131072, '\x5a');
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }

    bool IsReady() const { return Exists(DataFile()); }
    std::string DataFile() const { return m_folder / "data.bin"; }
    std::string Report() const { return m_folder / "device.txt"; }

private:
    TempFolder m_folder{"kx905-program"};
};

TEST_F(ProgramTest, EscDuringADownloadStopsItAndEndsTheProgramWithoutABox)
{
    Scratch scratch;
    ASSERT_TRUE(scratch.IsReady());
    // The library beside the program is the one taken, whatever the library path names.
    Start(ProgramBesideHeldSim(),
          {"KX905_SIM_REPORT=" + scratch.Report(), "LD_LIBRARY_PATH=" + NoReadFolder()});

    // The path field has the focus; the Download button stands where the dialog's template puts
    // it, measured in the dialog units of the font that this process shares with the program.
    SendText(scratch.DataFile());
    ASSERT_TRUE(AnswersPing(m_dialog));
    wxDialog measure(nullptr, wxID_ANY, "");
    SendClick(measure.ConvertDialogToPixels(wxPoint(119 + 20, 95 + 17)));
    ASSERT_TRUE(PumpUntil([&] { return Exists(scratch.Report() + ".running"); }))
        << "the download did not start" << (AnyBox() ? "; a box is up" : "");

    m_input.MoveTo(ScreenPoint(wxPoint(60, 40)));
    m_input.SendKey(WXK_ESCAPE);
    // The device holds the download in its first block until the dialog has gone from the
    // screen. The download's next call of the dialog then waits for the closing dialog, which
    // asks it to stop before it serves the call.
    EXPECT_TRUE(PumpUntil([&] { return Find(kCaption) == None; })) << "the dialog stayed on the screen after Esc";
    std::ofstream(scratch.Report() + ".go") << "go\n";

    EXPECT_TRUE(Ends()) << (AnyBox() ? "a box is left on the screen, and " : "")
                        << "the program lives on after Esc";
    EXPECT_EQ(m_nExitStatus, 0) << "the dialog closed, and the program reported a failure";
    EXPECT_EQ(ReadText(scratch.Report()), "stop=1\n")
        << "the device was not closed after the stop marker (nothing means it was never closed)";
}

}  // namespace
