// The program's message boxes.
#pragma once

#include <string>

class wxWindow;

// The application's message box: modal over pOwner (disabled until the box is dismissed), the
// program's name as caption. nType is wxOK or wxYES_NO; an OK box shows the exclamation icon, a
// Yes/No box the question icon. strText is locale text. Returns wxOK, wxYES or wxNO.
// User-interface thread only: workers go through CallOnUiThread.
int AppMessageBox(wxWindow* pOwner, const std::string& strText, long nType);

// The transfer-library loader's box: no owner window, the caption "Error", an OK button and no
// icon. User-interface thread only.
void LoaderErrorBox(const std::string& strText);
