// CKX905Dlg: the main dialog, the program's only window and the one block of state that the
// whole tool shares. Its members are public: the worker procedures reach them through the
// dialog they are given.
//
// Threads: the windows and every member except m_nStopFlag and m_bDownloading belong to the
// user-interface thread. A worker reaches them only through CallOnUiThread (directly or through
// the views of DialogViews.h) and is started with BeginWorker, so that the dialog outlives it:
// the destructor asks a running download to stop and then waits for every worker, serving
// their calls and nothing else meanwhile. From then on the dialog is closing: the boxes that
// workers ask for are not shown.
#pragma once

#include "app/CTabCtrl.h"
#include "app/CXTMaskEdit.h"
#include "app/FileChooser.h"
#include "app/WorkerThreads.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyOutputEdit.h"
#include "controls/CTextProgressCtrl.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdint>
#include <string>

class CDataExchange;

class CKX905Dlg : public wxDialog {
public:
    // Builds the dialog window and its controls from the template and initialises it
    // (OnInitDialog); ShowModal then runs it.
    explicit CKX905Dlg(wxWindow* pParent = nullptr);
    ~CKX905Dlg() override;

    // Runs DoDataExchange: true takes the controls' state into the members, false writes the
    // members into the controls. Never fails.
    bool UpdateData(bool bSaveAndValidate = true);

    // Page switching: shows page nPage's controls (0 Download, 1 Upload, 2 ADPCM, 3 FileSystem),
    // hides the other pages', then redraws the dialog. Any other number only redraws.
    void ShowPage(int nPage);

    // Starts pfnProc with this dialog as its argument on a worker thread that the dialog counts.
    // False when the thread could not be started.
    bool BeginWorker(WorkerThreads::ThreadProc pfnProc);

    // How many workers started from this dialog have not ended yet.
    int RunningWorkers() const { return m_workers.Running(); }

    // Whether the dialog is going away and only waits for its workers. User-interface thread.
    bool IsClosing() const { return m_bClosing; }

    // The icon shown while the minimised window is dragged.
    const wxIcon& OnQueryDragIcon() const;

    // Where the Add and Open buttons get their files: the platform's file dialog, unless a test
    // puts in a chooser of its own (null puts the platform's back). The chooser must outlive
    // its use here.
    void SetFileChooser(IFileChooser* pChooser);
    IFileChooser& FileChooser() const { return *m_pFileChooser; }

    // Bound settings and labels; paths and texts are multibyte text of the current locale.
    std::string m_strDownloadPath;
    std::string m_strRecordPath;
    std::string m_strImagePath;
    std::string m_strProgressLabel = "0 / 0 Kbyte";
    std::string m_strTimeLabel = "0:00";
    int m_bNorFlash = 1;
    int m_bNandFlash = 0;
    int m_bSpiFlash = 0;
    int m_bUploadNorFlash = 0;
    int m_bUploadNandFlash = 1;
    int m_bUploadSpiFlash = 0;
    int m_bAutoMoveToFileSystem = 1;
    int m_bAdpcm = 1;
    int m_bAutoMove = 1;
    int m_bVerify = 1;
    int m_bUploadVerify = 1;
    // Shared with the Download worker, without a lock.
    std::atomic<int> m_nStopFlag{0};
    std::atomic<bool> m_bDownloading{false};
    uint32_t m_dwDownloadAddress = 0;
    uint32_t m_dwUploadStart = 0;
    uint32_t m_dwUploadEnd = 0;
    uint32_t m_dwImageOffset = 0;
    uint8_t m_byChannel = 0;
    uint8_t m_byUploadDevice = 0;
    uint8_t m_byUploadSpiChannel = 0;
    int m_nCurTab = 0;
    // Set from the Convert click until its worker's last step; user-interface thread only.
    bool m_bConverting = false;
    // Controls; each gets its window from its template row when the dialog is built.
    wxStaticText m_ctrlProgressLabel;
    wxStaticText m_ctrlTimeLabel;
    CTextProgressCtrl m_ctrlProgress;
    CMyOutputEdit m_ctrlDownloadLog;
    CMyOutputEdit m_ctrlUploadLog;
    CMyOutputEdit m_ctrlAdpcmLog;
    CMyOutputEdit m_ctrlFileSystemLog;
    CMyListCtrl m_ctrlAdpcmList;
    CMyListCtrl m_ctrlFileSystemList;
    wxComboBox m_ctrlChannelCombo;
    wxChoice m_ctrlUploadDeviceCombo;
    wxComboBox m_ctrlUploadSpiChannelCombo;
    CXTMaskEdit m_ctrlDownloadAddress;
    CXTMaskEdit m_ctrlUploadStart;
    CXTMaskEdit m_ctrlUploadEnd;
    CXTMaskEdit m_ctrlImageOffset;
    wxIcon m_hIcon;
    CTabCtrl m_ctrlTab;

    // Message handlers.
    void OnPaint(wxPaintEvent& event);
    void OnTcnSelchangeTab(wxCommandEvent& event);
    void OnBnClickedDownloadOpen();
    void OnBnClickedNandFlash();
    void OnBnClickedNorFlash();
    void OnBnClickedSpiFlash();
    void OnBnClickedDownload();
    void OnBnClickedAdpcmRemove();
    void OnBnClickedConvert();
    void OnBnClickedFileSystemAdd();
    void OnBnClickedFileSystemRemove();
    void OnBnClickedCreate();
    void OnBnClickedAdpcmAdd();
    void OnBnClickedImageOpen();
    void OnBnClickedRecordOpen();
    void OnBnClickedUpload();
    void OnCbnSelchangeUploadDevice();
    void OnBnClickedUploadNandFlash();
    void OnBnClickedUploadNorFlash();
    void OnBnClickedUploadSpiFlash();
    void OnCbnSelchangeUploadSpiChannel();
    void OnCbnSelchangeChannel();
    void OnBnClickedOption();
    void OnBnClickedStop();

    // Hands a control notification to a handler of the map, which takes no arguments.
    template <void (CKX905Dlg::*Handler)()>
    void OnCommandEvent(wxCommandEvent&)
    {
        (this->*Handler)();
    }

    // Enter: an exchange from the controls, then the dialog ends. Esc and the close box: the
    // dialog ends without an exchange.
    void OnOK();
    void OnCancel();

protected:
    void DoDataExchange(CDataExchange* pDX);
    bool OnInitDialog();

private:
    void BuildFromTemplate();
    void OnCharHook(wxKeyEvent& event);
    void ChangePageFromKeyboard(int nStep);
    void OnClose(wxCloseEvent& event);

    WorkerThreads m_workers;
    bool m_bClosing = false;
    PlatformFileChooser m_platformFileChooser;
    IFileChooser* m_pFileChooser = &m_platformFileChooser;

    wxDECLARE_EVENT_TABLE();
};

// The Upload worker: takes the dialog as its argument and ends at once.
unsigned UploadThreadProc(void* pParam);

// The workers of the Download, Convert and Create buttons. Each takes the dialog as its
// argument, reads the settings it needs once at its start on the user-interface thread, and
// reaches the dialog only through its view (DialogViews.h). The Download and Convert workers
// return 0; the Create worker returns its run's exit code (CreateFsRun::Run).
unsigned DownloadThreadProc(void* pParam);
unsigned ConvertThreadProc(void* pParam);
unsigned CreateFsThreadProc(void* pParam);
