#include "controls/CMemDC.h"

#include <wx/dcprint.h>
#include <wx/graphics.h>

namespace {

bool IsPrintingDC(const wxDC& dc)
{
    return dc.IsKindOf(wxCLASSINFO(wxPrinterDC));
}

}  // namespace

CMemDC::CMemDC(wxDC* pDC) : m_pDC(pDC), m_bMemDC(!IsPrintingDC(*pDC))
{
    if (!m_bMemDC) {
        // A printer gets the drawing as it is made: there is no screen to flicker, and a
        // bitmap would print at screen resolution.
        SetGraphicsContext(wxGraphicsContext::Create(*static_cast<wxPrinterDC*>(pDC)));
        return;
    }

    pDC->GetClippingBox(m_rect);
    if (m_rect.IsEmpty()) {
        // Nothing of the target can change; drawing goes nowhere and nothing is copied.
        return;
    }
    m_bitmap.Create(m_rect.width, m_rect.height, *pDC);
    m_memDC.SelectObject(m_bitmap);
    SetGraphicsContext(wxGraphicsContext::Create(m_memDC));
    // The caller draws in the target's coordinates; the clip box's corner is the bitmap's (0, 0).
    SetLogicalOrigin(m_rect.x, m_rect.y);
}

CMemDC::~CMemDC()
{
    if (m_bMemDC && m_bitmap.IsOk()) {
        // Finish the drawing into the bitmap before it is copied.
        SetGraphicsContext(nullptr);
        m_pDC->Blit(m_rect.x, m_rect.y, m_rect.width, m_rect.height, &m_memDC, 0, 0, wxCOPY);
        m_memDC.SelectObject(wxNullBitmap);
    } else if (!m_bMemDC) {
        // Flush what went to the printer while its context is still there.
        SetGraphicsContext(nullptr);
    }
}
