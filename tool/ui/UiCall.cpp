#include "ui/UiCall.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// One call a worker waits for. It lives on the worker's stack: the worker leaves only once
// bDone is set, under the queue's lock, after which the user-interface thread no longer
// touches it.
struct PendingCall {
    const std::function<void()>* pfnCall;
    bool bDone = false;
};

class UiCallQueue {
public:
    // Worker: queues the call and returns once the user-interface thread has run it.
    void CallAndWait(const std::function<void()>& fnCall)
    {
        PendingCall call{&fnCall};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.push_back(&call);
            ++m_nChanges;
        }
        m_cvChanged.notify_all();
        // The application's loop serves the queue when it gets to this; a closing dialog's
        // loop has been woken above.
        wxTheApp->CallAfter([this] { RunQueued(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cvDone.wait(lock, [&] { return call.bDone; });
    }

    // User-interface thread: runs the calls queued now, and any queued meanwhile.
    void RunQueued()
    {
        while (RunOne()) {
        }
    }

    void ServeUntil(const std::function<bool()>& fnDone)
    {
        for (;;) {
            uint64_t nSeen = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                nSeen = m_nChanges;
            }
            if (fnDone()) {
                return;
            }
            if (RunOne()) {
                continue;
            }
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cvChanged.wait(lock, [&] { return m_nChanges != nSeen; });
        }
    }

    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_nChanges;
        }
        m_cvChanged.notify_all();
    }

private:
    // Runs the first queued call; false when there was none. A call may run a modal box, whose
    // loop serves the calls behind it meanwhile.
    bool RunOne()
    {
        PendingCall* pCall = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_calls.empty()) {
                return false;
            }
            pCall = m_calls.front();
            m_calls.pop_front();
        }
        (*pCall->pfnCall)();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            pCall->bDone = true;
        }
        m_cvDone.notify_all();
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_cvChanged;  // a call was queued, or someone woke the server
    std::condition_variable m_cvDone;     // a call has run
    std::deque<PendingCall*> m_calls;
    uint64_t m_nChanges = 0;
};

// Never destroyed: a worker may still be about when static objects go.
UiCallQueue& Queue()
{
    static UiCallQueue& queue = *new UiCallQueue;
    return queue;
}

// The calls a worker has put into its open batch, and how deep its batch pairs are nested.
struct WorkerBatch {
    int nDepth = 0;
    std::vector<std::function<void()>> calls;
};

thread_local WorkerBatch t_batch;

// wx knows its main thread only once it has started, so without an application the caller is
// compared with the process's first thread: the one that ran the static initializers, before
// main() could start any other.
const std::thread::id g_firstThread = std::this_thread::get_id();

bool IsFirstThread()
{
    return std::this_thread::get_id() == g_firstThread;
}

}  // namespace

void CallOnUiThread(const std::function<void()>& fnCall)
{
    if (wxTheApp == nullptr) {
        if (IsFirstThread()) {
            fnCall();
            return;
        }
        std::fputs("KX905: a worker thread called CallOnUiThread while no application runs; "
                   "no user-interface thread can carry the call, and window code must not run "
                   "on a worker\n",
                   stderr);
        std::abort();
    }
    if (wxIsMainThread()) {
        fnCall();
        return;
    }
    if (t_batch.calls.empty()) {
        Queue().CallAndWait(fnCall);
        return;
    }
    // The batch's calls go first, in the same carried call, so that this call sees them done.
    std::vector<std::function<void()>> calls;
    calls.swap(t_batch.calls);
    Queue().CallAndWait([&] {
        for (const std::function<void()>& fnBatched : calls) {
            fnBatched();
        }
        fnCall();
    });
}

void CallOnUiThreadInBatch(std::function<void()> fnCall)
{
    if (t_batch.nDepth == 0 || wxTheApp == nullptr || wxIsMainThread()) {
        CallOnUiThread(fnCall);
        return;
    }
    t_batch.calls.push_back(std::move(fnCall));
}

void BeginUiCallBatch()
{
    ++t_batch.nDepth;
}

void EndUiCallBatch()
{
    if (t_batch.nDepth == 0 || --t_batch.nDepth > 0 || t_batch.calls.empty()) {
        return;
    }
    CallOnUiThread([] {});
}

void ServeUiCallsUntil(const std::function<bool()>& fnDone)
{
    Queue().ServeUntil(fnDone);
}

void WakeUiCallServer()
{
    Queue().Wake();
}
