#pragma once

#include "clock.h"

/// The system's real-time clock; sleeping blocks the calling thread.
class SystemClock : public Clock {
public:
    WallTime now() const override;
    void sleepFor(std::chrono::milliseconds duration) override;
};
