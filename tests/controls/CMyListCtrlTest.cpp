// The numbered file list: its numbering through appends and deletions, the paths it keeps, and
// a worker editing it through FileListRows while the user edits it too.
#include "controls/CMyListCtrl.h"
#include "controls/FileListRows.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ShownRow {
    std::string strNo;
    std::string strFileName;
    bool operator==(const ShownRow& other) const
    {
        return strNo == other.strNo && strFileName == other.strFileName;
    }
};

std::ostream& operator<<(std::ostream& out, const ShownRow& row)
{
    return out << "{\"" << row.strNo << "\", \"" << row.strFileName << "\"}";
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pList = new CMyListCtrl(m_window.Panel(), wxID_ANY, wxPoint(10, 10), wxSize(560, 240));
        m_pList->SetUpColumns();
        m_window.Show();
    }

    std::vector<ShownRow> Shown() const
    {
        std::vector<ShownRow> rows;
        for (long i = 0; i < m_pList->GetItemCount(); ++i) {
            rows.push_back({m_pList->GetItemText(i, 0).ToStdString(),
                            m_pList->GetItemText(i, 1).ToStdString()});
        }
        return rows;
    }

    // What the Remove button does: remove the given rows, then renumber from the lowest.
    void RemoveRows(const std::vector<long>& rows)
    {
        m_pList->RemoveRows(rows);
        m_pList->Renumber(static_cast<int>(rows.front()));
    }

    void AddPaths(int nCount, const std::string& strPrefix = "/data/file")
    {
        for (int i = 0; i < nCount; ++i) {
            EXPECT_TRUE(m_pList->AddItem(strPrefix + std::to_string(i) + ".wav"));
        }
    }

    TestWindow m_window;
    CMyListCtrl* m_pList = nullptr;
};

TEST_F(ListTest, SetUpGivesTheTwoColumnsAndStyles)
{
    ASSERT_EQ(m_pList->GetColumnCount(), 2);
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    ASSERT_TRUE(m_pList->GetColumn(0, column));
    EXPECT_EQ(column.GetText(), "No");
    EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_RIGHT);
    EXPECT_EQ(m_pList->GetColumnWidth(0), 30);
    ASSERT_TRUE(m_pList->GetColumn(1, column));
    EXPECT_EQ(column.GetText(), "File Name");
    EXPECT_EQ(column.GetAlign(), wxLIST_FORMAT_LEFT);
    EXPECT_EQ(m_pList->GetColumnWidth(1), 500);

    EXPECT_EQ(m_pList->GetExtendedStyle(), kListGridLines | kListFullRowSelect | kListFlatScrollBars);
    const long nStyle = m_pList->GetWindowStyleFlag();
    EXPECT_TRUE(nStyle & wxLC_REPORT);
    EXPECT_TRUE((nStyle & wxLC_HRULES) && (nStyle & wxLC_VRULES)) << "no grid lines";
    EXPECT_FALSE(nStyle & wxLC_SINGLE_SEL) << "only one row can be selected";
    EXPECT_FALSE(nStyle & (wxLC_SORT_ASCENDING | wxLC_SORT_DESCENDING)) << "the list sorts";
    EXPECT_EQ(m_pList->GetImageList(wxIMAGE_LIST_SMALL), nullptr);
}

TEST_F(ListTest, AppendedRowsShowTheirIndexAndPath)
{
    AddPaths(11);
    const std::vector<ShownRow> rows = Shown();
    ASSERT_EQ(rows.size(), 11u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i], (ShownRow{std::to_string(i), "/data/file" + std::to_string(i) + ".wav"}));
    }
    EXPECT_EQ(rows[10].strNo, "10") << "the eleventh row";
}

TEST_F(ListTest, DuplicateAndEmptyPathsGetRowsOfTheirOwn)
{
    m_pList->AddItem("/a.wav");
    m_pList->AddItem("/a.wav");
    m_pList->AddItem("");
    EXPECT_EQ(Shown(), (std::vector<ShownRow>{{"0", "/a.wav"}, {"1", "/a.wav"}, {"2", ""}}));
    const std::vector<FileListRow> rows = m_pList->TakeRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0].nId, rows[1].nId) << "two rows of one path are one row to a worker";
    EXPECT_EQ(rows[2].strPath, "");
}

struct RemoveCase {
    const char* pszName;
    int nRows;
    std::vector<long> removed;     // ascending
    std::vector<int> formerLeft;   // the former rows that stay, in order
};

const RemoveCase kRemoveCases[] = {
    {"FirstOfFour", 4, {0}, {1, 2, 3}},
    {"OneThreeFourOfSix", 6, {1, 3, 4}, {0, 2, 5}},
    {"LastOfThree", 3, {2}, {0, 1}},
    {"All", 5, {0, 1, 2, 3, 4}, {}},
};

class ListRemoveTest : public ListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(ListRemoveTest, RenumberingFromTheLowestRemovedRowNumbersEveryRow)
{
    const RemoveCase& c = GetParam();
    AddPaths(c.nRows);
    RemoveRows(c.removed);
    std::vector<ShownRow> expected;
    for (size_t i = 0; i < c.formerLeft.size(); ++i) {
        expected.push_back({std::to_string(i), "/data/file" + std::to_string(c.formerLeft[i]) + ".wav"});
    }
    EXPECT_EQ(Shown(), expected);
    std::vector<std::string> kept;
    for (const FileListRow& row : m_pList->TakeRows()) {
        kept.push_back(row.strPath);
    }
    std::vector<std::string> shownPaths;
    for (const ShownRow& row : expected) {
        shownPaths.push_back(row.strFileName);
    }
    EXPECT_EQ(kept, shownPaths) << "a worker would read other paths than the list shows";
}

INSTANTIATE_TEST_SUITE_P(Cases, ListRemoveTest, ::testing::ValuesIn(kRemoveCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// The window's selection and focus, by index, after the Remove button's removal.
struct KeepCase {
    const char* pszName;
    int nRows;
    std::vector<long> selected;
    long nFocused;  // -1: no row has the focus
    std::vector<long> removed;
    std::vector<long> selectedAfter;
    long nFocusedAfter;
};

const KeepCase kKeepCases[] = {
    {"SelectedRowsThatStayMoveUpWithTheirRows", 8, {1, 4, 6}, 6, {0, 2, 4}, {0, 3}, 3},
    {"TheFocusPassesToTheRowThatTookItsPlace", 8, {2, 3, 4}, 3, {2, 3, 4}, {}, 2},
    {"TheFocusPassesToTheLastRowWhenNoRowFollows", 6, {3, 4, 5}, 5, {3, 4, 5}, {}, 2},
    {"NoFocusStaysNoFocus", 5, {0, 2}, -1, {0, 2}, {}, -1},
    {"AllRowsLeaveNoSelectionAndNoFocus", 4, {0, 1, 2, 3}, 0, {0, 1, 2, 3}, {}, -1},
};

class ListKeepTest : public ListTest, public ::testing::WithParamInterface<KeepCase> {};

TEST_P(ListKeepTest, RemovingRowsKeepsTheSelectionAndTheFocusOnRowsThatStay)
{
    const KeepCase& c = GetParam();
    AddPaths(c.nRows);
    for (const long nRow : c.selected) {
        m_pList->SetItemState(nRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    if (c.nFocused >= 0) {
        m_pList->SetItemState(c.nFocused, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }

    RemoveRows(c.removed);

    std::vector<long> selected;
    for (long nRow = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
         nRow = m_pList->GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        selected.push_back(nRow);
    }
    EXPECT_EQ(selected, c.selectedAfter) << "another Remove would delete other files than the user selected";
    EXPECT_EQ(m_pList->GetSelectedItemCount(), static_cast<int>(c.selectedAfter.size()));
    EXPECT_EQ(m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED), c.nFocusedAfter);
    m_pList->AddItem("/worker/a.snd");
    EXPECT_EQ(m_pList->GetSelectedItemCount(), static_cast<int>(c.selectedAfter.size()))
        << "a row added after the removal came selected";
}

INSTANTIATE_TEST_SUITE_P(Cases, ListKeepTest, ::testing::ValuesIn(kKeepCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST_F(ListTest, RenumberAtOrPastTheEndChangesNothing)
{
    AddPaths(3);
    m_pList->SetItemText(2, "x");  // a stale number that only a renumber from 2 or less would fix
    EXPECT_TRUE(m_pList->Renumber(3));
    EXPECT_TRUE(m_pList->Renumber(40));
    EXPECT_EQ(Shown()[2].strNo, "x");
    EXPECT_TRUE(m_pList->Renumber(2));
    EXPECT_EQ(Shown()[2].strNo, "2");
}

TEST_F(ListTest, RemoveRowGoesByIdentityNotByPlace)
{
    AddPaths(4);
    const std::vector<FileListRow> before = m_pList->TakeRows();
    RemoveRows({0});  // the user removes a row the worker took
    EXPECT_TRUE(m_pList->RemoveRow(before[2].nId));
    EXPECT_EQ(Shown(), (std::vector<ShownRow>{{"0", "/data/file1.wav"}, {"1", "/data/file3.wav"}}));
    EXPECT_FALSE(m_pList->RemoveRow(before[0].nId)) << "a row that is gone any more";
    EXPECT_FALSE(m_pList->RemoveRow(before[2].nId));
    EXPECT_EQ(m_pList->GetItemCount(), 2);
}

TEST_F(ListTest, IdentitiesAreNeverReused)
{
    std::set<uint64_t> seen;
    for (int nRound = 0; nRound < 3; ++nRound) {
        AddPaths(3);
        for (const FileListRow& row : m_pList->TakeRows()) {
            seen.insert(row.nId);
        }
        m_pList->DeleteAllItems();
    }
    EXPECT_EQ(seen.size(), 9u);
}

TEST_F(ListTest, KeepsEveryByteOfAPath)
{
    // Not text of the locale: the column shows what it can, the worker gets the bytes.
    const std::string strOdd = "/data/\xff\xfe\x81.wav";
    m_pList->AddItem(strOdd);
    EXPECT_EQ(m_pList->TakeRows().at(0).strPath, strOdd);
    EXPECT_FALSE(m_pList->GetItemText(0, 1).empty());
}

TEST_F(ListTest, HeaderClickLeavesTheOrder)
{
    m_pList->AddItem("/b.wav");
    m_pList->AddItem("/a.wav");
    m_pList->AddItem("/c.wav");
    const std::vector<ShownRow> before = Shown();
    int nHeaderClicks = 0;
    m_pList->Bind(wxEVT_LIST_COL_CLICK, [&](wxListEvent& event) {
        ++nHeaderClicks;
        event.Skip();
    });
    UserInput input;
    for (const wxPoint& ptHeader : {wxPoint(15, 8), wxPoint(200, 8)}) {
        input.Click(m_pList->ClientToScreen(ptHeader));
    }
    ASSERT_EQ(nHeaderClicks, 2) << "the clicks missed the column headers";
    EXPECT_EQ(Shown(), before);
}

// The selected rows, as the Remove button finds them.
std::vector<std::string> SelectedPaths(const CMyListCtrl& list)
{
    std::vector<std::string> paths;
    for (long nRow = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); nRow >= 0;
         nRow = list.GetNextItem(nRow, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        paths.push_back(list.GetPath(nRow));
    }
    return paths;
}

TEST_F(ListTest, TheSelectionStaysOnItsRowsWhenRowsAboveThemGo)
{
    AddPaths(8);
    const std::vector<FileListRow> rows = m_pList->TakeRows();
    for (const long nRow : {3L, 5L, 6L}) {
        m_pList->SetItemState(nRow, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    EXPECT_TRUE(m_pList->RemoveRow(rows[0].nId));  // a worker with Auto Move, from the top
    EXPECT_TRUE(m_pList->RemoveRow(rows[4].nId));  // and a row between the selected ones

    EXPECT_EQ(SelectedPaths(*m_pList),
              (std::vector<std::string>{"/data/file3.wav", "/data/file5.wav", "/data/file6.wav"}))
        << "a Remove now would delete other files than the user selected";
    EXPECT_EQ(Shown()[1], (ShownRow{"1", "/data/file2.wav"}));
    EXPECT_EQ(Shown()[3], (ShownRow{"3", "/data/file5.wav"}));
}

TEST_F(ListTest, ARowAddedAfterEverythingWasSelectedComesUnselected)
{
    AddPaths(6);
    m_pList->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);  // select all
    ASSERT_EQ(m_pList->GetSelectedItemCount(), 6);

    m_pList->AddItem("/worker/a.snd");  // Convert moving a file in meanwhile
    m_pList->AddItem("/worker/b.snd");

    EXPECT_EQ(m_pList->GetSelectedItemCount(), 6)
        << "a Remove would also delete the files the worker added after the user's selection";
    EXPECT_EQ(SelectedPaths(*m_pList).back(), "/data/file5.wav");
}

TEST_F(ListTest, IdentitiesStillFindTheirRowsAfterManyRemovals)
{
    // A long Auto Move run from the top while rows keep coming in at the end, and the user
    // removing rows here and there: each identity goes on naming its own row.
    AddPaths(300);
    const std::vector<FileListRow> taken = m_pList->TakeRows();
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(m_pList->RemoveRow(taken[static_cast<size_t>(i)].nId)) << "row " << i;
        m_pList->AddItem("/later/" + std::to_string(i) + ".snd");
        if (i % 50 == 49) {
            m_pList->DeleteItem(m_pList->GetItemCount() / 2);
        }
    }
    const std::vector<FileListRow> left = m_pList->TakeRows();
    ASSERT_EQ(left.size(), 296u);
    for (size_t i = 1; i < left.size(); ++i) {
        ASSERT_LT(left[i - 1].nId, left[i].nId) << "identities out of list order at row " << i;
    }
    std::set<uint64_t> everId;
    for (const FileListRow& row : taken) {
        everId.insert(row.nId);
    }
    for (const FileListRow& row : left) {
        if (row.strPath.rfind("/later/", 0) == 0) {
            EXPECT_TRUE(everId.insert(row.nId).second) << "an identity came back for " << row.strPath;
        }
    }
    // Removing by identity from the bottom, the middle and the top takes exactly that row.
    for (const size_t nAt : {left.size() - 1, left.size() / 2, size_t{0}}) {
        std::vector<FileListRow> expected = m_pList->TakeRows();
        const auto it = std::find_if(expected.begin(), expected.end(),
                                     [&](const FileListRow& row) { return row.nId == left[nAt].nId; });
        ASSERT_NE(it, expected.end());
        expected.erase(it);
        ASSERT_TRUE(m_pList->RemoveRow(left[nAt].nId));
        const std::vector<FileListRow> after = m_pList->TakeRows();
        const std::vector<ShownRow> shown = Shown();
        ASSERT_EQ(after.size(), expected.size());
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(after[i].nId, expected[i].nId) << "the removal of row " << nAt << " took row " << i;
            ASSERT_EQ(shown[i], (ShownRow{std::to_string(i), expected[i].strPath}));
        }
    }
}

TEST_F(ListTest, RemovingARowTheUserRemovedAlreadyLeavesItsNeighbours)
{
    AddPaths(7);
    const std::vector<FileListRow> rows = m_pList->TakeRows();
    for (const long nRow : {6L, 3L, 0L}) {
        m_pList->DeleteItem(nRow);  // the user's Remove, highest first
    }
    m_pList->Renumber(0);

    for (const size_t nGone : {0u, 3u, 6u}) {
        EXPECT_FALSE(m_pList->RemoveRow(rows[nGone].nId)) << "row " << nGone << " was removed already";
    }
    EXPECT_EQ(Shown(), (std::vector<ShownRow>{{"0", "/data/file1.wav"}, {"1", "/data/file2.wav"},
                                              {"2", "/data/file4.wav"}, {"3", "/data/file5.wav"}}))
        << "the worker's removal of a row that was gone took another row with it";
}

// A worker and the user editing one list by turns: after each of the worker's calls the worker
// waits until the user has made one edit, and the user edits only once the worker's call has
// run. So an edit of the user falls between every two calls of the worker, however the threads
// are scheduled, and what the list should hold is known after every step.
class Turns {
public:
    // Worker, after each call: gives the user a turn and waits until it is over (or the test
    // has stopped taking turns).
    void AfterWorkerCall()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_nWorkerCalls;
        m_cv.wait(lock, [this] { return m_nUserEdits == m_nWorkerCalls || m_bUserGone; });
    }

    void WorkerEnds()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bWorkerEnded = true;
    }

    // User: whether the worker's last call has run and the user may edit.
    bool UsersTurn() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nWorkerCalls > m_nUserEdits;
    }

    bool WorkerEnded() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bWorkerEnded;
    }

    void UserEdited()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nUserEdits;
        }
        m_cv.notify_all();
    }

    // The worker goes on without waiting for the user any more.
    void UserGone()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bUserGone = true;
        }
        m_cv.notify_all();
    }

    int UserEdits() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nUserEdits;
    }

    int WorkerCalls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_nWorkerCalls;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_nWorkerCalls = 0;
    int m_nUserEdits = 0;
    bool m_bWorkerEnded = false;
    bool m_bUserGone = false;
};

TEST_F(ListTest, RowsStayNumberedAndInOrderWhileAWorkerAndTheUserEditAtOnce)
{
    // A worker appends (like Convert moving results) and removes the first row it took (like
    // Create with auto-move), each through FileListRows, while the user adds rows and removes
    // rows 1 and 3. Each path is added once, so the paths the list should hold are known.
    FileListRows view(*m_pList);
    std::vector<std::string> expected;  // the paths, in list order; each side changes it in its turn
    Turns turns;
    constexpr int kWorkerRows = 150;
    std::thread worker([&] {
        for (int i = 0; i < kWorkerRows; ++i) {
            const std::string strPath = "/worker/" + std::to_string(i) + ".snd";
            view.AddRow(strPath);
            expected.push_back(strPath);
            turns.AfterWorkerCall();
            if (i % 3 == 2) {
                const std::vector<FileListRow> rows = view.TakeRows();
                turns.AfterWorkerCall();
                view.RemoveRow(rows.front().nId);
                const auto it = std::find(expected.begin(), expected.end(), rows.front().strPath);
                if (it != expected.end()) {  // unless the user removed it in between
                    expected.erase(it);
                }
                turns.AfterWorkerCall();
            }
        }
        turns.WorkerEnds();
    });

    // The first way in which the list differs from what it should hold, or "".
    const auto problem = [&](const char* pszAfter) -> std::string {
        const std::vector<ShownRow> shown = Shown();
        const std::vector<FileListRow> kept = m_pList->TakeRows();
        if (shown.size() != expected.size() || kept.size() != expected.size()) {
            return std::string("after ") + pszAfter + " the list shows " + std::to_string(shown.size()) +
                   " rows and holds " + std::to_string(kept.size()) + ", not " + std::to_string(expected.size());
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (!(shown[i] == ShownRow{std::to_string(i), expected[i]}) || kept[i].strPath != expected[i]) {
                return std::string("after ") + pszAfter + " row " + std::to_string(i) + " shows " +
                       ::testing::PrintToString(shown[i]) + " and holds " + kept[i].strPath + ", not " +
                       expected[i];
            }
        }
        return "";
    };

    int nUserRows = 0;
    std::string strProblem;
    while (strProblem.empty()) {
        if (!PumpUntil([&] { return turns.UsersTurn() || turns.WorkerEnded(); })) {
            strProblem = "the worker's call was never carried out";
            break;
        }
        if (!turns.UsersTurn()) {
            break;  // the worker has ended
        }
        strProblem = problem("the worker's call");
        if (turns.UserEdits() % 2 == 0 || m_pList->GetItemCount() < 4) {
            const std::string strPath = "/user/" + std::to_string(nUserRows++) + ".wav";
            m_pList->AddItem(strPath);
            expected.push_back(strPath);
        } else {
            RemoveRows({1, 3});
            expected.erase(expected.begin() + 3);
            expected.erase(expected.begin() + 1);
        }
        if (strProblem.empty()) {
            strProblem = problem("the user's edit");
        }
        turns.UserEdited();
    }
    turns.UserGone();
    PumpUntil([&] { return turns.WorkerEnded(); });
    worker.join();

    EXPECT_EQ(strProblem, "");
    EXPECT_EQ(turns.UserEdits(), turns.WorkerCalls()) << "a call of the worker had no edit of the user after it";
    EXPECT_EQ(turns.WorkerCalls(), kWorkerRows + 2 * (kWorkerRows / 3));
}

}  // namespace
