/*
 * Shows the controls of one tab page of the dialog and hides those of every other page, either
 * when the tab control's selection changes or when a keyboard shortcut steps through the pages.
 * The controls are grouped by page as arrays of window ids, and ShowControls shows or hides each
 * control of a group by its id. ShowPage first hides every group that is not the target page's,
 * then shows the target's. On the Download and Upload pages, the SPI group is shown only when that
 * page's SPI flag is set. ChangePageFromKeyboard turns a key into a step of one page, wraps it
 * around the tab count and moves the tab focus there.
 */
#include "app/CKX905Dlg.h"

#include "app/ResourceIds.h"

#include <algorithm>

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

// An id whose control FindWindow cannot find is skipped rather than dereferenced.
template <size_t N>
void ShowControls(wxWindow& dlg, const int (&ids)[N], bool bShow)
{
    for (const int nId : ids) {
        if (wxWindow* pCtrl = dlg.FindWindow(nId)) {
            pCtrl->Show(bShow);
        }
    }
}

// Ctrl+Tab and Ctrl+PgDn go to the next page, Ctrl+Shift+Tab and Ctrl+PgUp to the previous one,
// from anywhere in the dialog, as in a Windows property sheet. 0 for any other key.
int PageStep(const wxKeyEvent& event)
{
    const int nKey = event.GetKeyCode();
    const int nModifiers = event.GetModifiers();
    // The modifiers are compared for equality, so Tab with Alt or any other extra modifier gives
    // 0, while Ctrl+Shift+Tab steps back.
    if (nKey == WXK_TAB && (nModifiers == wxMOD_CONTROL || nModifiers == (wxMOD_CONTROL | wxMOD_SHIFT))) {
        return nModifiers == wxMOD_CONTROL ? 1 : -1;
    }
    // Page Up and Page Down need Ctrl alone: with Ctrl+Shift they give 0.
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

void CKX905Dlg::ShowPage(int nPage)
{
    // A page out of range hides and shows nothing, but the dialog is still repainted below.
    if (nPage >= 0 && nPage < kPageCount) {
        if (nPage != kPageDownload) {
            ShowControls(*this, kDownloadPage, false);
            ShowControls(*this, kDownloadSpi, false);
            ShowControls(*this, kDownloadButtons, false);
        }
        if (nPage != kPageUpload) {
            ShowControls(*this, kUploadPage, false);
            ShowControls(*this, kUploadSpi, false);
        }
        if (nPage != kPageAdpcm) {
            ShowControls(*this, kAdpcmPage, false);
        }
        if (nPage != kPageFileSystem) {
            ShowControls(*this, kFileSystemPage, false);
        }

        switch (nPage) {
        case kPageDownload: {
            ShowControls(*this, kDownloadPage, true);
            // The button group is not shown as a whole: only one of Stop and Download appears,
            // Stop while a download runs.
            const bool bDownloading = m_bDownloading.load();
            FindWindow(IDC_STOP)->Show(bDownloading);
            FindWindow(IDC_DOWNLOAD)->Show(!bDownloading);
            ShowControls(*this, kDownloadSpi, m_bSpiFlash != 0);
            break;
        }
        case kPageUpload:
            ShowControls(*this, kUploadPage, true);
            ShowControls(*this, kUploadSpi, m_bUploadSpiFlash != 0);
            break;
        case kPageAdpcm:
            ShowControls(*this, kAdpcmPage, true);
            break;
        case kPageFileSystem:
            ShowControls(*this, kFileSystemPage, true);
            break;
        }
    }
    Refresh(true);
    Update();
}

void CKX905Dlg::OnTcnSelchangeTab(wxCommandEvent&)
{
    // The selection is stored even when it is out of range, such as -1 for none, but only a valid
    // page is shown.
    m_nCurTab = m_ctrlTab.GetCurSel();
    if (m_nCurTab >= 0 && m_nCurTab < kPageCount) {
        ShowPage(m_nCurTab);
    }
}

void CKX905Dlg::ShowSpiControls(Page nPage, bool bShow)
{
    if (nPage == kPageDownload) {
        ShowControls(*this, kDownloadSpi, bShow);
    } else {
        ShowControls(*this, kUploadSpi, bShow);
    }
}

bool CKX905Dlg::ChangePageFromKeyboard(const wxKeyEvent& event)
{
    const int nStep = PageStep(event);
    if (nStep == 0) {
        return false;
    }
    const int nCount = m_ctrlTab.GetItemCount();
    // With no tabs the key still counts as handled, and the modulo below never divides by zero.
    if (nCount == 0) {
        return true;
    }
    // With no selection (-1), the step is counted from the first page.
    const int nCurrent = std::max(m_ctrlTab.GetCurSel(), 0);
    // Adding nCount after the first % undoes C++'s negative remainder. For example, from page 0
    // with step -1 and 4 tabs: -1 % 4 is -1, plus 4 gives 3, and 3 % 4 is 3, the last page.
    m_ctrlTab.SetCurFocus(((nCurrent + nStep) % nCount + nCount) % nCount);
    // The control that had the focus may have gone with its page; Enter and Esc must still
    // reach the dialog.
    wxWindow* pFocus = FindFocus();
    if (pFocus == nullptr || !pFocus->IsShownOnScreen()) {
        m_ctrlTab.SetFocus();
    }
    return true;
}
