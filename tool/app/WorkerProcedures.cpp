/*
 * Thread procedures of the dialog's workers. Each one casts its parameter to the dialog and copies
 * the settings it needs on the user-interface thread. It then runs the matching run object against
 * a dialog view and a system clock, and turns the outcome into an exit code. Dialog members are
 * read and written only inside CallOnUiThread calls; the download run alone is handed the stop
 * flag and m_bDownloading directly.
 */
#include "app/CKX905Dlg.h"

#include "app/DialogViews.h"
#include "ui/UiCall.h"

DownloadSettings CKX905Dlg::TakeDownloadSettings()
{
    DownloadSettings settings;
    // Capturing by reference holds because CallOnUiThread returns only after the call has run.
    CallOnUiThread([&] {
        settings.strPath = m_strDownloadPath;
        settings.dwAddress = m_dwDownloadAddress;
        settings.target.bNandFlash = m_bNandFlash != 0;
        settings.target.bNorFlash = m_bNorFlash != 0;
        settings.target.bSpiFlash = m_bSpiFlash != 0;
        settings.target.byChannel = m_byChannel;
        settings.bVerify = m_bVerify != 0;
    });
    return settings;
}

ConvertSettings CKX905Dlg::TakeConvertSettings()
{
    ConvertSettings settings;
    CallOnUiThread([&] {
        settings.bAdpcm = m_bAdpcm != 0;
        settings.bAutoMove = m_bAutoMoveToFileSystem != 0;
    });
    return settings;
}

CreateFsSettings CKX905Dlg::TakeCreateFsSettings()
{
    CreateFsSettings settings;
    CallOnUiThread([&] {
        settings.strImagePath = m_strImagePath;
        settings.dwImageOffset = m_dwImageOffset;
        settings.bAutoMove = m_bAutoMove != 0;
    });
    return settings;
}

namespace {

// Which workers tell a failure by their exit code: only Create's. The download and Convert
// workers end with 0 on every way out.
enum class FailureCode { Zero, MinusOne };

// The worker's exit code for how its run ended. Nobody reads it.
unsigned ExitCode(RunOutcome outcome, FailureCode onFailure)
{
    // Completed and Stopped give 0; Failed and BindingFailed give the failure code chosen by the
    // caller.
    switch (outcome) {
    case RunOutcome::Completed:
    case RunOutcome::Stopped:
        return 0;
    case RunOutcome::Failed:
    case RunOutcome::BindingFailed:
        break;
    }
    // MinusOne gives the largest unsigned value, all bits set.
    return onFailure == FailureCode::MinusOne ? static_cast<unsigned>(-1) : 0;
}

}  // namespace

void CKX905Dlg::EndConverting()
{
    CallOnUiThread([&] { m_bConverting = false; });
}

unsigned UploadThreadProc(void*)
{
    return 0;
}

unsigned DownloadThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    const DownloadSettings settings = dlg.TakeDownloadSettings();
    DialogDownloadView view(dlg);
    SystemWorkerClock clock;
    // The run shares m_bDownloading with the dialog, and ShowPage reads it to choose between the
    // Stop and Download buttons.
    return ExitCode(DownloadRun(view, clock, dlg.m_nStopFlag, dlg.m_bDownloading).Run(settings),
                    FailureCode::Zero);
}

unsigned ConvertThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    const ConvertSettings settings = dlg.TakeConvertSettings();
    DialogConvertView view(dlg);
    SystemWorkerClock clock;
    const RunOutcome outcome = ConvertRun(view, clock).Run(settings);
    // m_bConverting is cleared only once the run has returned, whatever its outcome, and
    // EndConverting writes it on the user-interface thread.
    dlg.EndConverting();
    return ExitCode(outcome, FailureCode::Zero);
}

unsigned CreateFsThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    const CreateFsSettings settings = dlg.TakeCreateFsSettings();
    DialogCreateView view(dlg);
    SystemWorkerClock clock;
    // Only this worker tells a failure by its exit code.
    return ExitCode(CreateFsRun(view, clock).Run(settings), FailureCode::MinusOne);
}
