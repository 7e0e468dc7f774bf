#include "app/FileChooser.h"

#include <gtk/gtk.h>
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

namespace {

// GTK matches a filter's patterns with regard to case and would hide "B.WAV" under "*.wav".
// Each pattern that wx gave a filter gets its case-free twin beside it; wx keeps the patterns
// as written, since it derives a saved file's extension from them.
void MatchFiltersWithoutCase(wxFileDialog& dialog, const wxString& strWildcard)
{
    if (!GTK_IS_FILE_CHOOSER(dialog.GetHandle())) {
        return;
    }
    const wxArrayString fields = wxSplit(strWildcard, '|', '\0');
    GSList* pFilters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog.GetHandle()));
    // Descriptions and patterns alternate; the filters stand in the order of the pairs.
    size_t nPattern = 1;
    for (GSList* pItem = pFilters; pItem != nullptr && nPattern < fields.size();
         pItem = pItem->next, nPattern += 2) {
        for (const wxString& strGlob : wxSplit(fields[nPattern], ';', '\0')) {
            const wxString strCaseFree = CaseFreePattern(strGlob);
            if (strCaseFree != strGlob) {
                gtk_file_filter_add_pattern(GTK_FILE_FILTER(pItem->data), strCaseFree.utf8_str());
            }
        }
    }
    g_slist_free(pFilters);
}

}  // namespace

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
