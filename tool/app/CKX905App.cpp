#include "app/CKX905App.h"

#include "app/CKX905Dlg.h"

#include <wx/log.h>

#include <clocale>

CKX905App& theApp = *new CKX905App;

namespace {

// Set once the dialog has run. OnInit returns false so that wx runs no loop of its own, and wx
// takes that for a failed start and gives -1; a dialog that closed is no failure, whichever way
// it was closed.
bool g_bDialogRan = false;

}  // namespace

// The application's name is left to wx, which takes the program file's name without its
// extension from argv[0]: the caption of every message box of the program.
CKX905App::CKX905App() = default;

CKX905App::~CKX905App() = default;

bool CKX905App::OnInit()
{
    // The display is open: wx may show its own failures in boxes again (main() sent them to
    // the terminal until now). Its GUI target is made at the next message.
    delete wxLog::SetActiveTarget(nullptr);
    // The base's OnInit is not called: it would parse the command line, and the program has
    // none.
    {
        CKX905Dlg dlg(nullptr);
        SetTopWindow(&dlg);
        dlg.ShowModal();
        // Leaving this block destroys the dialog, which first waits for its workers.
    }
    g_bDialogRan = true;
    return false;
}

int main(int argc, char** argv)
{
    // Paths, log lines and messages are multibyte text of the user's locale.
    std::setlocale(LC_ALL, "");
    wxApp::SetInstance(&theApp);
    // Until the display is open, wx can tell its failures only on the terminal: a box would
    // need the display that it could not open, and GTK ends the process when asked for one.
    wxLog::SetActiveTarget(new wxLogStderr);
    const int nExitCode = wxEntry(argc, argv);
    // Without a display, wx's own failure stands.
    return g_bDialogRan ? 0 : nExitCode;
}
