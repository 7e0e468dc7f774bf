#include "app/UiCall.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

struct PendingCall {
    std::mutex mutex;
    std::condition_variable done;
    bool bDone = false;
};

}  // namespace

void CallOnUiThread(const std::function<void()>& fnCall)
{
    if (wxIsMainThread() || wxTheApp == nullptr) {
        fnCall();
        return;
    }

    // The pending call is shared, so the user-interface thread may still touch it after the
    // worker has woken and returned.
    auto pending = std::make_shared<PendingCall>();
    wxTheApp->CallAfter([pending, &fnCall]() {
        fnCall();
        std::lock_guard<std::mutex> lock(pending->mutex);
        pending->bDone = true;
        pending->done.notify_one();
    });

    std::unique_lock<std::mutex> lock(pending->mutex);
    pending->done.wait(lock, [&] { return pending->bDone; });
}
