// The program's message boxes.
#pragma once

#include <string>

class wxWindow;

// The application's message box: modal over pOwner (disabled until the box is dismissed), the
// program's name as caption. nType is wxOK or wxYES_NO; an OK box shows the exclamation icon, a
// Yes/No box the question icon. strText is locale text. Returns wxOK, wxYES or wxNO.
// User-interface thread only: workers go through CallOnUiThread.
int AppMessageBox(wxWindow* pOwner, const std::string& strText, long nType);

// The transfer-library loader's box: the caption "Error", an OK button and no icon, unlike the
// application's boxes. It stays above pOwner (transient for it, on GTK), which is disabled until
// the box is dismissed: with no owner, a click on the disabled window raised it over the box,
// which has no taskbar entry, and the program looked frozen. strText is locale text.
// User-interface thread only.
void LoaderErrorBox(wxWindow* pOwner, const std::string& strText);
