// The dialog's data exchange: the one way settings move between the dialog's members and its
// controls. A dialog's DoDataExchange lists one DDX_ call per binding; UpdateData runs it in
// one direction.
//
// A dialog's controls are made from its template (CKX905Dlg::BuildFromTemplate). A row whose id a DDX_Control
// binds to a member is made as that member itself, a control object without a window until
// then; for this the dialog runs its DoDataExchange once while it is being built, with a context
// that collects the bindings instead of moving data.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <map>
#include <string>

// The members that DDX_Control binds, by control id.
class CControlBinder {
public:
    void Bind(int nIDC, wxWindow& rControl) { m_controls[nIDC] = &rControl; }

    // The member bound to nIDC, or null.
    wxWindow* Find(int nIDC) const;

private:
    std::map<int, wxWindow*> m_controls;
};

class CDataExchange {
public:
    // bSaveAndValidate: true takes the controls' state into the members, false writes the
    // members into the controls.
    CDataExchange(wxWindow* pDlgWnd, bool bSaveAndValidate);

    // The context of the one pass that collects the control bindings while the dialog is built.
    explicit CDataExchange(CControlBinder& binder);

    // The dialog's child of this id; null when there is none.
    wxWindow* PrepareCtrl(int nIDC) const;

    bool m_bSaveAndValidate;
    wxWindow* m_pDlgWnd;
    CControlBinder* m_pBinder;  // non-null only in the collecting pass
};

// Text binding: an edit field's or a label's window text and a string member, as multibyte text
// of the current locale. A member whose bytes the locale cannot show (a path in another code
// page) is shown as well as it can be, and keeps its bytes through the exchanges from the
// controls for as long as the field shows what the last exchange to the controls put there:
// only a text the user has changed is taken from the field.
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);

// Check binding: a check box's or radio button's state and an int member, 1 checked, 0 not.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

// Control binding: in the collecting pass the row nIDC is to be made as rControl; afterwards
// the member is that control, and nothing moves.
void DDX_Control(CDataExchange* pDX, int nIDC, wxWindow& rControl);
