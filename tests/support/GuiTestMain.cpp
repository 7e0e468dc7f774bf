// main of a window test binary: wx starts first, then the tests run inside its main loop.
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/panel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts what reaches the program's windows. Mouse buttons and keys are counted where GTK hands
// them to a widget, since wx hears nothing of a click on a native control's own input window (a
// tab, a radio button) nor of a key in a window of GTK's own (a message box); paints where wx
// hands them to a window. Either way each is counted before the widget or window handles it,
// within the same dispatch.
int g_nKeyPresses = 0;
int g_nClicks = 0;

class PaintFilter : public wxEventFilter {
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_PAINT) {
            ++m_nPaints;
        }
        return Event_Skip;
    }

    int m_nPaints = 0;
};

PaintFilter g_paints;

gboolean CountKeyPress(GSignalInvocationHint*, guint nValues, const GValue* pValues, gpointer)
{
    const auto* pEvent = nValues >= 2 ? static_cast<const GdkEventKey*>(g_value_get_boxed(&pValues[1])) : nullptr;
    if (pEvent != nullptr && !pEvent->is_modifier) {
        ++g_nKeyPresses;
    }
    return TRUE;
}

gboolean CountButtonRelease(GSignalInvocationHint*, guint, const GValue*, gpointer)
{
    ++g_nClicks;
    return TRUE;
}

void CountInputEvents()
{
    // A widget type's signals exist once its class does.
    g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, CountKeyPress,
                               nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("button-release-event", GTK_TYPE_WIDGET), 0,
                               CountButtonRelease, nullptr, nullptr);
}

class GuiTestApp : public wxApp {
public:
    bool OnInit() override
    {
        // Tests create and delete their own windows; the loop must not end with the first one.
        SetExitOnFrameDelete(false);
        AddFilter(&g_paints);
        CountInputEvents();
        CallAfter([this]() {
            m_nResult = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }

    int OnExit() override
    {
        RemoveFilter(&g_paints);
        return wxApp::OnExit();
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

bool PumpUntilIdle(int nTimeoutMs)
{
    // Shared with the task, which may run after a wait that gave up.
    auto pRan = std::make_shared<bool>(false);
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        [](gpointer pData) -> gboolean {
            **static_cast<std::shared_ptr<bool>*>(pData) = true;
            return G_SOURCE_REMOVE;
        },
        new std::shared_ptr<bool>(pRan), [](gpointer pData) { delete static_cast<std::shared_ptr<bool>*>(pData); });
    return PumpUntil([&] { return *pRan; }, nTimeoutMs);
}

GtkWidget* ShownMessageBox()
{
    GtkWidget* pShown = nullptr;
    GList* pWindows = gtk_window_list_toplevels();
    for (GList* pItem = pWindows; pItem != nullptr; pItem = pItem->next) {
        auto* pWidget = static_cast<GtkWidget*>(pItem->data);
        if (GTK_IS_MESSAGE_DIALOG(pWidget) && gtk_widget_get_mapped(pWidget)) {
            pShown = pWidget;
        }
    }
    g_list_free(pWindows);
    return pShown;
}

int KeyPressesSeen()
{
    return g_nKeyPresses;
}

int ClicksSeen()
{
    return g_nClicks;
}

int PaintsSeen()
{
    return g_paints.m_nPaints;
}

void UserInput::MoveTo(const wxPoint& ptScreen)
{
    if (wxGetMousePosition() == ptScreen) {
        return;
    }
    wxUIActionSimulator().MouseMove(ptScreen);
    // The server moves the pointer at once; what the windows make of it comes in order, before
    // anything sent after it.
    PumpUntil([&] { return wxGetMousePosition() == ptScreen; });
    PumpEvents();
}

bool UserInput::Click(const wxPoint& ptScreen, int nModifiers)
{
    MoveTo(ptScreen);
    const int nBefore = ClicksSeen();
    // The modifier keys go down before the button and up after it, as a hand holds them.
    std::vector<int> modifiers;
    if ((nModifiers & wxMOD_SHIFT) != 0) {
        modifiers.push_back(WXK_SHIFT);
    }
    if ((nModifiers & wxMOD_CONTROL) != 0) {
        modifiers.push_back(WXK_CONTROL);
    }
    wxUIActionSimulator input;
    for (const int nKey : modifiers) {
        input.KeyDown(nKey);
    }
    SendClick();
    const bool bSeen = PumpUntil([&] { return ClicksSeen() > nBefore; });
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        input.KeyUp(*it);
    }
    PumpEvents();
    return bSeen;
}

bool UserInput::Key(int nKey, int nModifiers)
{
    const int nBefore = KeyPressesSeen();
    SendKey(nKey, nModifiers);
    const bool bSeen = PumpUntil([&] { return KeyPressesSeen() > nBefore; });
    PumpEvents();
    return bSeen;
}

bool UserInput::Type(const std::string& strChars)
{
    bool bAllSeen = true;
    for (const char c : strChars) {
        const bool bUpper = std::isupper(static_cast<unsigned char>(c)) != 0;
        bAllSeen = Key(c, bUpper ? wxMOD_SHIFT : wxMOD_NONE) && bAllSeen;
    }
    return bAllSeen;
}

void UserInput::SendKey(int nKey, int nModifiers)
{
    wxUIActionSimulator().Char(nKey, nModifiers);
}

void UserInput::SendClick()
{
    wxUIActionSimulator().MouseClick();
}

bool UserInput::DragDrop(const wxPoint& ptFrom, const wxPoint& ptTo)
{
    MoveTo(ptFrom);
    const int nBefore = ClicksSeen();
    wxUIActionSimulator().MouseDragDrop(ptFrom, ptTo);
    const bool bSeen = PumpUntil([&] { return ClicksSeen() > nBefore; });
    PumpEvents();
    return bSeen;
}

bool ShowAndWait(wxWindow& topLevel)
{
    const int nPaints = PaintsSeen();
    topLevel.Show();
    return PumpUntil([&] { return topLevel.IsShownOnScreen() && PaintsSeen() > nPaints; });
}

bool PumpUntilDrawn(wxWindow& window)
{
    auto* pWidget = static_cast<GtkWidget*>(window.GetHandle());
    bool bDrawn = false;
    // GTK draws a widget only once it is mapped and has its place and size, which also puts
    // the window that takes its clicks there.
    const gulong nHandler = g_signal_connect(
        pWidget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer pDrawn) -> gboolean {
            *static_cast<bool*>(pDrawn) = true;
            return FALSE;
        }),
        &bDrawn);
    gtk_widget_queue_draw(pWidget);
    const bool bSeen = PumpUntil([&] { return bDrawn; });
    g_signal_handler_disconnect(pWidget, nHandler);
    return bSeen;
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
    ShowAndWait(*m_pFrame);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new GuiTestApp);
    return wxEntry(argc, argv);
}
