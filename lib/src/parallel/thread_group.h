// The worker threads of a run: started one by one, all joined at the end,
// and a thread the system cannot start reported as a resource_error, not
// as std::terminate.
#pragma once

#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace runzelk {

class thread_group {
public:
    thread_group() = default;
    thread_group(const thread_group&) = delete;
    thread_group& operator=(const thread_group&) = delete;
    // Joins what is left: whoever started the threads has told them to
    // stop by now.
    ~thread_group() { join(); }

    // Starts `count` threads running `body`. When one cannot start, throws
    // resource_error and leaves the threads already started running: the
    // caller stops them, then joins them.
    void start(unsigned count, const std::function<void()>& body);

    void join();

private:
    std::vector<std::thread> threads_;
};

// For tests: after `starts` more threads have started, every start fails
// as when the system has no room for another thread; nullopt: none fails.
void fail_thread_starts_after(std::optional<unsigned> starts);

}  // namespace runzelk
