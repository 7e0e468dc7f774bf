/*
 * Asks wx first and then GTK's own focus record of the top-level window.
 */
#include "app/WindowFocus.h"

#include <gtk/gtk.h>
#include <wx/window.h>

bool HoldsFocusOrNone(wxWindow& control)
{
    if (wxWindow::FindFocus() == &control) {
        return true;
    }
    auto* pWidget = static_cast<GtkWidget*>(control.GetHandle());
    GtkWidget* pTop = pWidget != nullptr ? gtk_widget_get_toplevel(pWidget) : nullptr;
    // A control with no widget, or whose top-level is not a GtkWindow, gives false.
    if (pTop == nullptr || !GTK_IS_WINDOW(pTop)) {
        return false;
    }
    GtkWidget* pFocus = gtk_window_get_focus(GTK_WINDOW(pTop));
    // A focus widget inside the control, such as one of its children, counts as the control's.
    return pFocus == nullptr || pFocus == pWidget || gtk_widget_is_ancestor(pFocus, pWidget);
}
