/*
 * Applies the GTK side of the classic layout. One CSS provider at application priority is added to
 * the default screen and narrows the spacing of buttons and entries. The scroll bar helpers change
 * a window's outer GtkScrolledWindow when it has one and do nothing otherwise.
 */
#include "app/ClassicControlStyle.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace {

// Zero padding for check and radio buttons, 3px inside entries, and combobox min-width 0, so a
// combo can be as narrow as its template size.
const char kCss[] =
    "checkbutton, radiobutton { padding: 0; }\n"
    "check, radio { margin: 0 3px 0 0; }\n"
    "checkbutton label, radiobutton label { margin: 0; padding: 0; }\n"
    "entry { padding-left: 3px; padding-right: 3px; }\n"
    "combobox entry { min-width: 0; }\n"
    "combobox button { padding-left: 1px; padding-right: 1px; min-width: 0; }\n";

}  // namespace

void UseClassicControlSpacing()
{
    static bool s_bDone = false;
    GdkScreen* pScreen = gdk_screen_get_default();
    // With no screen yet, s_bDone stays false, so a later call can still apply the style.
    if (s_bDone || pScreen == nullptr) {
        return;
    }
    s_bDone = true;
    GtkCssProvider* pProvider = gtk_css_provider_new();
    // Parse errors are not reported, since no error pointer is given.
    gtk_css_provider_load_from_data(pProvider, kCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(pScreen, GTK_STYLE_PROVIDER(pProvider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference, so the local one is dropped.
    g_object_unref(pProvider);
}

namespace {

// A window with scroll bars has the scrolled window around its content as its outer widget.
GtkScrolledWindow* ScrolledWindowOf(wxWindow& window)
{
    auto* pWidget = static_cast<GtkWidget*>(window.GetHandle());
    // A null handle, or one that is not a scrolled window, gives null.
    return pWidget != nullptr && GTK_IS_SCROLLED_WINDOW(pWidget) ? GTK_SCROLLED_WINDOW(pWidget) : nullptr;
}

}  // namespace

void KeepScrollBarsBeside(wxWindow& scrolled)
{
    if (GtkScrolledWindow* pScrolled = ScrolledWindowOf(scrolled)) {
        gtk_scrolled_window_set_overlay_scrolling(pScrolled, FALSE);
    }
}

void KeepScrollBarsShown(wxWindow& multiLineEdit)
{
    if (GtkScrolledWindow* pScrolled = ScrolledWindowOf(multiLineEdit)) {
        gtk_scrolled_window_set_overlay_scrolling(pScrolled, FALSE);
        // GTK_POLICY_ALWAYS for both directions keeps both bars visible even when the text fits.
        gtk_scrolled_window_set_policy(pScrolled, GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
    }
}
