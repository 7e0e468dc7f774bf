#include "app/CKX905Dlg.h"

#include "app/ClassicControlStyle.h"
#include "app/DataExchange.h"
#include "app/DialogTemplate.h"
#include "app/ResourceIds.h"
#include "app/Resources.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

// A handler of the message map takes no arguments; wx hands it an event, which it does not need.
#define KX905_HANDLER(fn) CKX905Dlg::OnCommandEvent<&CKX905Dlg::fn>

wxBEGIN_EVENT_TABLE(CKX905Dlg, wxDialog)
    EVT_PAINT(CKX905Dlg::OnPaint)
    EVT_TCN_SELCHANGE(IDC_TAB, CKX905Dlg::OnTcnSelchangeTab)
    EVT_BUTTON(IDC_DOWNLOAD_OPEN, KX905_HANDLER(OnBnClickedDownloadOpen))
    EVT_RADIOBUTTON(IDC_NAND_FLASH, KX905_HANDLER(OnBnClickedNandFlash))
    EVT_RADIOBUTTON(IDC_NOR_FLASH, KX905_HANDLER(OnBnClickedNorFlash))
    EVT_RADIOBUTTON(IDC_SPI_FLASH, KX905_HANDLER(OnBnClickedSpiFlash))
    EVT_BUTTON(IDC_DOWNLOAD, KX905_HANDLER(OnBnClickedDownload))
    EVT_BUTTON(IDC_ADPCM_REMOVE, KX905_HANDLER(OnBnClickedAdpcmRemove))
    EVT_BUTTON(IDC_CONVERT, KX905_HANDLER(OnBnClickedConvert))
    EVT_BUTTON(IDC_FILESYSTEM_ADD, KX905_HANDLER(OnBnClickedFileSystemAdd))
    EVT_BUTTON(IDC_FILESYSTEM_REMOVE, KX905_HANDLER(OnBnClickedFileSystemRemove))
    EVT_BUTTON(IDC_CREATE, KX905_HANDLER(OnBnClickedCreate))
    EVT_BUTTON(IDC_ADPCM_ADD, KX905_HANDLER(OnBnClickedAdpcmAdd))
    EVT_BUTTON(IDC_IMAGE_OPEN, KX905_HANDLER(OnBnClickedImageOpen))
    EVT_BUTTON(IDC_RECORD_OPEN, KX905_HANDLER(OnBnClickedRecordOpen))
    EVT_BUTTON(IDC_UPLOAD, KX905_HANDLER(OnBnClickedUpload))
    EVT_CHOICE(IDC_UPLOAD_DEVICE, KX905_HANDLER(OnCbnSelchangeUploadDevice))
    EVT_RADIOBUTTON(IDC_UPLOAD_NAND_FLASH, KX905_HANDLER(OnBnClickedUploadNandFlash))
    EVT_RADIOBUTTON(IDC_UPLOAD_NOR_FLASH, KX905_HANDLER(OnBnClickedUploadNorFlash))
    EVT_RADIOBUTTON(IDC_UPLOAD_SPI_FLASH, KX905_HANDLER(OnBnClickedUploadSpiFlash))
    EVT_COMBOBOX(IDC_UPLOAD_CHANNEL, KX905_HANDLER(OnCbnSelchangeUploadSpiChannel))
    EVT_COMBOBOX(IDC_CHANNEL, KX905_HANDLER(OnCbnSelchangeChannel))
    EVT_CHECKBOX(IDC_ADPCM, KX905_HANDLER(OnBnClickedOption))
    EVT_CHECKBOX(IDC_AUTO_MOVE_TO_FILESYSTEM, KX905_HANDLER(OnBnClickedOption))
    EVT_CHECKBOX(IDC_AUTO_MOVE, KX905_HANDLER(OnBnClickedOption))
    EVT_BUTTON(IDC_STOP, KX905_HANDLER(OnBnClickedStop))
    EVT_CHECKBOX(IDC_VERIFY, KX905_HANDLER(OnBnClickedOption))
    EVT_CHECKBOX(IDC_UPLOAD_VERIFY, KX905_HANDLER(OnBnClickedOption))
    // Enter, Esc and the close box (the base dialog's own handling of IDOK and IDCANCEL).
    EVT_CHAR_HOOK(CKX905Dlg::OnCharHook)
    EVT_CLOSE(CKX905Dlg::OnClose)
wxEND_EVENT_TABLE()

CKX905Dlg::CKX905Dlg(wxWindow* pParent)
{
    // The progress bar's colours are set before it has a window: white behind a dark blue bar
    // (0x990000 read as 0x00BBGGRR).
    m_ctrlProgress.SetBkColour(wxColour(0xFFFFFFul));
    m_ctrlProgress.SetBarColour(wxColour(0x990000ul));
    m_hIcon = LoadAppIcon();
    UseClassicControlSpacing();

    // A pop-up window with caption, system menu, minimise and close box; no sizing border and
    // no maximise box.
    Create(pParent, wxID_ANY, KX905_DIALOG_CAPTION, wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    SetClientSize(ConvertDialogToPixels(wxSize(KX905_DIALOG_CX, KX905_DIALOG_CY)));
    BuildFromTemplate();
    Centre();
    OnInitDialog();
}

CKX905Dlg::~CKX905Dlg()
{
    // The program is ending: no box may come up for a window that is gone, nor keep the
    // process alive until someone answers it. A running download is asked to stop at its next
    // block; every worker is then waited for, while their calls are still served, before any
    // member goes away.
    m_bClosing = true;
    m_nStopFlag.store(1);
    m_workers.WaitServingUiCalls();
}

void CKX905Dlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_TAB, m_ctrlTab);
    DDX_Text(pDX, IDC_DOWNLOAD_PATH, m_strDownloadPath);
    DDX_Control(pDX, IDC_DOWNLOAD_ADDRESS, m_ctrlDownloadAddress);
    DDX_Check(pDX, IDC_NOR_FLASH, m_bNorFlash);
    DDX_Check(pDX, IDC_NAND_FLASH, m_bNandFlash);
    DDX_Check(pDX, IDC_SPI_FLASH, m_bSpiFlash);
    DDX_Control(pDX, IDC_CHANNEL, m_ctrlChannelCombo);
    DDX_Control(pDX, IDC_PROGRESS, m_ctrlProgress);
    DDX_Control(pDX, IDC_PROGRESS_LABEL, m_ctrlProgressLabel);
    DDX_Control(pDX, IDC_TIME_LABEL, m_ctrlTimeLabel);
    DDX_Text(pDX, IDC_PROGRESS_LABEL, m_strProgressLabel);
    DDX_Text(pDX, IDC_TIME_LABEL, m_strTimeLabel);
    DDX_Text(pDX, IDC_RECORD_PATH, m_strRecordPath);
    DDX_Control(pDX, IDC_UPLOAD_START, m_ctrlUploadStart);
    DDX_Control(pDX, IDC_UPLOAD_END, m_ctrlUploadEnd);
    DDX_Check(pDX, IDC_UPLOAD_NOR_FLASH, m_bUploadNorFlash);
    DDX_Check(pDX, IDC_UPLOAD_NAND_FLASH, m_bUploadNandFlash);
    DDX_Check(pDX, IDC_UPLOAD_SPI_FLASH, m_bUploadSpiFlash);
    DDX_Control(pDX, IDC_UPLOAD_DEVICE, m_ctrlUploadDeviceCombo);
    DDX_Control(pDX, IDC_UPLOAD_CHANNEL, m_ctrlUploadSpiChannelCombo);
    DDX_Control(pDX, IDC_DOWNLOAD_LOG, m_ctrlDownloadLog);
    DDX_Control(pDX, IDC_UPLOAD_LOG, m_ctrlUploadLog);
    DDX_Control(pDX, IDC_ADPCM_LOG, m_ctrlAdpcmLog);
    DDX_Control(pDX, IDC_ADPCM_LIST, m_ctrlAdpcmList);
    DDX_Check(pDX, IDC_AUTO_MOVE_TO_FILESYSTEM, m_bAutoMoveToFileSystem);
    DDX_Check(pDX, IDC_ADPCM, m_bAdpcm);
    DDX_Control(pDX, IDC_FILESYSTEM_LIST, m_ctrlFileSystemList);
    DDX_Text(pDX, IDC_IMAGE_PATH, m_strImagePath);
    DDX_Control(pDX, IDC_IMAGE_OFFSET, m_ctrlImageOffset);
    DDX_Check(pDX, IDC_AUTO_MOVE, m_bAutoMove);
    DDX_Control(pDX, IDC_FILESYSTEM_LOG, m_ctrlFileSystemLog);
    DDX_Check(pDX, IDC_VERIFY, m_bVerify);
    DDX_Check(pDX, IDC_UPLOAD_VERIFY, m_bUploadVerify);
}

bool CKX905Dlg::UpdateData(bool bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return true;
}

bool CKX905Dlg::BeginWorker(WorkerThreads::ThreadProc pfnProc)
{
    return m_workers.Begin(pfnProc, this);
}

// Windows asks for it while the user drags a minimised window. No window system here asks, so
// nothing calls it on Linux.
const wxIcon& CKX905Dlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

void CKX905Dlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    // Where the window system paints a minimised window's client area, the icon goes centred.
    // On Linux the window manager draws a minimised window's icon itself and asks for no paint
    // of its client area, so the drawing below never runs here.
    if (!IsIconized() || !m_hIcon.IsOk()) {
        return;
    }
    int cxIcon = wxSystemSettings::GetMetric(wxSYS_ICON_X, this);
    int cyIcon = wxSystemSettings::GetMetric(wxSYS_ICON_Y, this);
    if (cxIcon <= 0 || cyIcon <= 0) {
        cxIcon = m_hIcon.GetWidth();
        cyIcon = m_hIcon.GetHeight();
    }
    const wxSize client = GetClientSize();
    dc.DrawIcon(m_hIcon, (client.x - cxIcon + 1) / 2, (client.y - cyIcon + 1) / 2);
}

void CKX905Dlg::OnCharHook(wxKeyEvent& event)
{
    if (ChangePageFromKeyboard(event)) {
        return;
    }
    const int nKey = event.GetKeyCode();
    if (event.GetModifiers() != wxMOD_NONE) {
        event.Skip();
        return;
    }
    if (nKey == WXK_ESCAPE) {
        OnCancel();
    } else if (nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER) {
        // Enter presses a push button that has the focus; anywhere else it is the dialog's OK.
        if (dynamic_cast<wxButton*>(FindFocus()) != nullptr) {
            event.Skip();
        } else {
            OnOK();
        }
    } else {
        event.Skip();
    }
}

void CKX905Dlg::OnClose(wxCloseEvent&)
{
    OnCancel();
}

void CKX905Dlg::OnOK()
{
    UpdateData(true);
    EndDialog(wxID_OK);
}

void CKX905Dlg::OnCancel()
{
    EndDialog(wxID_CANCEL);
}

void CKX905Dlg::SetFileChooser(IFileChooser* pChooser)
{
    m_pFileChooser = pChooser != nullptr ? pChooser : &m_platformFileChooser;
}
