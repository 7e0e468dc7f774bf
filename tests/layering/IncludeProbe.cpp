// Compiled once for each library of the tool, with that library's include directories and, in
// KX905_REACHES_<FOLDER>, whether the library links that folder. One header of each folder
// must be reachable exactly when it does; the probe of kx905app, which links them all, keeps
// the headers named here real.
//
// The transfer library's internal headers are reachable from no library of the tool, and its
// exported Ferrolink.h only from the one that binds it.

#if KX905_REACHES_COMMON != __has_include("common/TextFormat.h")
#  error "common/: reachable from a library that does not link kx905common, or not from one that does"
#endif

#if KX905_REACHES_DOWNLOAD != __has_include("download/Download.h")
#  error "download/: reachable from a library that does not link kx905download, or not from one that does"
#endif

#if KX905_REACHES_SOUND != __has_include("sound/ConvertRun.h")
#  error "sound/: reachable from a library that does not link kx905sound, or not from one that does"
#endif

#if KX905_REACHES_SFS != __has_include("sfs/CreateRun.h")
#  error "sfs/: reachable from a library that does not link kx905sfs, or not from one that does"
#endif

#if KX905_REACHES_UI != __has_include("ui/UiCall.h")
#  error "ui/: reachable from a library that does not link kx905ui, or not from one that does"
#endif

#if KX905_REACHES_CONTROLS != __has_include("controls/CMyListCtrl.h")
#  error "controls/: reachable from a library that does not link kx905controls, or not from one that does"
#endif

#if KX905_REACHES_APP != __has_include("app/CKX905Dlg.h")
#  error "app/: reachable from a library other than kx905app, or not from kx905app"
#endif

#if KX905_REACHES_FERROLINK_H != __has_include("Ferrolink.h")
#  error "Ferrolink.h: reachable from a library that does not bind the transfer library, or not from the one that does"
#endif

#if __has_include("UsbDevice.h") || __has_include("LibUsbDevice.h")
#  error "the transfer library's internal headers are reachable from the tool"
#endif
