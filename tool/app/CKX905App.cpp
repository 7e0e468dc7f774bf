#include "app/CKX905App.h"

#include "app/CKX905Dlg.h"

#include <clocale>

CKX905App& theApp = *new CKX905App;

// The application's name is left to wx, which takes the program file's name without its
// extension from argv[0]: the caption of every message box of the program.
CKX905App::CKX905App() = default;

CKX905App::~CKX905App() = default;

bool CKX905App::OnInit()
{
    // The base's OnInit is not called: it would parse the command line, and the program has
    // none.
    {
        CKX905Dlg dlg(nullptr);
        SetTopWindow(&dlg);
        dlg.ShowModal();
        // Leaving this block destroys the dialog, which first waits for its workers.
    }
    return false;
}

int main(int argc, char** argv)
{
    // Paths, log lines and messages are multibyte text of the user's locale.
    std::setlocale(LC_ALL, "");
    wxApp::SetInstance(&theApp);
    return wxEntry(argc, argv);
}
