// Shows the main dialog on one of its pages, for a look or a screenshot:
//   kx905_dialog_pages <page 0-3> [seconds [spi]]
// It closes by itself after that many seconds; "spi" shows both pages with SPI Flash chosen, as
// the flash-type buttons leave them. The page is chosen the way a click on its tab chooses it.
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
        if (argc > 3 && argv[3] == "spi") {
            dlg.m_bNorFlash = 0;
            dlg.m_bSpiFlash = 1;
            dlg.m_bUploadNandFlash = 0;
            dlg.m_bUploadSpiFlash = 1;
            dlg.m_ctrlDownloadAddress.ChangeValue("0x00000000");
            dlg.m_ctrlUploadStart.ChangeValue("0x00000000");
            dlg.m_ctrlUploadEnd.ChangeValue("0x00000200");
            dlg.UpdateData(false);
            dlg.m_ctrlChannelCombo.SetSelection(1);
            dlg.m_ctrlUploadSpiChannelCombo.SetSelection(0);
            dlg.m_ctrlUploadDeviceCombo.SetSelection(3);
        }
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
