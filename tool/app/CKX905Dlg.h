// CKX905Dlg: the main dialog, the program's only window and the one block of state that the
// whole tool shares. Its settings and controls are public: the workers' views carry out on them
// what a run reports, and the workers take their settings from them.
//
// Threads: the windows and every member except m_nStopFlag and m_bDownloading belong to the
// user-interface thread. A worker reaches them only through CallOnUiThread (in its settings
// function and in its view, DialogViews.h) and is started with BeginWorker, so that the dialog
// outlives it: the destructor asks a running download to stop and then waits for every worker,
// serving their calls and nothing else meanwhile. From then on the dialog is closing: the boxes
// that workers ask for are not shown.
#pragma once

#include "app/CTabCtrl.h"
#include "app/CXTMaskEdit.h"
#include "app/FileChooser.h"
#include "app/WorkerThreads.h"
#include "common/RunReport.h"
#include "controls/CMyListCtrl.h"
#include "controls/CMyOutputEdit.h"
#include "controls/CTextProgressCtrl.h"
#include "download/Download.h"
#include "sfs/CreateRun.h"
#include "sound/ConvertRun.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/stattext.h>

#include <atomic>
#include <cstdint>
#include <string>

class CDataExchange;

// The dialog's code is one class in five files, one for each of its jobs:
//   CKX905Dlg.cpp         the class itself: message map, construction, data exchange, ending;
//   BuildFromTemplate.cpp the controls made from the template, and their initialisation;
//   PageSwitching.cpp     which page's controls are shown, by tab and by keyboard;
//   MessageHandlers.cpp   the handlers of the buttons, boxes and lists;
//   WorkerProcedures.cpp  the worker-thread procedures and the settings each of them takes.
// The dialog's pages, in the order of their tabs.
enum Page { kPageDownload = 0, kPageUpload, kPageAdpcm, kPageFileSystem, kPageCount };

// The flash types that the Download and Upload pages choose between, in the order of their
// buttons.
enum FlashType { kNorFlash = 0, kNandFlash, kSpiFlash, kFlashTypeCount };

class CKX905Dlg : public wxDialog {
public:
    // Builds the dialog window and its controls from the template and initialises it
    // (OnInitDialog); ShowModal then runs it.
    explicit CKX905Dlg(wxWindow* pParent = nullptr);
    ~CKX905Dlg() override;

    // Runs DoDataExchange: true takes the controls' state into the members, false writes the
    // members into the controls. Never fails.
    bool UpdateData(bool bSaveAndValidate = true);

    // Page switching: shows page nPage's controls (a Page), hides the other pages', then
    // redraws the dialog. Any other number only redraws.
    void ShowPage(int nPage);

    // Starts pfnProc with this dialog as its argument on a worker thread that the dialog counts.
    // False when the thread could not be started.
    bool BeginWorker(WorkerThreads::ThreadProc pfnProc);

    // How many workers started from this dialog have not ended yet.
    int RunningWorkers() const { return m_workers.Running(); }

    // Whether the dialog is going away and only waits for its workers. User-interface thread.
    bool IsClosing() const { return m_bClosing; }

    // Where the Add and Open buttons get their files: the platform's file dialog, unless a test
    // puts in a chooser of its own (null puts the platform's back). The chooser must outlive
    // its use here.
    void SetFileChooser(IFileChooser* pChooser);

    // The settings each worker takes once, at its start. Each copies the members its run needs
    // in one call on the user-interface thread, which alone writes them, so that a run sees one
    // consistent set of settings whatever the user changes while it goes on. Any thread.
    DownloadSettings TakeDownloadSettings();
    ConvertSettings TakeConvertSettings();
    CreateFsSettings TakeCreateFsSettings();

    // The Convert worker's last step: a Convert click starts a conversion again. Any thread.
    void EndConverting();

    // Bound settings and labels; paths and texts are multibyte text of the current locale.
    std::string m_strDownloadPath;
    std::string m_strRecordPath;
    std::string m_strImagePath;
    std::string m_strProgressLabel = kIdleAmountAtOpen;
    std::string m_strTimeLabel = kIdleElapsed;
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

protected:
    void DoDataExchange(CDataExchange* pDX);
    bool OnInitDialog();

private:
    // Building (BuildFromTemplate.cpp).
    void BuildFromTemplate();

    // Page switching (PageSwitching.cpp).
    void OnTcnSelchangeTab(wxCommandEvent& event);
    // Ctrl+Tab and the like: true when the key changed the page.
    bool ChangePageFromKeyboard(const wxKeyEvent& event);
    // Shows or hides the SPI controls of page nPage (kPageDownload or kPageUpload).
    void ShowSpiControls(Page nPage, bool bShow);

    // Message handlers (MessageHandlers.cpp).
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

    void AddFiles(CMyListCtrl& list, const char* pszFilter);
    void RemoveSelectedFiles(CMyListCtrl& list);
    void ChoosePath(std::string& strMember, const FileChooserRequest& request);
    // nPage kPageDownload or kPageUpload.
    void ChooseFlashType(Page nPage, FlashType nType);
    void StoreSelection(const wxItemContainerImmutable& list, uint8_t& byIndex);

    // The class itself (CKX905Dlg.cpp).
    // Hands a control notification to a handler of the map, which takes no arguments.
    template <void (CKX905Dlg::*Handler)()>
    void OnCommandEvent(wxCommandEvent&)
    {
        (this->*Handler)();
    }
    // The minimised window's icon, drawn into its client area, and the icon shown while it is
    // dragged: Windows asks for both; on Linux nothing does (CKX905Dlg.cpp).
    void OnPaint(wxPaintEvent& event);
    const wxIcon& OnQueryDragIcon() const;
    void OnCharHook(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    // Enter: an exchange from the controls, then the dialog ends. Esc and the close box: the
    // dialog ends without an exchange.
    void OnOK();
    void OnCancel();

    WorkerThreads m_workers;
    bool m_bClosing = false;
    // Set from the Convert click until its worker's last step; user-interface thread only.
    bool m_bConverting = false;
    PlatformFileChooser m_platformFileChooser;
    IFileChooser* m_pFileChooser = &m_platformFileChooser;

    wxDECLARE_EVENT_TABLE();
};

// The worker-thread procedures (WorkerProcedures.cpp). Each takes the dialog as its argument,
// takes its settings once at its start (CKX905Dlg::TakeDownloadSettings and the others), and
// reaches the dialog only through its view (DialogViews.h). The Upload worker ends at once. The
// Download and Convert workers return 0 on every way out; the Create worker returns 0 after a
// completed run or the empty list's message, and -1 after a failure. Nobody reads the codes.
unsigned UploadThreadProc(void* pParam);
unsigned DownloadThreadProc(void* pParam);
unsigned ConvertThreadProc(void* pParam);
unsigned CreateFsThreadProc(void* pParam);
