#include "app/CTabCtrl.h"

// The notebook itself is the toolkit's (CTabCtrl_gtk.cpp); what the dialog hears of it is ours.

wxDEFINE_EVENT(wxEVT_TCN_SELCHANGE, wxCommandEvent);

CTabCtrl::CTabCtrl() = default;

CTabCtrl::~CTabCtrl() = default;

void CTabCtrl::OnNotebookSwitch(int)
{
    if (!m_bNotify) {
        return;
    }
    wxCommandEvent event(wxEVT_TCN_SELCHANGE, GetId());
    event.SetEventObject(this);
    HandleWindowEvent(event);
}

wxSize CTabCtrl::DoGetBestSize() const
{
    return GetSize();
}
