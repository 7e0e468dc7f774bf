// CXTListCtrl: our stand-in for the window toolkit's list base that the file lists derive. Of
// that base the program uses construction, destruction and one operation: adding bits to the
// list's extended style. Everything else is the plain report-view list of wx.
#pragma once

#include <wx/listctrl.h>

// Extended list styles, in the values the program's set-up uses. Names of our own: the Windows
// headers define theirs as macros, which would rewrite these wherever both are seen.
constexpr unsigned long kListGridLines = 0x00000001;      // lines between rows and columns
constexpr unsigned long kListFullRowSelect = 0x00000020;  // a selected row is highlighted across all columns
constexpr unsigned long kListFlatScrollBars = 0x00000100; // flat scroll bars

class CXTListCtrl : public wxListCtrl {
public:
    CXTListCtrl();
    ~CXTListCtrl() override;

    // Reads the current extended style and writes it back with these bits added; no bit is
    // cleared. Grid lines become the list's row and column rules. A report-view wx list always
    // selects whole rows and has no flat scroll bars of its own, so those two bits are only
    // kept in the style.
    void AddExtendedStyle(unsigned long dwExStyle);
    unsigned long GetExtendedStyle() const;

private:
    unsigned long m_dwExStyle = 0;
};
