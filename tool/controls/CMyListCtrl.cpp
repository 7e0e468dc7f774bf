#include "controls/CMyListCtrl.h"

#include "common/RunReport.h"
#include "ui/LocaleText.h"

CMyListCtrl::CMyListCtrl()
{
    // A row leaves the list through the list's own delete requests, whoever makes them; the
    // path kept for it goes with it.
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
    // The base class still deletes the rows after m_paths is gone.
    Unbind(wxEVT_LIST_DELETE_ITEM, &CMyListCtrl::OnDeleteItem, this);
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &CMyListCtrl::OnDeleteAllItems, this);
}

bool CMyListCtrl::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size)
{
    return CXTListCtrl::Create(pParent, nId, pos, size, wxLC_REPORT | wxBORDER_SIMPLE);
}

void CMyListCtrl::SetUpColumns()
{
    InsertColumn(0, "No", wxLIST_FORMAT_RIGHT, 30);
    InsertColumn(1, "File Name", wxLIST_FORMAT_LEFT, 500);
    AddExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
}

bool CMyListCtrl::AddItem(const std::string& strPath)
{
    const long nRow = GetItemCount();
    const long nItem = InsertItem(nRow, wxString::Format("%ld", nRow), 0);
    if (nItem >= 0) {
        const uint64_t nId = m_nNextId++;
        m_paths[nId] = strPath;
        SetItemPtrData(nItem, static_cast<wxUIntPtr>(nId));
        SetItem(nItem, 1, LocaleTextToWx(strPath.c_str()));
    }
    return true;
}

bool CMyListCtrl::Renumber(int nFrom)
{
    for (long i = nFrom; i < GetItemCount(); ++i) {
        SetItemText(i, wxString::Format("%ld", i));
    }
    return true;
}

std::vector<FileListRow> CMyListCtrl::TakeRows() const
{
    std::vector<FileListRow> rows;
    const long nCount = GetItemCount();
    rows.reserve(static_cast<size_t>(nCount));
    for (long i = 0; i < nCount; ++i) {
        FileListRow row;
        row.nId = static_cast<uint64_t>(GetItemData(i));
        row.strPath = GetPath(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

bool CMyListCtrl::RemoveRow(uint64_t nId)
{
    const long nRow = FindItem(-1, static_cast<wxUIntPtr>(nId));
    if (nRow < 0) {
        return false;
    }
    DeleteItem(nRow);
    Renumber(static_cast<int>(nRow));
    return true;
}

std::string CMyListCtrl::GetPath(long nRow) const
{
    const auto it = m_paths.find(static_cast<uint64_t>(GetItemData(nRow)));
    return it == m_paths.end() ? std::string() : it->second;
}

void CMyListCtrl::OnDeleteItem(wxListEvent& event)
{
    m_paths.erase(static_cast<uint64_t>(GetItemData(event.GetIndex())));
    event.Skip();
}

void CMyListCtrl::OnDeleteAllItems(wxListEvent& event)
{
    m_paths.clear();
    event.Skip();
}
