// Shows the custom controls as the dialog uses them, for a look or a screenshot:
//   kx905_controls_showcase [seconds]   (closes by itself after that many seconds)
#include "controls/CMyListCtrl.h"
#include "controls/CMyOutputEdit.h"
#include "controls/CTextProgressCtrl.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/timer.h>

namespace {

// Builds one frame holding five progress bars, an output log and a file list, each set up the way
// the dialog sets it, and returns true so the event loop runs until the frame is closed.
class ShowcaseApp : public wxApp {
public:
    bool OnInit() override
    {
        // With no argument nSeconds stays 0, and the check further down then starts no close
        // timer, so the frame stays open until the user closes it.
        long nSeconds = 0;
        if (argc > 1) {
            argv[1].ToLong(&nSeconds);
        }
        auto* pFrame = new wxFrame(nullptr, wxID_ANY, "KX905 controls", wxPoint(0, 0), wxSize(640, 560));
        auto* pPanel = new wxPanel(pFrame);

        // Each row is a minimum, a maximum and a position. The rows cover an empty bar, a
        // three-step range at 1, a half bar, an odd 29 per cent and a full bar.
        const struct {
            int nMin, nMax, nPos;
        } bars[] = {{0, 100, 0}, {0, 3, 1}, {0, 100, 50}, {0, 100, 29}, {0, 100, 100}};
        int y = 10;
        for (const auto& bar : bars) {
            auto* pBar = new CTextProgressCtrl(pPanel, wxID_ANY, wxPoint(10, y), wxSize(250, 21));
            // The dialog's colours: white behind a dark blue bar.
            pBar->SetBkColour(wxColour(0xFFFFFFul));
            pBar->SetBarColour(wxColour(0x990000ul));
            pBar->SetRange(bar.nMin, bar.nMax);
            pBar->SetShowText(true);
            // The position is set through CallAfter, so it is applied once the event loop is
            // running rather than while the control is still being built.
            pBar->CallAfter([pBar, nPos = bar.nPos] { pBar->SetPos(nPos); });
            new wxStaticText(pPanel, wxID_ANY,
                             wxString::Format("%d..%d at %d", bar.nMin, bar.nMax, bar.nPos),
                             wxPoint(270, y + 2));
            // 28 pixels per row: the 21-pixel bar plus a 7-pixel gap before the next one.
            y += 28;
        }

        auto* pLog = new CMyOutputEdit(pPanel, wxID_ANY, wxPoint(10, y + 4), wxSize(300, 110));
        pLog->Append(" >> voice.wav  Encoded!!\r\n");
        // The appends pass a literal, a std::string and a converted wxString, so each overload the
        // log offers is exercised.
        pLog->Append(std::string("\r\n --> Completed!!\r\n"));
        // Eight lines longer than the 300-pixel width, so the log needs both its horizontal and
        // its vertical scroll bar.
        for (int i = 0; i < 8; ++i) {
            pLog->Append(wxString::Format(" >> a rather long line number %d that needs the "
                                          "horizontal scroll bar\r\n", i).ToStdString());
        }
        // 124 pixels is the 4-pixel offset plus the log's 110-pixel height plus a 10-pixel gap.
        y += 124;

        auto* pList = new CMyListCtrl(pPanel, wxID_ANY, wxPoint(10, y), wxSize(600, 200));
        pList->SetUpColumns();
        for (int i = 0; i < 11; ++i) {
            pList->AddItem(wxString::Format("/home/dev/sounds/track%02d.wav", i).ToStdString());
        }
        // Two rows that are not next to each other are selected, so a screenshot shows how
        // separate selections look.
        pList->SetItemState(2, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        pList->SetItemState(4, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);

        pFrame->Show();
        if (nSeconds > 0) {
            // The timer is a member, so it lives as long as the app. Close(true) forces the frame
            // shut without asking.
            m_closeTimer.Bind(wxEVT_TIMER, [pFrame](wxTimerEvent&) { pFrame->Close(true); });
            // Seconds are turned into milliseconds for a single shot.
            m_closeTimer.StartOnce(static_cast<int>(nSeconds * 1000));
        }
        return true;
    }

private:
    wxTimer m_closeTimer;
};

}  // namespace

// The NO_MAIN form leaves main to this file; wxEntry then creates ShowcaseApp, calls OnInit and
// runs the event loop.
wxIMPLEMENT_APP_NO_MAIN(ShowcaseApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
