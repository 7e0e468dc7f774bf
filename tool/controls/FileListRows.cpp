/*
 * Carries each IFileRows call to the user-interface thread; TakeRows waits for its rows, while
 * removals and appends go through the batching call.
 */
#include "controls/FileListRows.h"

#include "controls/CMyListCtrl.h"
#include "ui/UiCall.h"

FileListRows::FileListRows(CMyListCtrl& list) : m_list(list)
{
}

std::vector<FileListRow> FileListRows::TakeRows()
{
    std::vector<FileListRow> rows;
    CallOnUiThread([&]() { rows = m_list.TakeRows(); });
    return rows;
}

void FileListRows::RemoveRow(uint64_t nId)
{
    // Copies its arguments, as a batched call may run after this returns.
    CallOnUiThreadInBatch([&list = m_list, nId]() { list.RemoveRow(nId); });
}

void FileListRows::AddRow(const std::string& strPath)
{
    CallOnUiThreadInBatch([&list = m_list, strPath]() { list.AddItem(strPath); });
}
