#include "controls/CMyOutputEdit.h"

#include "ui/LocaleText.h"
#include "ui/UiCall.h"

// The key handlers are empty and never Skip(), so the key ends with them. The char hook comes
// first: it is seen before the text view, the dialog's own Esc/Enter handling and the keyboard
// navigation, so Tab, Enter and Esc in the pane neither edit it, move the focus nor end the
// dialog. Only keys with Ctrl pass it, to the dialog's own commands, and then end in key-down
// unless the dialog takes them. Key-down and char are listed too, for keys that arrive without
// a char hook.
wxBEGIN_EVENT_TABLE(CMyOutputEdit, wxTextCtrl)
    EVT_CHAR_HOOK(CMyOutputEdit::OnCharHook)
    EVT_KEY_DOWN(CMyOutputEdit::OnKeyDown)
    EVT_CHAR(CMyOutputEdit::OnChar)
wxEND_EVENT_TABLE()

CMyOutputEdit::CMyOutputEdit() = default;

CMyOutputEdit::CMyOutputEdit(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                             const wxSize& size)
{
    Create(pParent, nId, pos, size);
}

CMyOutputEdit::~CMyOutputEdit() = default;

bool CMyOutputEdit::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                           const wxSize& size)
{
    return wxTextCtrl::Create(pParent, nId, wxEmptyString, pos, size,
                              wxTE_MULTILINE | wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN);
}

void CMyOutputEdit::Append(const char* pszText)
{
    CallOnUiThread([this, pszText]() { AppendOnUiThread(pszText); });
}

void CMyOutputEdit::Append(const std::string& strText)
{
    Append(strText.c_str());
}

void CMyOutputEdit::AppendOnUiThread(const char* pszText)
{
    if (GetHandle() == nullptr) {
        return;
    }
    InsertAtEnd(LocaleTextToWx(pszText));
}

void CMyOutputEdit::OnCharHook(wxKeyEvent& event)
{
    // A key with Ctrl may be the dialog's own command, such as the change of pages; what the
    // dialog does not take comes back to OnKeyDown and ends there.
    if (event.ControlDown() && !event.AltDown()) {
        event.Skip();
    }
}

void CMyOutputEdit::OnKeyDown(wxKeyEvent&)
{
}

void CMyOutputEdit::OnChar(wxKeyEvent&)
{
}
