#include "controls/CMyListCtrl.h"

#include "common/RunReport.h"
#include "ui/LocaleText.h"

#include <algorithm>

CMyListCtrl::CMyListCtrl()
{
    // A row leaves the list through the list's own delete requests, whoever makes them; the
    // row kept for it goes with it.
    Bind(wxEVT_LIST_DELETE_ITEM, &CMyListCtrl::OnDeleteItem, this);
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &CMyListCtrl::OnDeleteAllItems, this);
}

CMyListCtrl::CMyListCtrl(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size)
    : CMyListCtrl()
{
    Create(pParent, nId, pos, size);
}

CMyListCtrl::~CMyListCtrl()
{
    // The base class still deletes the rows after m_rows is gone.
    Unbind(wxEVT_LIST_DELETE_ITEM, &CMyListCtrl::OnDeleteItem, this);
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &CMyListCtrl::OnDeleteAllItems, this);
}

bool CMyListCtrl::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size)
{
    if (!CXTListCtrl::Create(pParent, nId, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SIMPLE)) {
        return false;
    }
    WatchForShiftedInput();
    return true;
}

void CMyListCtrl::SetUpColumns()
{
    InsertColumn(0, "No", wxLIST_FORMAT_RIGHT, 30);
    InsertColumn(1, "File Name", wxLIST_FORMAT_LEFT, 500);
    AddExtendedStyle(kListGridLines | kListFullRowSelect | kListFlatScrollBars);
}

bool CMyListCtrl::AddItem(const std::string& strPath)
{
    const long nRow = static_cast<long>(m_rows.size());
    m_rows.push_back({m_nNextId++, strPath});
    SetItemCount(nRow + 1);
    // Once more than half the rows were selected at once, the window keeps the rows that are
    // not, and a row it gains would come selected.
    if (GetItemState(nRow, wxLIST_STATE_SELECTED) != 0) {
        SetItemState(nRow, 0, wxLIST_STATE_SELECTED);
    }
    return true;
}

bool CMyListCtrl::Renumber(int nFrom)
{
    const long nCount = static_cast<long>(m_rows.size());
    if (nFrom < 0 || nFrom >= nCount || m_numberTexts.empty()) {
        return true;
    }
    const auto first = m_numberTexts.lower_bound(m_rows[static_cast<size_t>(nFrom)].nId);
    if (first != m_numberTexts.end()) {
        m_numberTexts.erase(first, m_numberTexts.end());
        RefreshItems(nFrom, nCount - 1);
    }
    return true;
}

void CMyListCtrl::SetItemText(long nRow, const wxString& strText)
{
    if (nRow < 0 || nRow >= static_cast<long>(m_rows.size())) {
        return;
    }
    m_numberTexts[m_rows[static_cast<size_t>(nRow)].nId] = strText;
    RefreshItem(nRow);
}

std::vector<FileListRow> CMyListCtrl::TakeRows() const
{
    std::vector<FileListRow> rows;
    rows.reserve(m_rows.size());
    for (const Row& row : m_rows) {
        rows.push_back({row.nId, row.strPath});
    }
    return rows;
}

bool CMyListCtrl::RemoveRow(uint64_t nId)
{
    const long nRow = FindRow(nId);
    if (nRow < 0) {
        return false;
    }
    // The window measures the texts of a row it deletes, for columns that size themselves to
    // their widest text. These columns keep the widths they were given, so the row shows it no
    // text to measure: the measure was most of what a worker's removal cost.
    m_bRowLeaving = true;
    DeleteItem(nRow);
    m_bRowLeaving = false;
    m_bAnchorMayBeStale = true;
    Renumber(static_cast<int>(nRow));
    return true;
}

void CMyListCtrl::RemoveRows(const std::vector<long>& rows)
{
    const long nCount = static_cast<long>(m_rows.size());
    const auto end = std::lower_bound(rows.begin(), rows.end(), nCount);
    if (rows.begin() == end || rows.front() < 0) {
        return;
    }
    // How many of the removed rows stand above nRow: the rows that stay move up by as many.
    const auto goneAbove = [&](long nRow) { return std::lower_bound(rows.begin(), end, nRow) - rows.begin(); };
    const auto isGone = [&](long nRow) { return std::binary_search(rows.begin(), end, nRow); };

    // Deleting the rows one at a time through the window would have it measure each row's
    // texts and lay itself out again for each, over a millisecond a row. Told only the new
    // count, it cannot move its selection and focus, which it keeps by index, along with the
    // rows: so the ones that stay are read out of it first and given back at their new places.
    std::vector<long> keptSelected;
    for (long nRow = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
         nRow = GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (!isGone(nRow)) {
            keptSelected.push_back(nRow - goneAbove(nRow));
        }
    }
    const long nFocused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    const long nLeft = nCount - static_cast<long>(end - rows.begin());
    const long nFocus =
        nFocused >= 0 && nLeft > 0 ? std::min(nFocused - static_cast<long>(goneAbove(nFocused)), nLeft - 1) : -1;
    ScrollForRowCount(nLeft, nFocus);

    size_t nKept = static_cast<size_t>(rows.front());
    auto next = rows.begin();
    for (size_t i = nKept; i < m_rows.size(); ++i) {
        if (next != end && *next == static_cast<long>(i)) {
            m_numberTexts.erase(m_rows[i].nId);
            ++next;
        } else {
            m_rows[nKept++] = std::move(m_rows[i]);
        }
    }
    m_rows.resize(nKept);

    // Off while the window still counts the old rows, so that no row it keeps or gains later
    // comes selected; then the new count, once.
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    SetItemCount(nLeft);
    for (const long nRow : keptSelected) {
        SetItemState(nRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    if (nFocus >= 0) {
        SetItemState(nFocus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
    m_bAnchorMayBeStale = true;
}

std::string CMyListCtrl::GetPath(long nRow) const
{
    if (nRow < 0 || nRow >= static_cast<long>(m_rows.size())) {
        return std::string();
    }
    return m_rows[static_cast<size_t>(nRow)].strPath;
}

wxString CMyListCtrl::OnGetItemText(long nItem, long nColumn) const
{
    if (m_bRowLeaving || nItem < 0 || nItem >= static_cast<long>(m_rows.size())) {
        return wxString();
    }
    const Row& row = m_rows[static_cast<size_t>(nItem)];
    if (nColumn == 1) {
        return LocaleTextToWx(row.strPath.c_str());
    }
    if (!m_numberTexts.empty()) {
        const auto it = m_numberTexts.find(row.nId);
        if (it != m_numberTexts.end()) {
            return it->second;
        }
    }
    return wxString::Format("%ld", nItem);
}

int CMyListCtrl::OnGetItemImage(long) const
{
    return 0;
}

long CMyListCtrl::FindRow(uint64_t nId) const
{
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), nId,
                                     [](const Row& row, uint64_t n) { return row.nId < n; });
    if (it == m_rows.end() || it->nId != nId) {
        return -1;
    }
    return static_cast<long>(it - m_rows.begin());
}

void CMyListCtrl::OnDeleteItem(wxListEvent& event)
{
    // The window tells of the deletion before it counts the row out, and reads no row after.
    const long nRow = event.GetIndex();
    if (nRow >= 0 && nRow < static_cast<long>(m_rows.size())) {
        const auto it = m_rows.begin() + nRow;
        m_numberTexts.erase(it->nId);
        m_rows.erase(it);
    }
    event.Skip();
}

void CMyListCtrl::OnDeleteAllItems(wxListEvent& event)
{
    m_rows.clear();
    m_numberTexts.clear();
    m_bAnchorMayBeStale = true;
    event.Skip();
}
