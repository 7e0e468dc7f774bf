/*
 * Keeps a text field inside a mask by routing each edit through MaskedText. A printable character,
 * Backspace, Delete, Cut and Paste each take the text, selection and caret from CurrentState and
 * pass them to the matching MaskedText call. Apply writes the result back and keeps one level of
 * undo. m_strShown holds the last accepted text, and OnText restores it when some other path
 * leaves the text out of form. Until SetMask is called, m_bMasked is false and every handler
 * defers to wxTextCtrl.
 */
#include "app/CXTMaskEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

// EVT_KEY_DOWN sees the editing keys before the control acts on them, and EVT_CHAR sees the typed
// characters; a handler that does not Skip keeps the control's own action from running.
wxBEGIN_EVENT_TABLE(CXTMaskEdit, wxTextCtrl)
    EVT_CHAR(CXTMaskEdit::OnChar)
    EVT_KEY_DOWN(CXTMaskEdit::OnKeyDown)
    EVT_TEXT_CUT(wxID_ANY, CXTMaskEdit::OnClipboardCut)
    EVT_TEXT_PASTE(wxID_ANY, CXTMaskEdit::OnClipboardPaste)
    EVT_TEXT(wxID_ANY, CXTMaskEdit::OnText)
wxEND_EVENT_TABLE()

CXTMaskEdit::CXTMaskEdit() = default;

CXTMaskEdit::~CXTMaskEdit() = default;

bool CXTMaskEdit::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size)
{
    // No multi-line style, so the field is a single line.
    if (!wxTextCtrl::Create(pParent, nId, wxEmptyString, pos, size, wxBORDER_SUNKEN)) {
        return false;
    }
    // Needs the GTK widget, so it can only come after Create.
    RefuseOverwriteMode();
    return true;
}

void CXTMaskEdit::SetMask(const std::string& strMask, const std::string& strLiteral,
                          const std::string& strDefault)
{
    // ChangeValue goes through DoSetValue, so the default text also becomes m_strShown; clearing
    // m_bCanUndo afterwards stops Undo from bringing back the text that was there before the mask.
    m_mask = MaskedText(strMask, strLiteral);
    m_bMasked = true;
    ChangeValue(wxString::FromAscii(strDefault.c_str()));
    m_bCanUndo = false;
}

void CXTMaskEdit::DoSetValue(const wxString& value, int flags)
{
    // Every text set by the program counts as shown, so OnText accepts it even when it does not
    // conform.
    m_strShown = value;
    wxTextCtrl::DoSetValue(value, flags);
}

MaskedText::State CXTMaskEdit::CurrentState() const
{
    MaskedText::State state;
    state.strText = GetValue().ToStdString();
    GetSelection(&state.nFrom, &state.nTo);
    // Without a selection, both ends are set to the caret, so the mask works on an empty range at
    // the caret.
    if (state.nFrom == state.nTo) {
        state.nFrom = state.nTo = GetInsertionPoint();
    }
    return state;
}

void CXTMaskEdit::Apply(const MaskedText::State& state)
{
    const wxString strNew = wxString::FromAscii(state.strText.c_str());
    // Only a real change is shown and saved for Undo. A refused key leaves the text and the undo
    // state as they were, though the selection is still set.
    if (strNew != GetValue()) {
        m_strUndo = GetValue();
        m_bCanUndo = true;
        ChangeValue(strNew);
    }
    SetSelection(state.nFrom, state.nTo);
}

void CXTMaskEdit::OnChar(wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    // Codes from space up to 126 only; a character above that is passed to the control, and OnText
    // takes it back if the result does not conform.
    const bool bPrintable = nKey >= ' ' && nKey < WXK_DELETE && !event.ControlDown() && !event.AltDown();
    if (!m_bMasked || !bPrintable) {
        event.Skip();
        return;
    }
    // Every printable character ends here: what the mask refuses never reaches the text.
    Apply(m_mask.Type(CurrentState(), static_cast<char>(nKey)));
}

void CXTMaskEdit::OnKeyDown(wxKeyEvent& event)
{
    if (!m_bMasked) {
        event.Skip();
        return;
    }
    const int nKey = event.GetKeyCode();
    const int nModifiers = event.GetModifiers();
    // Modifier sets are matched exactly; Shift+Delete and Shift+Insert are the classic keys for
    // cut and paste.
    if (nKey == WXK_BACK && nModifiers == wxMOD_NONE) {
        Apply(m_mask.Backspace(CurrentState()));
    } else if (nKey == WXK_DELETE && nModifiers == wxMOD_SHIFT) {
        Cut();
    } else if ((nKey == WXK_DELETE || nKey == WXK_NUMPAD_DELETE) && nModifiers == wxMOD_NONE) {
        Apply(m_mask.Delete(CurrentState()));
    } else if (nKey == 'X' && nModifiers == wxMOD_CONTROL) {
        Cut();
    } else if ((nKey == 'V' && nModifiers == wxMOD_CONTROL) ||
               (nKey == WXK_INSERT && nModifiers == wxMOD_SHIFT)) {
        Paste();
    } else if (nKey == 'Z' && nModifiers == wxMOD_CONTROL) {
        Undo();
    } else if ((nKey == WXK_INSERT || nKey == WXK_NUMPAD_INSERT) && nModifiers == wxMOD_NONE) {
        // Insert has no meaning here: every digit position always takes what is typed into it.
    } else if (nKey == WXK_BACK || nKey == WXK_DELETE) {
        // Word-wise deletion and the like would shorten the text.
    } else {
        // Arrows, Home, End and every other key go to the control unchanged.
        event.Skip();
    }
}

void CXTMaskEdit::Cut()
{
    if (!m_bMasked) {
        wxTextCtrl::Cut();
        return;
    }
    const MaskedText::State state = CurrentState();
    // With nothing selected, nothing is copied or removed.
    if (state.nFrom == state.nTo) {
        return;
    }
    // If the clipboard cannot be opened, the selection is still deleted.
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(GetStringSelection()));
        wxTheClipboard->Close();
    }
    Apply(m_mask.Delete(state));
}

void CXTMaskEdit::Paste()
{
    if (!m_bMasked) {
        wxTextCtrl::Paste();
        return;
    }
    wxTextDataObject data;
    bool bGot = false;
    if (wxTheClipboard->Open()) {
        // Only Unicode text is taken; other clipboard data leaves the field untouched.
        bGot = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
        wxTheClipboard->Close();
    }
    if (bGot) {
        Apply(m_mask.Insert(CurrentState(), data.GetText().ToStdString()));
    }
}

void CXTMaskEdit::Undo()
{
    if (!m_bMasked) {
        wxTextCtrl::Undo();
        return;
    }
    if (!m_bCanUndo) {
        return;
    }
    // One level, as an edit field has: a second Undo takes the first back.
    const long nCaret = GetInsertionPoint();
    const wxString strBefore = m_strUndo;
    m_strUndo = GetValue();
    ChangeValue(strBefore);
    SetInsertionPoint(std::min(nCaret, GetLastPosition()));
}

bool CXTMaskEdit::CanUndo() const
{
    return m_bMasked ? m_bCanUndo : wxTextCtrl::CanUndo();
}

void CXTMaskEdit::OnClipboardCut(wxClipboardTextEvent&)
{
    // The context menu's Cut and Paste arrive here; not skipping them keeps the control's own
    // unmasked versions from running.
    Cut();
}

void CXTMaskEdit::OnClipboardPaste(wxClipboardTextEvent&)
{
    Paste();
}

void CXTMaskEdit::OnText(wxCommandEvent& event)
{
    // Skipped first, so the parent still hears of every change.
    event.Skip();
    // Changes that reach the text by other ways (the context menu's Delete, dropping text)
    // are taken back when they leave the text out of form.
    const wxString strNow = GetValue();
    if (!m_bMasked || strNow == m_strShown || m_mask.Conforms(strNow.ToStdString())) {
        m_strShown = strNow;
        return;
    }
    // Deferred with CallAfter so that the text is not replaced inside its own change notification;
    // ChangeValue sends no new text event, so this does not loop.
    CallAfter([this]() {
        const long nCaret = GetInsertionPoint();
        ChangeValue(m_strShown);
        SetInsertionPoint(std::min(nCaret, GetLastPosition()));
    });
}
