#include "app/FileChooser.h"

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/tokenzr.h>

wxString PlatformWildcard(const wxString& strWildcard)
{
    // Descriptions and patterns alternate; within a pattern, ';' separates the globs.
    wxString strResult;
    const wxArrayString fields = wxSplit(strWildcard, '|', '\0');
    for (size_t i = 0; i < fields.size(); ++i) {
        wxString strField = fields[i];
        if (i % 2 == 1) {
            wxArrayString globs = wxSplit(strField, ';', '\0');
            for (wxString& strGlob : globs) {
                if (strGlob == "*.*") {
                    strGlob = "*";
                }
            }
            strField = wxJoin(globs, ';', '\0');
        }
        strResult += (i == 0 ? "" : "|") + strField;
    }
    return strResult;
}

wxString CaseFreePattern(const wxString& strGlob)
{
    wxString strResult;
    bool bInClass = false;
    for (const wxUniChar ch : strGlob) {
        if (bInClass || !wxIsalpha(ch)) {
            bInClass = bInClass ? ch != ']' : ch == '[';
            strResult += ch;
        } else {
            strResult << '[' << wxString(ch).Lower() << wxString(ch).Upper() << ']';
        }
    }
    return strResult;
}

bool PlatformFileChooser::Choose(wxWindow* pParent, const FileChooserRequest& request,
                                 std::vector<std::string>& paths)
{
    paths.clear();
    const wxString strWildcard = PlatformWildcard(request.strWildcard);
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
