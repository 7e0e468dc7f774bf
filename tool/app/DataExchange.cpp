#include "app/DataExchange.h"

#include "ui/LocaleText.h"

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

wxWindow* CControlBinder::Find(int nIDC) const
{
    const auto it = m_controls.find(nIDC);
    return it != m_controls.end() ? it->second : nullptr;
}

CDataExchange::CDataExchange(wxWindow* pDlgWnd, bool bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd), m_pBinder(nullptr)
{
}

CDataExchange::CDataExchange(CControlBinder& binder)
    : m_bSaveAndValidate(false), m_pDlgWnd(nullptr), m_pBinder(&binder)
{
}

wxWindow* CDataExchange::PrepareCtrl(int nIDC) const
{
    wxWindow* pCtrl = m_pDlgWnd != nullptr ? m_pDlgWnd->FindWindow(nIDC) : nullptr;
    wxASSERT_MSG(pCtrl != nullptr, "the data exchange names a control that the dialog lacks");
    return pCtrl;
}

namespace {

// What the last exchange to the controls put into an edit field: the member's bytes, and the
// text that the field showed for them.
class ExchangedText : public wxClientData {
public:
    ExchangedText(std::string strBytes, wxString strShown)
        : m_strBytes(std::move(strBytes)), m_strShown(std::move(strShown))
    {
    }

    std::string m_strBytes;
    wxString m_strShown;
};

}  // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value)
{
    if (pDX->m_pBinder != nullptr) {
        return;
    }
    wxWindow* pCtrl = pDX->PrepareCtrl(nIDC);
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pCtrl)) {
        if (pDX->m_bSaveAndValidate) {
            // The way back from the shown text to bytes loses every byte that the locale
            // cannot show, and would name another file.
            const wxString strShown = pEdit->GetValue();
            const auto* pLast = dynamic_cast<const ExchangedText*>(pEdit->GetClientObject());
            value = pLast != nullptr && pLast->m_strShown == strShown ? pLast->m_strBytes
                                                                      : WxToLocaleText(strShown);
        } else {
            pEdit->ChangeValue(LocaleTextToWx(value.c_str()));
            pEdit->SetClientObject(new ExchangedText(value, pEdit->GetValue()));
        }
    } else if (auto* pLabel = dynamic_cast<wxStaticText*>(pCtrl)) {
        if (pDX->m_bSaveAndValidate) {
            value = WxToLocaleText(pLabel->GetLabel());
        } else {
            pLabel->SetLabel(LocaleTextToWx(value.c_str()));
        }
    }
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (pDX->m_pBinder != nullptr) {
        return;
    }
    wxWindow* pCtrl = pDX->PrepareCtrl(nIDC);
    if (auto* pCheck = dynamic_cast<wxCheckBox*>(pCtrl)) {
        if (pDX->m_bSaveAndValidate) {
            value = pCheck->GetValue() ? 1 : 0;
        } else {
            pCheck->SetValue(value != 0);
        }
    } else if (auto* pRadio = dynamic_cast<wxRadioButton*>(pCtrl)) {
        // A radio button is cleared by checking another of its group; clearing one directly
        // does nothing here. The flash-type flags always have one of a page's group set.
        if (pDX->m_bSaveAndValidate) {
            value = pRadio->GetValue() ? 1 : 0;
        } else if (value != 0) {
            pRadio->SetValue(true);
        }
    }
}

void DDX_Control(CDataExchange* pDX, int nIDC, wxWindow& rControl)
{
    if (pDX->m_pBinder != nullptr) {
        pDX->m_pBinder->Bind(nIDC, rControl);
        return;
    }
    wxASSERT_MSG(rControl.GetId() == nIDC, "a bound control was not made from its template row");
}
