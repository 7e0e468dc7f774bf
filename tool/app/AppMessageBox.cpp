#include "app/AppMessageBox.h"

#include "ui/LocaleText.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

int AppMessageBox(wxWindow* pOwner, const std::string& strText, long nType)
{
    const long nIcon = (nType & wxYES_NO) != 0 ? wxICON_QUESTION : wxICON_EXCLAMATION;
    // The application's name is the program file's name without its extension (wx takes it
    // from argv[0]); the program never sets one of its own.
    const wxString strCaption = wxTheApp != nullptr ? wxTheApp->GetAppName() : wxString();
    return wxMessageBox(LocaleTextToWx(strText.c_str()), strCaption, nType | nIcon, pOwner);
}

void LoaderErrorBox(wxWindow* pOwner, const std::string& strText)
{
    // wxICON_NONE, not merely no icon flag: without it wx picks an icon of its own.
    wxMessageDialog box(pOwner, LocaleTextToWx(strText.c_str()), "Error", wxOK | wxICON_NONE);
    box.ShowModal();
}
