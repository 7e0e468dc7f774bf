// Holds a download in one transfer of the simulated device until the test lets it go on, so that
// the test acts (a click on Stop, a stop flag set from another thread, a look at the running
// page) at a known place in the download, however fast or slow the machine runs it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

class TransferGate {
public:
    TransferGate() = default;
    TransferGate(const TransferGate&) = delete;
    TransferGate& operator=(const TransferGate&) = delete;

    // A test that ends early must not leave a download waiting in the device.
    ~TransferGate() { Release(); }

    // For sim::Script::onTransfer: the download waits in transfer nAt (counted as the script
    // counts them) until Release. The device may outlive this object and keep the hook.
    std::function<void(size_t)> HoldAt(size_t nAt) const
    {
        return [state = m_state, nAt](size_t nTransfer) {
            if (nTransfer != nAt) {
                return;
            }
            std::unique_lock<std::mutex> lock(state->mutex);
            state->bHeld = true;
            state->cv.notify_all();
            state->cv.wait(lock, [&] { return state->bReleased; });
        };
    }

    // Whether the download has come to the transfer (and waits there, unless released).
    bool IsHeld() const
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        return m_state->bHeld;
    }

    // Waits until the download comes to the transfer. False when the gate was released first:
    // the download ended before it got there.
    bool WaitUntilHeld() const
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->cv.wait(lock, [&] { return m_state->bHeld || m_state->bReleased; });
        return m_state->bHeld;
    }

    // Lets the download go on, now and whenever it comes to the transfer later.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->bReleased = true;
        }
        m_state->cv.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool bHeld = false;
        bool bReleased = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
