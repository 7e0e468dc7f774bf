// Shows the main dialog on one of its pages, for a look or a screenshot:
//   kx905_dialog_pages <page 0-3> [seconds]   (closes by itself after that many seconds)
// The page is chosen the way a click on its tab chooses it.
#include "app/CKX905Dlg.h"

#include <wx/app.h>
#include <wx/timer.h>

namespace {

class PagesApp : public wxApp {
public:
    bool OnInit() override
    {
        long nPage = 0;
        long nSeconds = 0;
        if (argc > 1) {
            argv[1].ToLong(&nPage);
        }
        if (argc > 2) {
            argv[2].ToLong(&nSeconds);
        }
        CKX905Dlg dlg;
        dlg.CallAfter([&dlg, nPage] {
            dlg.m_ctrlTab.SetCurSel(static_cast<int>(nPage));
            wxCommandEvent event(wxEVT_TCN_SELCHANGE, dlg.m_ctrlTab.GetId());
            event.SetEventObject(&dlg.m_ctrlTab);
            dlg.m_ctrlTab.HandleWindowEvent(event);
        });
        wxTimer closeTimer;
        if (nSeconds > 0) {
            closeTimer.Bind(wxEVT_TIMER, [&dlg](wxTimerEvent&) { dlg.EndModal(wxID_CANCEL); });
            closeTimer.StartOnce(static_cast<int>(nSeconds * 1000));
        }
        dlg.ShowModal();
        return false;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PagesApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
