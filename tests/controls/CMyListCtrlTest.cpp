// The numbered file list: its numbering through appends and deletions, the paths it keeps, and
// a worker editing it through FileListRows while the user edits it too.
#include "controls/CMyListCtrl.h"
#include "controls/FileListRows.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <atomic>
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

    // What the Remove button does: delete the given rows from the highest down, then renumber
    // from the lowest.
    void RemoveRows(const std::vector<long>& rows)
    {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            m_pList->DeleteItem(*it);
        }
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

    EXPECT_EQ(m_pList->GetExtendedStyle(), LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_FLATSB);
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

TEST_F(ListTest, WorkerEditsWhileTheUserEdits)
{
    // A worker appends (like Convert moving results) and removes the rows it took (like Create
    // with auto-move), each through FileListRows, while the user adds and removes rows.
    FileListRows view(*m_pList);
    constexpr int kWorkerRows = 150;
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        for (int i = 0; i < kWorkerRows; ++i) {
            view.AddRow("/worker/" + std::to_string(i) + ".snd");
            if (i % 3 == 2) {
                const std::vector<FileListRow> rows = view.TakeRows();
                if (!rows.empty()) {
                    view.RemoveRow(rows.front().nId);
                }
            }
        }
        bDone = true;
    });

    int nUserRows = 0;
    int nTurn = 0;
    std::string strProblem;
    while (!bDone && strProblem.empty()) {
        PumpEvents();
        if (++nTurn % 2 == 0) {
            m_pList->AddItem("/user/" + std::to_string(nUserRows++) + ".wav");
        } else if (m_pList->GetItemCount() >= 4) {
            RemoveRows({1, 3});
        }
        const std::vector<ShownRow> rows = Shown();
        const std::vector<FileListRow> kept = m_pList->TakeRows();
        for (size_t i = 0; i < rows.size() && strProblem.empty(); ++i) {
            if (rows[i].strNo != std::to_string(i)) {
                strProblem = "row " + std::to_string(i) + " shows number " + rows[i].strNo;
            } else if (rows[i].strFileName != kept[i].strPath) {
                strProblem = "row " + std::to_string(i) + " shows " + rows[i].strFileName +
                             " but holds " + kept[i].strPath;
            }
        }
    }
    while (!bDone) {
        PumpEvents();
    }
    worker.join();
    EXPECT_EQ(strProblem, "");
    EXPECT_GT(nUserRows, 5) << "the user's edits never fell between the worker's calls";

    // The worker's rows that are left still stand in the order they were added.
    int nLast = -1;
    for (const ShownRow& row : Shown()) {
        if (row.strFileName.rfind("/worker/", 0) == 0) {
            const int n = std::stoi(row.strFileName.substr(8));
            EXPECT_GT(n, nLast) << "worker rows out of order";
            nLast = n;
        }
    }
}

}  // namespace
