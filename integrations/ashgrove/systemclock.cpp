/*
 * Casts the system clock's reading to nanoseconds, whatever tick the standard library gives that
 * clock.
 */
#include "systemclock.h"

#include <thread>

WallTime SystemClock::now() const {
    return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void SystemClock::sleepFor(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}
