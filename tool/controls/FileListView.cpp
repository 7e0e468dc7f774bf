/*
 * Runs each IFileRows call on the user-interface thread and waits for it, so the lambdas can
 * capture arguments by reference.
 */
#include "controls/FileListView.h"

#include "controls/CMyListCtrl.h"
#include "ui/UiCall.h"

FileListView::FileListView(CMyListCtrl& list) : m_list(list)
{
}

std::vector<FileListRow> FileListView::TakeRows()
{
    std::vector<FileListRow> rows;
    CallOnUiThread([&]() { rows = m_list.TakeRows(); });
    return rows;
}

void FileListView::RemoveRow(uint64_t nId)
{
    CallOnUiThread([&]() { m_list.RemoveRow(nId); });
}

void FileListView::AddRow(const std::string& strPath)
{
    CallOnUiThread([&]() { m_list.AddItem(strPath); });
}
