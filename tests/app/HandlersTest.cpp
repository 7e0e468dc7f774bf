// The dialog's own handlers: adding and removing files in the two lists with the caption's
// change marker, the three path choosers, the flash-type buttons, the option boxes and the
// selection lists. The platform's file dialog is replaced by a chooser that answers as the
// test says; everything after the dialog is the handlers' own work.
#include "app/CKX905Dlg.h"
#include "app/FileChooser.h"
#include "app/ResourceIds.h"
#include "common/FilePatterns.h"
#include "controls/FileListRows.h"

#include "DialogFixture.h"
#include "TempFolder.h"
#include "VersionCaption.h"
#include "GuiTest.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kTitle = VersionCaption();

class HandlersTest : public DialogFixture {
protected:
    void SetUp() override { m_pDlg->SetFileChooser(&m_chooser); }

    // A choice in a selection list, as the list reports it.
    void Choose(int nId, int nEntry)
    {
        auto* pList = dynamic_cast<wxItemContainerImmutable*>(Ctrl(nId));
        ASSERT_NE(pList, nullptr);
        pList->SetSelection(nEntry);
        // A wxComboBox is a wxChoice too, but reports its own kind of event.
        wxCommandEvent event(dynamic_cast<wxComboBox*>(Ctrl(nId)) != nullptr ? wxEVT_COMBOBOX
                                                                              : wxEVT_CHOICE,
                             nId);
        event.SetEventObject(Ctrl(nId));
        event.SetInt(nEntry);
        Ctrl(nId)->HandleWindowEvent(event);
    }

    // Each row as "No|File Name".
    static std::vector<std::string> Rows(const CMyListCtrl& list)
    {
        std::vector<std::string> rows;
        for (long i = 0; i < list.GetItemCount(); ++i) {
            rows.push_back((list.GetItemText(i, 0) + "|" + list.GetItemText(i, 1)).ToStdString());
        }
        return rows;
    }

    static void Fill(CMyListCtrl& list, int nRows)
    {
        for (int i = 0; i < nRows; ++i) {
            list.AddItem("/data/f" + std::to_string(i) + ".wav");
        }
    }

    static void Select(CMyListCtrl& list, std::initializer_list<long> rows)
    {
        for (const long nRow : rows) {
            list.SetItemState(nRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
    }

    std::string Title() const { return m_pDlg->GetTitle().ToStdString(); }

    // A dialog of its own for the next case of a table.
    void NewDialog()
    {
        m_pDlg = std::make_unique<CKX905Dlg>();
        m_pDlg->SetFileChooser(&m_chooser);
    }

    // A new dialog on the screen, on the FileSystem page, whose list holds nRows files.
    CMyListCtrl& ShowFileSystemListOf(int nRows)
    {
        NewDialog();
        CMyListCtrl& list = m_pDlg->m_ctrlFileSystemList;
        Fill(list, nRows);
        ShowModeless();
        ClickTab(kPageFileSystem);
        return list;
    }

    // What Auto Move does to the rows from nFrom to the last: a worker takes them out one by one.
    static void RemoveOnWorker(CMyListCtrl& list, size_t nFrom)
    {
        FileListRows rows(list);
        OnWorker([&] {
            const std::vector<FileListRow> taken = rows.TakeRows();
            for (size_t i = nFrom; i < taken.size(); ++i) {
                rows.RemoveRow(taken[i].nId);
            }
        });
    }

    ScriptedChooser m_chooser;
};

// The two pages' lists, with their buttons and the Add dialog's filter.
struct ListPage {
    const char* pszName;
    int nAdd;
    int nRemove;
    CMyListCtrl CKX905Dlg::*pList;
    const char* pszFilter;
};

const ListPage kListPages[] = {
    {"ADPCM", IDC_ADPCM_ADD, IDC_ADPCM_REMOVE, &CKX905Dlg::m_ctrlAdpcmList,
     "Wave(PCM/ADPCM) File(*.wav)|*.wav|All FIles(*.*)|*.*"},
    {"FileSystem", IDC_FILESYSTEM_ADD, IDC_FILESYSTEM_REMOVE, &CKX905Dlg::m_ctrlFileSystemList,
     "Sound File(*)|*|All Files(*.*)|*.*"},
};

TEST_F(HandlersTest, AddAppendsEveryChosenFileInTheDialogsOrderAndMarksTheCaption)
{
    for (const ListPage& page : kListPages) {
        SCOPED_TRACE(page.pszName);
        CMyListCtrl& list = (*m_pDlg).*page.pList;
        list.AddItem("/data/old.wav");
        m_chooser.answers.push_back(std::vector<std::string>{"/snd/c.wav", "/snd/a.wav", "/snd/b.wav"});

        Press(page.nAdd);

        EXPECT_EQ(Rows(list), (std::vector<std::string>{"0|/data/old.wav", "1|/snd/c.wav",
                                                        "2|/snd/a.wav", "3|/snd/b.wav"}))
            << "the chosen files are not listed in the order the dialog gave them";
        ASSERT_FALSE(m_chooser.requests.empty());
        const FileChooserRequest& request = m_chooser.requests.back();
        EXPECT_EQ(request.strWildcard, page.pszFilter);
        EXPECT_EQ(request.strFileName, "") << "the Add dialog opens with a name filled in";
        EXPECT_EQ(request.nStyle, wxFD_OPEN | wxFD_MULTIPLE)
            << "the Add dialog is no open dialog with several files selectable";
        EXPECT_EQ(m_chooser.parents.back(), m_pDlg.get());
        EXPECT_EQ(Title(), std::string(kTitle) + " *");
    }
    EXPECT_EQ(Rows(m_pDlg->m_ctrlFileSystemList).size(), 4u) << "one page's Add reached the other list";
}

TEST_F(HandlersTest, CancelledAddChangesNothing)
{
    for (const ListPage& page : kListPages) {
        SCOPED_TRACE(page.pszName);
        CMyListCtrl& list = (*m_pDlg).*page.pList;
        Fill(list, 2);
        m_chooser.answers.push_back(std::nullopt);

        Press(page.nAdd);

        EXPECT_EQ(Rows(list), (std::vector<std::string>{"0|/data/f0.wav", "1|/data/f1.wav"}));
        EXPECT_EQ(Title(), kTitle) << "a cancelled Add marked the caption";
    }
}

TEST_F(HandlersTest, FilesAlreadyListedAreListedAgain)
{
    CMyListCtrl& list = m_pDlg->m_ctrlAdpcmList;
    m_chooser.answers.push_back(std::vector<std::string>{"/snd/a.wav", "/snd/a.wav"});
    m_chooser.answers.push_back(std::vector<std::string>{"/snd/a.wav"});
    Press(IDC_ADPCM_ADD);
    Press(IDC_ADPCM_ADD);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"0|/snd/a.wav", "1|/snd/a.wav", "2|/snd/a.wav"}));
}

TEST_F(HandlersTest, ASelectionLongerThanTheOldNameBufferIsAddedWhole)
{
    // More than 26101 characters of folder and names together.
    std::vector<std::string> paths;
    size_t nCharacters = 0;
    for (int i = 0; nCharacters <= 30000; ++i) {
        paths.push_back("/home/user/recordings/session/" + std::string(90, 'n') + std::to_string(i) + ".wav");
        nCharacters += paths.back().size() + 1;
    }
    m_chooser.answers.push_back(paths);
    Press(IDC_FILESYSTEM_ADD);
    const std::vector<FileListRow> rows = m_pDlg->m_ctrlFileSystemList.TakeRows();
    ASSERT_EQ(rows.size(), paths.size()) << "chosen files were dropped";
    EXPECT_EQ(rows.back().strPath, paths.back());
}

TEST_F(HandlersTest, RemoveDeletesTheSelectedRowsAndRenumbersTheRest)
{
    const struct {
        const char* pszName;
        std::initializer_list<long> selected;
        std::vector<std::string> left;
    } cases[] = {
        {"rows 1, 3 and 4", {1, 3, 4}, {"0|/data/f0.wav", "1|/data/f2.wav", "2|/data/f5.wav"}},
        {"every row", {0, 1, 2, 3, 4, 5}, {}},
        {"the last row", {5}, {"0|/data/f0.wav", "1|/data/f1.wav", "2|/data/f2.wav", "3|/data/f3.wav",
                               "4|/data/f4.wav"}},
    };
    for (const ListPage& page : kListPages) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(page.pszName) + ", " + c.pszName);
            NewDialog();
            CMyListCtrl& list = (*m_pDlg).*page.pList;
            Fill(list, 6);
            Select(list, c.selected);

            Press(page.nRemove);

            EXPECT_EQ(Rows(list), c.left);
            EXPECT_EQ(Title(), std::string(kTitle) + "*");
            EXPECT_EQ(list.TakeRows().size(), c.left.size());
        }
    }
}

TEST_F(HandlersTest, RemoveWithNoSelectionChangesNothing)
{
    for (const ListPage& page : kListPages) {
        CMyListCtrl& list = (*m_pDlg).*page.pList;
        Fill(list, 3);
        Press(page.nRemove);
        EXPECT_EQ(Rows(list).size(), 3u) << page.pszName;
    }
    EXPECT_EQ(Title(), kTitle) << "a Remove with nothing selected marked the caption";
}

TEST_F(HandlersTest, TheFirstEditsMarkerStaysThroughLaterEdits)
{
    const struct {
        const char* pszName;
        std::vector<int> presses;  // in order; an Add is answered with one file
        const char* pszMarked;
    } cases[] = {
        {"Add first", {IDC_ADPCM_ADD, IDC_FILESYSTEM_ADD, IDC_ADPCM_REMOVE, IDC_ADPCM_ADD}, " *"},
        {"Remove first", {IDC_FILESYSTEM_REMOVE, IDC_ADPCM_ADD, IDC_FILESYSTEM_ADD, IDC_ADPCM_REMOVE}, "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        NewDialog();
        Fill(m_pDlg->m_ctrlAdpcmList, 4);
        Fill(m_pDlg->m_ctrlFileSystemList, 4);
        for (const int nId : c.presses) {
            if (nId == IDC_ADPCM_ADD || nId == IDC_FILESYSTEM_ADD) {
                m_chooser.answers.push_back(std::vector<std::string>{"/snd/x.wav"});
            } else {
                Select(nId == IDC_ADPCM_REMOVE ? m_pDlg->m_ctrlAdpcmList : m_pDlg->m_ctrlFileSystemList, {0});
            }
            Press(nId);
            EXPECT_EQ(Title(), std::string(kTitle) + c.pszMarked) << "after pressing " << nId;
        }
    }
}

TEST_F(HandlersTest, AWorkersListEditsLeaveTheCaptionUnmarked)
{
    FileListRows adpcm(m_pDlg->m_ctrlAdpcmList);
    FileListRows fileSystem(m_pDlg->m_ctrlFileSystemList);
    m_pDlg->m_ctrlAdpcmList.AddItem("/snd/a.wav");
    OnWorker([&] {
        for (const FileListRow& row : adpcm.TakeRows()) {
            adpcm.RemoveRow(row.nId);
            fileSystem.AddRow("/snd/a.adm");
        }
    });
    EXPECT_EQ(m_pDlg->m_ctrlFileSystemList.GetItemCount(), 1);
    EXPECT_EQ(Title(), kTitle);
}

TEST_F(HandlersTest, RemoveTakesTheSelectedFilesAfterAWorkerTookRowsAboveThem)
{
    for (const ListPage& page : kListPages) {
        SCOPED_TRACE(page.pszName);
        NewDialog();
        CMyListCtrl& list = (*m_pDlg).*page.pList;
        Fill(list, 6);
        Select(list, {3, 5});
        FileListRows rows(list);
        // Auto Move takes the first two rows out while the user's selection stands.
        OnWorker([&] {
            const std::vector<FileListRow> taken = rows.TakeRows();
            rows.RemoveRow(taken[0].nId);
            rows.RemoveRow(taken[1].nId);
        });

        Press(page.nRemove);

        EXPECT_EQ(Rows(list), (std::vector<std::string>{"0|/data/f2.wav", "1|/data/f4.wav"}))
            << "Remove deleted other files than the ones the user selected";
    }
}

// How often a list laid its rows out anew for another row count: each such layout gives the
// list's vertical scroll bar another range.
class ListLayouts {
public:
    explicit ListLayouts(CMyListCtrl& list)
    {
        GtkWidget* pWidget = list.GetHandle();
        if (GTK_IS_SCROLLED_WINDOW(pWidget)) {
            m_pAdjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(pWidget));
            m_dUpper = gtk_adjustment_get_upper(m_pAdjustment);
            m_nHandler = g_signal_connect(m_pAdjustment, "changed", G_CALLBACK(OnChanged), this);
        }
    }
    ~ListLayouts()
    {
        if (m_nHandler != 0) {
            g_signal_handler_disconnect(m_pAdjustment, m_nHandler);
        }
    }
    ListLayouts(const ListLayouts&) = delete;
    ListLayouts& operator=(const ListLayouts&) = delete;

    bool Watching() const { return m_nHandler != 0; }
    int Count() const { return m_nLayouts; }

private:
    static void OnChanged(GtkAdjustment* pAdjustment, gpointer pData)
    {
        auto* pSelf = static_cast<ListLayouts*>(pData);
        const double dUpper = gtk_adjustment_get_upper(pAdjustment);
        if (dUpper != pSelf->m_dUpper) {
            pSelf->m_dUpper = dUpper;
            ++pSelf->m_nLayouts;
        }
    }

    GtkAdjustment* m_pAdjustment = nullptr;
    gulong m_nHandler = 0;
    double m_dUpper = 0.0;
    int m_nLayouts = 0;
};

// A click in the middle of row nRow of the list on the screen, with the modifiers held; the
// list scrolls the row into view first.
void ClickRow(UserInput& input, CMyListCtrl& list, long nRow, int nModifiers = wxMOD_NONE)
{
    list.EnsureVisible(nRow);
    ASSERT_TRUE(PumpUntilDrawn(list)) << "the list was not drawn with row " << nRow << " in view";
    wxRect rect;
    ASSERT_TRUE(list.GetItemRect(nRow, rect)) << "row " << nRow;
    const wxPoint pt(rect.x + 60, rect.y + rect.height / 2);
    ASSERT_TRUE(list.GetClientRect().Contains(pt)) << "row " << nRow << " is not in view";
    EXPECT_TRUE(input.Click(list.ClientToScreen(pt), nModifiers)) << "the click on row " << nRow << " did not arrive";
}

TEST_F(HandlersTest, RemovingThousandsOfSelectedRowsLaysTheListOutOnceNotForEveryRow)
{
    constexpr int kRows = 2000;
    CMyListCtrl& list = m_pDlg->m_ctrlFileSystemList;
    Fill(list, kRows);
    ShowModeless();
    ClickTab(kPageFileSystem);
    // The user's way to select them all: a click on the first row, then Shift+End.
    ClickRow(m_input, list, 0);
    Key(WXK_END, wxMOD_SHIFT);
    ASSERT_TRUE(PumpUntil([&] { return list.GetSelectedItemCount() == kRows; }))
        << list.GetSelectedItemCount() << " rows selected";
    ListLayouts layouts(list);
    ASSERT_TRUE(layouts.Watching()) << "the list has no scroll bar of its own to watch";

    Press(IDC_FILESYSTEM_REMOVE);

    EXPECT_LE(layouts.Count(), 1) << "the list laid itself out again for the removed rows one by one: with "
                                     "10,000 rows the window stands frozen for seconds";
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(Title(), std::string(kTitle) + "*");
    // What is left of the window's selection belongs to no row.
    m_pDlg->m_ctrlFileSystemList.AddItem("/snd/later.wav");
    EXPECT_EQ(list.GetSelectedItemCount(), 0) << "a row added after the Remove came selected";
}

// wx asserts by default with a box that waits for the user; here the checks are only counted.
std::vector<std::string> g_failedChecks;

void RecordFailedCheck(const wxString& strFile, int nLine, const wxString&, const wxString& strCondition,
                       const wxString&)
{
    g_failedChecks.push_back(strFile.ToStdString() + ":" + std::to_string(nLine) + ": " + strCondition.ToStdString());
}

TEST_F(HandlersTest, AfterTheLastRowsWentShiftExtendsTheSelectionFromTheFocusedRow)
{
    // Six rows, the last three of which go: by the user's Remove (a click on row 3, Shift+End),
    // or by a worker with Auto Move that takes them one by one as its files are done (after a
    // click on row 5). Either way the focus ends on what is now the last row, 2, and the
    // selection grows from there.
    const struct {
        const char* pszName;
        std::function<void(CMyListCtrl& list)> fnRemove;
    } removals[] = {
        {"Remove",
         [this](CMyListCtrl& list) {
             ClickRow(m_input, list, 3);
             Key(WXK_END, wxMOD_SHIFT);
             ASSERT_TRUE(PumpUntil([&] { return list.GetSelectedItemCount() == 3; }));
             Press(IDC_FILESYSTEM_REMOVE);
         }},
        {"worker",
         [this](CMyListCtrl& list) {
             ClickRow(m_input, list, 5);
             RemoveOnWorker(list, 3);
         }},
    };
    const struct {
        const char* pszName;
        void (*fnExtend)(UserInput& input, CMyListCtrl& list);
        long nFrom;  // the selection then runs from this row to row 2
    } extensions[] = {
        {"Shift+click on row 0", [](UserInput& input, CMyListCtrl& list) { ClickRow(input, list, 0, wxMOD_SHIFT); }, 0},
        {"Shift+Home", [](UserInput& input, CMyListCtrl&) { EXPECT_TRUE(input.Key(WXK_HOME, wxMOD_SHIFT)); }, 0},
        {"Shift+Up", [](UserInput& input, CMyListCtrl&) { EXPECT_TRUE(input.Key(WXK_UP, wxMOD_SHIFT)); }, 1},
    };
    const wxAssertHandler_t previous = wxSetAssertHandler(RecordFailedCheck);
    for (const auto& removal : removals) {
        for (const auto& c : extensions) {
            SCOPED_TRACE(std::string(removal.pszName) + ", then " + c.pszName);
            g_failedChecks.clear();
            CMyListCtrl& list = ShowFileSystemListOf(6);
            removal.fnRemove(list);
            ASSERT_EQ(list.GetItemCount(), 3);
            EXPECT_EQ(list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), 2);

            c.fnExtend(m_input, list);
            ASSERT_TRUE(PumpUntilIdle());

            EXPECT_EQ(g_failedChecks, std::vector<std::string>{})
                << "the list extended the selection from a row past its end";
            std::vector<long> selected;
            for (long nRow = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
                 nRow = list.GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
                selected.push_back(nRow);
            }
            std::vector<long> expected;
            for (long nRow = c.nFrom; nRow <= 2; ++nRow) {
                expected.push_back(nRow);
            }
            EXPECT_EQ(selected, expected);
            EXPECT_EQ(list.GetSelectedItemCount(), static_cast<int>(expected.size()))
                << "the list counts rows selected that it does not have";
        }
    }
    wxSetAssertHandler(previous);
}

// The list's window of rows, below its header: the tallest of its children.
wxWindow* RowsWindow(CMyListCtrl& list)
{
    wxWindow* pRows = nullptr;
    for (wxWindow* pChild : list.GetChildren()) {
        if (pRows == nullptr || pChild->GetSize().y > pRows->GetSize().y) {
            pRows = pChild;
        }
    }
    return pRows;
}

TEST_F(HandlersTest, AfterRowsWentTheListShowsTheFocusedRowAndNoSpacePastTheLast)
{
    // The user selects from one row to the end (a click on it, then Shift+End, which scrolls the
    // view to the end) and clicks Remove; or, with the view so at the end, a worker with Auto
    // Move takes the rows from there one by one. The rows before it stay and the focus ends on
    // the last of them: the view must show that row, not stand where the removed rows stood.
    // Where no row stays, the next files added must show. The list shows 3 rows whole.
    enum Who { kRemove, kWorker };
    const struct {
        int nRows;
        int nLeft;
        Who who;
    } cases[] = {
        {23, 5, kRemove}, {10005, 5, kRemove}, {100, 60, kRemove}, {18, 3, kRemove}, {3, 1, kRemove},
        {23, 0, kRemove}, {23, 5, kWorker},    {205, 5, kWorker}, {100, 60, kWorker}, {23, 0, kWorker},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nRows) + " rows, " + std::to_string(c.nLeft) + " left, by " +
                     (c.who == kRemove ? "Remove" : "a worker"));
        CMyListCtrl& list = ShowFileSystemListOf(c.nRows);
        ClickRow(m_input, list, c.nLeft);
        Key(WXK_END, wxMOD_SHIFT);
        ASSERT_TRUE(PumpUntil([&] { return list.GetSelectedItemCount() == c.nRows - c.nLeft; }));
        ASSERT_TRUE(PumpUntilDrawn(list));
        if (c.who == kRemove) {
            Press(IDC_FILESYSTEM_REMOVE);
        } else {
            RemoveOnWorker(list, static_cast<size_t>(c.nLeft));
        }
        ASSERT_EQ(list.GetItemCount(), c.nLeft);
        long nInView = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (c.nLeft == 0) {
            m_chooser.answers.push_back(std::vector<std::string>{"/snd/a.wav", "/snd/b.wav"});
            Press(IDC_FILESYSTEM_ADD);
            nInView = 0;
        } else {
            EXPECT_EQ(nInView, c.nLeft - 1);
        }
        ASSERT_TRUE(PumpUntilIdle());
        ASSERT_TRUE(PumpUntilDrawn(list));

        // Where the rows window draws them, in the list's own coordinates.
        wxWindow* pRows = RowsWindow(list);
        ASSERT_NE(pRows, nullptr);
        const wxRect view = pRows->GetRect();
        wxRect first, last, shown;
        ASSERT_TRUE(list.GetItemRect(0, first));
        ASSERT_TRUE(list.GetItemRect(list.GetItemCount() - 1, last));
        ASSERT_TRUE(list.GetItemRect(nInView, shown));
        EXPECT_TRUE(shown.GetTop() >= view.GetTop() && shown.GetBottom() <= view.GetBottom())
            << "row " << nInView << " stands at " << shown.GetTop() << ".." << shown.GetBottom()
            << ", out of the view at " << view.GetTop() << ".." << view.GetBottom();
        if (first.GetTop() < view.GetTop()) {
            EXPECT_LT(view.GetBottom() - last.GetBottom(), last.GetHeight())
                << "the view is scrolled past the last row, which ends at " << last.GetBottom()
                << " in a view ending at " << view.GetBottom();
        }
    }
}

// The three path choosers: button, member, field and how the dialog opens.
struct PathChooser {
    const char* pszName;
    int nOpen;
    int nField;
    std::string CKX905Dlg::*pMember;
    const char* pszFilter;
    const char* pszFileName;
    long nStyle;
    bool bAskToCreate;  // a new name is taken after a question; an existing file as it is
};

const PathChooser kPathChoosers[] = {
    {"Download", IDC_DOWNLOAD_OPEN, IDC_DOWNLOAD_PATH, &CKX905Dlg::m_strDownloadPath,
     "Download File(*.bin)|*.bin|All Files(*.*)|*.*", "", wxFD_OPEN, false},
    {"image", IDC_IMAGE_OPEN, IDC_IMAGE_PATH, &CKX905Dlg::m_strImagePath,
     "Simple FileSystem File(*.bin)|*.bin|All Files(*.*)|*.*", "sfs.bin", wxFD_SAVE, true},
    {"record", IDC_RECORD_OPEN, IDC_RECORD_PATH, &CKX905Dlg::m_strRecordPath,
     "Record File(*.bin)|*.bin|All Files(*.*)|*.*", "record.bin", wxFD_SAVE, true},
};

void PrintTo(const PathChooser& c, std::ostream* os)
{
    *os << c.pszName;
}

TEST_F(HandlersTest, OpenStoresTheChosenPathAndShowsIt)
{
    for (const PathChooser& chooser : kPathChoosers) {
        SCOPED_TRACE(chooser.pszName);
        m_chooser.answers.push_back(std::vector<std::string>{"/media/new folder/chosen.bin"});

        Press(chooser.nOpen);

        ASSERT_FALSE(m_chooser.requests.empty());
        const FileChooserRequest& request = m_chooser.requests.back();
        EXPECT_EQ(request.strWildcard, chooser.pszFilter);
        EXPECT_EQ(request.strFileName, chooser.pszFileName) << "the dialog opens with another name";
        EXPECT_EQ(request.nStyle, chooser.nStyle);
        EXPECT_EQ(request.bAskToCreate, chooser.bAskToCreate);
        EXPECT_EQ(request.nStyle & wxFD_FILE_MUST_EXIST, 0) << "the dialog insists on an existing file";
        EXPECT_EQ(request.nStyle & wxFD_OVERWRITE_PROMPT, 0) << "the dialog asks about an existing file";
        EXPECT_EQ((*m_pDlg).*chooser.pMember, "/media/new folder/chosen.bin");
        EXPECT_EQ(CtrlAs<wxTextCtrl>(chooser.nField)->GetValue(), "/media/new folder/chosen.bin")
            << "the chosen path is not shown in its field";
    }
}

TEST_F(HandlersTest, CancelledOpenLeavesMemberAndTypedTextAlone)
{
    for (const PathChooser& chooser : kPathChoosers) {
        SCOPED_TRACE(chooser.pszName);
        (*m_pDlg).*chooser.pMember = "/data/before.bin";
        CtrlAs<wxTextCtrl>(chooser.nField)->ChangeValue("/data/typed, not yet taken");
        m_chooser.answers.push_back(std::nullopt);

        Press(chooser.nOpen);

        EXPECT_EQ((*m_pDlg).*chooser.pMember, "/data/before.bin");
        EXPECT_EQ(CtrlAs<wxTextCtrl>(chooser.nField)->GetValue(), "/data/typed, not yet taken")
            << "Cancel put the member's text over the user's typing";
    }
}

// What a click on each flash-type button leaves: the flags of its page (NOR, NAND, SPI), the
// address texts, and whether the page's SPI controls show.
struct FlashTypeClick {
    const char* pszName;
    Page nPage;
    int nButton;
    FlashType nChosen;
    const char* pszStart;
    const char* pszEnd;  // null on the Download page
};

const FlashTypeClick kFlashTypeClicks[] = {
    {"Download SPI", kPageDownload, IDC_SPI_FLASH, kSpiFlash, "0x00000000", nullptr},
    {"Download NAND", kPageDownload, IDC_NAND_FLASH, kNandFlash, "0x00020000", nullptr},
    {"Download NOR", kPageDownload, IDC_NOR_FLASH, kNorFlash, "0x0000C000", nullptr},
    {"Download NOR again", kPageDownload, IDC_NOR_FLASH, kNorFlash, "0x0000C000", nullptr},
    {"Upload NOR", kPageUpload, IDC_UPLOAD_NOR_FLASH, kNorFlash, "0x0000A000", "0x00020000"},
    {"Upload SPI", kPageUpload, IDC_UPLOAD_SPI_FLASH, kSpiFlash, "0x00000000", "0x00000200"},
    {"Upload NAND", kPageUpload, IDC_UPLOAD_NAND_FLASH, kNandFlash, "0x00020000", "0x00120000"},
    {"Upload NAND again", kPageUpload, IDC_UPLOAD_NAND_FLASH, kNandFlash, "0x00020000", "0x00120000"},
    {"Upload SPI again", kPageUpload, IDC_UPLOAD_SPI_FLASH, kSpiFlash, "0x00000000", "0x00000200"},
};

TEST_F(HandlersTest, AClickedFlashTypeIsChosenAloneWithItsAddressesAndSpiControls)
{
    const int CKX905Dlg::*const downloadFlags[] = {&CKX905Dlg::m_bNorFlash, &CKX905Dlg::m_bNandFlash,
                                                   &CKX905Dlg::m_bSpiFlash};
    const int CKX905Dlg::*const uploadFlags[] = {&CKX905Dlg::m_bUploadNorFlash,
                                                 &CKX905Dlg::m_bUploadNandFlash,
                                                 &CKX905Dlg::m_bUploadSpiFlash};
    const int downloadIds[] = {IDC_NOR_FLASH, IDC_NAND_FLASH, IDC_SPI_FLASH};
    const int uploadIds[] = {IDC_UPLOAD_NOR_FLASH, IDC_UPLOAD_NAND_FLASH, IDC_UPLOAD_SPI_FLASH};

    ShowModeless();
    for (const FlashTypeClick& click : kFlashTypeClicks) {
        SCOPED_TRACE(click.pszName);
        if (m_pDlg->m_nCurTab != click.nPage) {
            ClickTab(click.nPage);
        }
        const bool bDownload = click.nPage == kPageDownload;
        CXTMaskEdit& start = bDownload ? m_pDlg->m_ctrlDownloadAddress : m_pDlg->m_ctrlUploadStart;
        // What the user typed before the click; the click replaces it, also on the button that
        // is checked already.
        start.ChangeValue("0x1234____");
        m_pDlg->m_ctrlUploadEnd.ChangeValue("0x5678____");

        ClickControl(click.nButton);

        for (int i = 0; i < 3; ++i) {
            const int nFlag = (*m_pDlg).*(bDownload ? downloadFlags : uploadFlags)[i];
            EXPECT_EQ(nFlag, i == click.nChosen ? 1 : 0) << "flag " << i;
            EXPECT_EQ(CtrlAs<wxRadioButton>((bDownload ? downloadIds : uploadIds)[i])->GetValue(),
                      i == click.nChosen)
                << "radio button " << i;
        }
        EXPECT_EQ(start.GetValue(), click.pszStart) << "the address field keeps another text";
        if (click.pszEnd != nullptr) {
            EXPECT_EQ(m_pDlg->m_ctrlUploadEnd.GetValue(), click.pszEnd);
        }
        const bool bSpi = click.nChosen == 2;
        const std::vector<int> spiIds =
            bDownload ? std::vector<int>{IDC_CHANNEL_LABEL, IDC_CHANNEL}
                      : std::vector<int>{IDC_UPLOAD_CHANNEL_LABEL, IDC_UPLOAD_DEVICE_LABEL,
                                         IDC_UPLOAD_DEVICE, IDC_UPLOAD_CHANNEL};
        for (const int nId : spiIds) {
            EXPECT_EQ(Ctrl(nId)->IsShown(), bSpi) << "SPI control " << nId;
        }
    }
}

TEST_F(HandlersTest, AFlashTypeClickTakesTheOtherSettingsAsTheyStand)
{
    CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->ChangeValue("/data/typed.bin");
    CtrlAs<wxCheckBox>(IDC_VERIFY)->SetValue(false);
    m_pDlg->m_ctrlImageOffset.ChangeValue("0x00020000");
    Press(IDC_NAND_FLASH, wxEVT_RADIOBUTTON);
    EXPECT_EQ(m_pDlg->m_strDownloadPath, "/data/typed.bin");
    EXPECT_EQ(m_pDlg->m_bVerify, 0);
    EXPECT_EQ(CtrlAs<wxTextCtrl>(IDC_DOWNLOAD_PATH)->GetValue(), "/data/typed.bin");
    EXPECT_EQ(m_pDlg->m_ctrlImageOffset.GetValue(), "0x00020000") << "a flash type changed the image base";
    EXPECT_EQ(m_pDlg->m_ctrlUploadStart.GetValue(), "0x00020000") << "a Download click changed the Upload page";
}

TEST_F(HandlersTest, AnOptionClickTakesEveryControlIntoItsMember)
{
    const struct {
        Page nPage;
        int nBox;
        int CKX905Dlg::*pFlag;
    } boxes[] = {
        {kPageDownload, IDC_VERIFY, &CKX905Dlg::m_bVerify},
        {kPageUpload, IDC_UPLOAD_VERIFY, &CKX905Dlg::m_bUploadVerify},
        {kPageAdpcm, IDC_ADPCM, &CKX905Dlg::m_bAdpcm},
        {kPageAdpcm, IDC_AUTO_MOVE_TO_FILESYSTEM, &CKX905Dlg::m_bAutoMoveToFileSystem},
        {kPageFileSystem, IDC_AUTO_MOVE, &CKX905Dlg::m_bAutoMove},
    };
    ShowModeless();
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.nBox);
        if (m_pDlg->m_nCurTab != box.nPage) {
            ClickTab(box.nPage);
        }
        const std::string strTyped = "/data/typed-" + std::to_string(box.nBox) + ".bin";
        CtrlAs<wxTextCtrl>(IDC_IMAGE_PATH)->ChangeValue(strTyped);

        ClickControl(box.nBox);
        EXPECT_EQ((*m_pDlg).*box.pFlag, 0) << "the flag did not follow its box";
        EXPECT_EQ(m_pDlg->m_strImagePath, strTyped) << "the typed image path did not reach its member";

        ClickControl(box.nBox);
        EXPECT_EQ((*m_pDlg).*box.pFlag, 1);
    }
}

TEST_F(HandlersTest, AChoiceStoresItsIndexInTheListsSortedOrder)
{
    m_pDlg->m_ctrlDownloadAddress.ChangeValue("0x00abcd00");
    Choose(IDC_CHANNEL, 1);
    EXPECT_EQ(m_pDlg->m_byChannel, 1) << "CH1 is not channel 1";
    Choose(IDC_UPLOAD_DEVICE, 2);
    EXPECT_EQ(m_pDlg->m_ctrlUploadDeviceCombo.GetString(2), "M45PE10");
    EXPECT_EQ(m_pDlg->m_byUploadDevice, 2) << "M45PE10 is not counted in the sorted order";
    Choose(IDC_UPLOAD_CHANNEL, 1);
    EXPECT_EQ(m_pDlg->m_byUploadSpiChannel, 1);
    Choose(IDC_CHANNEL, 0);
    EXPECT_EQ(m_pDlg->m_byChannel, 0);

    EXPECT_EQ(m_pDlg->m_bNorFlash, 1) << "a choice changed the flash type";
    EXPECT_EQ(m_pDlg->m_bVerify, 1);
    EXPECT_EQ(m_pDlg->m_ctrlDownloadAddress.GetValue(), "0x00abcd00") << "a choice changed an address";
}

TEST_F(HandlersTest, TypingIntoAChannelListChoosesNothing)
{
    ShowModeless();
    Choose(IDC_CHANNEL, 1);
    ClickControl(IDC_SPI_FLASH);
    ASSERT_TRUE(Ctrl(IDC_CHANNEL)->IsShown());

    ClickControl(IDC_CHANNEL);
    auto& combo = m_pDlg->m_ctrlChannelCombo;
    combo.SetInsertionPointEnd();
    Key(WXK_BACK);
    Key(WXK_BACK);
    Key(WXK_BACK);
    Key('C', wxMOD_SHIFT);
    Key('H', wxMOD_SHIFT);
    Type("0");
    EXPECT_EQ(combo.GetValue(), "CH0") << "the typing did not reach the channel list";
    EXPECT_EQ(m_pDlg->m_byChannel, 1) << "typed text changed the chosen channel";

    // Should the list report a change while no entry is chosen, nothing changes either.
    combo.SetSelection(wxNOT_FOUND);
    wxCommandEvent event(wxEVT_COMBOBOX, IDC_CHANNEL);
    event.SetEventObject(&combo);
    combo.HandleWindowEvent(event);
    EXPECT_EQ(m_pDlg->m_byChannel, 1);
}

// Ends every file dialog with Cancel before it shows, and keeps how it was set up.
class FileDialogCanceller : public wxModalDialogHook {
public:
    FileDialogCanceller() { Register(); }
    ~FileDialogCanceller() override { Unregister(); }

    struct Seen {
        wxString strWildcard;
        wxString strFileName;
        long nStyle;
        int nFilterIndex;
        wxWindow* pParent;
    };
    std::vector<Seen> seen;

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (auto* pFileDialog = dynamic_cast<wxFileDialog*>(pDialog)) {
            // A dialog of several files has no single name to ask for.
            const bool bMultiple = pFileDialog->HasFlag(wxFD_MULTIPLE);
            seen.push_back({pFileDialog->GetWildcard(), bMultiple ? wxString() : pFileDialog->GetFilename(),
                            pFileDialog->GetWindowStyle(), pFileDialog->GetFilterIndex(),
                            pFileDialog->GetParent()});
            return wxID_CANCEL;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(HandlersTest, ThePlatformsDialogOpensAsAskedAndItsCancelChangesNothing)
{
    ShowModeless();
    m_pDlg->SetFileChooser(nullptr);
    FileDialogCanceller canceller;
    m_pDlg->m_ctrlAdpcmList.AddItem("/data/kept.wav");
    CtrlAs<wxTextCtrl>(IDC_IMAGE_PATH)->ChangeValue("/data/typed.bin");

    Press(IDC_ADPCM_ADD);
    Press(IDC_IMAGE_OPEN);

    ASSERT_EQ(canceller.seen.size(), 2u) << "the buttons did not open the platform's file dialog";
    EXPECT_EQ(canceller.seen[0].strWildcard, PlatformWildcard(kListPages[0].pszFilter));
    EXPECT_EQ(canceller.seen[0].nStyle & (wxFD_OPEN | wxFD_SAVE | wxFD_MULTIPLE), wxFD_OPEN | wxFD_MULTIPLE);
    EXPECT_EQ(canceller.seen[1].strWildcard, PlatformWildcard(kPathChoosers[1].pszFilter));
    EXPECT_EQ(canceller.seen[1].strFileName, "sfs.bin");
    EXPECT_EQ(canceller.seen[1].nStyle & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT), wxFD_SAVE);
    for (const auto& dialog : canceller.seen) {
        EXPECT_EQ(dialog.nFilterIndex, 0) << "the dialog opens on another filter than the first";
        EXPECT_EQ(dialog.pParent, m_pDlg.get());
    }
    EXPECT_EQ(m_pDlg->m_ctrlAdpcmList.GetItemCount(), 1);
    EXPECT_EQ(CtrlAs<wxTextCtrl>(IDC_IMAGE_PATH)->GetValue(), "/data/typed.bin");
    EXPECT_EQ(m_pDlg->GetTitle(), kTitle);
}

// Ends every file dialog before it shows, after noting which of kNames each of its filters lets
// through, as the dialog itself would list them.
class FileDialogFilterReader : public wxModalDialogHook {
public:
    FileDialogFilterReader() { Register(); }
    ~FileDialogFilterReader() override { Unregister(); }

    static constexpr const char* kNames[] = {"a.wav", "B.WAV", "c.Wav", "d.txt", "e.bin", "F.BIN", "g.Bin", "H"};

    struct Seen {
        wxString strWildcard;
        std::vector<std::vector<std::string>> shownByFilter;
    };
    std::vector<Seen> seen;

protected:
    int Enter(wxDialog* pDialog) override
    {
        auto* pFileDialog = dynamic_cast<wxFileDialog*>(pDialog);
        if (pFileDialog == nullptr) {
            return wxID_NONE;
        }
        Seen dialog{pFileDialog->GetWildcard(), {}};
        GSList* pFilters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(pFileDialog->GetHandle()));
        for (GSList* pItem = pFilters; pItem != nullptr; pItem = pItem->next) {
            std::vector<std::string> shown;
            for (const char* pszName : kNames) {
                GtkFileFilterInfo info{};
                info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
                info.display_name = pszName;
                if (gtk_file_filter_filter(GTK_FILE_FILTER(pItem->data), &info)) {
                    shown.emplace_back(pszName);
                }
            }
            dialog.shownByFilter.push_back(shown);
        }
        g_slist_free(pFilters);
        seen.push_back(dialog);
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(HandlersTest, ThePlatformsDialogListsFilesWhateverTheCaseOfTheirNames)
{
    const std::vector<std::string> all(std::begin(FileDialogFilterReader::kNames),
                                       std::end(FileDialogFilterReader::kNames));
    const std::vector<std::string> wav = {"a.wav", "B.WAV", "c.Wav"};
    const std::vector<std::string> bin = {"e.bin", "F.BIN", "g.Bin"};
    const struct {
        int nButton;
        const char* pszWildcard;  // as wx was given it: the texts of the filters unchanged
        std::vector<std::string> firstFilterShows;
    } buttons[] = {
        {IDC_ADPCM_ADD, "Wave(PCM/ADPCM) File(*.wav)|*.wav|All FIles(*.*)|*", wav},
        {IDC_FILESYSTEM_ADD, "Sound File(*)|*|All Files(*.*)|*", all},
        {IDC_DOWNLOAD_OPEN, "Download File(*.bin)|*.bin|All Files(*.*)|*", bin},
        {IDC_IMAGE_OPEN, "Simple FileSystem File(*.bin)|*.bin|All Files(*.*)|*", bin},
        {IDC_RECORD_OPEN, "Record File(*.bin)|*.bin|All Files(*.*)|*", bin},
    };
    ShowModeless();
    m_pDlg->SetFileChooser(nullptr);
    FileDialogFilterReader reader;
    for (const auto& button : buttons) {
        SCOPED_TRACE(button.pszWildcard);
        Press(button.nButton);
        ASSERT_FALSE(reader.seen.empty()) << "the button opened no file dialog";
        const FileDialogFilterReader::Seen& dialog = reader.seen.back();
        EXPECT_EQ(dialog.strWildcard, button.pszWildcard);
        ASSERT_EQ(dialog.shownByFilter.size(), 2u);
        EXPECT_EQ(dialog.shownByFilter[0], button.firstFilterShows)
            << "the dialog hides files that Windows lists";
        EXPECT_EQ(dialog.shownByFilter[1], all) << "All Files hides files";
        reader.seen.clear();
    }
}

// Watches for the platform's file dialog, which it lets show.
class FileDialogWatcher : public wxModalDialogHook {
public:
    FileDialogWatcher() { Register(); }
    ~FileDialogWatcher() override { Unregister(); }

    wxFileDialog* pShown = nullptr;

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (auto* pFileDialog = dynamic_cast<wxFileDialog*>(pDialog)) {
            pShown = pFileDialog;
        }
        return wxID_NONE;
    }
    void Exit(wxDialog* pDialog) override
    {
        if (pDialog == pShown) {
            pShown = nullptr;
        }
    }
};

// The image and record choosers on the platform's own dialog, driven by the user's keys: a name
// that does not exist is taken only after Yes to its creation, and No returns to the dialog; an
// existing file is taken as it is, without a question; the dialog's button reads "Open"; and the
// dialog itself creates no file.
class NewFileChooserTest : public HandlersTest, public ::testing::WithParamInterface<PathChooser> {
protected:
    // Presses the page's Open button; once the dialog is on the screen, in the folder, types
    // strName into its name field and presses Enter, then runs fnAfterEnter (which may press more
    // keys). The dialog is cancelled should it not have ended by then. Returns what went wrong.
    std::string ChooseByKeys(const std::string& strFolder, const std::string& strName,
                             const std::function<std::string(wxFileDialog&)>& fnAfterEnter)
    {
        FileDialogWatcher watcher;
        std::string strFailure;
        m_pDlg->CallAfter([&] {
            if (!PumpUntil([&] { return watcher.pShown != nullptr && watcher.pShown->IsShownOnScreen(); })) {
                strFailure = "the platform's file dialog did not come on the screen";
                return;
            }
            wxFileDialog& dialog = *watcher.pShown;
            GtkWidget* pAccept = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog.GetHandle()), GTK_RESPONSE_ACCEPT);
            if (pAccept == nullptr || std::string(gtk_button_get_label(GTK_BUTTON(pAccept))) != "_Open") {
                strFailure = "the dialog's button does not read Open";
            }
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog.GetHandle()), strFolder.c_str());
            PumpEvents();
            Key('A', wxMOD_CONTROL);  // the name field has the focus: its text is replaced
            Type(strName);
            Key(WXK_RETURN);
            const std::string strAfter = fnAfterEnter(dialog);
            if (strFailure.empty()) {
                strFailure = strAfter;
            }
            // The dialog ends its modal run at once; its ShowModal returns after this call.
            if (!PumpUntil([&] { return !dialog.IsModal(); })) {
                if (strFailure.empty()) {
                    strFailure = ShownMessageBox() != nullptr ? "the dialog asked a question of its own"
                                                              : "the dialog did not end";
                }
                dialog.EndModal(wxID_CANCEL);
            }
        });
        Press(GetParam().nOpen);
        return strFailure;
    }

    std::string Member() const { return (*m_pDlg).*GetParam().pMember; }
    std::string Field() const { return CtrlAs<wxTextCtrl>(GetParam().nField)->GetValue().ToStdString(); }
};

TEST_P(NewFileChooserTest, AsksBeforeANewNameAndTakesAnExistingFileAsItIs)
{
    ShowModeless();
    m_pDlg->SetFileChooser(nullptr);
    TempFolder folder("kx905-chooser");
    ASSERT_TRUE(folder.Ok());
    std::ofstream(folder / "old.bin") << "earlier";
    BoxRecorder boxes(wxID_NO);

    // A new name: No keeps the dialog up, Enter again asks again, and Yes takes the name.
    EXPECT_EQ(ChooseByKeys(folder.Path(), "new.bin",
                           [&](wxFileDialog& dialog) -> std::string {
                               if (!PumpUntil([&] { return boxes.m_boxes.size() == 1; })) {
                                   return "no question came for a name that does not exist";
                               }
                               PumpEvents();
                               if (!dialog.IsShown() || !Member().empty()) {
                                   return "No did not return to the dialog";
                               }
                               boxes.m_nAnswer = wxID_YES;
                               Key(WXK_RETURN);
                               return {};
                           }),
              "");
    ASSERT_EQ(boxes.m_boxes.size(), 2u) << "the second Enter drew no question";
    for (const BoxRecorder::Box& box : boxes.m_boxes) {
        EXPECT_EQ(box.strText, "new.bin\nThis file does not exist.\nDo you want to create it?");
        EXPECT_NE(box.nStyle & wxYES_NO, 0);
    }
    EXPECT_EQ(Member(), folder / "new.bin");
    EXPECT_EQ(Field(), folder / "new.bin");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.bin")) << "the dialog created the file";

    // An existing file: taken as it is.
    EXPECT_EQ(ChooseByKeys(folder.Path(), "old.bin", [](wxFileDialog&) { return std::string(); }), "");
    EXPECT_EQ(boxes.m_boxes.size(), 2u) << "an existing file drew a question";
    EXPECT_EQ(Member(), folder / "old.bin");
    std::ifstream in(folder / "old.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
}

INSTANTIATE_TEST_SUITE_P(Choosers, NewFileChooserTest, ::testing::Values(kPathChoosers[1], kPathChoosers[2]),
                         [](const ::testing::TestParamInfo<PathChooser>& p) { return std::string(p.param.pszName); });

}  // namespace
