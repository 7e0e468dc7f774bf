// The watch on GTK, where a log pane is a GtkTextView in a scrolled window: it reads the view's
// visible rectangle and the lines in it right after the view has drawn itself, and the frame
// clock's phases tell whether a frame is being painted.
#include "LogViewWatch.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

gboolean AfterDraw(GtkWidget* pWidget, cairo_t*, gpointer pData)
{
    auto* pWatch = static_cast<LogViewWatch*>(pData);
    pWatch->WatchFrames(gtk_widget_get_frame_clock(pWidget));
    GtkTextView* pView = GTK_TEXT_VIEW(pWidget);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(pView), &end);

    GdkRectangle visible;
    gtk_text_view_get_visible_rect(pView, &visible);
    const int nBottom = visible.y + visible.height;
    GtkTextIter line;
    gtk_text_view_get_line_at_y(pView, &line, nBottom - 1, nullptr);
    int nTop = 0;
    int nHeight = 0;
    gtk_text_view_get_line_yrange(pView, &line, &nTop, &nHeight);
    int nLastWhole = gtk_text_iter_get_line(&line);
    if (nTop + nHeight > nBottom) {
        // Cut at the bottom: the whole line before it, if that one is not cut at the top.
        nLastWhole = nTop > visible.y ? nLastWhole - 1 : -1;
    }
    const int nEndLine = gtk_text_iter_get_line(&end);
    pWatch->Record({nEndLine, nLastWhole, std::max(0, nEndLine - nLastWhole), pWatch->InFrame()});
    return FALSE;
}

// A frame is painted between its before-paint and after-paint signals.
void BeforePaint(GdkFrameClock*, gpointer pData)
{
    static_cast<LogViewWatch*>(pData)->SetInFrame(true);
}

void AfterPaint(GdkFrameClock*, gpointer pData)
{
    static_cast<LogViewWatch*>(pData)->SetInFrame(false);
}

}  // namespace

LogViewWatch::LogViewWatch(wxTextCtrl& pane) : m_pView(pane.GetConnectWidget()), m_nDrawHandler(0)
{
    if (m_pView != nullptr && GTK_IS_TEXT_VIEW(m_pView)) {
        m_nDrawHandler = g_signal_connect_after(m_pView, "draw", G_CALLBACK(AfterDraw), this);
        WatchFrames(gtk_widget_get_frame_clock(GTK_WIDGET(m_pView)));
    }
}

LogViewWatch::~LogViewWatch()
{
    if (m_nDrawHandler != 0) {
        g_signal_handler_disconnect(m_pView, m_nDrawHandler);
    }
    WatchFrames(nullptr);
}

void LogViewWatch::WatchFrames(void* pClock)
{
    if (pClock == m_pClock) {
        return;
    }
    if (m_pClock != nullptr) {
        for (const unsigned long nHandler : m_nFrameHandlers) {
            g_signal_handler_disconnect(m_pClock, nHandler);
        }
        g_object_unref(m_pClock);
    }
    m_pClock = pClock;
    m_bInFrame = false;
    if (m_pClock != nullptr) {
        g_object_ref(m_pClock);
        m_nFrameHandlers[0] = g_signal_connect(m_pClock, "before-paint", G_CALLBACK(BeforePaint), this);
        m_nFrameHandlers[1] = g_signal_connect(m_pClock, "after-paint", G_CALLBACK(AfterPaint), this);
    }
}

int LogViewWatch::MaxLinesBehind(bool bInFrame) const
{
    int nMax = 0;
    for (const Draw& draw : m_draws) {
        if (draw.bInFrame == bInFrame) {
            nMax = std::max(nMax, draw.nLinesBehind);
        }
    }
    return nMax;
}

int LogViewWatch::DrawCount(bool bInFrame) const
{
    return static_cast<int>(std::count_if(m_draws.begin(), m_draws.end(),
                                          [&](const Draw& draw) { return draw.bInFrame == bInFrame; }));
}
