// The KX905 program as the user starts and ends it: its dialog comes up, and Esc, Enter in the
// path field and the close box each end the program.
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

const char kCaption[] = "KX905 Flashdesk v1.25";

// The top-level window whose title is the dialog's caption, or None.
Window FindDialog(Display* pDisplay, Window window)
{
    char* pszName = nullptr;
    if (XFetchName(pDisplay, window, &pszName) != 0 && pszName != nullptr) {
        const bool bMatch = std::strcmp(pszName, kCaption) == 0;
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
            found = FindDialog(pDisplay, pChildren[i]);
        }
        XFree(pChildren);
    }
    return found;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDisplay = XOpenDisplay(nullptr);
        ASSERT_NE(m_pDisplay, nullptr);
        char* const argv[] = {const_cast<char*>(KX905_PROGRAM), nullptr};
        ASSERT_EQ(posix_spawn(&m_pid, KX905_PROGRAM, nullptr, nullptr, argv, environ), 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_dialog == None && std::chrono::steady_clock::now() < deadline) {
            PumpFor(100);
            m_dialog = FindDialog(m_pDisplay, DefaultRootWindow(m_pDisplay));
        }
        ASSERT_NE(m_dialog, None) << "the program showed no window titled \"" << kCaption << "\"";
        PumpFor(500);
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_pDisplay, m_dialog, DefaultRootWindow(m_pDisplay), 0, 0, &x, &y, &child);
        // Over the banner, where no control takes the pointer.
        m_sim.MouseMove(x + 60, y + 40);
        PumpFor(300);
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

    // Whether the program ends within five seconds.
    bool Ends()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int nStatus = 0;
            if (waitpid(m_pid, &nStatus, WNOHANG) == m_pid) {
                m_bEnded = true;
                return WIFEXITED(nStatus);
            }
            PumpFor(50);
        }
        return false;
    }

    Display* m_pDisplay = nullptr;
    pid_t m_pid = 0;
    bool m_bEnded = false;
    Window m_dialog = None;
    wxUIActionSimulator m_sim;
};

TEST_F(ProgramTest, EscEndsTheProgram)
{
    m_sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(Ends()) << "the program did not end on Esc";
}

TEST_F(ProgramTest, EnterInTheDownloadPathFieldEndsTheProgram)
{
    // The path field has the focus when the dialog opens.
    m_sim.Char(WXK_RETURN);
    EXPECT_TRUE(Ends()) << "the program did not end on Enter";
}

TEST_F(ProgramTest, CloseBoxEndsTheProgram)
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
    EXPECT_TRUE(Ends()) << "the program did not end by its close box";
}

}  // namespace
