// CMyListCtrl: a numbered file list. Column "No" shows each row's index from 0, column
// "File Name" the path it was added with. Rows stay in the order they were added.
//
// All operations belong to the user-interface thread. A worker reaches a list through
// FileListRows, which carries each of its calls over as one unit.
#pragma once

#include "controls/CXTListCtrl.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct FileListRow;

class CMyListCtrl : public CXTListCtrl {
public:
    CMyListCtrl();
    CMyListCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~CMyListCtrl() override;

    // Report view, border, several rows selectable, the selection always shown, no sorting.
    bool Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // The set-up every file list gets once before it is shown: "No" (right, 30 px), "File Name"
    // (left, 500 px), then grid lines, full-row selection and flat scroll bars added to the
    // extended style. No image list.
    void SetUpColumns();

    // Appends a row numbered with the former row count, holding strPath (locale text) unchanged
    // in "File Name". Any path is taken, an empty one and one listed already included. The row
    // gets an identity that no other row of this list ever carries. Always true.
    bool AddItem(const std::string& strPath);

    // Writes each row's own index into "No" from row nFrom to the last. Nothing changes when
    // nFrom is at or past the end. Always true.
    bool Renumber(int nFrom);

    // Every row in list order: its identity and its path exactly as it was added.
    std::vector<FileListRow> TakeRows() const;

    // Deletes the row with this identity and renumbers from its index on; false when no row
    // carries it (any more).
    bool RemoveRow(uint64_t nId);

    // The path of row nRow exactly as it was added ("" for a row not added by AddItem).
    std::string GetPath(long nRow) const;

private:
    void OnDeleteItem(wxListEvent& event);
    void OnDeleteAllItems(wxListEvent& event);

    uint64_t m_nNextId = 1;
    // The paths as given, by row identity. The column shows them as window text, which could
    // not give back every byte of a path that is not valid text of the locale.
    std::unordered_map<uint64_t, std::string> m_paths;
};
