/*
 * Keeps the paths of unfinished outputs in a fixed table of atomic pointers that a signal handler
 * can walk without locks or allocation. The table stores the caller's pointers, not copies of the
 * text.
 */
#include "tracks/temporary_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace runzelk {

namespace {

// A run has an output or two at a time; the handler may only read
// lock-free atomics.
constexpr std::size_t slot_count = 16;
std::atomic<const char*> slots[slot_count];

extern "C" void remove_and_exit(int signal_number) {
    // Only unlink and _exit are called here, both async-signal-safe; exit would run destructors
    // and flush streams in the interrupted program.
    for (std::atomic<const char*>& slot : slots)
        if (const char* path = slot.load()) ::unlink(path);
    ::_exit(128 + signal_number);
}

}  // namespace

void remember_temporary(const char* path) {
    for (std::atomic<const char*>& slot : slots) {
        const char* empty = nullptr;
        // Claims a slot only if it is still null, so two threads cannot take the same one.
        if (slot.compare_exchange_strong(empty, path)) return;
    }
}

void forget_temporary(const char* path) {
    for (std::atomic<const char*>& slot : slots) {
        const char* expected = path;
        // Compares addresses, not characters: pass the very pointer that was remembered.
        if (slot.compare_exchange_strong(expected, nullptr)) return;
    }
}

void remove_temporaries_on_signals() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(signal_number, nullptr, &old) != 0 ||
            old.sa_handler == SIG_IGN)
            continue;  // a background job keeps ignoring Ctrl-C
        struct sigaction action {};
        action.sa_handler = remove_and_exit;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

}  // namespace runzelk
