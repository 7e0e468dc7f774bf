// The file dialogs of the dialog's Add and Open buttons.
//
// The handlers ask for files through IFileChooser and do everything after the dialog
// themselves. The program uses the platform's dialog; the window tests, which cannot drive
// that dialog, put in a chooser that answers on its own and records what it was asked.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class wxFileDialog;
class wxWindow;

// How a file dialog opens.
struct FileChooserRequest {
    wxString strWildcard;  // description|pattern pairs in wx's form; the first pair is chosen
    wxString strFileName;  // the name filled in when the dialog opens; empty for none
    long nStyle = 0;       // wxFD_OPEN, possibly with wxFD_MULTIPLE, or wxFD_SAVE for a dialog
                           // that takes a name that does not exist yet; never a check that the
                           // file exists
    // With wxFD_SAVE: a name that does not exist is taken only once the user has answered Yes to
    // creating it (No returns to the dialog); an existing file is taken as it is. The dialog
    // creates no file either way.
    bool bAskToCreate = false;
};

class IFileChooser {
public:
    virtual ~IFileChooser() = default;

    // Runs the dialog modally over pParent. True when it ended with OK: paths then holds the
    // full path of every chosen file, as the platform's file calls take it, in the order the
    // dialog reports them, with nothing left out however many there are. False for any other
    // end (Cancel, the close box, a dialog that could not be shown); paths is then empty.
    virtual bool Choose(wxWindow* pParent, const FileChooserRequest& request,
                        std::vector<std::string>& paths) = 0;
};

// The platform's file dialog.
class PlatformFileChooser final : public IFileChooser {
public:
    bool Choose(wxWindow* pParent, const FileChooserRequest& request,
                std::vector<std::string>& paths) override;

private:
    // Lets every filter of the dialog match its names without regard to case, where the
    // toolkit's own matching heeds it. strWildcard is the one the dialog was made with.
    static void MatchFiltersWithoutCase(wxFileDialog& dialog, const wxString& strWildcard);

    // Gives the dialog's accepting button this caption, where the toolkit names it after the
    // dialog's kind ("Save" for a dialog that takes new names).
    static void NameAcceptButton(wxFileDialog& dialog, const wxString& strCaption);
};
