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
    CallOnUiThread([&]() { m_list.RemoveRow(nId); });
}

void FileListRows::AddRow(const std::string& strPath)
{
    CallOnUiThread([&]() { m_list.AddItem(strPath); });
}
