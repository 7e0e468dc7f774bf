#include "app/DialogViews.h"

#include "app/AppMessageBox.h"
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"
#include "app/WindowFocus.h"
#include "ui/LocaleText.h"
#include "ui/UiCall.h"

#include <wx/msgdlg.h>

template <class View>
DialogWorkerView<View>::DialogWorkerView(CKX905Dlg& dlg, CMyOutputEdit& log) : m_dlg(dlg), m_log(log)
{
}

// A closing dialog shows no box: the user has asked the program to end, and a box would
// outlive the window it belongs to. A question then counts as answered No.
template <class View>
void DialogWorkerView<View>::ShowMessage(const std::string& strText)
{
    CallOnUiThread([&] {
        if (!m_dlg.IsClosing()) {
            AppMessageBox(&m_dlg, strText, wxOK);
        }
    });
}

template <class View>
bool DialogWorkerView<View>::AskYesNo(const std::string& strText)
{
    int nAnswer = wxNO;
    CallOnUiThread([&] {
        if (!m_dlg.IsClosing()) {
            nAnswer = AppMessageBox(&m_dlg, strText, wxYES_NO);
        }
    });
    return nAnswer == wxYES;
}

template <class View>
void DialogWorkerView<View>::AppendLog(const std::string& strText)
{
    m_log.Append(strText);
}

template <class View>
void DialogWorkerView<View>::ProgressSetRange(int nLower, int nUpper)
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgress.SetRange(nLower, nUpper); });
}

template <class View>
void DialogWorkerView<View>::ProgressSetStep(int nStep)
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgress.SetStep(nStep); });
}

template <class View>
void DialogWorkerView<View>::ProgressSetPos(int nPos)
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgress.SetPos(nPos); });
}

template <class View>
void DialogWorkerView<View>::ProgressStepIt()
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgress.StepIt(); });
}

template <class View>
void DialogWorkerView<View>::ProgressSetShowText(bool bShow)
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgress.SetShowText(bShow); });
}

template <class View>
void DialogWorkerView<View>::SetSizeLabel(const std::string& strText)
{
    CallOnUiThread([&] { m_dlg.m_ctrlProgressLabel.SetLabel(LocaleTextToWx(strText.c_str())); });
}

template <class View>
void DialogWorkerView<View>::SetTimeLabel(const std::string& strText)
{
    CallOnUiThread([&] { m_dlg.m_ctrlTimeLabel.SetLabel(LocaleTextToWx(strText.c_str())); });
}

template class DialogWorkerView<IDownloadView>;
template class DialogWorkerView<IConvertView>;
template class DialogWorkerView<ICreateView>;

DialogDownloadView::DialogDownloadView(CKX905Dlg& dlg) : DialogWorkerView(dlg, dlg.m_ctrlDownloadLog)
{
}

namespace {

// Hides one of the two buttons that share a place on the Download page and, when that page is
// the current page, shows the other. The test of the current page and the showing go together
// on the user-interface thread, which alone changes the page. The button going away usually
// holds the focus, having just been clicked, or nothing does, once GTK has dropped it from a
// hidden button; after a box the dialog may not even have the keyboard back yet. Either way the
// focus goes to the button that takes its place, or Enter and Esc would reach no control.
void SwapDownloadButtons(CKX905Dlg& dlg, int nHide, int nShow)
{
    wxWindow* pHide = dlg.FindWindow(nHide);
    const bool bHadFocus = HoldsFocusOrNone(*pHide);
    pHide->Hide();
    if (dlg.m_nCurTab == 0) {
        wxWindow* pShow = dlg.FindWindow(nShow);
        pShow->Show();
        if (bHadFocus) {
            pShow->SetFocus();
        }
    }
}

}  // namespace

void DialogDownloadView::ShowStopButton()
{
    CallOnUiThread([&] { SwapDownloadButtons(m_dlg, IDC_DOWNLOAD, IDC_STOP); });
}

void DialogDownloadView::ShowDownloadButton(std::atomic<bool>& bDownloading)
{
    CallOnUiThread([&] {
        bDownloading.store(false);
        SwapDownloadButtons(m_dlg, IDC_STOP, IDC_DOWNLOAD);
    });
}

void DialogDownloadView::ShowLoaderError(const std::string& strText)
{
    CallOnUiThread([&] {
        if (!m_dlg.IsClosing()) {
            LoaderErrorBox(strText);
        }
    });
}

DialogConvertView::DialogConvertView(CKX905Dlg& dlg)
    : DialogWorkerView(dlg, dlg.m_ctrlAdpcmLog),
      m_adpcmList(dlg.m_ctrlAdpcmList),
      m_fileSystemList(dlg.m_ctrlFileSystemList)
{
}

void DialogConvertView::RedrawAfterRun()
{
    CallOnUiThread([&] {
        for (wxWindow* pCtrl : {static_cast<wxWindow*>(&m_dlg.m_ctrlProgress),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlProgressLabel),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlTimeLabel),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlAdpcmList)}) {
            pCtrl->Refresh();
            pCtrl->Update();
        }
    });
}

uint64_t DialogConvertView::FileSize(const std::string& strPath)
{
    return ExclusiveFileSize(strPath);
}

DialogCreateView::DialogCreateView(CKX905Dlg& dlg)
    : DialogWorkerView(dlg, dlg.m_ctrlFileSystemLog), m_fileSystemList(dlg.m_ctrlFileSystemList)
{
}

void DialogCreateView::HandOverToDownload(const std::string& strImagePath,
                                          const std::string& strAddressText)
{
    CallOnUiThread([&] {
        m_dlg.m_strDownloadPath = strImagePath;
        m_dlg.m_ctrlDownloadAddress.SetValue(LocaleTextToWx(strAddressText.c_str()));
        m_dlg.UpdateData(false);
    });
}

void DialogCreateView::UpdateDataFromControls()
{
    CallOnUiThread([&] { m_dlg.UpdateData(true); });
}
