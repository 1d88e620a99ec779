/*
 * Checks Python arguments and converts them to the library's types. Backgrounds end up as text for
 * the library's own parser, whichever form they came in. Columns become one flat vector of state
 * codes, `leaves` of them per column, with the number of columns returned through `count`. All of
 * it works on Python objects, so the caller must hold the interpreter lock.
 */
#include "python_inputs.h"

#include <pybind11/numpy.h>

#include <cstdio>
#include <string>

#include "runzelk/alignments.h"

namespace py = pybind11;

namespace zelk_python {

namespace {

// 17 significant digits read back as the same double, so going through text does not change the
// number.
std::string number_text(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// One column's letters; a character beyond ASCII is no base (missing).
void append_letters(const py::handle& column, std::size_t index,
                    std::size_t leaves, std::vector<std::uint8_t>& states) {
    if (!py::isinstance<py::str>(column))
        throw py::value_error("columns: column " + std::to_string(index + 1) +
                              " is not a string");
    const std::string text = column.cast<std::string>();  // UTF-8
    std::size_t letters = 0;
    const std::size_t first = states.size();
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // UTF-8 continuation bytes are 10xxxxxx. An "é" is the two bytes C3 A9: the first counts
        // as one letter and is stored as missing, the second is skipped here.
        if ((byte & 0xC0) == 0x80) continue;  // inside a character
        ++letters;
        // Letters beyond the last leaf are still counted, for the message, but not stored.
        if (letters <= leaves)
            states.push_back(byte < 0x80 ? runzelk::letter_state(c)
                                         : runzelk::state_gap);
    }
    if (letters != leaves) {
        states.resize(first);
        throw py::value_error("columns: column " + std::to_string(index + 1) +
                              " has " + std::to_string(letters) +
                              " letters, the tree has " +
                              std::to_string(leaves) + " leaves");
    }
}

std::vector<std::uint8_t> states_of_array(const py::array& array,
                                          std::size_t leaves,
                                          std::uint64_t& count) {
    if (array.ndim() != 2 || static_cast<std::size_t>(array.shape(1)) != leaves)
        throw py::value_error("columns: a uint8 array of shape (n_columns, " +
                              std::to_string(leaves) +
                              ") expected, one row per column");
    // Gives rows that lie one after the other, copying when the array is strided or in Fortran
    // order; the flat copy below relies on that. On failure it is empty, with the Python error
    // still set.
    const auto dense =
        py::array_t<std::uint8_t, py::array::c_style>::ensure(array);
    if (!dense) throw py::error_already_set();
    count = static_cast<std::uint64_t>(dense.shape(0));
    const std::uint8_t* data = dense.data();
    return std::vector<std::uint8_t>(data, data + count * leaves);
}

}  // namespace

runzelk::background background_from(const py::handle& value) {
    if (py::isinstance<py::str>(value))
        return runzelk::parse_background(value.cast<std::string>());
    if (!py::isinstance<py::sequence>(value) || py::len(value) != 4)
        throw py::value_error(
            "background: 'A,C,G,T' or four numbers (A, C, G, T) expected");
    std::string text;
    std::size_t k = 0;
    for (const py::handle item : value) {
        // Text items are refused by the null, because PyNumber_Float would parse a str such as
        // "0.3".
        const auto number = py::reinterpret_steal<py::object>(
            py::isinstance<py::str>(item) || py::isinstance<py::bytes>(item)
                ? nullptr
                : PyNumber_Float(item.ptr()));
        if (!number) {
            // The error PyNumber_Float left is dropped in favour of the message that names the
            // item.
            PyErr_Clear();
            throw py::value_error("background: value " + std::to_string(k + 1) +
                                  " of 4 is not a number");
        }
        if (k++ > 0) text += ',';
        text += number_text(PyFloat_AsDouble(number.ptr()));
    }
    return runzelk::parse_background(text);
}

unsigned threads_from(long long threads) {
    // Tested while still signed: -1 cast to unsigned would be a huge count.
    if (threads < 0 || threads > static_cast<long long>(runzelk::max_threads))
        throw py::value_error("threads " + std::to_string(threads) +
                              ": expected a whole number from 0 to " +
                              std::to_string(runzelk::max_threads));
    return threads == 0 ? runzelk::available_cores()
                        : static_cast<unsigned>(threads);
}

std::vector<std::uint8_t> states_from(const py::handle& columns,
                                      std::size_t leaves,
                                      std::uint64_t& count) {
    if (py::isinstance<py::array>(columns)) {
        const auto array = py::reinterpret_borrow<py::array>(columns);
        const char kind = array.dtype().kind();
        if (kind == 'u' && array.itemsize() == 1)
            return states_of_array(array, leaves, count);
        // Arrays of strings ('U') or objects ('O') go on to the loop below like a list; other
        // types, such as int64 or float64, stop here.
        if (kind != 'U' && kind != 'O')
            throw py::value_error(
                "columns: a numpy array must be of dtype uint8 (0-3 A, C, "
                "G, T, 4 missing), not " +
                py::str(array.dtype()).cast<std::string>());
    }
    // A str is itself a sequence, and "ACGT" would otherwise be read as four columns of one
    // letter.
    if (py::isinstance<py::str>(columns) ||
        py::isinstance<py::bytes>(columns) ||
        !py::isinstance<py::sequence>(columns))
        throw py::value_error(
            "columns: a list of strings (one letter per leaf) or a 2-D "
            "uint8 numpy array expected");
    std::vector<std::uint8_t> states;
    std::size_t index = 0;
    for (const py::handle column : columns)
        append_letters(column, index++, leaves, states);
    count = index;
    return states;
}

}  // namespace zelk_python
