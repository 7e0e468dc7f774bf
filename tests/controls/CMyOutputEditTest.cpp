// The log pane: appends land at the end whatever the user did, leave the desktop's selection
// with the program that holds it, and no key changes the pane or leaves it, inside a dialog as
// on a page of the program.
#include "controls/CMyOutputEdit.h"

#include "GuiTest.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace {

class PaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pPane = new CMyOutputEdit(m_window.Panel(), wxID_ANY, wxPoint(10, 10), wxSize(300, 120));
        m_window.Show();
    }

    std::string Text() const { return m_pPane->GetValue().ToStdString(); }

    bool CaretAtEndWithoutSelection() const
    {
        long nFrom = 0;
        long nTo = 0;
        m_pPane->GetSelection(&nFrom, &nTo);
        return nFrom == nTo && m_pPane->GetInsertionPoint() == m_pPane->GetLastPosition();
    }

    // Whether the character at nPos is inside the visible part of the pane.
    bool IsShown(long nPos) const
    {
        const wxPoint pt = m_pPane->PositionToCoords(nPos);
        return pt != wxDefaultPosition && pt.y >= 0 && pt.y < m_pPane->GetClientSize().y;
    }

    TestWindow m_window{420, 260};
    CMyOutputEdit* m_pPane = nullptr;
};

TEST_F(PaneTest, AppendAddsAtTheEndAndEndsTheSelection)
{
    m_pPane->Append(" >> a.wav  Encoded!!\r\n");
    m_pPane->Append(std::string("\r\n --> Completed!!\r\n"));
    m_pPane->SetSelection(3, 8);  // the user selects part of the first line
    m_pPane->Append("next\r\n");
    EXPECT_EQ(Text(), " >> a.wav  Encoded!!\r\n\r\n --> Completed!!\r\nnext\r\n")
        << "the selected text was replaced or the text went elsewhere";
    EXPECT_TRUE(CaretAtEndWithoutSelection());
    EXPECT_FALSE(m_pPane->CanUndo()) << "the append could be undone";
}

TEST_F(PaneTest, AppendWithTheCaretElsewhereStillAddsAtTheEnd)
{
    m_pPane->Append("first\r\n");
    m_pPane->SetInsertionPoint(2);
    m_pPane->Append("second");
    EXPECT_EQ(Text(), "first\r\nsecond");
    EXPECT_TRUE(CaretAtEndWithoutSelection());
}

struct AppendCase {
    const char* pszName;
    std::string strAppended;
    std::string strShown;
};

const AppendCase kAppendCases[] = {
    {"Empty", "", ""},
    {"PlainLine", "KX905 USB Not Connect\r\n", "KX905 USB Not Connect\r\n"},
    {"UpToTheFirstNul", std::string("ab\0cd", 5), "ab"},
    {"BytesThatAreNoTextShowAsReplacements", "x\xffy", "x\xef\xbf\xbdy"},
};

class PaneAppendTest : public PaneTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(PaneAppendTest, BothFormsShowTheSameText)
{
    const AppendCase& c = GetParam();
    m_pPane->Append("start ");
    m_pPane->SetSelection(0, 2);
    m_pPane->Append(c.strAppended);
    m_pPane->Append(c.strAppended.c_str());
    EXPECT_EQ(m_pPane->GetValue().utf8_string(), "start " + c.strShown + c.strShown);
    EXPECT_TRUE(CaretAtEndWithoutSelection());
}

INSTANTIATE_TEST_SUITE_P(Cases, PaneAppendTest, ::testing::ValuesIn(kAppendCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST_F(PaneTest, AppendAfterScrollingUpShowsTheEnd)
{
    for (int i = 0; i < 200; ++i) {
        m_pPane->Append(" >> line " + std::to_string(i) + "\r\n");
    }
    m_pPane->ShowPosition(0);
    ASSERT_TRUE(PumpUntil([this] { return IsShown(0); })) << "could not scroll the pane up";
    ASSERT_FALSE(IsShown(m_pPane->GetLastPosition()));

    m_pPane->Append(" -> Completed!!\r\n");
    EXPECT_TRUE(PumpUntil([this] { return IsShown(m_pPane->GetLastPosition()); }))
        << "the new text is out of view";
    EXPECT_FALSE(IsShown(0));
}

TEST_F(PaneTest, AppendsFromAWorkerLandWholeAndInOrder)
{
    constexpr int kLines = 100;
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            m_pPane->Append(" >> " + std::to_string(i) + ".wav  Encoded!!\r\n");
        }
        bDone = true;
    });
    long nTurn = 0;
    while (!bDone) {
        PumpEvents();
        // The user keeps selecting text and placing the caret at the start.
        const long nLast = m_pPane->GetLastPosition();
        if (nLast > 4) {
            m_pPane->SetSelection(1, 1 + (nTurn++ % (nLast - 2)));
        }
    }
    worker.join();
    std::string strExpected;
    for (int i = 0; i < kLines; ++i) {
        strExpected += " >> " + std::to_string(i) + ".wav  Encoded!!\r\n";
    }
    EXPECT_EQ(Text(), strExpected);
}

TEST_F(PaneTest, DraggingTheMouseOverTheTextSelectsIt)
{
    m_pPane->Append("a line to select with the mouse\r\n");
    ASSERT_TRUE(PumpUntil([this] { return IsShown(10); }));
    const wxPoint ptFrom = m_pPane->ClientToScreen(m_pPane->PositionToCoords(0) + wxPoint(1, 6));
    const wxPoint ptTo = m_pPane->ClientToScreen(m_pPane->PositionToCoords(10) + wxPoint(1, 6));
    EXPECT_TRUE(UserInput().DragDrop(ptFrom, ptTo)) << "the mouse never reached the pane";
    long nFrom = 0;
    long nTo = 0;
    m_pPane->GetSelection(&nFrom, &nTo);
    EXPECT_LT(nFrom, nTo) << "dragging over the text selected nothing";
}

TEST_F(PaneTest, APaneDestroyedRightAfterALineLeavesNothingBehind)
{
    // As when the dialog closes while a worker logs: the view's follow-up scroll to the end may
    // still be due when the pane goes.
    for (int i = 0; i < 50; ++i) {
        m_pPane->Append(" >> line " + std::to_string(i) + "\r\n");
    }
    // The text view is freed once nothing holds it any more, the scroll that was still due
    // included. Its data goes with it, and tells.
    GtkWidget* pView = m_pPane->GetConnectWidget();
    ASSERT_TRUE(GTK_IS_TEXT_VIEW(pView));
    auto pFreed = std::make_shared<bool>(false);
    g_object_set_data_full(G_OBJECT(pView), "kx905-test-freed", new std::shared_ptr<bool>(pFreed),
                           [](gpointer pData) {
                               auto* pShared = static_cast<std::shared_ptr<bool>*>(pData);
                               **pShared = true;
                               delete pShared;
                           });
    m_pPane->Destroy();
    m_pPane = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return *pFreed; })) << "the pane's text view outlived the pane";
}

// Another program on the same display that holds the PRIMARY selection, as a terminal or an
// editor does while the user has text selected in it: a connection of its own to the X server.
class OtherProgramSelection {
public:
    OtherProgramSelection() : m_pDisplay(XOpenDisplay(nullptr))
    {
        if (m_pDisplay == nullptr) {
            return;
        }
        m_window = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
        // The selection is taken at a time of the server's, from a property change of our own,
        // so that any later claim by the pane does take it over.
        XSelectInput(m_pDisplay, m_window, PropertyChangeMask);
        XChangeProperty(m_pDisplay, m_window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event;
        XWindowEvent(m_pDisplay, m_window, PropertyChangeMask, &event);
        XSetSelectionOwner(m_pDisplay, XA_PRIMARY, m_window, event.xproperty.time);
        XSync(m_pDisplay, False);
    }

    ~OtherProgramSelection()
    {
        if (m_pDisplay != nullptr) {
            XDestroyWindow(m_pDisplay, m_window);
            XCloseDisplay(m_pDisplay);
        }
    }

    OtherProgramSelection(const OtherProgramSelection&) = delete;
    OtherProgramSelection& operator=(const OtherProgramSelection&) = delete;

    // Who holds PRIMARY now, once the server has carried out everything this program asked.
    Window Owner()
    {
        gdk_display_sync(gdk_display_get_default());
        return XGetSelectionOwner(m_pDisplay, XA_PRIMARY);
    }

    bool Holds() { return m_pDisplay != nullptr && Owner() == m_window; }

    // Whether the server has told the other program that someone took its selection.
    bool WasTakenAway()
    {
        gdk_display_sync(gdk_display_get_default());
        XSync(m_pDisplay, False);
        XEvent event;
        while (XCheckTypedWindowEvent(m_pDisplay, m_window, SelectionClear, &event)) {
            m_bTakenAway = true;
        }
        return m_bTakenAway;
    }

private:
    Display* m_pDisplay;
    Window m_window = None;
    bool m_bTakenAway = false;
};

struct PrimaryCase {
    const char* pszName;
    // Appends kLines lines to the pane, in this case's way.
    void (*fnAppend)(CMyOutputEdit& pane, int nLines);
};

std::string LogLine(int n)
{
    return " >> voice_" + std::to_string(n) + ".wav  Encoded!!\r\n";
}

const PrimaryCase kPrimaryCases[] = {
    {"OnTheUserInterfaceThread",
     [](CMyOutputEdit& pane, int nLines) {
         for (int i = 0; i < nLines; ++i) {
             pane.Append(LogLine(i));
             PumpEvents();
         }
     }},
    {"FromAWorker",
     [](CMyOutputEdit& pane, int nLines) {
         std::atomic<bool> bDone{false};
         std::thread worker([&] {
             for (int i = 0; i < nLines; ++i) {
                 pane.Append(LogLine(i));
             }
             bDone = true;
         });
         PumpUntil([&] { return bDone.load(); });
         worker.join();
     }},
    {"WithTheViewScrolledUpAndEmptyTexts",
     [](CMyOutputEdit& pane, int nLines) {
         for (int i = 0; i < nLines; ++i) {
             pane.ShowPosition(0);
             pane.Append(LogLine(i));
             pane.Append(std::string());
             PumpEvents();
         }
     }},
    {"WhileThePaneIsFrozen",
     [](CMyOutputEdit& pane, int nLines) {
         pane.GetParent()->Freeze();
         for (int i = 0; i < nLines; ++i) {
             pane.Append(LogLine(i));
         }
         pane.GetParent()->Thaw();
         PumpEvents();
     }},
};

class PanePrimaryTest : public PaneTest, public ::testing::WithParamInterface<PrimaryCase> {};

TEST_P(PanePrimaryTest, LinesLandAtTheEndInViewAndLeaveAnotherProgramsSelectionAlone)
{
    constexpr int kLines = 200;
    m_pPane->Append("start\r\n");
    OtherProgramSelection other;
    ASSERT_TRUE(other.Holds()) << "the other program could not take the PRIMARY selection";

    GetParam().fnAppend(*m_pPane, kLines);

    EXPECT_TRUE(other.Holds() && !other.WasTakenAway())
        << "a log line took the desktop's selection from the program that held it: the user's "
           "selected text there is no longer selected, a middle click pastes something else";
    EXPECT_TRUE(CaretAtEndWithoutSelection());
    std::string strExpected = "start\r\n";
    for (int i = 0; i < kLines; ++i) {
        strExpected += LogLine(i);
    }
    EXPECT_EQ(Text(), strExpected) << "lines were lost, doubled or put elsewhere than at the end";
    EXPECT_TRUE(PumpUntil([this] { return IsShown(m_pPane->GetLastPosition()); }))
        << "the view does not show the last line";
    // The view measures new lines in the background; once it has settled, it must still be at
    // the end rather than some lines above it.
    ASSERT_TRUE(PumpUntilIdle()) << "the view never finished measuring its lines";
    EXPECT_TRUE(IsShown(m_pPane->GetLastPosition())) << "the view drifted up from the last line";
}

INSTANTIATE_TEST_SUITE_P(Cases, PanePrimaryTest, ::testing::ValuesIn(kPrimaryCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST_F(PaneTest, TheUsersSelectionInThePaneHoldsPrimaryUntilTheNextLineEndsIt)
{
    m_pPane->Append("a line the user selects a part of\r\n");
    OtherProgramSelection other;
    ASSERT_TRUE(other.Holds());
    m_pPane->SetSelection(2, 8);
    PumpEvents();
    // Shows that the other program does see it when the pane takes its selection.
    ASSERT_TRUE(other.WasTakenAway() && !other.Holds())
        << "selecting in the pane did not make it the desktop's selection";

    m_pPane->Append("next\r\n");
    PumpEvents();
    EXPECT_TRUE(CaretAtEndWithoutSelection());
    EXPECT_EQ(other.Owner(), static_cast<Window>(None))
        << "the pane still offers a selection that is no longer there";
}

// The pane in a modal dialog with a default button, beside an ordinary text field.
class PaneInDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pDialog = new wxDialog(nullptr, wxID_ANY, "dialog", wxPoint(40, 40), wxSize(420, 300));
        m_pField = new wxTextCtrl(m_pDialog, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
        m_pPane = new CMyOutputEdit(m_pDialog, wxID_ANY, wxPoint(10, 50), wxSize(300, 150));
        wxButton* pOk = new wxButton(m_pDialog, wxID_OK, "OK", wxPoint(10, 220));
        pOk->SetDefault();
        pOk->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            ++m_nDefaultClicks;
            event.Skip();
        });
        m_pPane->Append("log line\r\n");
    }

    void TearDown() override
    {
        m_pDialog->Destroy();
        PumpEvents();
    }

    // Runs fnWhileModal inside the dialog's modal loop; returns the dialog's end code, which is
    // kStillOpen when nothing but fnWhileModal's end ended it.
    int RunModal(const std::function<void()>& fnWhileModal)
    {
        const int nPaints = PaintsSeen();
        m_pDialog->CallAfter([this, fnWhileModal, nPaints] {
            EXPECT_TRUE(PumpUntil([&] { return m_pDialog->IsShownOnScreen() && PaintsSeen() > nPaints; }))
                << "the dialog did not come on the screen";
            UserInput().MoveTo(m_pDialog->ClientToScreen(wxPoint(150, 120)));
            fnWhileModal();
            if (m_pDialog->IsModal()) {
                m_pDialog->EndModal(kStillOpen);
            }
        });
        return m_pDialog->ShowModal();
    }

    static constexpr int kStillOpen = 4242;
    wxDialog* m_pDialog = nullptr;
    wxTextCtrl* m_pField = nullptr;
    CMyOutputEdit* m_pPane = nullptr;
    int m_nDefaultClicks = 0;
};

TEST_F(PaneInDialogTest, KeysChangeNothingMoveNoFocusAndEndNoDialog)
{
    const wxString strBefore = m_pPane->GetValue();
    long nCaretBefore = -1;
    std::string strFocusLost;
    const int nEnd = RunModal([&] {
        m_pPane->SetFocus();
        EXPECT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == m_pPane; }));
        m_pPane->SetInsertionPoint(3);
        nCaretBefore = m_pPane->GetInsertionPoint();
        UserInput input;
        const struct {
            int nKey;
            int nModifiers;
            const char* pszName;
        } keys[] = {
            {'a', wxMOD_NONE, "a"},         {'Z', wxMOD_SHIFT, "Z"},
            {WXK_BACK, wxMOD_NONE, "Back"}, {WXK_DELETE, wxMOD_NONE, "Delete"},
            {WXK_LEFT, wxMOD_NONE, "Left"}, {WXK_END, wxMOD_CONTROL, "Ctrl+End"},
            {'v', wxMOD_CONTROL, "Ctrl+V"}, {WXK_TAB, wxMOD_NONE, "Tab"},
            {WXK_TAB, wxMOD_SHIFT, "Shift+Tab"}, {WXK_RETURN, wxMOD_NONE, "Enter"},
            {WXK_ESCAPE, wxMOD_NONE, "Esc"},
        };
        for (const auto& key : keys) {
            EXPECT_TRUE(input.Key(key.nKey, key.nModifiers)) << key.pszName << " never reached the pane";
            if (wxWindow::FindFocus() != m_pPane && strFocusLost.empty()) {
                strFocusLost = key.pszName;
            }
        }
    });
    EXPECT_EQ(nEnd, kStillOpen) << "a key in the log pane ended the dialog";
    EXPECT_EQ(strFocusLost, "") << "this key moved the focus out of the log pane";
    EXPECT_EQ(m_pPane->GetValue(), strBefore) << "a key changed the log pane's text";
    EXPECT_EQ(m_pPane->GetInsertionPoint(), nCaretBefore) << "a key moved the caret";
    EXPECT_EQ(m_nDefaultClicks, 0) << "Enter in the pane pressed the default button";
}

TEST_F(PaneInDialogTest, OutsideThePaneTabMovesTheFocusAndEscEndsTheDialog)
{
    // Shows that the keys of the test above do reach the dialog and would act there.
    bool bFocusMoved = false;
    const int nEnd = RunModal([&] {
        UserInput input;
        m_pField->SetFocus();
        EXPECT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == m_pField; }));
        input.Key(WXK_TAB);
        bFocusMoved = PumpUntil([this] { return wxWindow::FindFocus() != m_pField; });
        m_pField->SetFocus();
        EXPECT_TRUE(PumpUntil([this] { return wxWindow::FindFocus() == m_pField; }));
        input.SendKey(WXK_ESCAPE);
        PumpUntil([this] { return !m_pDialog->IsModal(); });
    });
    EXPECT_TRUE(bFocusMoved);
    EXPECT_NE(nEnd, kStillOpen);
}

}  // namespace
