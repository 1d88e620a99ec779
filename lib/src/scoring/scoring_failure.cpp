// zelkscore's message for each error of a scoring run; the Python module
// raises the same.
#include <new>
#include <stdexcept>

#include "runzelk/alignments.h"
#include "runzelk/errors.h"

namespace runzelk {

namespace {

// Every message passes through one_line here, so the handlers below need not call it themselves.
scoring_failure failure(failure_kind kind, const std::string& message) {
    return {kind, one_line(message)};
}

}  // namespace

// Rethrows the stored error and lets the type of the handler that catches it choose the kind and
// the wording. `error` must hold an exception, since rethrowing a null pointer is undefined.
// Handlers are tried from top to bottom, so the std::exception one has to stay last: placed
// earlier it would take std::bad_alloc as well. Something thrown that is not a std::exception and
// matches no handler leaves this function.
scoring_failure describe_failure(const std::exception_ptr& error,
                                 const std::string& tree) {
    try {
        std::rethrow_exception(error);
    } catch (const tree_file_error& e) {
        return failure(failure_kind::input,
                       tree + ", " + e.where() + ": " + e.what());
    } catch (const treefile_error& e) {
        return failure(failure_kind::file,
                       "cannot read " + tree + ": " + e.what());
    } catch (const tree_error& e) {
        // position() counts from 0 and the message from 1: position 0 is reported as character 1.
        return failure(failure_kind::input,
                       tree + ", character " +
                           std::to_string(e.position() + 1) +
                           " of the tree text: " + e.what());
    } catch (const write_error& e) {
        return failure(failure_kind::output, e.what());
    } catch (const count_error& e) {
        return failure(failure_kind::input,
                       tree +
                           ": the enumerate engine cannot score this tree: " +
                           e.what() + "; use --engine prune");
    } catch (const file_error& e) {
        return failure(failure_kind::file, e.what());
    } catch (const std::bad_alloc&) {
        return failure(failure_kind::memory, "out of memory");
    } catch (const resource_error& e) {
        return failure(
            failure_kind::memory,
            std::string(e.what()) + "; fewer threads (--threads) may run");
    } catch (const std::exception& e) {
        // input_error, background_error and the engines' refusals.
        return failure(failure_kind::input, e.what());
    }
}

}  // namespace runzelk
