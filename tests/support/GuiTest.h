// Helpers for test binaries that open windows.
//
// GuiTestMain.cpp starts wx with a real application object and runs every test from inside its
// main loop on the user-interface thread, as the program's own handlers run. Link it into the
// binary instead of gtest_main; it brings its own main.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>

// Lets the user-interface thread handle what is waiting for it (window-system events, calls
// carried over from other threads, paints) until fnDone answers true or nTimeoutMs have passed.
// True when fnDone answered true.
bool PumpUntil(const std::function<bool()>& fnDone, int nTimeoutMs = 5000);

// Lets the user-interface thread handle events for nMs milliseconds.
void PumpFor(int nMs);

// Handles whatever is waiting for the user-interface thread right now, then returns.
void PumpEvents();

// A top-level frame with one panel on which a test puts its controls (a frame's only child
// would be stretched over the frame). The frame, and so every control on the panel, is
// destroyed with this object.
class TestWindow {
public:
    explicit TestWindow(int nWidth = 600, int nHeight = 300);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    wxPanel* Panel() const { return m_pPanel; }

    // Shows the frame and lets it settle.
    void Show();

private:
    wxFrame* m_pFrame;
    wxPanel* m_pPanel;
};
