#include "app/FileChooser.h"

#include "common/FilePatterns.h"

#include <gtk/gtk.h>
#include <wx/arrstr.h>
#include <wx/filedlg.h>

// GTK matches a filter's patterns with regard to case and would hide "B.WAV" under "*.wav".
// Each pattern that wx gave a filter gets its case-free twin beside it; wx keeps the patterns
// as written, since it derives a saved file's extension from them.
void PlatformFileChooser::MatchFiltersWithoutCase(wxFileDialog& dialog, const wxString& strWildcard)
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
            const wxString strCaseFree = wxString::FromUTF8(CaseFreePattern(strGlob.utf8_string()));
            if (strCaseFree != strGlob) {
                gtk_file_filter_add_pattern(GTK_FILE_FILTER(pItem->data), strCaseFree.utf8_str());
            }
        }
    }
    g_slist_free(pFilters);
}

void PlatformFileChooser::NameAcceptButton(wxFileDialog& dialog, const wxString& strCaption)
{
    if (!GTK_IS_DIALOG(dialog.GetHandle())) {
        return;
    }
    GtkWidget* pButton = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.GetHandle()), GTK_RESPONSE_ACCEPT);
    if (pButton != nullptr && GTK_IS_BUTTON(pButton)) {
        gtk_button_set_label(GTK_BUTTON(pButton), strCaption.utf8_str());
    }
}
