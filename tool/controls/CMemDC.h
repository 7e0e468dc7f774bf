// CMemDC: an off-screen drawing context that stands in for a target context while a control
// paints. Whatever is drawn into it lands in a bitmap the size of the target's clip box; when
// the object goes away the bitmap reaches the target in one block copy, so the screen never
// shows a half-drawn control. A printing target gets the drawing directly instead.
//
// Draw on the object itself, in the target's logical coordinates, and cover the whole clip
// box: a new bitmap's content is undefined and all of it is copied. The target must outlive
// the object. The memory context takes nothing from the target (font, pen, brush, colours are
// those of a fresh context).
#pragma once

#include <wx/bitmap.h>
#include <wx/dcgraph.h>
#include <wx/dcmemory.h>
#include <wx/gdicmn.h>

class CMemDC : public wxGCDC {
public:
    explicit CMemDC(wxDC* pDC);
    ~CMemDC() override;

    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

private:
    wxBitmap m_bitmap;     // the off-screen picture
    wxMemoryDC m_memDC;    // holds m_bitmap while we draw into it
    wxDC* m_pDC;           // the target, borrowed
    wxRect m_rect;         // the target's clip box, in its logical coordinates
    bool m_bMemDC;         // drawing goes off-screen: the target is not a printing context
};
