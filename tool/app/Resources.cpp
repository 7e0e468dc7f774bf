/*
 * Decodes the PNG byte arrays built into the program into the application icon and the banner
 * bitmap.
 */
#include "app/Resources.h"

#include <wx/image.h>

#include <cstddef>

extern const unsigned char KX905_ICON_PNG[];
extern const size_t KX905_ICON_PNG_SIZE;
extern const unsigned char KX905_BANNER_PNG[];
extern const size_t KX905_BANNER_PNG_SIZE;

namespace {

wxBitmap BitmapFromPng(const unsigned char* pData, size_t nSize)
{
    // The PNG handler is registered only when none is present, so repeated loads add no duplicate
    // handler.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    return wxBitmap::NewFromPNGData(pData, nSize);
}

}  // namespace

wxIcon LoadAppIcon()
{
    wxIcon icon;
    const wxBitmap bitmap = BitmapFromPng(KX905_ICON_PNG, KX905_ICON_PNG_SIZE);
    // A failed decode leaves the icon default-constructed, that is, invalid.
    if (bitmap.IsOk()) {
        icon.CopyFromBitmap(bitmap);
    }
    return icon;
}

wxBitmap LoadBannerBitmap()
{
    return BitmapFromPng(KX905_BANNER_PNG, KX905_BANNER_PNG_SIZE);
}
