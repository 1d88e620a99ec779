// zelk: the column scorer from Python. A thin layer over the library
// zelkscore runs, through its installed headers alone: the same tree
// reader, the same scoring loop and the same messages, with the columns
// and the scores as numpy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "python_errors.h"
#include "python_inputs.h"
#include "runzelk/alignments.h"
#include "runzelk/ravezozo.h"
#include "runzelk/tree_model.h"

namespace py = pybind11;

namespace zelk_python {

namespace {

// A tree read once: the model the columns are scored on.
struct tree_handle {
    std::string name;     // as messages name it: "tree file 'PATH'"
    std::string path;     // empty for tree text
    std::string content;  // the text given, empty for a file
    std::unique_ptr<runzelk::ravezozo> model;
    std::optional<runzelk::background> bg;  // a phyloFit model's BACKGROUND
    std::vector<std::string> leaves;
};

// Reads the source once and keeps the built model, the background if the file has one, and the
// leaf names. The name is set before guarded() runs, because the error messages carry it.
std::unique_ptr<tree_handle> read_tree(const py::object& source) {
    auto tree = std::make_unique<tree_handle>();
    // Only a str can be tree text: a pathlib.Path with '(' in its name goes to the file branch.
    const bool text = py::isinstance<py::str>(source) &&
                      source.cast<std::string>().find('(') != std::string::npos;
    if (text) {
        tree->content = source.cast<std::string>();
        tree->name = "tree text";
    } else {
        // os.fspath takes a str or an os.PathLike and raises TypeError for anything else, such as
        // a number.
        tree->path = py::str(py::module_::import("os").attr("fspath")(source))
                         .cast<std::string>();
        tree->name = "tree file '" + tree->path + "'";
    }
    guarded(tree->name, [&tree] {
        const runzelk::tree_model file =
            tree->path.empty() ? runzelk::parse_tree_model(tree->content)
                               : runzelk::read_tree_model(tree->path);
        tree->model = runzelk::build_model(file);
        tree->bg = file.bg;
    });
    // Copied in the model's leaf order, which is the order of a column's letters, and so that
    // Python gets names without touching the model's nodes.
    for (const runzelk::ravezozo::node* leaf : tree->model->leaves)
        tree->leaves.push_back(leaf->name);
    return tree;
}

const char* const no_background =
    "no background: give background='A,C,G,T' or four numbers, or a tree "
    "from a phyloFit model with a BACKGROUND line";

// A background given by the caller wins over the tree's own. Parsing runs under guarded(), since
// the library's parser throws its own exceptions; the value_error for a missing background is
// already one that pybind11 translates.
runzelk::background background_for(const tree_handle& tree,
                                   const py::object& bg) {
    if (!bg.is_none())
        return guarded(tree.name, [&bg] { return background_from(bg); });
    if (!tree.bg) throw py::value_error(no_background);
    return *tree.bg;
}

// NumPy leaves the new array's memory uninitialised, so the scoring must fill each entry before
// the array is returned.
py::array_t<double> doubles(std::size_t count) {
    return py::array_t<double>(static_cast<py::ssize_t>(count));
}

double concentration_from(double value) {
    // Written as !(value > 0.0) so that NaN, for which every comparison is false, is refused along
    // with 0 and negative numbers; isfinite then refuses infinity.
    if (!(value > 0.0) || !std::isfinite(value))
        throw py::value_error("concentration " +
                              py::repr(py::float_(value)).cast<std::string>() +
                              ": expected a positive number");
    return value;
}

// Scores columns held in memory. The arguments are converted and the result arrays allocated while
// the interpreter lock is held; the scoring then runs without the lock and works only on C++ data
// and raw pointers into those arrays.
py::dict score_columns(const tree_handle& tree, const py::object& columns,
                       const py::object& bg, long long threads,
                       const std::string& engine, double concentration) {
    concentration_from(concentration);
    const runzelk::background values = background_for(tree, bg);
    const unsigned thread_count = threads_from(threads);
    std::uint64_t count = 0;
    const std::vector<std::uint8_t> states =
        states_from(columns, tree.leaves.size(), count);
    py::array_t<double> back = doubles(count), fore = doubles(count),
                        ratio = doubles(count);
    // Taken before the lock is released, so that the callback stores plain doubles and touches no
    // Python object. The arrays stay alive in this function, and the pointers with them.
    double* b = back.mutable_data();
    double* f = fore.mutable_data();
    double* r = ratio.mutable_data();
    // The order of the two matters: guarded() is outside and the lock's release inside. When the
    // scoring throws, unwinding destroys `unlocked` and takes the lock back before the catch block
    // sets the Python error, which needs it.
    guarded(tree.name, [&] {
        py::gil_scoped_release unlocked;
        runzelk::score_state_columns(
            *tree.model, values, concentration, engine, thread_count,
            states.data(), count,
            [b, f, r](const std::string&, const runzelk::column_log10& c) {
                // The position is the index into the results, so column k lands in entry k
                // whatever order the calls come in. It has to stay below `count`, the arrays'
                // length.
                b[c.position] = c.back;
                f[c.position] = c.fore;
                r[c.position] = c.ratio;
            });
    });
    py::dict result;
    result["log10_back"] = back;
    result["log10_fore"] = fore;
    result["log10_ratio"] = ratio;
    return result;
}

// The scored columns of an alignment as they come, kept in C++ while the
// interpreter is released.
struct alignment_scores {
    std::vector<std::string> chroms;      // each chromosome once
    std::vector<std::uint64_t> run_ends;  // columns up to its end
    std::vector<std::int64_t> pos;        // 1-based
    std::vector<std::uint32_t> present;
    std::vector<double> back, fore, ratio;

    // Appends one column to the parallel vectors, which stay of equal length, and extends the
    // current chromosome's run. Three columns of chr1 and then two of chr2 give chroms {chr1,
    // chr2} and run_ends {3, 5}. Only the last name is compared, so a chromosome's columns must
    // arrive in one piece for its name to be stored once.
    void add(const std::string& chrom, const runzelk::column_log10& c) {
        if (chroms.empty() || chroms.back() != chrom) {
            chroms.push_back(chrom);
            // Makes room for the new run's end; the last line of add() moves it past the column
            // just stored.
            run_ends.push_back(pos.size());
        }
        // The library counts positions from 0, Python's "pos" from 1: position 999 becomes 1000.
        pos.push_back(static_cast<std::int64_t>(c.position + 1));
        present.push_back(c.present);
        back.push_back(c.back);
        fore.push_back(c.fore);
        ratio.push_back(c.ratio);
        run_ends.back() = pos.size();
    }
};

template <class T>
py::array_t<T> array_of(const std::vector<T>& values) {
    // Given no owner for the memory, pybind11 copies the values, so the array outlives the vector
    // it came from.
    return py::array_t<T>(static_cast<py::ssize_t>(values.size()),
                          values.data());
}

// Builds the Python dict from the collected columns. It makes Python objects throughout, so it
// must run with the interpreter lock held, after the scoring.
py::dict alignment_result(const alignment_scores& s) {
    // A list made with a size has empty slots until they are assigned. The loop fills each one,
    // because the last run end equals the number of columns.
    py::list chrom(s.pos.size());
    std::size_t k = 0;
    for (std::size_t run = 0; run < s.chroms.size(); ++run) {
        // One str per run, shared by its columns, instead of a new one for each column.
        const py::str name(s.chroms[run]);
        // k is not reset between runs: with run ends {3, 5} the first run fills 0 to 2 and the
        // second 3 to 4.
        for (; k < s.run_ends[run]; ++k) chrom[k] = name;
    }
    py::dict result;
    // "U" lets NumPy size the strings to the longest name, and keeps the array one of strings when
    // no column was scored; an empty list alone would give float64.
    result["chrom"] = py::module_::import("numpy").attr("array")(chrom, "U");
    result["pos"] = array_of(s.pos);
    result["present"] = array_of(s.present);
    result["log10_back"] = array_of(s.back);
    result["log10_fore"] = array_of(s.fore);
    result["log10_ratio"] = array_of(s.ratio);
    return result;
}

// Takes one path or an iterable of them and returns at least one name, in the order given.
std::vector<std::string> paths_of(const py::object& paths) {
    const py::module_ os = py::module_::import("os");
    std::vector<std::string> out;
    // A single path is recognised first: looping over a str would take each of its characters for
    // a file name.
    if (py::isinstance<py::str>(paths) || py::hasattr(paths, "__fspath__")) {
        out.push_back(py::str(os.attr("fspath")(paths)).cast<std::string>());
        return out;
    }
    for (const py::handle p : paths)
        out.push_back(py::str(os.attr("fspath")(p)).cast<std::string>());
    if (out.empty()) throw py::value_error("path: no alignment given");
    return out;
}

// The value comes as a signed 64-bit number so that -1 or 4294967296 gets this message; a plain
// cast would turn them into 4294967295 and 0.
std::uint32_t min_present_from(long long value) {
    if (value < 0 || value > static_cast<long long>(UINT32_MAX))
        throw py::value_error("min_present " + std::to_string(value) +
                              ": expected a whole number from 0 to " +
                              std::to_string(UINT32_MAX));
    return static_cast<std::uint32_t>(value);
}

// Fills the library's settings from the arguments, scores with the interpreter lock released, then
// gives the warnings and builds the result. The settings carry the tree's path or text rather than
// the model that score_columns uses.
py::dict score_alignment(const tree_handle& tree, const py::object& path,
                         const py::object& bg, const py::object& region,
                         long long min_present, long long threads,
                         const std::string& engine, const py::object& reference,
                         const py::object& map, double concentration) {
    runzelk::alignment_settings settings;
    // For tree text the path is empty and this is only a label; the text itself goes in
    // tree_content, which is empty for a file.
    settings.treefile = tree.path.empty() ? "tree text" : tree.path;
    settings.tree_content = tree.content;
    settings.alignments = paths_of(path);
    // "auto" has to be caught before background_for(), which would hand it to the parser as four
    // numbers. It also works for a tree without a background of its own.
    if (py::isinstance<py::str>(bg) && bg.cast<std::string>() == "auto")
        settings.bg_source = runzelk::background_source::alignments;
    else
        settings.bg = background_for(tree, bg);
    settings.min_present = min_present_from(min_present);
    settings.threads = threads_from(threads);
    settings.engine = engine;
    settings.concentration = concentration_from(concentration);
    if (!region.is_none()) settings.region = region.cast<std::string>();
    if (!reference.is_none())
        settings.reference = reference.cast<std::string>();
    if (!map.is_none())
        settings.map_file =
            py::str(py::module_::import("os").attr("fspath")(map))
                .cast<std::string>();
    std::vector<std::string> notices;
    // Notices are only collected here: this may be called while the interpreter lock is released,
    // when Python's warnings must not be touched.
    settings.notice = [&notices](const std::string& n) {
        notices.push_back(n);
    };

    alignment_scores scores;
    runzelk::scoring_summary summary;
    // As in score_columns, the lock is released inside guarded(), so it is held again by the time
    // an error is raised. The callback adds to C++ vectors only and needs no lock.
    guarded(tree.name, [&] {
        py::gil_scoped_release unlocked;
        summary = runzelk::score_alignments(
            settings, [&scores](const std::string& chrom,
                                const runzelk::column_log10& column) {
                scores.add(chrom, column);
            });
    });
    // Warnings wait until the scoring is done and the lock is held again. Where the user's filters
    // turn warnings into errors, warn() raises and the call ends without returning the scores.
    const py::object warn = py::module_::import("warnings").attr("warn");
    const py::object category =
        py::module_::import("builtins").attr("UserWarning");
    for (const std::string& n : notices) warn(n, category, 2);
    if (!summary.unmatched.empty()) {
        // All the names go into one warning, each with a blank before it: species panTro4 and
        // rheMac3 end the message with "left out: panTro4 rheMac3".
        std::string names;
        for (const std::string& name : summary.unmatched) names += ' ' + name;
        warn("alignment species without a leaf in the tree, left out:" + names,
             category, 2);
    }
    return alignment_result(scores);
}

const char* const module_doc =
    R"(Bayes factors of alignment columns on a phylogeny.

A rooted tree with branch lengths and a background composition (A, C, G,
T) score each alignment column: its likelihood under the background
model, under the foreground model (equilibrium integrated out under a
Dirichlet prior with the background as its parameters) and their ratio,
a Bayes factor. The numbers are zelkscore's; they come as log10, so that
the likelihoods of big trees, far below the smallest double, survive.

  tree = zelk.Tree("five-species.nwk")
  zelk.score_columns(tree, ["AAAAA", "ACGT-"], "0.3,0.2,0.2,0.3")
  zelk.score_alignment(tree, "chr22.maf.gz", "0.3,0.2,0.2,0.3",
                       region="chr22:1000-2000", threads=4)

Errors raise ValueError (columns, backgrounds, trees, settings) or
OSError (files that cannot be read), with zelkscore's one-line message;
MemoryError when memory or threads run out.
)";

const char* const tree_doc = R"(Tree(path_or_text)

A rooted tree with branch lengths, read as zelkscore reads its tree file:
Newick text (blanks, line breaks and [...] comments allowed) or a phyloFit
model (.mod), whose TREE is the tree and whose BACKGROUND, if any, is the
background when none is given.

A str containing '(' is the tree text itself; any other str or an
os.PathLike is a file name (use pathlib.Path for a name with '(' in it).
Raises OSError when the file cannot be read, ValueError when the tree is
refused, naming the line and character.
)";

const char* const score_columns_doc =
    R"(score_columns(tree, columns, background=None, threads=1, engine="prune")

Scores columns given directly, in the tree's leaf order (Tree.leaves).

columns: a list (or 1-D numpy array) of strings, one letter per leaf:
  A, C, G, T in either case are bases, anything else ('-', 'N', ...) is
  missing; or a 2-D numpy uint8 array of shape (n_columns, n_leaves) with
  0, 1, 2, 3 for A, C, G, T and 4 for missing.
background: "A,C,G,T" or four positive numbers summing to 1 (within
  1e-3); None takes the tree's (a phyloFit model's BACKGROUND).
threads: scoring threads (0: one per core); the numbers do not depend on
  it. The interpreter is released while the columns are scored.
engine: "prune" (any tree) or "enumerate" (small trees, exact sums).
concentration: the Dirichlet prior's parameters are this times the
  background (1: the background itself), as zelkscore's --concentration.

Returns a dict of float64 arrays, one entry per column: "log10_back",
"log10_fore" and "log10_ratio" (log10 of the Bayes factor). The all-missing
column scores 0, 0, 0. Raises ValueError for bad columns (wrong length,
a state above 4), backgrounds, engines and thread counts.
)";

const char* const score_alignment_doc =
    R"(score_alignment(tree, path, background=None, region=None, min_present=1, threads=1, engine="prune", reference=None, map=None)

Scores an alignment by reference position, as zelkscore does: MAF or
aligned FASTA, plain or gzip, species matched to leaves by name (or by
map), reference gaps skipped, minus-strand rows as they are aligned.

path: a file name, or a list of them read one after the other.
background: "A,C,G,T", four numbers as for score_columns, "auto" (the composition of
  the alignment's bases, read once first) or None (the tree's).
region: "CHROM:START-END", 1-based and inclusive; None: everything.
min_present: only columns with at least this many leaves present.
threads, engine, concentration: as for score_columns (the numbers do not
  depend on threads).
reference: the reference species (default: each MAF block's first row,
  the first FASTA record).
map: a file of two columns a line, alignment name to leaf name.

Returns a dict of numpy arrays, one entry per scored column: "chrom"
(str), "pos" (1-based int64), "present" (leaves present), "log10_back",
"log10_fore" and "log10_ratio" (float64): the positions and numbers of
zelkscore's TSV. Species without a leaf are left out with a warning.
Raises OSError for a file that cannot be read, ValueError for refused
input or settings, each with zelkscore's message.
)";

}  // namespace

}  // namespace zelk_python

// Defines what Python sees. pybind11 matches each py::arg to a C++ parameter by position, so the
// arguments of a def must stay in the order of its function's parameters. The names and defaults
// are what callers write as keywords, and changing one changes the module's interface.
PYBIND11_MODULE(zelk, m) {
    using namespace zelk_python;
    m.doc() = module_doc;
    // Registered before the functions that take it, so that the signatures pybind11 puts in their
    // help show the Python name of the class. Its default holder is a std::unique_ptr, which is
    // what read_tree returns.
    py::class_<tree_handle>(m, "Tree", tree_doc)
        .def(py::init(&read_tree), py::arg("path_or_text"))
        .def_property_readonly(
            "leaves", [](const tree_handle& t) { return t.leaves; },
            "The leaf names in column order: a column's letters or states "
            "go in this order.")
        .def_property_readonly(
            "background",
            [](const tree_handle& t) -> py::object {
                // The lambda's return type is spelled out because None and the tuple are different
                // C++ types.
                if (!t.bg) return py::none();
                // A new tuple at each access, holding copies: nothing done to it in Python reaches
                // the tree's background.
                return py::make_tuple(t.bg->values[0], t.bg->values[1],
                                      t.bg->values[2], t.bg->values[3]);
            },
            "The phyloFit model's BACKGROUND (A, C, G, T), or None.")
        .def("__len__", [](const tree_handle& t) { return t.leaves.size(); })
        .def("__repr__", [](const tree_handle& t) {
            // Gives for example <zelk.Tree from tree file 'five-species.nwk', 5 leaves>, or "tree
            // text" in place of the file.
            return "<zelk.Tree from " + t.name + ", " +
                   std::to_string(t.leaves.size()) + " leaves>";
        });
    // The default background of None reaches background_for() as is_none(), which then falls back
    // on the tree's own.
    m.def("score_columns", &score_columns, score_columns_doc, py::arg("tree"),
          py::arg("columns"), py::arg("background") = py::none(),
          py::arg("threads") = 1, py::arg("engine") = "prune",
          py::arg("concentration") = 1.0);
    // region, reference and map default to None, which leaves those settings as the library
    // initialises them.
    m.def("score_alignment", &score_alignment, score_alignment_doc,
          py::arg("tree"), py::arg("path"), py::arg("background") = py::none(),
          py::arg("region") = py::none(), py::arg("min_present") = 1,
          py::arg("threads") = 1, py::arg("engine") = "prune",
          py::arg("reference") = py::none(), py::arg("map") = py::none(),
          py::arg("concentration") = 1.0);
}
