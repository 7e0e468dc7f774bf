// The main dialog from the keyboard alone, with real keys through the X server: what every key
// does in the address fields, and how the pages are reached.
#include "app/CKX905Dlg.h"
#include "app/ResourceIds.h"

#include "DialogFixture.h"
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

// Adds nothing to DialogFixture: m_pDlg, ShowModeless, ClickTab, ClickControl, Key and the other
// helpers used below all come from it.
class KeyboardTest : public DialogFixture {};

// The four address fields and the page each stands on.
struct AddressField {
    const char* pszName;
    Page nPage;
    int nId;
};

// Two entries stand on the Upload page, so when the test reaches the second one that page is
// already current and its tab is not clicked again.
const AddressField kAddressFields[] = {
    {"Download address", kPageDownload, IDC_DOWNLOAD_ADDRESS},
    {"Upload start", kPageUpload, IDC_UPLOAD_START},
    {"Upload end", kPageUpload, IDC_UPLOAD_END},
    {"FileSystem offset", kPageFileSystem, IDC_IMAGE_OFFSET},
};

// One key, or a character typed (an upper-case letter with Shift).
struct Stroke {
    // Either a wx key code such as WXK_HOME or a plain character such as 'X'; Key receives it
    // unchanged together with nModifiers.
    int nKey;
    int nModifiers = wxMOD_NONE;
};

// Keys given one after the other, and the text that the field must show after them.
struct KeyStep {
    const char* pszWhat;
    std::vector<Stroke> strokes;
    // The text after this step's strokes, on top of all the earlier steps, since every step works
    // on the same field and the same clipboard.
    const char* pszText;
};

// Each character becomes one stroke, with Shift added only for upper-case letters: "A1" gives
// {'A', Shift} and {'1', none}. The cast to unsigned char keeps std::isupper defined for bytes
// above 127.
std::vector<Stroke> Chars(const std::string& strChars)
{
    std::vector<Stroke> strokes;
    for (const char c : strChars) {
        strokes.push_back({c, std::isupper(static_cast<unsigned char>(c)) ? wxMOD_SHIFT : wxMOD_NONE});
    }
    return strokes;
}

// nTimes copies of the same stroke, so Repeat(WXK_RIGHT, 4, wxMOD_SHIFT) gives four Shift+Right.
// nTimes is converted to size_t, so it must not be negative.
std::vector<Stroke> Repeat(int nKey, int nTimes, int nModifiers = wxMOD_NONE)
{
    return std::vector<Stroke>(static_cast<size_t>(nTimes), Stroke{nKey, nModifiers});
}

// a is taken by value, so a chain like Keys(...) + Repeat(...) + Keys(...) appends from left to
// right and leaves every operand unchanged.
std::vector<Stroke> operator+(std::vector<Stroke> a, const std::vector<Stroke>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A braced list cannot be an operand of +, so this turns it into a vector that operator+ accepts.
std::vector<Stroke> Keys(std::initializer_list<Stroke> strokes)
{
    return strokes;
}

// Starting from "0x0000C000" with the caret where a click left it.
const std::vector<KeyStep> kAddressKeySteps = {
    {"Insert, Home, then A1: each digit takes its own place", Keys({{WXK_INSERT}, {WXK_HOME}}) + Chars("A1"),
     "0xA100C000"},
    {"one more digit after them", Chars("7"), "0xA170C000"},
    {"Insert again, End, two Backspaces", Keys({{WXK_INSERT}, {WXK_END}}) + Repeat(WXK_BACK, 2), "0xA170C0__"},
    {"Home, Delete: the first digit empties", Keys({{WXK_HOME}, {WXK_DELETE}}), "0x_170C0__"},
    {"four digits selected with Shift+Right and cut with Ctrl+X",
     Keys({{WXK_HOME}}) + Repeat(WXK_RIGHT, 4) + Repeat(WXK_RIGHT, 4, wxMOD_SHIFT) + Keys({{'X', wxMOD_CONTROL}}),
     "0x_1______"},
    {"Home, Shift+Insert pastes them from the first digit", Keys({{WXK_HOME}, {WXK_INSERT, wxMOD_SHIFT}}),
     "0x70C0____"},
    {"Insert, Home, then 9", Keys({{WXK_INSERT}, {WXK_HOME}}) + Chars("9"), "0x90C0____"},
    {"all selected and cut with Shift+Delete", Keys({{'A', wxMOD_CONTROL}, {WXK_DELETE, wxMOD_SHIFT}}),
     "0x________"},
    {"Ctrl+V pastes the whole field back", Keys({{'V', wxMOD_CONTROL}}), "0x90C0____"},
    {"letters and signs that are no digits change nothing", Keys({{WXK_HOME}}) + Chars("g-Z "), "0x90C0____"},
    {"Insert, End, then a digit where no place is left", Keys({{WXK_INSERT}, {WXK_END}}) + Chars("5"),
     "0x90C0____"},
};

// The steps depend on one another. Step five cuts the digits 70C0, Shift+Insert pastes those same
// digits, and after Shift+Delete has cut the whole field, Ctrl+V pastes all of it back.
TEST_F(KeyboardTest, EveryKeyInAnAddressFieldKeepsTheDigitsInTheirPlaces)
{
    ShowModeless();
    for (const AddressField& field : kAddressFields) {
        SCOPED_TRACE(field.pszName);
        // The tab is clicked only when the page changes, so every field starts from the page that
        // the previous field left.
        if (m_pDlg->m_nCurTab != field.nPage) {
            ClickTab(field.nPage);
        }
        auto* pField = CtrlAs<wxTextCtrl>(field.nId);
        // ChangeValue sets the starting text directly, without any key. The click that follows
        // decides only where the caret lands, and the first step's Home makes the result
        // independent of that.
        pField->ChangeValue("0x0000C000");
        ClickControl(field.nId);
        ASSERT_EQ(wxWindow::FindFocus(), pField) << "the click did not put the focus into the field";
        for (const KeyStep& step : kAddressKeySteps) {
            for (const Stroke& stroke : step.strokes) {
                Key(stroke.nKey, stroke.nModifiers);
            }
            EXPECT_EQ(pField->GetValue().ToStdString(), step.pszText)
                << "after " << step.pszWhat << "; the Download would go to another address";
        }
    }
}

// Every key that changes pages, from where it is pressed, and the page it must lead to.
struct PageKey {
    const char* pszWhat;
    int nFocus;  // the control that has the focus when the key is pressed; 0: the tab control
    Stroke stroke;
    Page nPage;
};

// The rows run in order, and each starts on the page the previous row reached, beginning at
// Download. Every nFocus control stands on the page that is current at that point, for example
// IDC_UPLOAD_START on Upload before Ctrl+Tab leads to ADPCM.
const PageKey kPageKeys[] = {
    {"Right on the tab control", 0, {WXK_RIGHT}, kPageUpload},
    {"Right again", 0, {WXK_RIGHT}, kPageAdpcm},
    {"Left", 0, {WXK_LEFT}, kPageUpload},
    {"Ctrl+Tab from an address field", IDC_UPLOAD_START, {WXK_TAB, wxMOD_CONTROL}, kPageAdpcm},
    {"Ctrl+Tab from a file list", IDC_ADPCM_LIST, {WXK_TAB, wxMOD_CONTROL}, kPageFileSystem},
    {"Ctrl+Tab on the last page goes round to the first", IDC_IMAGE_PATH, {WXK_TAB, wxMOD_CONTROL}, kPageDownload},
    {"Ctrl+Shift+Tab goes back round to the last", IDC_DOWNLOAD_PATH, {WXK_TAB, wxMOD_CONTROL | wxMOD_SHIFT}, kPageFileSystem},
    {"Ctrl+PgUp from a log pane", IDC_FILESYSTEM_LOG, {WXK_PAGEUP, wxMOD_CONTROL}, kPageAdpcm},
    {"Ctrl+PgDn from a button", IDC_CONVERT, {WXK_PAGEDOWN, wxMOD_CONTROL}, kPageFileSystem},
    {"Ctrl+PgDn from the tab control", 0, {WXK_PAGEDOWN, wxMOD_CONTROL}, kPageDownload},
};

TEST_F(KeyboardTest, TheKeyboardAloneChangesPages)
{
    ShowModeless();
    // The tab control is a tab stop: Tab from the last control of the Download page reaches it.
    FocusOn(IDC_VERIFY);
    // From IDC_VERIFY, the last control of the Download page, one Tab must reach the tab control;
    // every row with nFocus 0 relies on that.
    Key(WXK_TAB);
    ASSERT_EQ(wxWindow::FindFocus(), &m_pDlg->m_ctrlTab) << "Tab does not reach the tab control";

    for (const PageKey& key : kPageKeys) {
        SCOPED_TRACE(key.pszWhat);
        if (key.nFocus != 0) {
            FocusOn(key.nFocus);
        } else {
            m_pDlg->m_ctrlTab.SetFocus();
            // The key is sent only once the tab control really holds the focus, so Right and Left
            // go to it and not to the control focused before.
            ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == &m_pDlg->m_ctrlTab; }));
        }
        Key(key.stroke.nKey, key.stroke.nModifiers);
        EXPECT_EQ(m_pDlg->m_nCurTab, key.nPage) << "the key did not lead to the page";
        EXPECT_EQ(m_pDlg->m_ctrlTab.GetCurSel(), key.nPage);
        // One control per page stands for that page's controls; the chain picks it from the page
        // that was expected.
        EXPECT_TRUE(Ctrl(key.nPage == kPageDownload ? IDC_DOWNLOAD_PATH
                         : key.nPage == kPageUpload ? IDC_RECORD_PATH
                         : key.nPage == kPageAdpcm  ? IDC_ADPCM_LIST
                                                    : IDC_FILESYSTEM_LIST)
                        ->IsShown())
            << "the page's controls are not shown";
        wxWindow* pFocus = wxWindow::FindFocus();
        EXPECT_TRUE(pFocus != nullptr && pFocus->IsShownOnScreen())
            << "no shown control has the focus: Enter and Esc would reach nothing";
    }
}

// Twenty rows are added to each list before the dialog is shown, enough for a vertical scroll bar.
TEST_F(KeyboardTest, FileListsShowTheirScrollBarsBesideTheRows)
{
    for (CMyListCtrl* pList : {&m_pDlg->m_ctrlAdpcmList, &m_pDlg->m_ctrlFileSystemList}) {
        for (int i = 0; i < 20; ++i) {
            pList->AddItem("/data/sounds/" + std::to_string(i) + ".wav");
        }
    }
    ShowModeless();
    for (const Page nPage : {kPageAdpcm, kPageFileSystem}) {
        ClickTab(nPage);
        CMyListCtrl& list = nPage == kPageAdpcm ? m_pDlg->m_ctrlAdpcmList : m_pDlg->m_ctrlFileSystemList;
        // The list's native handle must be a GtkScrolledWindow, which the next line asserts before
        // it is cast.
        auto* pScrolled = static_cast<GtkWidget*>(list.GetHandle());
        ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(pScrolled));
        EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(GTK_SCROLLED_WINDOW(pScrolled)))
            << "page " << nPage << ": the scroll bars show only under the pointer";
        GtkWidget* pRows = gtk_bin_get_child(GTK_BIN(pScrolled));
        GtkWidget* pBar = gtk_scrolled_window_get_vscrollbar(GTK_SCROLLED_WINDOW(pScrolled));
        GtkAllocation rows;
        GtkAllocation bar;
        gtk_widget_get_allocation(pRows, &rows);
        gtk_widget_get_allocation(pBar, &bar);
        EXPECT_TRUE(gtk_widget_get_mapped(pBar)) << "page " << nPage << ": twenty rows and no scroll bar";
        // The rows must end at or left of the bar's x, so the bar stands beside them and does not
        // cover them.
        EXPECT_LE(rows.x + rows.width, bar.x) << "page " << nPage << ": the rows run under the scroll bar";
    }
}

}  // namespace
