// What a worker (Download, Convert, Create) may do to the main dialog, as interfaces.
//
// The runs themselves never see a window. The dialog implements these
// interfaces; each call is carried to the user-interface thread and returns once it has been
// carried out there, so a worker sees its own calls take effect in order. Tests implement them
// with recorders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IWorkerView {
public:
    virtual ~IWorkerView() = default;

    // The application's message box: OK button, exclamation icon, modal over the dialog.
    // Returns when the user has dismissed it.
    virtual void ShowMessage(const std::string& strText) = 0;

    // The application's message box with Yes and No and the question icon. True for Yes.
    virtual bool AskYesNo(const std::string& strText) = 0;

    // CMyOutputEdit::Append on the log pane of the worker's own page.
    virtual void AppendLog(const std::string& strText) = 0;

    // The shared CTextProgressCtrl.
    virtual void ProgressSetRange(int nLower, int nUpper) = 0;
    virtual void ProgressSetStep(int nStep) = 0;
    virtual void ProgressSetPos(int nPos) = 0;
    virtual void ProgressStepIt() = 0;
    virtual void ProgressSetShowText(bool bShow) = 0;

    // Window texts of the shared size label (IDC_PROGRESS_LABEL) and time label (IDC_TIME_LABEL).
    virtual void SetSizeLabel(const std::string& strText) = 0;
    virtual void SetTimeLabel(const std::string& strText) = 0;
};

// One row of a file list as a worker sees it: the text of its "File Name" column and the
// identity that CMyListCtrl::AddItem gave the row, which no other row of that list ever carries.
struct FileListRow {
    uint64_t nId = 0;
    std::string strPath;
};

// A CMyListCtrl as a worker sees it. Each call is one unit against the user's own edits of the
// list, so a worker that took the rows at its start removes exactly the rows it means, whatever
// the user added or removed since.
class IFileListView {
public:
    virtual ~IFileListView() = default;

    // Every row, in list order, read in one step.
    virtual std::vector<FileListRow> TakeRows() = 0;

    // Deletes the row with this identity and renumbers the rows from its index on
    // (CMyListCtrl::Renumber). Does nothing when the row is no longer in the list.
    virtual void RemoveRow(uint64_t nId) = 0;

    // Appends a row (CMyListCtrl::AddItem).
    virtual void AddRow(const std::string& strPath) = 0;
};
