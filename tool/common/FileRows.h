// The file lists of the dialog as a run sees them: the rows a run takes its work from, and
// moves out of and into. What the user sees of a list lives with the controls; a run knows only
// this interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row of a file list as a run sees it: the path it holds and the identity that the list
// gave the row when it was added, which no other row of that list ever carries.
struct FileListRow {
    uint64_t nId = 0;
    std::string strPath;
};

// A list of files that a run takes its work from, and that it moves rows out of and into. Each
// call is one unit against the user's own edits of the list, so a run that took the rows at its
// start removes exactly the rows it means, whatever the user added or removed since.
class IFileRows {
public:
    virtual ~IFileRows() = default;

    // Every row, in list order, read in one step.
    virtual std::vector<FileListRow> TakeRows() = 0;

    // Deletes the row with this identity and numbers the rows after it anew. Does nothing when
    // the row is no longer in the list.
    virtual void RemoveRow(uint64_t nId) = 0;

    // Appends a row.
    virtual void AddRow(const std::string& strPath) = 0;
};
