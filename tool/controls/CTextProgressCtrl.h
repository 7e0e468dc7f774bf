// CTextProgressCtrl: the dialog's progress bar. It keeps its own range, position and step and
// paints itself: a bar from the left edge in proportion to the position, the rest in a second
// colour, and optionally the percentage "%d%%" centred, in one colour over the bar and another
// over the rest.
//
// A window of our own rather than the toolkit's gauge: the gauge is a native progress widget
// that draws itself and cannot be painted over, and this control's whole point is its drawing.
//
// Every operation belongs to the user-interface thread; workers reach it through
// CallOnUiThread. The setters work before the window exists; SetPos and StepIt need it.
#pragma once

#include <wx/colour.h>
#include <wx/control.h>

class CTextProgressCtrl : public wxControl {
public:
    // Builds the object without a window; the colours come from the system colours now and
    // do not follow later changes of them.
    CTextProgressCtrl();
    CTextProgressCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long nStyle = wxBORDER_SUNKEN);
    ~CTextProgressCtrl() override;

    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long nStyle = wxBORDER_SUNKEN);

    // Fill of the bar / of the rest. Shown from the next repaint on.
    void SetBarColour(const wxColour& crBarColour);
    void SetBkColour(const wxColour& crBkColour);

    // Stores both ends as given; neither their order nor the position is checked. Shown from
    // the next repaint on.
    void SetRange(int nLower, int nUpper);

    // Stores the amount StepIt adds; returns the previous one.
    int SetStep(int nStep);

    // Stores the position and repaints at once, but only when the bar's width in pixels
    // changes. Returns the previous position, or -1 without storing anything when the window
    // does not exist yet.
    int SetPos(int nPos);

    // SetPos with the position plus the step; returns what SetPos returned.
    int StepIt();

    // Switches the percentage text; when the value changes on an existing window the whole
    // control is invalidated and repaints at the next paint.
    void SetShowText(bool bShow);

    // Paints the control as it now stands onto dc, taken as a client area of sizeClient, through
    // an off-screen CMemDC over dc. Nothing is drawn for an empty or inverted range.
    void PaintOn(wxDC& dc, const wxSize& sizeClient) const;

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnEraseBkgnd(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    // The bar's width in pixels for a client area nClientWidth wide, as SetPos and the paint
    // compute it.
    int BarWidth(int nClientWidth) const;
    double Fraction() const;

    int m_nPos = 0;
    int m_nStep = 1;
    int m_nMax = 100;
    int m_nMin = 0;
    bool m_bShowText = false;
    int m_nBarWidth = -1;  // as last computed by SetPos; -1 when none since creation or resize
    wxColour m_crBarColour;
    wxColour m_crBkColour;
    wxColour m_crTextColour;       // the text over the rest
    wxColour m_crTextOnBarColour;  // the text over the bar

    wxDECLARE_EVENT_TABLE();
};
