/// \file Running independent pieces of work on several threads.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace tolvane {

/// Calls work(k) for every k in [0, count), on as many threads as the machine has cores (the
/// calling thread among them). work must not throw and must touch nothing another call
/// touches; which thread runs which k is not fixed.
template <typename Work>
void forEachInParallel(std::size_t count, Work work)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min(cores, count);
    if (threads <= 1) {
        for (std::size_t k = 0; k < count; ++k)
            work(k);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t k = next++; k < count; k = next++)
            work(k);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error &) {
            break; // no thread to be had: the threads started so far do the work
        }
    }
    worker();
    for (std::thread &t : helpers)
        t.join();
}

} // namespace tolvane
