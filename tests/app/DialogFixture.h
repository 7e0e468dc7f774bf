// What the window tests of the main dialog share: a fresh dialog per test, real mouse clicks
// and keys, the dialog run modally, message boxes recorded and answered, and work run on a
// thread of its own while the user-interface thread goes on serving it.
#pragma once

#include "app/CKX905Dlg.h"
#include "app/FileChooser.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class DialogFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_pDlg->IsShown() && !m_pDlg->IsModal()) {
            m_pDlg->Hide();
        }
        m_pDlg.reset();
        PumpEvents();
    }

    wxWindow* Ctrl(int nId) const { return m_pDlg->FindWindow(nId); }
    template <class T>
    T* CtrlAs(int nId) const
    {
        return dynamic_cast<T*>(Ctrl(nId));
    }

    void ShowModeless()
    {
        ASSERT_TRUE(ShowAndWait(*m_pDlg)) << "the dialog did not come on the screen";
        MoveMouseInto(*m_pDlg);
    }

    // Over the banner, where no control takes the pointer; keys without a focus owner of the
    // window manager's go to the window under the pointer.
    void MoveMouseInto(wxWindow& window) { m_input.MoveTo(window.GetScreenPosition() + wxPoint(20, 20)); }

    void Click(const wxPoint& ptScreen) { m_input.Click(ptScreen); }

    // A real click on tab nTab.
    void ClickTab(int nTab)
    {
        const wxRect rect = m_pDlg->m_ctrlTab.GetItemRect(nTab);
        ASSERT_FALSE(rect.IsEmpty()) << "tab " << nTab << " is not laid out";
        Click(m_pDlg->ClientToScreen(m_pDlg->m_ctrlTab.GetPosition() + rect.GetPosition() +
                                     wxPoint(rect.width / 2, rect.height / 2)));
        ASSERT_TRUE(PumpUntil([&] { return m_pDlg->m_nCurTab == nTab; }))
            << "a click on tab " << nTab << " did not change the page";
    }

    // A real click near the left end of a control, where a check box or radio button has its
    // box and a button its face, once the control has been drawn where it stands: a control
    // that a page change or a worker has just shown may not be there yet.
    void ClickControl(int nId)
    {
        wxWindow* pCtrl = Ctrl(nId);
        EXPECT_TRUE(PumpUntilDrawn(*pCtrl)) << "control " << nId << " never came on the screen";
        Click(pCtrl->GetScreenPosition() + wxPoint(8, pCtrl->GetSize().y / 2));
    }

    // Gives nId the focus and waits until it has it.
    void FocusOn(int nId)
    {
        Ctrl(nId)->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == Ctrl(nId); }))
            << "control " << nId << " took no focus";
    }

    // Waits until every worker that the dialog started has ended, serving their calls.
    void WaitForWorkers()
    {
        EXPECT_TRUE(PumpUntil([&] { return m_pDlg->RunningWorkers() == 0; })) << "a worker did not end";
    }

    // A click on a control as the event table receives it: a button's by default, or the
    // notification of another kind (a radio button's, say).
    void Press(int nId, wxEventType type = wxEVT_BUTTON)
    {
        wxCommandEvent event(type, nId);
        event.SetEventObject(Ctrl(nId));
        Ctrl(nId)->HandleWindowEvent(event);
    }

    void Type(const std::string& strKeys)
    {
        EXPECT_TRUE(m_input.Type(strKeys)) << "\"" << strKeys << "\" did not arrive";
    }

    void Key(int nKey, int nModifiers = wxMOD_NONE)
    {
        EXPECT_TRUE(m_input.Key(nKey, nModifiers)) << "key " << nKey << " did not arrive";
    }

    // Runs the dialog modally; fnInside runs once the dialog is on the screen. A dialog that has
    // not ended after nFailSafeMs is ended with wxID_ABORT.
    int RunModal(const std::function<void()>& fnInside, int nFailSafeMs = 3 * kWaitMs)
    {
        const int nPaints = PaintsSeen();
        m_pDlg->CallAfter([this, fnInside, nPaints] {
            ASSERT_TRUE(PumpUntil([&] { return m_pDlg->IsShownOnScreen() && PaintsSeen() > nPaints; }))
                << "the dialog did not come on the screen";
            MoveMouseInto(*m_pDlg);
            fnInside();
        });
        wxTimer failSafe;
        failSafe.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_pDlg->EndModal(wxID_ABORT); });
        failSafe.StartOnce(nFailSafeMs);
        return m_pDlg->ShowModal();
    }

    std::unique_ptr<CKX905Dlg> m_pDlg = std::make_unique<CKX905Dlg>();
    UserInput m_input;
};

// Records the message boxes that the program shows, and answers them.
class BoxRecorder : public wxModalDialogHook {
public:
    struct Box {
        wxString strCaption;
        wxString strText;
        long nStyle = 0;
        wxWindow* pParent = nullptr;
        bool bOnUiThread = false;
    };

    explicit BoxRecorder(int nAnswer = wxID_OK) : m_nAnswer(nAnswer) { Register(); }
    ~BoxRecorder() override { Unregister(); }

    // The texts of the boxes shown so far.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Box& box : m_boxes) {
            texts.push_back(box.strText.ToStdString());
        }
        return texts;
    }

    std::vector<Box> m_boxes;
    std::atomic<int> m_nAnswer;
    // Runs while a box is up, before it is answered: what the user does meanwhile.
    std::function<void(const Box&)> onBox;

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (auto* pBox = dynamic_cast<wxMessageDialog*>(pDialog)) {
            m_boxes.push_back({pBox->GetCaption(), pBox->GetMessage(), pBox->GetMessageDialogStyle(),
                               pBox->GetParent(), wxIsMainThread()});
            if (onBox) {
                onBox(m_boxes.back());
            }
            return m_nAnswer;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

// Runs fn on a thread of its own while the user-interface thread goes on handling events.
inline void OnWorker(const std::function<void()>& fn)
{
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        fn();
        bDone = true;
    });
    // Each of the worker's calls waits for this thread, so it is served until the worker ends,
    // however long that takes on a busy machine: given up, the join would wait for a worker
    // that waits for it. A worker that never ends is left to the test's time limit.
    while (!PumpUntil([&] { return bDone.load(); })) {
    }
    worker.join();
}

// Answers each file dialog with the next scripted answer (nullopt: Cancel) and keeps what it
// was asked.
class ScriptedChooser : public IFileChooser {
public:
    bool Choose(wxWindow* pParent, const FileChooserRequest& request,
                std::vector<std::string>& paths) override
    {
        requests.push_back(request);
        parents.push_back(pParent);
        paths.clear();
        if (answers.empty()) {
            ADD_FAILURE() << "a file dialog opened that the test did not expect";
            return false;
        }
        const std::optional<std::vector<std::string>> answer = answers.front();
        answers.pop_front();
        if (!answer) {
            return false;
        }
        paths = *answer;
        return true;
    }

    std::deque<std::optional<std::vector<std::string>>> answers;
    std::vector<FileChooserRequest> requests;
    std::vector<wxWindow*> parents;
};
