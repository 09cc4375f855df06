// The tests' watchdog: a run that outlives its limit ends the host process.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace vbhost {

/// Stops the process when an armed run outlives its limit, with a FAIL line: a hang fails the
/// test at once instead of holding the whole suite until its timeout.
class Watchdog {
public:
    Watchdog() : m_thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void arm(double seconds, std::string what)
    {
        std::lock_guard lock(m_mutex);
        m_deadline = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
        m_what = std::move(what);
        m_armed = true;
        m_wake.notify_all();
    }
    void disarm()
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(lock);
                continue;
            }
            if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed &&
                std::chrono::steady_clock::now() >= m_deadline) {
                std::printf("FAIL: watchdog: %s did not end in time\n", m_what.c_str());
                std::fflush(stdout);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false, m_armed = false;
    std::chrono::steady_clock::time_point m_deadline;
    std::string m_what;
    std::thread m_thread;
};

} // namespace vbhost
