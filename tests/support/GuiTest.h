// Helpers for test binaries that open windows.
//
// GuiTestMain.cpp starts wx with a real application object and runs every test from inside its
// main loop on the user-interface thread, as the program's own handlers run. Link it into the
// binary instead of gtest_main; it brings its own main.
//
// A display server can be slow, so no helper here waits a fixed time for something to happen:
// each waits for the thing itself (an event seen, a window shown, a text changed) up to a
// generous deadline.
#pragma once

#include <wx/frame.h>
#include <wx/panel.h>

#include <functional>
#include <string>

// The deadline of every wait for something that is sure to come.
constexpr int kWaitMs = 10000;

// Lets the user-interface thread handle what is waiting for it (window-system events, calls
// carried over from other threads, paints) until fnDone answers true or nTimeoutMs have passed.
// True when fnDone answered true.
bool PumpUntil(const std::function<bool()>& fnDone, int nTimeoutMs = kWaitMs);

// Handles whatever is waiting for the user-interface thread right now, then returns.
void PumpEvents();

// Lets the user-interface thread handle everything that comes before an idle task queued now at
// the default idle priority: the events and paints waiting, the toolkit's own work in the
// background (a text view measuring its lines, say), which runs at a higher priority for as
// long as it lasts, and the idle tasks queued before. True when the task ran before nTimeoutMs.
bool PumpUntilIdle(int nTimeoutMs = kWaitMs);

// The message box on the screen now (the last one shown), or null. wx shows its message boxes
// as GTK message dialogs, which no wx window list holds.
typedef struct _GtkWidget GtkWidget;
GtkWidget* ShownMessageBox();

// What the windows of this program have received so far, counted over the whole application
// before any handler sees it: key presses (not of a modifier key alone), mouse button releases
// and paints.
int KeyPressesSeen();
int ClicksSeen();
int PaintsSeen();

// Real keys and mouse clicks through the X server, as a user gives them. Each waits until a
// window of this program has received what it sent and handled it. What goes to another
// program's windows is never seen here: the Send forms send without waiting.
class UserInput {
public:
    // Moves the pointer; waits until a window saw it move, unless it stood there already.
    void MoveTo(const wxPoint& ptScreen);

    // A left click at ptScreen with the modifiers held (wxMOD_SHIFT, wxMOD_CONTROL). False when
    // no window of this program received it.
    bool Click(const wxPoint& ptScreen, int nModifiers = 0);

    // A press of nKey (a key code, or a character) with the modifiers held. False when no window
    // of this program received it.
    bool Key(int nKey, int nModifiers = 0);

    // Each character as a key of its own, upper-case letters with Shift.
    bool Type(const std::string& strChars);

    // The same key press or click, without waiting for anyone to receive it.
    void SendKey(int nKey, int nModifiers = 0);
    void SendClick();

    // Presses the left button at ptFrom, moves to ptTo and releases it there.
    bool DragDrop(const wxPoint& ptFrom, const wxPoint& ptTo);
};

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

    // Shows the frame and waits until it has been painted on the screen.
    void Show();

private:
    wxFrame* m_pFrame;
    wxPanel* m_pPanel;
};

// Shows a top-level window and waits until it is on the screen and painted.
bool ShowAndWait(wxWindow& topLevel);

// Waits until a window shown meanwhile (a button that takes another's place, say) has been drawn
// where it stands now: until then a click at its place can reach whatever stood there before.
bool PumpUntilDrawn(wxWindow& window);
