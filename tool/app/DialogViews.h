// The main dialog as the window-free runs see it: what each run reports, carried out on the
// dialog's controls on the user-interface thread. Outside a batch every call is one
// CallOnUiThread, so it has taken effect when it returns. Inside a batch (IRunReport::BeginBatch)
// the log lines, the bar, the labels and the list rows wait in the worker's batch
// (CallOnUiThreadInBatch) and reach the controls together, in their order, when the batch ends
// or ahead of the next call that answers, shows a box or hands something over.
//
// A worker makes its view on its own thread, over the dialog it was given; the dialog outlives
// the worker, and so the view.
#pragma once

#include "controls/FileListRows.h"
#include "download/Download.h"
#include "sfs/CreateRun.h"
#include "sound/ConvertRun.h"

#include <string>

class CKX905Dlg;
class CMyOutputEdit;

// What every run reports, on the dialog: messages and questions in the application's message
// box (none while the dialog is closing; a question then counts as answered No), log lines in
// the log pane of the worker's own page, progress on the shared CTextProgressCtrl, the amount
// and the time in the shared labels IDC_PROGRESS_LABEL and IDC_TIME_LABEL. Report is the run's
// interface, which derives IRunReport.
template <class Report>
class DialogWorkerView : public Report {
public:
    DialogWorkerView(CKX905Dlg& dlg, CMyOutputEdit& log);

    void ShowMessage(const std::string& strText) override;
    bool AskYesNo(const std::string& strText) override;
    void Log(const std::string& strText) override;
    void SetProgressRange(int nLower, int nUpper) override;
    void SetProgressStep(int nStep) override;
    void SetProgress(int nPos) override;
    void StepProgress() override;
    void ShowPercentage(bool bShow) override;
    void ShowAmount(const std::string& strText) override;
    void ShowElapsed(const std::string& strText) override;
    void BeginBatch() override;
    void EndBatch() override;

protected:
    CKX905Dlg& m_dlg;
    CMyOutputEdit& m_log;
};

// The Download worker's view: the Download page's log and its Download and Stop buttons, which
// share one place.
class DialogDownloadView final : public DialogWorkerView<IDownloadReport> {
public:
    explicit DialogDownloadView(CKX905Dlg& dlg);

    // Hides IDC_DOWNLOAD and, when the Download page is the current page, shows IDC_STOP. The
    // test of the current page and the showing happen together on the user-interface thread.
    void Started() override;

    // In one step on the user-interface thread: stores false in bDownloading (the dialog's
    // m_bDownloading), hides IDC_STOP and, when the Download page is the current page, shows
    // IDC_DOWNLOAD; on another page both stay hidden until the page switching shows the
    // Download page again.
    void Ended(std::atomic<bool>& bDownloading) override;

    // The loader's own box (caption "Error", OK, no icon), unlike the application's boxes of
    // ShowMessage, but like them above the dialog; none while the dialog is closing.
    void ShowLoaderError(const std::string& strText) override;
};

// The Convert worker's view: the ADPCM page's log, its list of WAV files (Inputs) and the
// FileSystem page's list (Outputs).
class DialogConvertView final : public DialogWorkerView<IConvertReport> {
public:
    explicit DialogConvertView(CKX905Dlg& dlg);

    IFileRows& Inputs() override { return m_adpcmList; }
    IFileRows& Outputs() override { return m_fileSystemList; }

    // Has the progress bar, the amount and time labels and the ADPCM list repainted with the
    // window's next frame.
    void Finished() override;

private:
    FileListRows m_adpcmList;
    FileListRows m_fileSystemList;
};

// The Create worker's view: the FileSystem page's log and list, and the hand-over to the
// Download page.
class DialogCreateView final : public DialogWorkerView<ICreateReport> {
public:
    explicit DialogCreateView(CKX905Dlg& dlg);

    IFileRows& Sources() override { return m_fileSystemList; }

    // In one step: m_strDownloadPath becomes strImagePath, the window text of
    // m_ctrlDownloadAddress becomes strAddressText, then UpdateData(FALSE) shows the new path.
    // The visible page does not change.
    void HandOverImage(const std::string& strImagePath,
                       const std::string& strAddressText) override;

    // UpdateData(TRUE): the controls' state into the dialog's members.
    void Completed() override;

private:
    FileListRows m_fileSystemList;
};
