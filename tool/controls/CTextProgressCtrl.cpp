#include "controls/CTextProgressCtrl.h"

#include "controls/CMemDC.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

wxBEGIN_EVENT_TABLE(CTextProgressCtrl, wxControl)
    EVT_ERASE_BACKGROUND(CTextProgressCtrl::OnEraseBkgnd)
    EVT_PAINT(CTextProgressCtrl::OnPaint)
    EVT_SIZE(CTextProgressCtrl::OnSize)
wxEND_EVENT_TABLE()

namespace {

// An empty range divides nothing and gets a width no real one can have, so that the first
// SetPos on it repaints and later ones do not.
constexpr int kEmptyRangeWidth = INT_MIN;

// Truncates toward zero like a plain cast, but keeps results that leave the int range (a
// position far outside the range) inside it instead of overflowing. kEmptyRangeWidth stays
// reserved for the empty range.
int TruncateToInt(double d)
{
    if (std::isnan(d)) {
        return 0;
    }
    const double dTruncated = std::trunc(d);
    if (dTruncated >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (dTruncated <= static_cast<double>(INT_MIN + 1)) {
        return INT_MIN + 1;
    }
    return static_cast<int>(dTruncated);
}

// The span between two x coordinates as a rectangle of rc's height, cut to rc: a bar that
// reaches past either edge shows as far as the control goes.
wxRect Span(const wxRect& rc, int64_t nFrom, int64_t nTo)
{
    const int64_t nLeft = std::max<int64_t>(std::min(nFrom, nTo), rc.GetLeft());
    const int64_t nRight = std::min<int64_t>(std::max(nFrom, nTo), rc.GetLeft() + int64_t{rc.width});
    if (nRight <= nLeft) {
        return wxRect(static_cast<int>(nLeft), rc.y, 0, rc.height);
    }
    return wxRect(static_cast<int>(nLeft), rc.y, static_cast<int>(nRight - nLeft), rc.height);
}

void FillSolidRect(wxDC& dc, const wxRect& rc, const wxColour& cr)
{
    if (rc.IsEmpty()) {
        return;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(cr));
    dc.DrawRectangle(rc);
}

// The text centred in rcText, drawn only inside rcClip.
void DrawClippedText(wxDC& dc, const wxString& strText, const wxRect& rcText, const wxRect& rcClip,
                     const wxColour& cr)
{
    if (rcClip.IsEmpty()) {
        return;
    }
    dc.SetClippingRegion(rcClip);
    dc.SetTextForeground(cr);
    const wxSize sizeText = dc.GetTextExtent(strText);
    dc.DrawText(strText, rcText.x + (rcText.width - sizeText.x) / 2,
                rcText.y + (rcText.height - sizeText.y) / 2);
    dc.DestroyClippingRegion();
}

}  // namespace

CTextProgressCtrl::CTextProgressCtrl()
    : m_crBarColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      m_crBkColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
      m_crTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      m_crTextOnBarColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW))
{
}

CTextProgressCtrl::CTextProgressCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                                     const wxSize& size, long nStyle)
    : CTextProgressCtrl()
{
    Create(pParent, nId, pos, size, nStyle);
}

CTextProgressCtrl::~CTextProgressCtrl() = default;

bool CTextProgressCtrl::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos,
                               const wxSize& size, long nStyle)
{
    return wxControl::Create(pParent, nId, pos, size, nStyle);
}

void CTextProgressCtrl::SetBarColour(const wxColour& crBarColour)
{
    m_crBarColour = crBarColour;
}

void CTextProgressCtrl::SetBkColour(const wxColour& crBkColour)
{
    m_crBkColour = crBkColour;
}

void CTextProgressCtrl::SetRange(int nLower, int nUpper)
{
    m_nMin = nLower;
    m_nMax = nUpper;
}

int CTextProgressCtrl::SetStep(int nStep)
{
    const int nOldStep = m_nStep;
    m_nStep = nStep;
    return nOldStep;
}

int CTextProgressCtrl::SetPos(int nPos)
{
    if (GetHandle() == nullptr) {
        return -1;
    }
    const int nOldPos = m_nPos;
    m_nPos = nPos;

    const int nBarWidth = (m_nMax == m_nMin) ? kEmptyRangeWidth : BarWidth(GetClientSize().x);
    if (nBarWidth != m_nBarWidth) {
        // Only a change of whole pixels is worth a paint: a worker steps once per unit of work.
        // The paint comes with the window's next frame, which the toolkit draws ahead of the
        // calls that workers carry over, so the bar keeps pace with a run however fast it
        // steps. A paint forced here would draw every other change waiting in the dialog (the
        // list, the labels, the log) once per pixel of the bar instead of once per frame.
        m_nBarWidth = nBarWidth;
        Refresh(true);
    }
    return nOldPos;
}

int CTextProgressCtrl::StepIt()
{
    // Wraps like the 32-bit position it stands for instead of overflowing.
    return SetPos(static_cast<int>(static_cast<unsigned>(m_nPos) + static_cast<unsigned>(m_nStep)));
}

void CTextProgressCtrl::SetShowText(bool bShow)
{
    const bool bChanged = (bShow != m_bShowText);
    m_bShowText = bShow;
    if (bChanged && GetHandle() != nullptr) {
        Refresh(true);
    }
}

double CTextProgressCtrl::Fraction() const
{
    // In 64 bits, so that ranges and positions near the ends of int cannot overflow.
    return static_cast<double>(int64_t{m_nPos} - m_nMin) / static_cast<double>(int64_t{m_nMax} - m_nMin);
}

int CTextProgressCtrl::BarWidth(int nClientWidth) const
{
    return TruncateToInt(Fraction() * static_cast<double>(nClientWidth));
}

void CTextProgressCtrl::PaintOn(wxDC& dc, const wxSize& sizeClient) const
{
    if (m_nMin >= m_nMax) {
        return;
    }
    const wxRect rc(sizeClient);
    const double dFraction = Fraction();
    const int64_t nBarRight = int64_t{rc.GetLeft()} + BarWidth(rc.width);
    const wxRect rcBar = Span(rc, rc.GetLeft(), nBarRight);
    const wxRect rcRest = Span(rc, nBarRight, int64_t{rc.GetLeft()} + rc.width);

    CMemDC memDC(&dc);
    FillSolidRect(memDC, rcBar, m_crBarColour);
    FillSolidRect(memDC, rcRest, m_crBkColour);
    if (m_bShowText) {
        const wxString strText = wxString::Format("%d%%", TruncateToInt(dFraction * 100.0));
        memDC.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // The same text twice, each pass clipped to one side of the bar's edge, so a glyph
        // that straddles the edge changes colour exactly there.
        DrawClippedText(memDC, strText, rc, rcBar, m_crTextOnBarColour);
        DrawClippedText(memDC, strText, rc, rcRest, m_crTextColour);
    }
}

wxSize CTextProgressCtrl::DoGetBestSize() const
{
    return FromDIP(wxSize(100, 20));
}

void CTextProgressCtrl::OnEraseBkgnd(wxEraseEvent& event)
{
    event.Skip();
}

void CTextProgressCtrl::OnPaint(wxPaintEvent&)
{
    // The paint context is made in every case, so every paint request is answered and none
    // comes back, not even for a range that shows nothing.
    wxPaintDC dc(this);
    PaintOn(dc, GetClientSize());
}

void CTextProgressCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    m_nBarWidth = -1;
}
