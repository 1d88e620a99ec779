// The library's errors as Python exceptions carrying zelkscore's
// messages: OSError for files, MemoryError, ValueError for the rest.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <utility>

namespace zelk_python {

// Raises the exception being handled (call it inside a catch block) as
// Python sees it; `tree` names the tree in the messages.
[[noreturn]] void raise_current(const std::string& tree);

// Runs `work`, turning the library's exceptions into Python's; Python's
// own pass through.
template <class Work>
auto guarded(const std::string& tree, Work&& work) -> decltype(work()) {
    try {
        return std::forward<Work>(work)();
    } catch (const pybind11::error_already_set&) {
        throw;
    } catch (const pybind11::builtin_exception&) {
        throw;
    } catch (...) {
        raise_current(tree);
    }
}

}  // namespace zelk_python
