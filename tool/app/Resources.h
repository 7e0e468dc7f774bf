// The program's pictures, built into it: the application icon (IDR_MAINFRAME) and the banner
// (IDB_BANNER).
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

// The 32 x 32 application icon; an invalid icon if it cannot be read.
wxIcon LoadAppIcon();

// The 333 x 67 banner; an invalid bitmap if it cannot be read.
wxBitmap LoadBannerBitmap();
