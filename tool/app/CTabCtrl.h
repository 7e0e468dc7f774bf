// CTabCtrl: our stand-in for the platform's tab control: a row of tabs over a framed page area,
// one tab selected. It only frames and selects: the controls of its pages are siblings of it in
// the dialog, which shows and hides them itself when the selection changes.
//
// It is GTK's own notebook with empty pages, which draws on its parent's surface, beneath any
// sibling made after it, and takes the mouse only on its tabs; so the dialog's page controls,
// made after it, are drawn over its page area and take their clicks and keys. It is a tab stop,
// as a Windows tab control is: with the focus, Left and Right select the tab beside.
//
// A click on a tab other than the selected one, an arrow key and SetCurFocus select a tab and
// then send wxEVT_TCN_SELCHANGE (a wxCommandEvent with the control's id) to the parent;
// SetCurSel sends nothing.
// UI thread only.
#pragma once

#include <wx/control.h>
#include <wx/event.h>

#include <string>

wxDECLARE_EVENT(wxEVT_TCN_SELCHANGE, wxCommandEvent);

#define EVT_TCN_SELCHANGE(id, fn) EVT_COMMAND(id, wxEVT_TCN_SELCHANGE, fn)

class CTabCtrl : public wxControl {
public:
    CTabCtrl();
    ~CTabCtrl() override;

    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size);

    // Adds a tab with this text before the tab now at nItem (at the end when nItem is the
    // count). Returns the new tab's index, or -1 for an index out of range.
    int InsertItem(int nItem, const wxString& strText);

    int GetItemCount() const;

    // The selected tab's index, -1 when there is none.
    int GetCurSel() const;

    // Selects a tab without notifying anyone. Returns the index selected before, or -1.
    int SetCurSel(int nItem);

    // Selects a tab as the user does, so that the parent hears of a change. An index out of
    // range changes nothing.
    void SetCurFocus(int nItem);

    // The text of tab nItem ("" for an index out of range).
    wxString GetItemText(int nItem) const;

    // Where tab nItem's header lies, in client coordinates; an empty rectangle when the tab is
    // out of range or not laid out yet.
    wxRect GetItemRect(int nItem) const;

    // Called by the notebook's page switch; public only for the signal handler.
    void OnNotebookSwitch(int nPage);

protected:
    wxSize DoGetBestSize() const override;

private:
    bool m_bNotify = true;  // false while the program itself switches the page
};
