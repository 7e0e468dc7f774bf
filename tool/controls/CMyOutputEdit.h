// CMyOutputEdit: a page's log pane. The program only ever adds text at its end; the user can
// read, scroll, select with the mouse and use the context menu, but no key changes it.
#pragma once

#include <wx/textctrl.h>

#include <string>

class CMyOutputEdit : public wxTextCtrl {
public:
    // Builds the object without a window; Create makes it.
    CMyOutputEdit();
    CMyOutputEdit(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~CMyOutputEdit() override;

    // Multi-line, both scroll bars, border, not read-only (the context menu keeps its editing
    // commands). No automatic wrapping: long lines scroll sideways.
    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // Adds the locale text after the last character, whatever the user has selected or where
    // the view stands: the selection goes, the caret and the view move to the end, and the
    // insertion cannot be undone. The text is taken up to its first NUL, in both forms. No
    // selection is made on the way, so the desktop's selection stays with whoever holds it, and
    // a line costs the same however long the log already is.
    // Callable from any thread: the whole append is carried to the user-interface thread as one
    // call (CallOnUiThread), so no other append and no user action can fall inside it. Does
    // nothing on an object without a window.
    void Append(const char* pszText);
    void Append(const std::string& strText);

    // Scrolls the character at nPos into view. It comes after the appends before it: the end
    // of the text that they are to show with the next frame gives way to it.
    void ShowPosition(long nPos) override;

private:
    void AppendOnUiThread(const char* pszText);

    // User-interface thread, window created. Puts the caret after the last character, which
    // ends any selection of the user's without making one, inserts strText there (not
    // undoable) and has the view show the caret: the next frame the window draws shows the end
    // of the text. The platform's text widget does this itself (CMyOutputEdit_gtk.cpp); no step
    // may select text or read the whole text back.
    void InsertAtEnd(const wxString& strText);

    // Every key that reaches the pane ends here, unhandled on purpose.
    void OnCharHook(wxKeyEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);

    wxDECLARE_EVENT_TABLE();
};
