#include "parallel/thread_group.h"

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "runzelk/errors.h"

namespace runzelk {

namespace {

// The starts left before every start fails; negative: none fails.
std::atomic<long long> starts_left{-1};

// Throws as std::thread does when the system has no room for a thread,
// once the test hook's starts are used up.
void check_test_hook() {
    long long left = starts_left.load();
    while (left >= 0) {
        if (left == 0)
            throw std::system_error(EAGAIN, std::generic_category(),
                                    "no room for a thread (test hook)");
        if (starts_left.compare_exchange_weak(left, left - 1)) return;
    }
}

}  // namespace

void thread_group::start(unsigned count, const std::function<void()>& body) {
    threads_.reserve(threads_.size() + count);
    for (unsigned t = 0; t < count; ++t) {
        try {
            check_test_hook();
            threads_.emplace_back(body);
        } catch (const std::system_error& e) {
            throw resource_error("cannot start thread " +
                                 std::to_string(t + 1) + " of " +
                                 std::to_string(count) + ": " + e.what());
        }
    }
}

void thread_group::join() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void fail_thread_starts_after(std::optional<unsigned> starts) {
    starts_left = starts ? static_cast<long long>(*starts) : -1;
}

}  // namespace runzelk
