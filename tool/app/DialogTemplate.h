// The main dialog's template: its caption, size and every control in template order, with
// positions and sizes in dialog units. Template order is the tab order; the controls are made
// from these rows when the dialog is built (CKX905Dlg).
#pragma once

#include "app/Version.h"

#include <cstddef>

enum class DlgItemKind {
    Progress,      // CTextProgressCtrl
    Label,         // static text
    Picture,       // the banner bitmap, shown at its own size
    Edit,          // single-line edit field
    PushButton,
    Radio,
    Check,
    LogPane,       // CMyOutputEdit
    AddressField,  // CXTMaskEdit
    ChannelList,   // drop-down with an edit field, sorted
    DeviceList,    // drop-down list without an edit field, sorted
    FileList,      // CMyListCtrl
    Tab,           // CTabCtrl
};

// What a row's style means, where it matters on this platform.
enum DlgItemStyle : unsigned {
    DIS_NONE = 0,
    DIS_CENTRE = 1u << 0,       // label text centred horizontally
    DIS_RIGHT = 1u << 1,        // label text right-aligned
    DIS_RADIO_GROUP = 1u << 2,  // this radio button starts a new group of radio buttons
};

struct DlgItemTemplate {
    int nId;
    DlgItemKind kind;
    const char* pszCaption;
    int x, y, cx, cy;  // dialog units
    unsigned nStyle;
};

#define KX905_TEXT_OF(x) #x
#define KX905_TEXT(x) KX905_TEXT_OF(x)

// The caption shows the version as the major number, a dot, then the minor and the patch
// number run together: "v1.25" for 1.2.5.
inline constexpr const char KX905_DIALOG_CAPTION[] =
    "KX905 Flashdesk v" KX905_TEXT(KX905_VERSION_MAJOR) "." KX905_TEXT(KX905_VERSION_MINOR)
        KX905_TEXT(KX905_VERSION_PATCH);
inline constexpr int KX905_DIALOG_CX = 180;  // client size in dialog units
inline constexpr int KX905_DIALOG_CY = 283;

// The rows of IDD_KX905_DIALOG in template order.
const DlgItemTemplate* Kx905DialogItems(size_t& nCount);
