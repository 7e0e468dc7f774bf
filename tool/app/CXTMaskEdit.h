// CXTMaskEdit: our stand-in for the window toolkit's masked edit, which the address fields
// use. Of it the program calls only SetMask, once per field; it relies on the field showing the
// literal's fixed characters and one character per input position ('_' while empty), taking
// only what the mask admits there, in the case typed, and keeping the text's length through
// typing, deleting, cutting, pasting and undoing. The rules are MaskedText's; this class
// carries the user's keys, the clipboard and the context menu to them.
//
// The window text is the text as shown, prompts included. The program reads and writes it with
// the plain text operations (GetValue, SetValue, ChangeValue), which set the whole text as given.
// UI thread only.
#pragma once

#include "common/MaskedText.h"

#include <wx/textctrl.h>

#include <string>

class CXTMaskEdit : public wxTextCtrl {
public:
    CXTMaskEdit();
    ~CXTMaskEdit() override;

    // Single line, border, scrolls sideways as needed.
    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Mask (e.g. "0xHHHHHHHH"), literal text (e.g. "0x________") and the text to show.
    void SetMask(const std::string& strMask, const std::string& strLiteral,
                 const std::string& strDefault);

    // The user's editing commands, under the mask's rules.
    void Cut() override;
    void Paste() override;
    void Undo() override;
    bool CanUndo() const override;

protected:
    void DoSetValue(const wxString& value, int flags) override;

private:
    void OnChar(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnClipboardCut(wxClipboardTextEvent& event);
    void OnClipboardPaste(wxClipboardTextEvent& event);
    void OnText(wxCommandEvent& event);

    // Keeps the field out of a mode in which a typed character replaces the one after the caret
    // before the mask sees it, where the toolkit has one.
    void RefuseOverwriteMode();

    MaskedText::State CurrentState() const;
    // Shows an edit's result; the text before it becomes what Undo brings back.
    void Apply(const MaskedText::State& state);

    MaskedText m_mask;
    bool m_bMasked = false;
    wxString m_strShown;     // the text last shown by this class or set by the program
    wxString m_strUndo;      // the text before the last edit
    bool m_bCanUndo = false;

    wxDECLARE_EVENT_TABLE();
};
