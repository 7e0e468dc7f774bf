// WorkerThreads: the worker threads that a dialog starts, counted, so that the dialog can
// outlive every one of them.
//
// A worker reaches the dialog only through CallOnUiThread, which waits for the user-interface
// thread. So the user-interface thread never blocks on a worker: it waits for them by going on
// serving their calls, and nothing else, until the last one has ended.
#pragma once

#include <mutex>

class WorkerThreads {
public:
    // A worker-thread procedure: takes its one untyped argument, returns an exit code that
    // nobody reads.
    using ThreadProc = unsigned (*)(void* pParam);

    WorkerThreads() = default;
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts pfnProc(pParam) on a new thread of normal priority with the default stack size,
    // detached from the caller. False when the thread could not be started; nothing runs then.
    bool Begin(ThreadProc pfnProc, void* pParam);

    // How many started workers have not ended yet.
    int Running() const;

    // User-interface thread only: carries out the calls that the workers carry over
    // (ServeUiCallsUntil) until no worker runs any more, handling no window-system event
    // meanwhile. Returns at once when none runs.
    void WaitServingUiCalls();

private:
    void OnEnd();

    mutable std::mutex m_mutex;
    int m_nRunning = 0;
};
