// FileListRows: a CMyListCtrl as a worker sees it (IFileRows). Each call is carried to the
// user-interface thread as one unit and returns once it has run there, so an append reads the
// row count and fills its row, and a removal deletes and renumbers, with no Add or Remove of the
// user in between. In a batch of the worker's (CallOnUiThreadInBatch) a removal or an append
// waits with the batch's other calls and has run by the batch's end.
#pragma once

#include "common/FileRows.h"

class CMyListCtrl;

class FileListRows final : public IFileRows {
public:
    // The list must outlive this object and every call made through it.
    explicit FileListRows(CMyListCtrl& list);

    std::vector<FileListRow> TakeRows() override;
    void RemoveRow(uint64_t nId) override;
    void AddRow(const std::string& strPath) override;

private:
    CMyListCtrl& m_list;
};
