// The log pane: appends land at the end whatever the user did, and no key changes the pane or
// leaves it, inside a dialog as on a page of the program.
#include "controls/CMyOutputEdit.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include <atomic>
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

TEST_F(PaneTest, MouseStillSelects)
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
