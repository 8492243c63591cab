#pragma once

#include <chrono>

/// Wall-clock time with the precision of file modification times.
using WallTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

/// The time and the waiting of an editing task, injectable so that tests can run the
/// polling without real time passing. Used from one thread at a time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};
