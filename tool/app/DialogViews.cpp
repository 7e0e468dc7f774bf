#include "app/DialogViews.h"

#include "app/AppMessageBox.h"
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"
#include "app/WindowFocus.h"
#include "ui/LocaleText.h"
#include "ui/UiCall.h"

#include <wx/msgdlg.h>

template <class Report>
DialogWorkerView<Report>::DialogWorkerView(CKX905Dlg& dlg, CMyOutputEdit& log)
    : m_dlg(dlg), m_log(log)
{
}

// A closing dialog shows no box: the user has asked the program to end, and a box would
// outlive the window it belongs to. A question then counts as answered No.
template <class Report>
void DialogWorkerView<Report>::ShowMessage(const std::string& strText)
{
    CallOnUiThread([&] {
        if (!m_dlg.IsClosing()) {
            AppMessageBox(&m_dlg, strText, wxOK);
        }
    });
}

template <class Report>
bool DialogWorkerView<Report>::AskYesNo(const std::string& strText)
{
    int nAnswer = wxNO;
    CallOnUiThread([&] {
        if (!m_dlg.IsClosing()) {
            nAnswer = AppMessageBox(&m_dlg, strText, wxYES_NO);
        }
    });
    return nAnswer == wxYES;
}

template <class Report>
void DialogWorkerView<Report>::Log(const std::string& strText)
{
    // On the user-interface thread the pane's Append runs at once.
    CallOnUiThreadInBatch([&log = m_log, strText] { log.Append(strText); });
}

template <class Report>
void DialogWorkerView<Report>::SetProgressRange(int nLower, int nUpper)
{
    CallOnUiThreadInBatch([&bar = m_dlg.m_ctrlProgress, nLower, nUpper] { bar.SetRange(nLower, nUpper); });
}

template <class Report>
void DialogWorkerView<Report>::SetProgressStep(int nStep)
{
    CallOnUiThreadInBatch([&bar = m_dlg.m_ctrlProgress, nStep] { bar.SetStep(nStep); });
}

template <class Report>
void DialogWorkerView<Report>::SetProgress(int nPos)
{
    CallOnUiThreadInBatch([&bar = m_dlg.m_ctrlProgress, nPos] { bar.SetPos(nPos); });
}

template <class Report>
void DialogWorkerView<Report>::StepProgress()
{
    CallOnUiThreadInBatch([&bar = m_dlg.m_ctrlProgress] { bar.StepIt(); });
}

template <class Report>
void DialogWorkerView<Report>::ShowPercentage(bool bShow)
{
    CallOnUiThreadInBatch([&bar = m_dlg.m_ctrlProgress, bShow] { bar.SetShowText(bShow); });
}

template <class Report>
void DialogWorkerView<Report>::ShowAmount(const std::string& strText)
{
    CallOnUiThreadInBatch([&label = m_dlg.m_ctrlProgressLabel, strText] {
        label.SetLabel(LocaleTextToWx(strText.c_str()));
    });
}

template <class Report>
void DialogWorkerView<Report>::ShowElapsed(const std::string& strText)
{
    CallOnUiThreadInBatch([&label = m_dlg.m_ctrlTimeLabel, strText] {
        label.SetLabel(LocaleTextToWx(strText.c_str()));
    });
}

template <class Report>
void DialogWorkerView<Report>::BeginBatch()
{
    BeginUiCallBatch();
}

template <class Report>
void DialogWorkerView<Report>::EndBatch()
{
    EndUiCallBatch();
}

template class DialogWorkerView<IDownloadReport>;
template class DialogWorkerView<IConvertReport>;
template class DialogWorkerView<ICreateReport>;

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
    if (dlg.m_nCurTab == kPageDownload) {
        wxWindow* pShow = dlg.FindWindow(nShow);
        pShow->Show();
        if (bHadFocus) {
            pShow->SetFocus();
        }
    }
}

}  // namespace

void DialogDownloadView::Started()
{
    CallOnUiThread([&] { SwapDownloadButtons(m_dlg, IDC_DOWNLOAD, IDC_STOP); });
}

void DialogDownloadView::Ended(std::atomic<bool>& bDownloading)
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
            LoaderErrorBox(&m_dlg, strText);
        }
    });
}

DialogConvertView::DialogConvertView(CKX905Dlg& dlg)
    : DialogWorkerView(dlg, dlg.m_ctrlAdpcmLog),
      m_adpcmList(dlg.m_ctrlAdpcmList),
      m_fileSystemList(dlg.m_ctrlFileSystemList)
{
}

void DialogConvertView::Finished()
{
    // Redrawn with the window's next frame, which comes at once. A paint forced here (wx's
    // Update) would paint the whole dialog on the spot, before that frame's layout: the log pane
    // among it, whose view the frame brings to the run's last line.
    CallOnUiThread([&] {
        for (wxWindow* pCtrl : {static_cast<wxWindow*>(&m_dlg.m_ctrlProgress),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlProgressLabel),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlTimeLabel),
                                static_cast<wxWindow*>(&m_dlg.m_ctrlAdpcmList)}) {
            pCtrl->Refresh();
        }
    });
}

DialogCreateView::DialogCreateView(CKX905Dlg& dlg)
    : DialogWorkerView(dlg, dlg.m_ctrlFileSystemLog), m_fileSystemList(dlg.m_ctrlFileSystemList)
{
}

void DialogCreateView::HandOverImage(const std::string& strImagePath,
                                     const std::string& strAddressText)
{
    CallOnUiThread([&] {
        m_dlg.m_strDownloadPath = strImagePath;
        m_dlg.m_ctrlDownloadAddress.SetValue(LocaleTextToWx(strAddressText.c_str()));
        m_dlg.UpdateData(false);
    });
}

void DialogCreateView::Completed()
{
    CallOnUiThread([&] { m_dlg.UpdateData(true); });
}
