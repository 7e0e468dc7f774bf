#include "app/WorkerThreads.h"

#include "ui/UiCall.h"

#include <pthread.h>

#include <memory>

namespace {

struct WorkerStart {
    WorkerThreads::ThreadProc pfnProc;
    void* pParam;
    WorkerThreads* pOwner;
    void (WorkerThreads::*pfnOnEnd)();
};

extern "C" void* RunWorker(void* pStart)
{
    const std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(pStart));
    start->pfnProc(start->pParam);
    // The last touch of the owner: once it is counted out, the owner may go.
    (start->pOwner->*start->pfnOnEnd)();
    return nullptr;
}

}  // namespace

bool WorkerThreads::Begin(ThreadProc pfnProc, void* pParam)
{
    auto start = std::make_unique<WorkerStart>(WorkerStart{pfnProc, pParam, this, &WorkerThreads::OnEnd});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nRunning;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int nError = pthread_create(&thread, &attr, RunWorker, start.get());
    pthread_attr_destroy(&attr);
    if (nError != 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_nRunning;
        return false;
    }
    start.release();
    return true;
}

int WorkerThreads::Running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRunning;
}

void WorkerThreads::OnEnd()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_nRunning;
    }
    // This object may be gone from here on; the waiter looks at the count again.
    WakeUiCallServer();
}

void WorkerThreads::WaitServingUiCalls()
{
    ServeUiCallsUntil([this] { return Running() == 0; });
}
