// A worker's batch of calls to the user-interface thread: what it reports of one file reaches
// the window as one unit, in its order, by the batch's end.
#include "ui/UiCall.h"

#include "GuiTest.h"

#include <gtest/gtest.h>
#include <wx/thread.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

// Runs fnWorker on a thread of its own while this thread goes on handling events.
void OnWorker(const std::function<void()>& fnWorker)
{
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        fnWorker();
        bDone = true;
    });
    const bool bEnded = PumpUntil([&] { return bDone.load(); });
    worker.join();
    ASSERT_TRUE(bEnded) << "the worker's calls were not carried out";
}

// A worker's call that the user-interface thread runs: it notes its number and whether it ran
// there. The notes are read by whoever waited for the call.
struct CallNotes {
    std::function<void()> Call(int n)
    {
        return [this, n] {
            bAllOnUiThread = bAllOnUiThread && wxIsMainThread();
            ran.push_back(n);
        };
    }

    std::vector<int> ran;
    bool bAllOnUiThread = true;
};

TEST(UiCallBatchTest, ABatchsCallsRunOnTheUserInterfaceThreadInTheirOrderByItsEnd)
{
    CallNotes notes;
    std::vector<int> ranByTheEnd;
    OnWorker([&] {
        BeginUiCallBatch();
        for (int i = 0; i < 5; ++i) {
            CallOnUiThreadInBatch(notes.Call(i));
        }
        EndUiCallBatch();
        ranByTheEnd = notes.ran;
    });
    EXPECT_EQ(ranByTheEnd, (std::vector<int>{0, 1, 2, 3, 4}))
        << "the run went on before its report of a file had reached the window";
    EXPECT_TRUE(notes.bAllOnUiThread) << "window code ran on the worker";
}

// Has another thread queue a call for this thread now, and handles events until it has run.
// The calls run in the order they were queued, so a call queued earlier has run by then too.
bool RunACallQueuedNow()
{
    std::atomic<bool> bRan{false};
    std::thread other([&] { CallOnUiThread([&] { bRan = true; }); });
    const bool bServed = PumpUntil([&] { return bRan.load(); });
    other.join();
    return bServed;
}

// The worker opens its batch (nNesting pairs deep), puts in a first call, and waits while this
// thread serves a call queued after it before it puts in the second and closes the batch.
struct HalfBatch {
    int nNesting = 1;
    int nFirstRanEarly = -1;  // how often the first call had run before the second was put in
    CallNotes notes;

    void Run()
    {
        std::atomic<bool> bFirstIn{false};
        std::promise<void> goOn;
        std::atomic<bool> bDone{false};
        std::thread worker([&, goOnLater = goOn.get_future()] {
            for (int i = 0; i < nNesting; ++i) {
                BeginUiCallBatch();
            }
            CallOnUiThreadInBatch(notes.Call(1));
            // An inner pair that ends here must carry nothing yet.
            BeginUiCallBatch();
            EndUiCallBatch();
            bFirstIn = true;
            goOnLater.wait();
            CallOnUiThreadInBatch(notes.Call(2));
            for (int i = 0; i < nNesting; ++i) {
                EndUiCallBatch();
            }
            bDone = true;
        });
        const bool bFirstSeen = PumpUntil([&] { return bFirstIn.load(); });
        const bool bServed = bFirstSeen && RunACallQueuedNow();
        nFirstRanEarly = static_cast<int>(notes.ran.size());
        goOn.set_value();
        const bool bEnded = PumpUntil([&] { return bDone.load(); });
        worker.join();
        ASSERT_TRUE(bFirstSeen) << "the worker never put its first call in";
        ASSERT_TRUE(bServed) << "a call queued after the first was not carried out";
        ASSERT_TRUE(bEnded);
    }
};

TEST(UiCallBatchTest, TheWindowNeverShowsHalfABatch)
{
    HalfBatch batch;
    batch.Run();
    EXPECT_EQ(batch.nFirstRanEarly, 0) << "the window showed part of a file's report before the rest";
    EXPECT_EQ(batch.notes.ran, (std::vector<int>{1, 2}));
}

TEST(UiCallBatchTest, NestedBatchesAreCarriedOverAtTheOutermostEnd)
{
    HalfBatch batch;
    batch.nNesting = 2;
    batch.Run();
    EXPECT_EQ(batch.nFirstRanEarly, 0) << "the end of an inner batch carried the outer one's calls";
    EXPECT_EQ(batch.notes.ran, (std::vector<int>{1, 2}));
}

TEST(UiCallBatchTest, ACallThatWaitsInsideABatchSeesTheCallsBeforeItDone)
{
    CallNotes notes;
    std::vector<int> ranBeforeTheWait;
    OnWorker([&] {
        BeginUiCallBatch();
        CallOnUiThreadInBatch(notes.Call(1));
        CallOnUiThreadInBatch(notes.Call(2));
        CallOnUiThread([&] {
            ranBeforeTheWait = notes.ran;
            notes.Call(3)();
        });
        CallOnUiThreadInBatch(notes.Call(4));
        EndUiCallBatch();
    });
    EXPECT_EQ(ranBeforeTheWait, (std::vector<int>{1, 2}))
        << "a box would have shown before the log lines written ahead of it";
    EXPECT_EQ(notes.ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(UiCallBatchTest, OutsideABatchACallIsCarriedOverAtOnceAndWaitedFor)
{
    CallNotes notes;
    std::vector<int> ranOnReturn;
    OnWorker([&] {
        CallOnUiThreadInBatch(notes.Call(1));
        ranOnReturn = notes.ran;
    });
    EXPECT_EQ(ranOnReturn, std::vector<int>{1});
    EXPECT_TRUE(notes.bAllOnUiThread);
}

TEST(UiCallBatchTest, OnTheUserInterfaceThreadABatchedCallRunsAtOnce)
{
    CallNotes notes;
    BeginUiCallBatch();
    CallOnUiThreadInBatch(notes.Call(1));
    EXPECT_EQ(notes.ran, std::vector<int>{1});
    EndUiCallBatch();
    EXPECT_EQ(notes.ran, std::vector<int>{1});
}

TEST(UiCallBatchTest, AClosingDialogServesABatchLikeAnyOtherCall)
{
    CallNotes notes;
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        BeginUiCallBatch();
        CallOnUiThreadInBatch(notes.Call(1));
        CallOnUiThreadInBatch(notes.Call(2));
        EndUiCallBatch();
        bDone = true;
        WakeUiCallServer();
    });
    ServeUiCallsUntil([&] { return bDone.load(); });
    worker.join();
    EXPECT_EQ(notes.ran, (std::vector<int>{1, 2}));
}

}  // namespace
