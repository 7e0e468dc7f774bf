#include "app/CKX905Dlg.h"

#include "app/ClassicControlStyle.h"
#include "app/DataExchange.h"
#include "app/DialogTemplate.h"
#include "app/ResourceIds.h"
#include "app/Resources.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

namespace {

const char* const kTabTexts[] = {"Download", "Upload", "ADPCM", "FileSystem"};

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

bool CKX905Dlg::OnInitDialog()
{
    UpdateData(false);

    SetIcon(m_hIcon);

    int nTab = 0;
    for (const char* pszText : kTabTexts) {
        m_ctrlTab.InsertItem(nTab++, pszText);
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

    ShowPage(kPageDownload);
    // The first tab stop in template order takes the focus.
    FindWindow(IDC_DOWNLOAD_PATH)->SetFocus();
    return true;
}
