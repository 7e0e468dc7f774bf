#include "app/FileChooser.h"

#include "common/FilePatterns.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

const char kTitle[] = "Open";
const char kAcceptCaption[] = "_Open";
const char kCreateQuestion[] = "%s\nThis file does not exist.\nDo you want to create it?";

// Whether the chosen name may be taken: an existing file (or folder, or link) as it is, a new
// name once the user agrees to its creation. The question stands over the file dialog.
bool MayTake(wxWindow& dialog, const wxString& strPath)
{
    if (strPath.empty() || wxFileName::Exists(strPath, wxFILE_EXISTS_ANY)) {
        return true;
    }
    wxMessageDialog question(&dialog, wxString::Format(kCreateQuestion, wxFileName(strPath).GetFullName()),
                             kTitle, wxYES_NO | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
}

}  // namespace

bool PlatformFileChooser::Choose(wxWindow* pParent, const FileChooserRequest& request,
                                 std::vector<std::string>& paths)
{
    paths.clear();
    const wxString strWildcard = wxString::FromUTF8(PlatformWildcard(request.strWildcard.utf8_string()));
    wxFileDialog dialog(pParent, kTitle, wxEmptyString, request.strFileName, strWildcard, request.nStyle);
    MatchFiltersWithoutCase(dialog, strWildcard);
    dialog.SetFilterIndex(0);
    if (request.bAskToCreate) {
        // Every dialog of these buttons opens: the one that takes new names too.
        NameAcceptButton(dialog, kAcceptCaption);
        // The toolkit tells the dialog of its OK before the dialog ends; a handler that does
        // not pass the event on keeps it open.
        dialog.Bind(
            wxEVT_BUTTON,
            [&dialog](wxCommandEvent& event) {
                if (MayTake(dialog, dialog.GetPath())) {
                    event.Skip();
                }
            },
            wxID_OK);
    }
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    wxArrayString chosen;
    if ((request.nStyle & wxFD_MULTIPLE) != 0) {
        dialog.GetPaths(chosen);
    } else {
        chosen.push_back(dialog.GetPath());
    }
    for (const wxString& strPath : chosen) {
        // The path as the file calls take it, byte for byte, whatever the locale can show.
        paths.emplace_back(static_cast<const char*>(strPath.fn_str()));
    }
    return true;
}
