// The log pane's append on GTK, where the pane is a GtkTextView in a scrolled window.
//
// Selecting text in a GtkTextView makes its buffer claim the desktop's PRIMARY selection, taking
// it from whichever program held it, and wx's select-all reads the whole text back to count it.
// So the append never selects: placing the cursor moves the caret and the selection bound
// together, which ends the user's selection without ever making one, and the insertion and the
// scrolling work at the end of the buffer only, whatever lies before it.
#include "controls/CMyOutputEdit.h"

#include <gtk/gtk.h>

namespace {

// Set on a text view while a scroll to its end waits for the view's layout.
constexpr char kEndScrollPending[] = "kx905-end-scroll-pending";

// The text view measures new lines in the background, and while lines above the caret are
// unmeasured a scroll to it falls short of the end: by as much as a burst of lines is high.
// This runs once the view has measured everything (its own work runs first, at a higher
// priority) and scrolls again, unless the user has put the caret elsewhere meanwhile.
gboolean ScrollToCaretAtEnd(gpointer pData)
{
    GtkTextView* pView = GTK_TEXT_VIEW(pData);
    g_object_set_data(G_OBJECT(pView), kEndScrollPending, nullptr);
    // A pane destroyed meanwhile has no window above it any more.
    if (!gtk_widget_is_toplevel(gtk_widget_get_toplevel(GTK_WIDGET(pView)))) {
        return G_SOURCE_REMOVE;
    }
    GtkTextBuffer* pBuffer = gtk_text_view_get_buffer(pView);
    GtkTextMark* pCaret = gtk_text_buffer_get_insert(pBuffer);
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(pBuffer, &caret, pCaret);
    if (gtk_text_iter_is_end(&caret)) {
        gtk_text_view_scroll_mark_onscreen(pView, pCaret);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void CMyOutputEdit::InsertAtEnd(const wxString& strText)
{
    GtkWidget* pWidget = GetConnectWidget();
    if (IsFrozen() || pWidget == nullptr || !GTK_IS_TEXT_VIEW(pWidget)) {
        // A frozen pane shows a stand-in buffer until it thaws, and only wx reaches the real
        // one. Its calls used here select nothing either; the scrolling waits for the thaw.
        SetInsertionPointEnd();
        WriteText(strText);
        ShowPosition(GetLastPosition());
        return;
    }
    GtkTextView* pView = GTK_TEXT_VIEW(pWidget);
    GtkTextBuffer* pBuffer = gtk_text_view_get_buffer(pView);

    GtkTextIter end;
    gtk_text_buffer_get_end_iter(pBuffer, &end);
    // Where the last line left the caret it usually still stands. Placing it again would cost a
    // new measure of its line, which the view makes for every move of the caret.
    GtkTextIter caret;
    GtkTextIter bound;
    gtk_text_buffer_get_iter_at_mark(pBuffer, &caret, gtk_text_buffer_get_insert(pBuffer));
    gtk_text_buffer_get_iter_at_mark(pBuffer, &bound, gtk_text_buffer_get_selection_bound(pBuffer));
    if (!gtk_text_iter_is_end(&caret) || !gtk_text_iter_is_end(&bound)) {
        gtk_text_buffer_place_cursor(pBuffer, &end);
    }
    if (!strText.empty()) {
        // As wx's own WriteText: the program's text does not count as the user's change. The
        // text holds no NUL, so its UTF-8 form ends at the first.
        DontMarkDirtyOnNextChange();
        gtk_text_buffer_insert_at_cursor(pBuffer, strText.utf8_str(), -1);
    }
    GtkTextMark* pCaret = gtk_text_buffer_get_insert(pBuffer);
    gtk_text_view_scroll_mark_onscreen(pView, pCaret);
    if (g_object_get_data(G_OBJECT(pView), kEndScrollPending) == nullptr) {
        g_object_set_data(G_OBJECT(pView), kEndScrollPending, pView);
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, ScrollToCaretAtEnd, g_object_ref(pView),
                        g_object_unref);
    }
}
