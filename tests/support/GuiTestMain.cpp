// main of a window test binary: wx starts first, then the tests run inside its main loop.
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/init.h>

#include <chrono>
#include <thread>

namespace {

class GuiTestApp : public wxApp {
public:
    bool OnInit() override
    {
        // Tests create and delete their own windows; the loop must not end with the first one.
        SetExitOnFrameDelete(false);
        CallAfter([this]() {
            m_nResult = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }

    int OnRun() override
    {
        wxApp::OnRun();
        return m_nResult;
    }

private:
    int m_nResult = 1;
};

}  // namespace

void PumpEvents()
{
    wxTheApp->ProcessPendingEvents();
    wxYield();
    wxTheApp->ProcessPendingEvents();
}

bool PumpUntil(const std::function<bool()>& fnDone, int nTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    for (;;) {
        PumpEvents();
        if (fnDone()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PumpFor(int nMs)
{
    PumpUntil([] { return false; }, nMs);
}

TestWindow::TestWindow(int nWidth, int nHeight)
    : m_pFrame(new wxFrame(nullptr, wxID_ANY, "test", wxPoint(20, 20), wxSize(nWidth, nHeight))),
      m_pPanel(new wxPanel(m_pFrame))
{
}

TestWindow::~TestWindow()
{
    m_pFrame->Destroy();
    PumpEvents();
}

void TestWindow::Show()
{
    m_pFrame->Show();
    PumpFor(50);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new GuiTestApp);
    return wxEntry(argc, argv);
}
