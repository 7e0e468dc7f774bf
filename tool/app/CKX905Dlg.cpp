#include "app/CKX905Dlg.h"

#include "app/ClassicControlStyle.h"
#include "app/DataExchange.h"
#include "app/DialogTemplate.h"
#include "app/DialogViews.h"
#include "app/ParseHex.h"
#include "app/ResourceIds.h"
#include "app/Resources.h"
#include "ui/UiCall.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

// A handler of the message map takes no arguments; wx hands it an event, which it does not need.
#define KX905_HANDLER(fn) CKX905Dlg::OnCommandEvent<&CKX905Dlg::fn>

namespace {

// The page groups that the page switching shows and hides.
const int kDownloadPage[] = {IDC_DOWNLOAD_PATH, IDC_DOWNLOAD_OPEN,    IDC_NOR_FLASH,
                             IDC_NAND_FLASH,    IDC_SPI_FLASH,        IDC_ADDRESS_LABEL,
                             IDC_DOWNLOAD_ADDRESS, IDC_DOWNLOAD_LOG,  IDC_VERIFY};
const int kDownloadSpi[] = {IDC_CHANNEL_LABEL, IDC_CHANNEL};
const int kDownloadButtons[] = {IDC_DOWNLOAD, IDC_STOP};
const int kUploadPage[] = {IDC_RECORD_PATH,         IDC_RECORD_OPEN,       IDC_UPLOAD,
                           IDC_UPLOAD_NOR_FLASH,    IDC_UPLOAD_NAND_FLASH, IDC_UPLOAD_SPI_FLASH,
                           IDC_START_ADDRESS_LABEL, IDC_UPLOAD_START,      IDC_END_ADDRESS_LABEL,
                           IDC_UPLOAD_END,          IDC_UPLOAD_LOG,        IDC_UPLOAD_VERIFY};
const int kUploadSpi[] = {IDC_UPLOAD_CHANNEL_LABEL, IDC_UPLOAD_DEVICE_LABEL, IDC_UPLOAD_DEVICE,
                          IDC_UPLOAD_CHANNEL};
const int kAdpcmPage[] = {IDC_ADPCM_LIST, IDC_ADPCM_ADD, IDC_ADPCM_REMOVE, IDC_CONVERT,
                          IDC_AUTO_MOVE_TO_FILESYSTEM, IDC_ADPCM, IDC_ADPCM_LOG};
const int kFileSystemPage[] = {IDC_FILESYSTEM_LIST, IDC_FILESYSTEM_ADD, IDC_FILESYSTEM_REMOVE,
                               IDC_CREATE,          IDC_AUTO_MOVE,      IDC_OFFSET_LABEL,
                               IDC_IMAGE_OFFSET,    IDC_FILE_LABEL,     IDC_IMAGE_PATH,
                               IDC_IMAGE_OPEN,      IDC_FILESYSTEM_LOG};

constexpr int kPageCount = 4;
const char* const kTabTexts[kPageCount] = {"Download", "Upload", "ADPCM", "FileSystem"};

const char kAddressMask[] = "0xHHHHHHHH";
const char kAddressLiteral[] = "0x________";

// The SPI flash parts of the Upload page, in the order they are added; the list sorts them.
const char* const kSpiDevices[] = {"AT25080", "M45PE10", "AT26F004", "SST25VF040A", "W25X32"};
constexpr int kSpiChannels = 2;

// Makes the window of one template row into pObject, a control object without a window, or,
// when pObject is null, into a new control of the row's kind. Returns the window, or null when
// the object is not of the row's kind or the window could not be made.
template <class TControl, class TMake>
wxWindow* MakeControl(wxWindow* pObject, TMake fnMake)
{
    TControl* pControl = pObject != nullptr ? dynamic_cast<TControl*>(pObject) : new TControl;
    wxASSERT_MSG(pControl != nullptr, "a template row is bound to a member of another kind");
    return pControl != nullptr && fnMake(*pControl) ? pControl : nullptr;
}

wxWindow* MakeTemplateControl(wxWindow* pObject, wxWindow* pParent, const DlgItemTemplate& item,
                              const wxPoint& pos, const wxSize& size)
{
    const wxString strCaption = wxString::FromAscii(item.pszCaption);
    // A drop-down list's height in the template is its dropped-down height; the closed box
    // takes the platform's own height.
    const wxSize sizeDropDown(size.x, wxDefaultCoord);
    switch (item.kind) {
    case DlgItemKind::Progress:
        return MakeControl<CTextProgressCtrl>(pObject, [&](CTextProgressCtrl& c) {
            return c.Create(pParent, item.nId, pos, size);
        });
    case DlgItemKind::Label: {
        long nStyle = wxST_NO_AUTORESIZE;
        nStyle |= (item.nStyle & DIS_CENTRE) != 0 ? wxALIGN_CENTRE_HORIZONTAL
                  : (item.nStyle & DIS_RIGHT) != 0 ? wxALIGN_RIGHT
                                                    : wxALIGN_LEFT;
        return MakeControl<wxStaticText>(pObject, [&](wxStaticText& c) {
            return c.Create(pParent, item.nId, strCaption, pos, size, nStyle);
        });
    }
    case DlgItemKind::Picture:
        // A bitmap static takes the size of its bitmap.
        return MakeControl<wxStaticBitmap>(pObject, [&](wxStaticBitmap& c) {
            const wxBitmap banner = LoadBannerBitmap();
            return c.Create(pParent, item.nId, banner, pos, banner.IsOk() ? banner.GetSize() : size);
        });
    case DlgItemKind::Edit:
        return MakeControl<wxTextCtrl>(pObject, [&](wxTextCtrl& c) {
            return c.Create(pParent, item.nId, wxEmptyString, pos, size, wxBORDER_SUNKEN);
        });
    case DlgItemKind::PushButton:
        return MakeControl<wxButton>(pObject, [&](wxButton& c) {
            return c.Create(pParent, item.nId, strCaption, pos, size);
        });
    case DlgItemKind::Radio:
        return MakeControl<wxRadioButton>(pObject, [&](wxRadioButton& c) {
            return c.Create(pParent, item.nId, strCaption, pos, size,
                            (item.nStyle & DIS_RADIO_GROUP) != 0 ? wxRB_GROUP : 0);
        });
    case DlgItemKind::Check:
        return MakeControl<wxCheckBox>(pObject, [&](wxCheckBox& c) {
            return c.Create(pParent, item.nId, strCaption, pos, size);
        });
    case DlgItemKind::LogPane:
        return MakeControl<CMyOutputEdit>(pObject, [&](CMyOutputEdit& c) {
            if (!c.Create(pParent, item.nId, pos, size)) {
                return false;
            }
            KeepScrollBarsShown(c);
            return true;
        });
    case DlgItemKind::AddressField:
        return MakeControl<CXTMaskEdit>(pObject, [&](CXTMaskEdit& c) {
            return c.Create(pParent, item.nId, pos, size);
        });
    case DlgItemKind::ChannelList:
        return MakeControl<wxComboBox>(pObject, [&](wxComboBox& c) {
            return c.Create(pParent, item.nId, wxEmptyString, pos, sizeDropDown, 0, nullptr,
                            wxCB_DROPDOWN | wxCB_SORT);
        });
    case DlgItemKind::DeviceList:
        return MakeControl<wxChoice>(pObject, [&](wxChoice& c) {
            return c.Create(pParent, item.nId, pos, sizeDropDown, 0, nullptr, wxCB_SORT);
        });
    case DlgItemKind::FileList:
        return MakeControl<CMyListCtrl>(pObject, [&](CMyListCtrl& c) {
            if (!c.Create(pParent, item.nId, pos, size)) {
                return false;
            }
            KeepScrollBarsBeside(c);
            return true;
        });
    case DlgItemKind::Tab:
        return MakeControl<CTabCtrl>(pObject, [&](CTabCtrl& c) {
            return c.Create(pParent, item.nId, pos, size);
        });
    }
    return nullptr;
}

}  // namespace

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

void CKX905Dlg::BuildFromTemplate()
{
    CControlBinder binder;
    CDataExchange dxBind(binder);
    DoDataExchange(&dxBind);

    size_t nCount = 0;
    const DlgItemTemplate* pItems = Kx905DialogItems(nCount);
    auto make = [&](const DlgItemTemplate& item) {
        return MakeTemplateControl(binder.Find(item.nId), this, item,
                                   ConvertDialogToPixels(wxPoint(item.x, item.y)),
                                   ConvertDialogToPixels(wxSize(item.cx, item.cy)));
    };

    // GTK draws a later sibling over an earlier one, where Windows puts the earlier one on top.
    // The tab control is made first so that every page control lies over it; it then takes its
    // template place in the tab order.
    const DlgItemTemplate* pTabItem = nullptr;
    for (size_t i = 0; i < nCount; ++i) {
        if (pItems[i].kind == DlgItemKind::Tab) {
            pTabItem = &pItems[i];
            make(*pTabItem);
        }
    }
    wxWindow* pPrevious = nullptr;
    for (size_t i = 0; i < nCount; ++i) {
        if (&pItems[i] == pTabItem) {
            if (pPrevious != nullptr) {
                m_ctrlTab.MoveAfterInTabOrder(pPrevious);
            }
            pPrevious = &m_ctrlTab;
            continue;
        }
        wxWindow* pWindow = make(pItems[i]);
        if (pWindow != nullptr) {
            pPrevious = pWindow;
        }
    }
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

bool CKX905Dlg::OnInitDialog()
{
    UpdateData(false);

    SetIcon(m_hIcon);

    for (int i = 0; i < kPageCount; ++i) {
        m_ctrlTab.InsertItem(i, kTabTexts[i]);
    }

    m_ctrlDownloadAddress.SetMask(kAddressMask, kAddressLiteral, "0x0000C000");
    m_ctrlUploadStart.SetMask(kAddressMask, kAddressLiteral, "0x00020000");
    m_ctrlUploadEnd.SetMask(kAddressMask, kAddressLiteral, "0x00120000");
    m_ctrlImageOffset.SetMask(kAddressMask, kAddressLiteral, "0x00000000");

    m_ctrlAdpcmList.SetUpColumns();
    m_ctrlFileSystemList.SetUpColumns();

    for (const char* pszDevice : kSpiDevices) {
        m_ctrlUploadDeviceCombo.Append(pszDevice);
    }
    for (int i = 0; i < kSpiChannels; ++i) {
        m_ctrlChannelCombo.Append(wxString::Format("CH%d", i));
    }
    for (int i = 0; i < kSpiChannels; ++i) {
        m_ctrlUploadSpiChannelCombo.Append(wxString::Format("CH%d", i));
    }

    ShowPage(0);
    // The first tab stop in template order takes the focus.
    FindWindow(IDC_DOWNLOAD_PATH)->SetFocus();
    return true;
}

namespace {

template <size_t N>
void ShowControls(wxWindow& dlg, const int (&ids)[N], bool bShow)
{
    for (const int nId : ids) {
        if (wxWindow* pCtrl = dlg.FindWindow(nId)) {
            pCtrl->Show(bShow);
        }
    }
}

}  // namespace

void CKX905Dlg::ShowPage(int nPage)
{
    if (nPage >= 0 && nPage < kPageCount) {
        if (nPage != 0) {
            ShowControls(*this, kDownloadPage, false);
            ShowControls(*this, kDownloadSpi, false);
            ShowControls(*this, kDownloadButtons, false);
        }
        if (nPage != 1) {
            ShowControls(*this, kUploadPage, false);
            ShowControls(*this, kUploadSpi, false);
        }
        if (nPage != 2) {
            ShowControls(*this, kAdpcmPage, false);
        }
        if (nPage != 3) {
            ShowControls(*this, kFileSystemPage, false);
        }

        switch (nPage) {
        case 0: {
            ShowControls(*this, kDownloadPage, true);
            const bool bDownloading = m_bDownloading.load();
            FindWindow(IDC_STOP)->Show(bDownloading);
            FindWindow(IDC_DOWNLOAD)->Show(!bDownloading);
            ShowControls(*this, kDownloadSpi, m_bSpiFlash != 0);
            break;
        }
        case 1:
            ShowControls(*this, kUploadPage, true);
            ShowControls(*this, kUploadSpi, m_bUploadSpiFlash != 0);
            break;
        case 2:
            ShowControls(*this, kAdpcmPage, true);
            break;
        default:
            ShowControls(*this, kFileSystemPage, true);
            break;
        }
    }
    Refresh(true);
    Update();
}

void CKX905Dlg::OnTcnSelchangeTab(wxCommandEvent&)
{
    m_nCurTab = m_ctrlTab.GetCurSel();
    if (m_nCurTab >= 0 && m_nCurTab < kPageCount) {
        ShowPage(m_nCurTab);
    }
}

bool CKX905Dlg::BeginWorker(WorkerThreads::ThreadProc pfnProc)
{
    return m_workers.Begin(pfnProc, this);
}

const wxIcon& CKX905Dlg::OnQueryDragIcon() const
{
    return m_hIcon;
}

void CKX905Dlg::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    if (!IsIconized() || !m_hIcon.IsOk()) {
        return;
    }
    // Where the window system paints a minimised window's client area, the icon goes centred.
    int cxIcon = wxSystemSettings::GetMetric(wxSYS_ICON_X, this);
    int cyIcon = wxSystemSettings::GetMetric(wxSYS_ICON_Y, this);
    if (cxIcon <= 0 || cyIcon <= 0) {
        cxIcon = m_hIcon.GetWidth();
        cyIcon = m_hIcon.GetHeight();
    }
    const wxSize client = GetClientSize();
    dc.DrawIcon(m_hIcon, (client.x - cxIcon + 1) / 2, (client.y - cyIcon + 1) / 2);
}

namespace {

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the previous one,
// from anywhere in the dialog, as in a Windows property sheet. 0 for any other key.
int PageStep(const wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    const int nModifiers = event.GetModifiers();
    if (nKey == WXK_TAB && (nModifiers == wxMOD_CONTROL || nModifiers == (wxMOD_CONTROL | wxMOD_SHIFT))) {
        return nModifiers == wxMOD_CONTROL ? 1 : -1;
    }
    if (nModifiers != wxMOD_CONTROL) {
        return 0;
    }
    if (nKey == WXK_PAGEDOWN || nKey == WXK_NUMPAD_PAGEDOWN) {
        return 1;
    }
    if (nKey == WXK_PAGEUP || nKey == WXK_NUMPAD_PAGEUP) {
        return -1;
    }
    return 0;
}

}  // namespace

void CKX905Dlg::ChangePageFromKeyboard(int nStep)
{
    const int nCount = m_ctrlTab.GetItemCount();
    if (nCount == 0) {
        return;
    }
    const int nCurrent = std::max(m_ctrlTab.GetCurSel(), 0);
    m_ctrlTab.SetCurFocus(((nCurrent + nStep) % nCount + nCount) % nCount);
    // The control that had the focus may have gone with its page; Enter and Esc must still
    // reach the dialog.
    wxWindow* pFocus = FindFocus();
    if (pFocus == nullptr || !pFocus->IsShownOnScreen()) {
        m_ctrlTab.SetFocus();
    }
}

void CKX905Dlg::OnCharHook(wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    if (const int nStep = PageStep(event)) {
        ChangePageFromKeyboard(nStep);
        return;
    }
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

void CKX905Dlg::OnBnClickedUpload()
{
    UpdateData(true);
    m_dwUploadStart = ParseHex(WxToLocaleText(m_ctrlUploadStart.GetValue()));
    m_dwUploadEnd = ParseHex(WxToLocaleText(m_ctrlUploadEnd.GetValue()));
    BeginWorker(UploadThreadProc);
}

unsigned UploadThreadProc(void*)
{
    return 0;
}

void CKX905Dlg::SetFileChooser(IFileChooser* pChooser)
{
    m_pFileChooser = pChooser != nullptr ? pChooser : &m_platformFileChooser;
}

namespace {

// The file lists' Add filters and the path choosers' filters, as wx writes them.
const char kAdpcmAddFilter[] = "Wave(PCM/ADPCM) File(*.wav)|*.wav|All FIles(*.*)|*.*";
const char kFileSystemAddFilter[] = "Sound File(*)|*|All Files(*.*)|*.*";
const char kDownloadFilter[] = "Download File(*.bin)|*.bin|All Files(*.*)|*.*";
const char kImageFilter[] = "Simple FileSystem File(*.bin)|*.bin|All Files(*.*)|*.*";
const char kRecordFilter[] = "Record File(*.bin)|*.bin|All Files(*.*)|*.*";

// The caption's change marker after an Add and after a Remove.
const char kAddMarker[] = " *";
const char kRemoveMarker[] = "*";

// Marks the caption after the user's first edit of a file list. A star anywhere after the
// first character counts as the mark, whichever edit put it there.
void MarkCaption(wxDialog& dlg, const char* pszMarker)
{
    const wxString strCaption = dlg.GetTitle();
    if (strCaption.find('*', 1) == wxString::npos) {
        dlg.SetTitle(strCaption + pszMarker);
    }
}

// Repaints the whole list, background first, before the handler returns.
void RedrawNow(wxWindow& window)
{
    window.Refresh(true);
    window.Update();
}

void AddFiles(CKX905Dlg& dlg, CMyListCtrl& list, const char* pszFilter)
{
    std::vector<std::string> paths;
    if (!dlg.FileChooser().Choose(&dlg, {pszFilter, wxEmptyString, wxFD_OPEN | wxFD_MULTIPLE},
                                  paths)) {
        return;
    }
    for (const std::string& strPath : paths) {
        list.AddItem(strPath);
    }
    MarkCaption(dlg, kAddMarker);
    RedrawNow(list);
}

void RemoveSelectedFiles(CKX905Dlg& dlg, CMyListCtrl& list)
{
    std::vector<long> rows;
    for (long nRow = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
         nRow = list.GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(nRow);
    }
    if (rows.empty()) {
        return;
    }
    // Highest row first, so that every index still to go names the row it named when found.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        list.DeleteItem(*it);
    }
    list.Renumber(static_cast<int>(rows.front()));
    MarkCaption(dlg, kRemoveMarker);
    RedrawNow(list);
}

// The path choosers: OK stores the chosen path and shows it; anything else changes nothing,
// not even text typed into the path field.
void ChoosePath(CKX905Dlg& dlg, std::string& strMember, const FileChooserRequest& request)
{
    std::vector<std::string> paths;
    if (!dlg.FileChooser().Choose(&dlg, request, paths) || paths.empty()) {
        return;
    }
    strMember = paths.front();
    dlg.UpdateData(false);
}

// The image and the record file are usually new files: the dialog takes a name that does not
// exist yet and asks before an existing file is overwritten, which only the platform's save
// dialog can do.
constexpr long kNewFileStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

// One page's flash-type buttons: their flags in the order NOR, NAND, SPI, the address fields
// they fill, the default texts by type, and the SPI controls.
struct FlashTypePage {
    int CKX905Dlg::*pFlags[3];
    CXTMaskEdit CKX905Dlg::*pStartField;
    CXTMaskEdit CKX905Dlg::*pEndField;  // null: the page has one address field
    const char* pszStartTexts[3];
    const char* pszEndTexts[3];
};

enum FlashType { kNorFlash, kNandFlash, kSpiFlash };

const FlashTypePage kDownloadFlashTypes = {
    {&CKX905Dlg::m_bNorFlash, &CKX905Dlg::m_bNandFlash, &CKX905Dlg::m_bSpiFlash},
    &CKX905Dlg::m_ctrlDownloadAddress,
    nullptr,
    {"0x0000C000", "0x00020000", "0x00000000"},
    {nullptr, nullptr, nullptr},
};
const FlashTypePage kUploadFlashTypes = {
    {&CKX905Dlg::m_bUploadNorFlash, &CKX905Dlg::m_bUploadNandFlash, &CKX905Dlg::m_bUploadSpiFlash},
    &CKX905Dlg::m_ctrlUploadStart,
    &CKX905Dlg::m_ctrlUploadEnd,
    {"0x0000A000", "0x00020000", "0x00000000"},
    {"0x00020000", "0x00120000", "0x00000200"},
};

// A click on a flash-type button, also on the one already checked: the clicked type alone is
// chosen, its default addresses replace what the fields held, and the SPI controls follow.
template <size_t N>
void ChooseFlashType(CKX905Dlg& dlg, const FlashTypePage& page, FlashType type,
                     const int (&spiIds)[N])
{
    dlg.UpdateData(true);
    for (int i = 0; i < 3; ++i) {
        if (i != type) {
            dlg.*page.pFlags[i] = 0;
        }
    }
    (dlg.*page.pStartField).SetValue(page.pszStartTexts[type]);
    if (page.pEndField != nullptr) {
        (dlg.*page.pEndField).SetValue(page.pszEndTexts[type]);
    }
    ShowControls(dlg, spiIds, type == kSpiFlash);
    dlg.UpdateData(false);
}

// A choice from a selection list: its index in the list as shown (sorted). Typing into a
// channel list's own field chooses nothing.
void StoreSelection(CKX905Dlg& dlg, const wxItemContainerImmutable& list, uint8_t& byIndex)
{
    const int nSelection = list.GetSelection();
    if (nSelection == wxNOT_FOUND) {
        return;
    }
    byIndex = static_cast<uint8_t>(nSelection);
    dlg.UpdateData(false);
}

}  // namespace

void CKX905Dlg::OnBnClickedAdpcmAdd()
{
    AddFiles(*this, m_ctrlAdpcmList, kAdpcmAddFilter);
}

void CKX905Dlg::OnBnClickedFileSystemAdd()
{
    AddFiles(*this, m_ctrlFileSystemList, kFileSystemAddFilter);
}

void CKX905Dlg::OnBnClickedAdpcmRemove()
{
    RemoveSelectedFiles(*this, m_ctrlAdpcmList);
}

void CKX905Dlg::OnBnClickedFileSystemRemove()
{
    RemoveSelectedFiles(*this, m_ctrlFileSystemList);
}

void CKX905Dlg::OnBnClickedDownloadOpen()
{
    ChoosePath(*this, m_strDownloadPath, {kDownloadFilter, wxEmptyString, wxFD_OPEN});
}

void CKX905Dlg::OnBnClickedImageOpen()
{
    ChoosePath(*this, m_strImagePath, {kImageFilter, "sfs.bin", kNewFileStyle});
}

void CKX905Dlg::OnBnClickedRecordOpen()
{
    ChoosePath(*this, m_strRecordPath, {kRecordFilter, "record.bin", kNewFileStyle});
}

void CKX905Dlg::OnBnClickedNorFlash()
{
    ChooseFlashType(*this, kDownloadFlashTypes, kNorFlash, kDownloadSpi);
}

void CKX905Dlg::OnBnClickedNandFlash()
{
    ChooseFlashType(*this, kDownloadFlashTypes, kNandFlash, kDownloadSpi);
}

void CKX905Dlg::OnBnClickedSpiFlash()
{
    ChooseFlashType(*this, kDownloadFlashTypes, kSpiFlash, kDownloadSpi);
}

void CKX905Dlg::OnBnClickedUploadNorFlash()
{
    ChooseFlashType(*this, kUploadFlashTypes, kNorFlash, kUploadSpi);
}

void CKX905Dlg::OnBnClickedUploadNandFlash()
{
    ChooseFlashType(*this, kUploadFlashTypes, kNandFlash, kUploadSpi);
}

void CKX905Dlg::OnBnClickedUploadSpiFlash()
{
    ChooseFlashType(*this, kUploadFlashTypes, kSpiFlash, kUploadSpi);
}

void CKX905Dlg::OnBnClickedOption()
{
    // The Convert and Create buttons start their workers without an exchange, so the option
    // flags follow their boxes here.
    UpdateData(true);
}

void CKX905Dlg::OnCbnSelchangeChannel()
{
    StoreSelection(*this, m_ctrlChannelCombo, m_byChannel);
}

void CKX905Dlg::OnCbnSelchangeUploadDevice()
{
    StoreSelection(*this, m_ctrlUploadDeviceCombo, m_byUploadDevice);
}

void CKX905Dlg::OnCbnSelchangeUploadSpiChannel()
{
    StoreSelection(*this, m_ctrlUploadSpiChannelCombo, m_byUploadSpiChannel);
}

void CKX905Dlg::OnBnClickedDownload()
{
    if (m_bDownloading.load()) {
        return;
    }
    UpdateData(true);
    m_dwDownloadAddress = ParseHex(WxToLocaleText(m_ctrlDownloadAddress.GetValue()));
    m_nStopFlag.store(0);
    m_bDownloading.store(true);
    // The worker swaps the Download and Stop buttons itself.
    if (!BeginWorker(DownloadThreadProc)) {
        m_bDownloading.store(false);
    }
}

void CKX905Dlg::OnBnClickedStop()
{
    m_nStopFlag.store(1);
}

void CKX905Dlg::OnBnClickedConvert()
{
    // The button stays enabled while a conversion runs, but a second run would take the same
    // rows and convert and move each of them twice.
    if (m_bConverting) {
        return;
    }
    // No exchange: the option boxes' handler keeps the ADPCM and auto-move flags current.
    m_bConverting = BeginWorker(ConvertThreadProc);
    RedrawNow(m_ctrlAdpcmList);
}

void CKX905Dlg::OnBnClickedCreate()
{
    // No exchange: the worker takes the image path as it was last taken over.
    m_dwImageOffset = ParseHex(WxToLocaleText(m_ctrlImageOffset.GetValue()));
    BeginWorker(CreateFsThreadProc);
}

// Each worker copies what it needs of the dialog's members in one call on the user-interface
// thread, which alone writes them: the run then sees one consistent set of settings, whatever
// the user changes while it goes on.
unsigned DownloadThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    DownloadSettings settings;
    CallOnUiThread([&] {
        settings.strPath = dlg.m_strDownloadPath;
        settings.dwAddress = dlg.m_dwDownloadAddress;
        settings.target.bNandFlash = dlg.m_bNandFlash != 0;
        settings.target.bNorFlash = dlg.m_bNorFlash != 0;
        settings.target.bSpiFlash = dlg.m_bSpiFlash != 0;
        settings.target.byChannel = dlg.m_byChannel;
        settings.bVerify = dlg.m_bVerify != 0;
    });
    DialogDownloadView view(dlg);
    SystemWorkerClock clock;
    DownloadRun(view, clock, dlg.m_nStopFlag, dlg.m_bDownloading).Run(settings);
    return 0;
}

unsigned ConvertThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    bool bAdpcm = false;
    bool bAutoMove = false;
    CallOnUiThread([&] {
        bAdpcm = dlg.m_bAdpcm != 0;
        bAutoMove = dlg.m_bAutoMoveToFileSystem != 0;
    });
    DialogConvertView view(dlg);
    SystemWorkerClock clock;
    ConvertRun(view, clock).Run(bAdpcm, bAutoMove);
    CallOnUiThread([&] { dlg.m_bConverting = false; });
    return 0;
}

unsigned CreateFsThreadProc(void* pParam)
{
    CKX905Dlg& dlg = *static_cast<CKX905Dlg*>(pParam);
    CreateFsSettings settings;
    CallOnUiThread([&] {
        settings.strImagePath = dlg.m_strImagePath;
        settings.dwImageOffset = dlg.m_dwImageOffset;
        settings.bAutoMove = dlg.m_bAutoMove != 0;
    });
    DialogCreateView view(dlg);
    SystemWorkerClock clock;
    return CreateFsRun(view, clock).Run(settings);
}
