// CMyListCtrl: a numbered file list. Column "No" shows each row's index from 0, column
// "File Name" the path it was added with. Rows stay in the order they were added.
//
// The list holds its rows itself and the window asks for the text of the rows it draws, so
// that appending a row, removing one, renumbering and finding a row by its identity cost the
// same however long the list is: "No" is the row's index at the time it is drawn, and a row
// above that leaves renumbers every row below it without touching one of them. The selection
// is the window's, by index; it moves up with its rows when a row above them goes. Many rows
// leave at once in one pass, at the cost of one row count told to the window.
//
// All operations belong to the user-interface thread. A worker reaches a list through
// FileListRows, which carries each of its calls over as one unit.
#pragma once

#include "controls/CXTListCtrl.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

struct FileListRow;

class CMyListCtrl : public CXTListCtrl {
public:
    CMyListCtrl();
    CMyListCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CMyListCtrl() override;

    // Report view, border, several rows selectable, the selection always shown, no sorting;
    // the window takes each row's texts from the list when it draws the row.
    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The set-up every file list gets once before it is shown: "No" (right, 30 px), "File Name"
    // (left, 500 px), then grid lines, full-row selection and flat scroll bars added to the
    // extended style. No image list.
    void SetUpColumns();

    // Appends a row numbered with the former row count, holding strPath (locale text) unchanged
    // in "File Name". Any path is taken, an empty one and one listed already included. The row
    // gets an identity that no other row of this list ever carries, and comes unselected. Always
    // true.
    bool AddItem(const std::string& strPath);

    // Makes "No" show each row's own index from row nFrom to the last: a text written over the
    // number there with SetItemText goes. Nothing changes when nFrom is at or past the end.
    // Always true.
    bool Renumber(int nFrom);

    // Writes strText into "No" of row nRow in place of its number, until a Renumber from nRow
    // or a row above it. Nothing happens for a row that does not exist.
    void SetItemText(long nRow, const wxString& strText);

    // Every row in list order: its identity and its path exactly as it was added.
    std::vector<FileListRow> TakeRows() const;

    // Deletes the row with this identity and renumbers from its index on; false when no row
    // carries it (any more).
    bool RemoveRow(uint64_t nId);

    // Deletes the rows at these indexes (ascending, each once; any past the end are ignored) in
    // one pass. The rows that stay keep their order, paths and identities, and a text written
    // over "No" stays with its row until a Renumber. Selected rows that stay stay selected. The
    // focused row keeps the focus; when it went, the focus passes to the row that took its
    // place, or to the last row when none did, and a Shift+click or Shift+arrow that follows
    // extends the selection from there. The view shows the focused row and, where it was
    // scrolled, scrolls up no further than it must to end with the last row.
    void RemoveRows(const std::vector<long>& rows);

    // The path of row nRow exactly as it was added ("" for a row that does not exist).
    std::string GetPath(long nRow) const;

protected:
    // What the window draws: "No" and "File Name" of row nItem, its image index (0, with no
    // image list: nothing is drawn).
    wxString OnGetItemText(long nItem, long nColumn) const override;
    int OnGetItemImage(long nItem) const override;

private:
    struct Row {
        uint64_t nId;
        std::string strPath;
    };

    void OnDeleteItem(wxListEvent& event);
    void OnDeleteAllItems(wxListEvent& event);

    // Makes the focused row nRow the row from which the window extends the selection on a
    // Shift+click or Shift+arrow. The platform's list keeps that row as an index of its own
    // that no call moves when rows go (CMyListCtrl_gtk.cpp).
    void AnchorSelectionAt(long nRow);

    // Puts the view where it is to stand once the window counts only nCount rows: no lower
    // than the page that ends with the last row, and with row nFocus in view (none for -1).
    // Called while the window still counts the rows it had, before it is told the new count
    // (CMyListCtrl_gtk.cpp).
    void ScrollForRowCount(long nCount, long nFocus);

    // After rows went the anchor may name a row past the end: the user's next Shift+click or
    // Shift+key anchors the selection at the focused row first, before the window extends it
    // (CMyListCtrl_gtk.cpp). Done then rather than at the removal, which must stay cheap for a
    // worker's removals one by one.
    void WatchForShiftedInput();
    void AnchorBeforeShiftedInput(const wxKeyboardState& state);

    // The index of the row with this identity, -1 when none carries it. Identities grow in
    // list order, since rows are only ever appended.
    long FindRow(uint64_t nId) const;

    uint64_t m_nNextId = 1;
    // Set while RemoveRow has the window delete a row: the row then shows no text.
    bool m_bRowLeaving = false;
    // Set when rows went since the anchor was last put on the focused row.
    bool m_bAnchorMayBeStale = false;
    // The rows in list order, paths as given: window text could not give back every byte of a
    // path that is not valid text of the locale.
    std::deque<Row> m_rows;
    // Texts written over "No" with SetItemText, by row identity; almost always empty.
    std::map<uint64_t, wxString> m_numberTexts;
};
