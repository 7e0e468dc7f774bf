/*
 * Accumulates extended-style bits, showing grid lines as the list's row and column rules.
 */
#include "controls/CXTListCtrl.h"

CXTListCtrl::CXTListCtrl() = default;

CXTListCtrl::~CXTListCtrl() = default;

void CXTListCtrl::AddExtendedStyle(unsigned long dwExStyle)
{
    m_dwExStyle |= dwExStyle;
    // Tests the stored bits, so grid lines added before the window exists appear at a later call.
    if ((m_dwExStyle & kListGridLines) != 0 && GetHandle() != nullptr) {
        const long nStyle = GetWindowStyleFlag();
        const long nRules = wxLC_HRULES | wxLC_VRULES;
        if ((nStyle & nRules) != nRules) {
            SetWindowStyleFlag(nStyle | nRules);
            Refresh();
        }
    }
}

unsigned long CXTListCtrl::GetExtendedStyle() const
{
    return m_dwExStyle;
}
