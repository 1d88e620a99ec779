/*
 * Turns the exception in flight into a Python one: the library describes it as a kind and a
 * message, and the kind picks the Python type, ValueError when no other fits.
 */
#include "python_errors.h"

#include <pybind11/pybind11.h>

#include <exception>

#include "runzelk/alignments.h"

namespace zelk_python {

void raise_current(const std::string& tree) {
    const runzelk::scoring_failure failure =
        runzelk::describe_failure(std::current_exception(), tree);
    PyObject* type = PyExc_ValueError;
    if (failure.kind == runzelk::failure_kind::file) type = PyExc_OSError;
    if (failure.kind == runzelk::failure_kind::memory) type = PyExc_MemoryError;
    if (failure.kind == runzelk::failure_kind::output) type = PyExc_OSError;
    PyErr_SetString(type, failure.message.c_str());
    throw pybind11::error_already_set();
}

}  // namespace zelk_python
