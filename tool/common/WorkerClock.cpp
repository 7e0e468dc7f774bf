/*
 * The real clock: whole seconds from std::time, and sleeps that block the calling thread.
 */
#include "common/WorkerClock.h"

#include <chrono>
#include <ctime>
#include <thread>

int64_t SystemWorkerClock::NowSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

void SystemWorkerClock::SleepMs(unsigned nMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(nMilliseconds));
}
