// The file list on GTK, where wx draws the list itself (its generic list control): a window
// for the header and one for the rows, with the selection, the focused row and the anchor of a
// Shift+click or Shift+arrow kept by the rows window as row indexes.
//
// The anchor is the one of these that no call of the list reaches: wx moves it only when the
// user releases the mouse over a row or moves the focus with a plain arrow key, and leaves it
// where it was when rows go. After rows below it went it names a row past the end, and the next
// Shift+click or Shift+arrow extends the selection to there: wx stops on a failed check of its
// own. So the anchor is set the way wx sets it itself, by the release of a click with Ctrl over
// the focused row, which changes nothing else: not the selection, not the focus, not the view.
// It is set when the user next holds Shift over the rows after rows went, so that a removal,
// a worker's one by one included, costs no paint.
#include "controls/CMyListCtrl.h"

#include <algorithm>

namespace {

// The window of the rows, which takes their clicks and keys: the list's own member, of a type
// that wx does not show, found among the list's children.
wxWindow* RowsWindow(wxWindow& list, const void* pMainWindow)
{
    for (wxWindow* pChild : list.GetChildren()) {
        if (static_cast<const void*>(pChild) == pMainWindow) {
            return pChild;
        }
    }
    return nullptr;
}

}  // namespace

void CMyListCtrl::AnchorSelectionAt(long nRow)
{
    wxWindow* pRows = RowsWindow(*this, m_mainWin);
    if (pRows == nullptr) {
        return;
    }
    // The rows window reads no click while its layout, and with it the scroll position, waits
    // for the next paint.
    Update();
    wxRect rect;
    if (!GetItemRect(nRow, rect)) {
        return;
    }
    wxMouseEvent release(wxEVT_LEFT_UP);
    const wxPoint pt = rect.GetPosition() - pRows->GetPosition() + wxPoint(1, rect.height / 2);
    release.m_x = pt.x;
    release.m_y = pt.y;
    release.SetControlDown(true);
    release.SetEventObject(pRows);
    release.SetId(pRows->GetId());
    pRows->GetEventHandler()->ProcessEvent(release);
    m_bAnchorMayBeStale = false;
}

void CMyListCtrl::WatchForShiftedInput()
{
    wxWindow* pRows = RowsWindow(*this, m_mainWin);
    if (pRows == nullptr) {
        return;
    }
    // Bound handlers come before the rows window's own.
    pRows->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        AnchorBeforeShiftedInput(event);
        event.Skip();
    });
    pRows->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        AnchorBeforeShiftedInput(event);
        event.Skip();
    });
}

void CMyListCtrl::AnchorBeforeShiftedInput(const wxKeyboardState& state)
{
    if (!m_bAnchorMayBeStale || !state.ShiftDown() || m_rows.empty()) {
        return;
    }
    const long nFocused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    AnchorSelectionAt(nFocused >= 0 ? nFocused : 0);
}

// The rows window draws from a scroll position of its own, counted in rows, which it keeps
// apart from the scroll bar's. Told a row count that leaves the position past the new end, it
// is not moved up with the scroll bar: after 23 rows became 5 it drew from 16 rows above the
// first, after 10,005 became 5 from 9,998 above, and after 100 became 60 from row 17, which
// left the focused last row out of view. So the view is moved while the old count still
// stands, to a place that the new count leaves as it is: a scroll within the rows there are.
void CMyListCtrl::ScrollForRowCount(long nCount, long nFocus)
{
    const long nPerPage = std::max(1, GetCountPerPage());
    const long nTop = GetViewStart().y;
    long nNewTop = std::min(nTop, std::max(0L, nCount - nPerPage));
    if (nFocus >= 0 && nFocus < nNewTop) {
        nNewTop = nFocus;
    } else if (nFocus >= nNewTop + nPerPage) {
        nNewTop = nFocus - nPerPage + 1;
    }
    if (nNewTop != nTop) {
        Scroll(-1, static_cast<int>(nNewTop));
    }
}
