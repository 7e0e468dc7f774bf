// CallOnUiThread where no application runs: there is no user-interface thread to carry a call
// to, and a worker must never run window code itself.
#include "ui/UiCall.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

constexpr int kRanOnTheWorker = 3;

TEST(CallOnUiThreadWithoutApplication, AWorkersCallEndsTheProcessWithAMessageAndNeverRuns)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(wxTheApp, nullptr);
    EXPECT_EXIT(
        {
            std::thread worker([] { CallOnUiThread([] { _exit(kRanOnTheWorker); }); });
            worker.join();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGABRT), "no application runs")
        << "the call ran on the worker (exit 3) or was silently dropped (exit 0)";
}

TEST(CallOnUiThreadWithoutApplication, TheFirstThreadRunsItsCallAtOnce)
{
    bool bRan = false;
    CallOnUiThread([&] { bRan = true; });
    EXPECT_TRUE(bRan);
}

}  // namespace
