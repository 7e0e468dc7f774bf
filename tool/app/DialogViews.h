// The main dialog as the window-free runs see it: each run's view interface carried out on the
// dialog. Every call is one CallOnUiThread (a log line is one CMyOutputEdit::Append, which
// carries itself), so it has taken effect on the user-interface thread when it returns.
//
// A worker makes its view on its own thread, over the dialog it was given; the dialog outlives
// the worker, and so the view.
#pragma once

#include "controls/FileListView.h"
#include "download/Download.h"
#include "sfs/CreateRun.h"
#include "sound/ConvertRun.h"

#include <string>

class CKX905Dlg;
class CMyOutputEdit;

// What every worker does to the dialog: message boxes, its page's log pane, the shared
// progress bar and labels. View is the run's interface, which derives IWorkerView.
template <class View>
class DialogWorkerView : public View {
public:
    DialogWorkerView(CKX905Dlg& dlg, CMyOutputEdit& log);

    void ShowMessage(const std::string& strText) override;
    bool AskYesNo(const std::string& strText) override;
    void AppendLog(const std::string& strText) override;
    void ProgressSetRange(int nLower, int nUpper) override;
    void ProgressSetStep(int nStep) override;
    void ProgressSetPos(int nPos) override;
    void ProgressStepIt() override;
    void ProgressSetShowText(bool bShow) override;
    void SetSizeLabel(const std::string& strText) override;
    void SetTimeLabel(const std::string& strText) override;

protected:
    CKX905Dlg& m_dlg;
    CMyOutputEdit& m_log;
};

// The Download worker's view: the Download page's log and its Download and Stop buttons.
class DialogDownloadView final : public DialogWorkerView<IDownloadView> {
public:
    explicit DialogDownloadView(CKX905Dlg& dlg);

    void ShowStopButton() override;
    void ShowDownloadButton(std::atomic<bool>& bDownloading) override;
    void ShowLoaderError(const std::string& strText) override;
};

// The Convert worker's view: the ADPCM page's log and both file lists.
class DialogConvertView final : public DialogWorkerView<IConvertView> {
public:
    explicit DialogConvertView(CKX905Dlg& dlg);

    IFileListView& AdpcmList() override { return m_adpcmList; }
    IFileListView& FileSystemList() override { return m_fileSystemList; }
    void RedrawAfterRun() override;
    uint64_t FileSize(const std::string& strPath) override;

private:
    FileListView m_adpcmList;
    FileListView m_fileSystemList;
};

// The Create worker's view: the FileSystem page's log and list, and the hand-over to the
// Download page.
class DialogCreateView final : public DialogWorkerView<ICreateView> {
public:
    explicit DialogCreateView(CKX905Dlg& dlg);

    IFileListView& FileSystemList() override { return m_fileSystemList; }
    void HandOverToDownload(const std::string& strImagePath,
                            const std::string& strAddressText) override;
    void UpdateDataFromControls() override;

private:
    FileListView m_fileSystemList;
};
