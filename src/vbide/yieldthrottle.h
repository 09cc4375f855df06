/// \file How often a run's yield lets window events in: the same measure for the Qt windows and
/// the add-in's windows, each of which runs its own events when the throttle says so.
#pragma once

#include <chrono>
#include <optional>

namespace tolvane {

/// A run yields once per line examined. Running the pending events every time would cost a
/// system call per line and slow a run over a large project; running them too seldom would
/// leave a click or the close box waiting. So the clock is read only every kClockStride
/// yields, and events run when at least kInterval has passed since they last ran: a pending
/// event waits a few milliseconds at most.
class YieldThrottle {
public:
    using Clock = std::chrono::steady_clock;

    /// Longest time a pending window event waits during a run.
    static constexpr std::chrono::microseconds kInterval{4000};
    static constexpr unsigned kClockStride = 8;

    /// Called once per yield: the time now on the first yield and every kClockStride-th one
    /// after it, nothing on the others.
    std::optional<Clock::time_point> sample()
    {
        if (m_yields++ % kClockStride != 0)
            return std::nullopt;
        return Clock::now();
    }

    /// Whether events are due at `now` (a time sample() gave): none have run for kInterval.
    bool due(Clock::time_point now) const { return now - m_lastEvents >= kInterval; }

    /// Tells the throttle the events ran until `ended`: the next interval starts when they
    /// ended, so a slow event does not make the next ones due at once.
    void ran(Clock::time_point ended = Clock::now()) { m_lastEvents = ended; }

private:
    unsigned m_yields = 0;
    Clock::time_point m_lastEvents{};
};

} // namespace tolvane
