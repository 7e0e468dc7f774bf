// The log pane's append on GTK, where the pane is a GtkTextView in a scrolled window.
//
// Selecting text in a GtkTextView makes its buffer claim the desktop's PRIMARY selection, taking
// it from whichever program held it, and wx's select-all reads the whole text back to count it.
// So the append never selects: placing the cursor moves the caret and the selection bound
// together, which ends the user's selection without ever making one, and the insertion and the
// scrolling work at the end of the buffer only, whatever lies before it.
//
// The view's own scroll to the caret glides there over a fifth of a second and starts its glide
// anew from where it stands whenever it is asked again. A worker adds lines faster than frames
// come, so the view hardly moved during a run and caught up only at its end. So the view is put
// at the end once a frame, after the frame's layout and before it is painted, by setting its
// position outright. The view's scroll is still asked for with every line: before the frame it
// has the view measure the new lines around the caret, so that the view knows where its end is.
// A window painted on the spot between two frames (wx's Update) can show the view where the
// last frame left it; the next frame shows the end.
#include "controls/CMyOutputEdit.h"

#include <gtk/gtk.h>

namespace {

// Set on a text view from an append until the next frame has shown the end of its text.
constexpr char kShowEndPending[] = "kx905-show-end-pending";
// The frame clock whose layout phase the text view follows.
constexpr char kFollowedClock[] = "kx905-followed-clock";

// Measuring the lines that come into view can make the text taller than it was taken to be and
// leave the end below the view again. With the lines around the caret measured before the frame
// one round is enough; more than a few would mean the view never settles.
constexpr int kMeasureRounds = 8;

// Puts the end of the text, where the caret stands, in view: its line whole at the bottom, and
// sideways the caret itself.
void ShowEnd(GtkTextView* pView)
{
    GtkAdjustment* pVertical = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(pView));
    // The view measures the lines it comes to show when its position changes.
    for (int nRound = 0; nRound < kMeasureRounds; ++nRound) {
        const double dEnd = gtk_adjustment_get_upper(pVertical) - gtk_adjustment_get_page_size(pVertical);
        if (gtk_adjustment_get_value(pVertical) == dEnd) {
            break;
        }
        gtk_adjustment_set_value(pVertical, dEnd);
    }

    GtkTextBuffer* pBuffer = gtk_text_view_get_buffer(pView);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(pBuffer, &end);
    GdkRectangle caret;
    GdkRectangle visible;
    gtk_text_view_get_iter_location(pView, &end, &caret);
    gtk_text_view_get_visible_rect(pView, &visible);
    GtkAdjustment* pHorizontal = gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(pView));
    double dShift = 0.0;
    if (caret.x < visible.x) {
        dShift = caret.x - visible.x;
    } else if (caret.x + caret.width > visible.x + visible.width) {
        dShift = caret.x + caret.width - (visible.x + visible.width);
    }
    if (dShift != 0.0) {
        gtk_adjustment_set_value(pHorizontal, gtk_adjustment_get_value(pHorizontal) + dShift);
    }
}

// The frame's layout is done and its painting comes next: a view that an append left to show
// the end shows it now, unless the user has put the caret elsewhere since.
void OnFrameLayout(GdkFrameClock* pClock, gpointer pData)
{
    GtkTextView* pView = GTK_TEXT_VIEW(pData);
    // A view taken from its window meanwhile has no clock, or another one.
    if (g_object_get_data(G_OBJECT(pView), kShowEndPending) == nullptr ||
        gtk_widget_get_frame_clock(GTK_WIDGET(pView)) != pClock) {
        return;
    }
    g_object_set_data(G_OBJECT(pView), kShowEndPending, nullptr);
    GtkTextBuffer* pBuffer = gtk_text_view_get_buffer(pView);
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(pBuffer, &caret, gtk_text_buffer_get_insert(pBuffer));
    if (gtk_text_iter_is_end(&caret)) {
        ShowEnd(pView);
    }
}

// Has the next frame of the view's window show the end of its text.
void ShowEndWithNextFrame(GtkTextView* pView)
{
    GtkTextMark* pCaret = gtk_text_buffer_get_insert(gtk_text_view_get_buffer(pView));
    // The view measures the lines around the caret before the frame, for this scroll. Until the
    // view is in a window, this scroll is all there is: it waits for the view's first size, and
    // does not glide while the view is not on the screen.
    gtk_text_view_scroll_mark_onscreen(pView, pCaret);
    GdkFrameClock* pClock = gtk_widget_get_frame_clock(GTK_WIDGET(pView));
    if (pClock == nullptr) {
        return;
    }
    if (g_object_get_data(G_OBJECT(pView), kFollowedClock) != pClock) {
        g_object_set_data(G_OBJECT(pView), kFollowedClock, pClock);
        // After the window's own layout; gone with the view.
        g_signal_connect_object(pClock, "layout", G_CALLBACK(OnFrameLayout), pView, G_CONNECT_AFTER);
    }
    g_object_set_data(G_OBJECT(pView), kShowEndPending, GINT_TO_POINTER(1));
    gdk_frame_clock_request_phase(pClock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

}  // namespace

void CMyOutputEdit::ShowPosition(long nPos)
{
    GtkWidget* pWidget = GetConnectWidget();
    if (pWidget != nullptr && GTK_IS_TEXT_VIEW(pWidget)) {
        g_object_set_data(G_OBJECT(pWidget), kShowEndPending, nullptr);
    }
    wxTextCtrl::ShowPosition(nPos);
}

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
    ShowEndWithNextFrame(pView);
}
