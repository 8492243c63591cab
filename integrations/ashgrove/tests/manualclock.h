#pragma once

#include "clock.h"

#include <functional>
#include <map>

/// A clock that moves only when slept on. Events scheduled at a time run, in time order,
/// when a sleep reaches that time. Use from one thread.
class ManualClock : public Clock {
public:
    explicit ManualClock(WallTime start) : m_start(start), m_now(start) {}

    WallTime now() const override { return m_now; }
    void sleepFor(std::chrono::milliseconds duration) override {
        m_sleeps.push_back(duration);
        m_now += duration;
        while (!m_events.empty() && m_events.begin()->first <= m_now) {
            const auto event = m_events.begin()->second;
            m_events.erase(m_events.begin());
            event();
        }
    }

    void at(std::chrono::milliseconds sinceStart, std::function<void()> event) {
        m_events.emplace(m_start + sinceStart, std::move(event));
    }
    const std::vector<std::chrono::milliseconds> &sleeps() const { return m_sleeps; }

private:
    const WallTime m_start;
    WallTime m_now;
    std::multimap<WallTime, std::function<void()>> m_events;
    std::vector<std::chrono::milliseconds> m_sleeps;
};
