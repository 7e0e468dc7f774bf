/*
 * Implements the tab control on GTK as a GtkNotebook whose pages are empty boxes with a label
 * each. Create makes the notebook and connects OnSwitchPage to run after each page switch, and
 * OnSwitchPage hands the switch to OnNotebookSwitch. The member m_bNotify is cleared while
 * InsertItem and SetCurSel change the page, so only user switches and SetCurFocus become
 * wxEVT_TCN_SELCHANGE. The other queries read the notebook directly.
 */
#include "app/CTabCtrl.h"

#include <gtk/gtk.h>

namespace {

// m_widget is the notebook made in Create, so this cast holds for every member below.
GtkNotebook* Notebook(WXWidget widget)
{
    return GTK_NOTEBOOK(widget);
}

// C linkage because GTK calls it as a signal callback; pData is the CTabCtrl given when connecting
// in Create.
extern "C" void OnSwitchPage(GtkNotebook*, GtkWidget*, guint nPage, gpointer pData)
{
    // "switch-page" comes before the notebook has made the page current; the dialog's
    // handler reads the current selection, so it is told after the switch.
    static_cast<CTabCtrl*>(pData)->OnNotebookSwitch(static_cast<int>(nPage));
}

}  // namespace

bool CTabCtrl::Create(wxWindow* pParent, wxWindowID nId, const wxPoint& pos, const wxSize& size)
{
    // The wx side of the window (parent, id, position) is set up first; when it fails, no GTK
    // widget is made.
    if (!PreCreation(pParent, pos, size) ||
        !CreateBase(pParent, nId, pos, size, wxBORDER_NONE, wxDefaultValidator, "tab")) {
        return false;
    }
    m_widget = gtk_notebook_new();
    // The extra reference keeps the notebook alive for as long as this window holds it in
    // m_widget.
    g_object_ref(m_widget);
    // Not scrollable: all tab headers are laid out in the row rather than behind arrows.
    gtk_notebook_set_scrollable(Notebook(m_widget), FALSE);
    g_signal_connect_after(m_widget, "switch-page", G_CALLBACK(OnSwitchPage), this);
    // The widget must exist before DoAddChild places it in the parent and PostCreation applies the
    // size.
    m_parent->DoAddChild(this);
    PostCreation(size);
    return true;
}

int CTabCtrl::InsertItem(int nItem, const wxString& strText)
{
    // An index equal to the count appends: with 4 tabs, 4 adds a fifth and 5 returns -1.
    if (nItem < 0 || nItem > GetItemCount()) {
        return -1;
    }
    // An empty page: nothing of it is ever drawn, the notebook only needs one per tab.
    GtkWidget* pPage = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_show(pPage);
    GtkWidget* pLabel = gtk_label_new(strText.utf8_str());
    // Inserting can make the new page current, as with the first tab of an empty notebook, and so
    // emit switch-page; the cleared flag keeps that from the dialog.
    m_bNotify = false;
    const int nIndex = gtk_notebook_insert_page(Notebook(m_widget), pPage, pLabel, nItem);
    m_bNotify = true;
    return nIndex;
}

int CTabCtrl::GetItemCount() const
{
    return gtk_notebook_get_n_pages(Notebook(m_widget));
}

int CTabCtrl::GetCurSel() const
{
    return gtk_notebook_get_current_page(Notebook(m_widget));
}

int CTabCtrl::SetCurSel(int nItem)
{
    // The old selection is read first, but an out-of-range nItem returns -1 rather than it.
    const int nBefore = GetCurSel();
    if (nItem < 0 || nItem >= GetItemCount()) {
        return -1;
    }
    m_bNotify = false;
    gtk_notebook_set_current_page(Notebook(m_widget), nItem);
    m_bNotify = true;
    return nBefore;
}

void CTabCtrl::SetCurFocus(int nItem)
{
    // m_bNotify stays set here, so the switch reaches the dialog as a user's would.
    if (nItem >= 0 && nItem < GetItemCount()) {
        gtk_notebook_set_current_page(Notebook(m_widget), nItem);
    }
}

wxString CTabCtrl::GetItemText(int nItem) const
{
    GtkWidget* pPage = gtk_notebook_get_nth_page(Notebook(m_widget), nItem);
    const gchar* pszText = pPage != nullptr ? gtk_notebook_get_tab_label_text(Notebook(m_widget), pPage) : nullptr;
    return pszText != nullptr ? wxString::FromUTF8(pszText) : wxString();
}

wxRect CTabCtrl::GetItemRect(int nItem) const
{
    GtkWidget* pPage = gtk_notebook_get_nth_page(Notebook(m_widget), nItem);
    GtkWidget* pLabel = pPage != nullptr ? gtk_notebook_get_tab_label(Notebook(m_widget), pPage) : nullptr;
    // An unmapped label, before the dialog is shown or while the notebook is hidden, has no
    // allocation to report.
    if (pLabel == nullptr || !gtk_widget_get_mapped(pLabel)) {
        return wxRect();
    }
    GtkAllocation label;
    GtkAllocation self;
    gtk_widget_get_allocation(pLabel, &label);
    // Subtracting the notebook's own origin gives client coordinates: a label at (112, 40) in a
    // notebook at (100, 30) yields (12, 10).
    gtk_widget_get_allocation(m_widget, &self);
    // Both allocations are in the coordinates of the surface they draw on, the dialog's.
    return wxRect(label.x - self.x, label.y - self.y, label.width, label.height);
}
