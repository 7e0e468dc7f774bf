// The clock a run reads its elapsed time from and sleeps by.
#pragma once

#include <cstdint>

// Wall-clock seconds and sleeping, so that tests can run a worker on a clock of their own.
class IWorkerClock {
public:
    virtual ~IWorkerClock() = default;
    virtual int64_t NowSeconds() = 0;  // whole seconds
    virtual void SleepMs(unsigned nMilliseconds) = 0;
};

// The real clock: time() and a sleep of the calling thread.
class SystemWorkerClock final : public IWorkerClock {
public:
    int64_t NowSeconds() override;
    void SleepMs(unsigned nMilliseconds) override;
};
