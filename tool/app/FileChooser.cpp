#include "app/FileChooser.h"

#include "common/FilePatterns.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>

bool PlatformFileChooser::Choose(wxWindow* pParent, const FileChooserRequest& request,
                                 std::vector<std::string>& paths)
{
    paths.clear();
    const wxString strWildcard = wxString::FromUTF8(PlatformWildcard(request.strWildcard.utf8_string()));
    wxFileDialog dialog(pParent, "Open", wxEmptyString, request.strFileName, strWildcard, request.nStyle);
    MatchFiltersWithoutCase(dialog, strWildcard);
    dialog.SetFilterIndex(0);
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
