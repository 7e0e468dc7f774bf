// What a log pane showed the user each time it was drawn: whether the line at the end of its
// text (where the caret stands after an append) stood whole in view, and if not, how many lines
// below the last whole line shown it lay.
//
// The watch sees every draw of the pane's text on the screen, in the draw itself, so that a
// test or a benchmark learns what each frame showed rather than where the view settles later.
// It tells the frames of the window's frame clock from paints made on the spot between them (a
// wx Update of some control). User-interface thread only; the pane must outlive the watch.
#pragma once

#include <vector>

class wxTextCtrl;

class LogViewWatch {
public:
    explicit LogViewWatch(wxTextCtrl& pane);
    ~LogViewWatch();
    LogViewWatch(const LogViewWatch&) = delete;
    LogViewWatch& operator=(const LogViewWatch&) = delete;

    // What one draw showed.
    struct Draw {
        int nEndLine;       // the line of the end of the text, from 0
        int nLastWhole;     // the last line shown whole, -1 when none is
        int nLinesBehind;   // how far the end's line lay below the last whole line; 0: in view
        bool bInFrame;      // drawn by a frame of the frame clock
    };

    // Every draw of the pane's text since the watch began (or since Clear).
    const std::vector<Draw>& Draws() const { return m_draws; }
    // The most lines behind of the draws in frames, or of those on the spot.
    int MaxLinesBehind(bool bInFrame) const;
    int DrawCount(bool bInFrame) const;
    void Clear() { m_draws.clear(); }

    // The handlers' side.
    void Record(const Draw& draw) { m_draws.push_back(draw); }
    void WatchFrames(void* pClock);
    void SetInFrame(bool bInFrame) { m_bInFrame = bInFrame; }
    bool InFrame() const { return m_bInFrame; }

private:
    void* m_pView;  // the pane's GtkTextView
    unsigned long m_nDrawHandler;
    void* m_pClock = nullptr;  // its frame clock, once it has one
    unsigned long m_nFrameHandlers[2] = {};
    bool m_bInFrame = false;
    std::vector<Draw> m_draws;
};
