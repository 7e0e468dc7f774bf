// CKX905App: the application. Start-up runs the main dialog modally; when it closes, the
// program ends. No document, no command line, nothing read before the dialog opens or stored
// after it closes.
#pragma once

#include <wx/app.h>

class CKX905App : public wxApp {
public:
    CKX905App();
    ~CKX905App() override;

    // Builds the main dialog without a parent, makes it the main window and runs it modally.
    // Returns false every time, so that wx runs no main loop of its own and the program ends.
    bool OnInit() override;
};

// The one application object. wx owns its application object and deletes it when it cleans up,
// so theApp is made on the heap before main() runs, and main() hands it to wx.
extern CKX905App& theApp;
