#include "app/WorkerThreads.h"

#include "ui/UiCall.h"

#include <memory>
#include <system_error>
#include <thread>

namespace {

struct WorkerStart {
    WorkerThreads::ThreadProc pfnProc;
    void* pParam;
    WorkerThreads* pOwner;
    void (WorkerThreads::*pfnOnEnd)();
};

void RunWorker(std::unique_ptr<WorkerStart> start)
{
    start->pfnProc(start->pParam);
    // The last touch of the owner: once it is counted out, the owner may go.
    (start->pOwner->*start->pfnOnEnd)();
}

}  // namespace

bool WorkerThreads::Begin(ThreadProc pfnProc, void* pParam)
{
    auto start = std::make_unique<WorkerStart>(WorkerStart{pfnProc, pParam, this, &WorkerThreads::OnEnd});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nRunning;
    }
    try {
        std::thread(RunWorker, std::move(start)).detach();
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_nRunning;
        return false;
    }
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
