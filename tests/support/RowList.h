// A file list as a run sees it, kept in memory: rows with identities, as a list gives them, and
// the identities of the rows that the run removed. onRemove plays the user, who may edit the
// list each time the run has removed a row.
#pragma once

#include "common/FileRows.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RowList : public IFileRows {
public:
    // Appends a row and returns its identity.
    uint64_t Add(const std::string& strPath)
    {
        rows.push_back({++m_nLastId, strPath});
        return m_nLastId;
    }

    std::vector<FileListRow> TakeRows() override { return rows; }
    void RemoveRow(uint64_t nId) override
    {
        removed.push_back(nId);
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [nId](const FileListRow& row) { return row.nId == nId; }),
                   rows.end());
        if (onRemove) {
            onRemove();
        }
    }
    void AddRow(const std::string& strPath) override { Add(strPath); }

    // The rows' paths, in list order.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const FileListRow& row : rows) {
            paths.push_back(row.strPath);
        }
        return paths;
    }

    std::vector<FileListRow> rows;
    std::vector<uint64_t> removed;
    std::function<void()> onRemove;

private:
    uint64_t m_nLastId = 0;
};
