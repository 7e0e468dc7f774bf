#include "app/CKX905Dlg.h"

#include "app/DataExchange.h"
#include "common/ParseHex.h"
#include "ui/LocaleText.h"

#include <wx/filedlg.h>

#include <string>
#include <vector>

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

// The image and the record file are often new files: their dialogs take a name that does not
// exist yet once the user agrees to create it, which only the platform's save dialog lets one
// type, and take an existing file as it is, without a word of replacing it (the dialog writes
// nothing; the Create run replaces the image).
FileChooserRequest NewFileRequest(const char* pszFilter, const char* pszFileName)
{
    FileChooserRequest request{pszFilter, pszFileName, wxFD_SAVE};
    request.bAskToCreate = true;
    return request;
}

// One page's flash-type buttons: the page, their flags in the order NOR, NAND, SPI, the address
// fields they fill and the default texts by type.
struct FlashTypePage {
    Page nPage;
    int CKX905Dlg::*pFlags[kFlashTypeCount];
    CXTMaskEdit CKX905Dlg::*pStartField;
    CXTMaskEdit CKX905Dlg::*pEndField;  // null: the page has one address field
    const char* pszStartTexts[kFlashTypeCount];
    const char* pszEndTexts[kFlashTypeCount];
};

const FlashTypePage kDownloadFlashTypes = {
    kPageDownload,
    {&CKX905Dlg::m_bNorFlash, &CKX905Dlg::m_bNandFlash, &CKX905Dlg::m_bSpiFlash},
    &CKX905Dlg::m_ctrlDownloadAddress,
    nullptr,
    {"0x0000C000", "0x00020000", "0x00000000"},
    {nullptr, nullptr, nullptr},
};
const FlashTypePage kUploadFlashTypes = {
    kPageUpload,
    {&CKX905Dlg::m_bUploadNorFlash, &CKX905Dlg::m_bUploadNandFlash, &CKX905Dlg::m_bUploadSpiFlash},
    &CKX905Dlg::m_ctrlUploadStart,
    &CKX905Dlg::m_ctrlUploadEnd,
    {"0x0000A000", "0x00020000", "0x00000000"},
    {"0x00020000", "0x00120000", "0x00000200"},
};

}  // namespace

void CKX905Dlg::AddFiles(CMyListCtrl& list, const char* pszFilter)
{
    std::vector<std::string> paths;
    if (!m_pFileChooser->Choose(this, {pszFilter, wxEmptyString, wxFD_OPEN | wxFD_MULTIPLE},
                                paths)) {
        return;
    }
    for (const std::string& strPath : paths) {
        list.AddItem(strPath);
    }
    MarkCaption(*this, kAddMarker);
    RedrawNow(list);
}

void CKX905Dlg::RemoveSelectedFiles(CMyListCtrl& list)
{
    std::vector<long> rows;
    for (long nRow = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
         nRow = list.GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        rows.push_back(nRow);
    }
    if (rows.empty()) {
        return;
    }
    // All in one pass: a selection of thousands of rows deleted one at a time held the window
    // for seconds.
    list.RemoveRows(rows);
    list.Renumber(static_cast<int>(rows.front()));
    MarkCaption(*this, kRemoveMarker);
    RedrawNow(list);
}

// The path choosers: OK stores the chosen path and shows it; anything else changes nothing,
// not even text typed into the path field.
void CKX905Dlg::ChoosePath(std::string& strMember, const FileChooserRequest& request)
{
    std::vector<std::string> paths;
    if (!m_pFileChooser->Choose(this, request, paths) || paths.empty()) {
        return;
    }
    strMember = paths.front();
    UpdateData(false);
}

// A click on a flash-type button, also on the one already checked: the clicked type alone is
// chosen, its default addresses replace what the fields held, and the SPI controls follow.
void CKX905Dlg::ChooseFlashType(Page nPage, FlashType nType)
{
    const FlashTypePage& page = nPage == kPageDownload ? kDownloadFlashTypes : kUploadFlashTypes;
    UpdateData(true);
    for (int i = 0; i < kFlashTypeCount; ++i) {
        if (i != nType) {
            this->*page.pFlags[i] = 0;
        }
    }
    (this->*page.pStartField).SetValue(page.pszStartTexts[nType]);
    if (page.pEndField != nullptr) {
        (this->*page.pEndField).SetValue(page.pszEndTexts[nType]);
    }
    ShowSpiControls(page.nPage, nType == kSpiFlash);
    UpdateData(false);
}

// A choice from a selection list: its index in the list as shown (sorted). Typing into a
// channel list's own field chooses nothing.
void CKX905Dlg::StoreSelection(const wxItemContainerImmutable& list, uint8_t& byIndex)
{
    const int nSelection = list.GetSelection();
    if (nSelection == wxNOT_FOUND) {
        return;
    }
    byIndex = static_cast<uint8_t>(nSelection);
    UpdateData(false);
}

void CKX905Dlg::OnBnClickedUpload()
{
    UpdateData(true);
    m_dwUploadStart = ParseHex(WxToLocaleText(m_ctrlUploadStart.GetValue()));
    m_dwUploadEnd = ParseHex(WxToLocaleText(m_ctrlUploadEnd.GetValue()));
    BeginWorker(UploadThreadProc);
}

void CKX905Dlg::OnBnClickedAdpcmAdd()
{
    AddFiles(m_ctrlAdpcmList, kAdpcmAddFilter);
}

void CKX905Dlg::OnBnClickedFileSystemAdd()
{
    AddFiles(m_ctrlFileSystemList, kFileSystemAddFilter);
}

void CKX905Dlg::OnBnClickedAdpcmRemove()
{
    RemoveSelectedFiles(m_ctrlAdpcmList);
}

void CKX905Dlg::OnBnClickedFileSystemRemove()
{
    RemoveSelectedFiles(m_ctrlFileSystemList);
}

void CKX905Dlg::OnBnClickedDownloadOpen()
{
    ChoosePath(m_strDownloadPath, {kDownloadFilter, wxEmptyString, wxFD_OPEN});
}

void CKX905Dlg::OnBnClickedImageOpen()
{
    ChoosePath(m_strImagePath, NewFileRequest(kImageFilter, "sfs.bin"));
}

void CKX905Dlg::OnBnClickedRecordOpen()
{
    ChoosePath(m_strRecordPath, NewFileRequest(kRecordFilter, "record.bin"));
}

void CKX905Dlg::OnBnClickedNorFlash()
{
    ChooseFlashType(kPageDownload, kNorFlash);
}

void CKX905Dlg::OnBnClickedNandFlash()
{
    ChooseFlashType(kPageDownload, kNandFlash);
}

void CKX905Dlg::OnBnClickedSpiFlash()
{
    ChooseFlashType(kPageDownload, kSpiFlash);
}

void CKX905Dlg::OnBnClickedUploadNorFlash()
{
    ChooseFlashType(kPageUpload, kNorFlash);
}

void CKX905Dlg::OnBnClickedUploadNandFlash()
{
    ChooseFlashType(kPageUpload, kNandFlash);
}

void CKX905Dlg::OnBnClickedUploadSpiFlash()
{
    ChooseFlashType(kPageUpload, kSpiFlash);
}

void CKX905Dlg::OnBnClickedOption()
{
    // The Convert and Create buttons start their workers without an exchange, so the option
    // flags follow their boxes here.
    UpdateData(true);
}

void CKX905Dlg::OnCbnSelchangeChannel()
{
    StoreSelection(m_ctrlChannelCombo, m_byChannel);
}

void CKX905Dlg::OnCbnSelchangeUploadDevice()
{
    StoreSelection(m_ctrlUploadDeviceCombo, m_byUploadDevice);
}

void CKX905Dlg::OnCbnSelchangeUploadSpiChannel()
{
    StoreSelection(m_ctrlUploadSpiChannelCombo, m_byUploadSpiChannel);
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
