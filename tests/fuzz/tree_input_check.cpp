#include "tree_input_check.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "model/column_count.h"
#include "engines/engine_choice.h"
#include "runzelk/ravezozo.h"
#include "report/report_writer.h"
#include "model/flat_tree.h"
#include "engines/prune/prune_engine.h"
#include "runzelk/errors.h"
#include "support/exact_oracle.h"

namespace runzelk::fuzz {
namespace {

// Trees up to these sizes are scored; the bounds keep one input to a few
// milliseconds so that the fuzzer gets through many of them.
constexpr std::int32_t report_leaves = 4;
constexpr double report_work = 2e4;  // columns x assignments x nodes
constexpr double column_work = 5e3;  // assignments x nodes, per column

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "tree input check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void expect(bool holds, const std::string& what) {
    if (!holds) fail(what);
}

// Swallows the model's progress messages while it lives.
class silenced_cerr {
public:
    silenced_cerr() : saved_(std::cerr.rdbuf(&sink_)) {}
    ~silenced_cerr() { std::cerr.rdbuf(saved_); }

private:
    struct discard : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
    } sink_;
    std::streambuf* saved_;
};

double power(double base, std::int32_t exponent) {
    double p = 1.0;
    for (std::int32_t k = 0; k < exponent; ++k) p *= base;
    return p;
}

// A tree the scorer can rely on: the one check every engine makes (a
// refusal there is a fault of the reader), and what only the reader
// promises: internal nodes carry no name and inner groups are listed
// before the groups around them.
void check_model(const ravezozo& model) {
    try {
        flatten(model);
    } catch (const std::invalid_argument& e) {
        fail(e.what());
    }
    for (std::int32_t k = 1; k < model.ancestorcount; ++k) {
        const ravezozo::node* a = model.ancestors[k];
        expect(a->name == "ancester", "an internal node has a name");
        // Its enclosing group closes later.
        if (a->parent != model.root) {
            bool later = false;
            for (std::int32_t j = k + 1; j < model.ancestorcount; ++j)
                later = later || model.ancestors[j] == a->parent;
            expect(later, "an outer group is listed before an inner one");
        }
    }
}

// The background vector and the columns depend on the input, so that the
// fuzzer explores them together with the tree.
std::uint32_t digest(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 16777619u;
    return h;
}

std::vector<double> background_for(std::uint32_t h) {
    static const std::vector<double> choices[] = {
        {0.25, 0.25, 0.25, 0.25},
        {0.3, 0.2, 0.2, 0.3},
        {0.0, 1.0, 0.0, 0.0},
        {2.0, 0.5, 1e-300, 7.0},
    };
    return choices[h % 4];
}

std::string number(double value) {
    std::ostringstream out;
    out << std::scientific << std::setprecision(10) << value;
    return out.str();
}

// A number's text with "-nan" written "nan". IEEE arithmetic leaves the
// sign of a NaN result open (with two NaN operands it is whichever the
// hardware takes, and a compiler may swap the operands of a product), so
// an engine that adds the same terms in the same order may still return
// a NaN of the other sign, as for (A:-nan); with the background 0 1 0 0.
// The report writes every NaN alike, so whole reports are compared byte
// for byte; single scores are compared in this form.
std::string unsigned_nan(std::string text) {
    for (std::size_t at = text.find("-nan"); at != std::string::npos;
         at = text.find("-nan", at))
        text.erase(at, 1);
    return text;
}

// The column whose digits are `index` in base 5, first leaf most
// significant: the order of the report.
std::string column_at(double index, std::int32_t leaves) {
    std::string column(static_cast<std::size_t>(leaves), '0');
    auto rest = static_cast<std::uint64_t>(index);
    for (std::int32_t j = leaves - 1; j >= 0; --j) {
        column[static_cast<std::size_t>(j)] = static_cast<char>('0' + rest % 5);
        rest /= 5;
    }
    return column;
}

void expect_refused(ravezozo& model, const std::string& column_text,
                    const std::vector<double>& bg) {
    try {
        model.get_owscore(column_text, "", bg);
    } catch (const std::invalid_argument&) {
        return;
    }
    fail("the bad column '" + column_text + "' was scored");
}

// Every engine that promises the reference's bytes gives one column the
// reference's foreground likelihood, as the report writes it.
void check_engine_column(const ravezozo& model, const std::vector<double>& bg,
                         const std::string& column_text, double reference) {
    try {
        check_countable(model);
    } catch (const count_error&) {
        return;  // the engines refuse such a tree up front
    }
    std::vector<std::uint8_t> column;
    for (char digit : column_text)
        column.push_back(static_cast<std::uint8_t>(digit - '0'));
    for (const column_engine_choice& choice : column_engines()) {
        if (!choice.reference_bytes) continue;
        const auto engine =
            choice.make(model, background{{bg[0], bg[1], bg[2], bg[3]}});
        const auto scorer = engine->make_scorer();
        double back = 0.0, fore = 0.0;
        scorer->score(column.data(), back, fore);
        expect(unsigned_nan(number(fore)) == unsigned_nan(number(reference)),
               "engine " + choice.name + " scores column " + column_text +
                   " fore " + number(fore) + ", the reference " +
                   number(reference));
    }
}

void check_columns(ravezozo& model, const std::vector<double>& bg,
                   std::uint32_t h) {
    const std::int32_t leaves = model.leafcount;
    const std::size_t width = static_cast<std::size_t>(leaves);
    const double gap = model.get_owscore(std::string(width, '4'), "", bg);
    expect(gap == 1.0, "the all-gap column scores " + number(gap));
    std::string mixed(width, '0');
    for (std::size_t j = 0; j < width; ++j)
        mixed[j] = static_cast<char>('0' + (h >> (j % 16 * 2)) % 5);
    const std::string same(width, '0');
    const double same_fore = model.get_owscore(same, "", bg);
    const double mixed_fore = model.get_owscore(mixed, "", bg);
    check_engine_column(model, bg, same, same_fore);
    check_engine_column(model, bg, mixed, mixed_fore);

    expect_refused(model, std::string(width - 1, '0'), bg);
    std::string bad = mixed;
    bad[h % width] = "59x-"[h / 7 % 4];
    expect_refused(model, bad, bg);
}

// Every engine that promises the reference's bytes, through the report
// writer on one thread and on several, writes the reference's report byte
// for byte. (The prune engine's numbers are checked to rounding by its own
// differential test.)
void check_engines(const ravezozo& model, const std::vector<double>& bg,
                   const std::string& reference) {
    for (const column_engine_choice& choice : column_engines()) {
        if (!choice.reference_bytes) continue;
        const auto engine =
            choice.make(model, background{{bg[0], bg[1], bg[2], bg[3]}});
        for (unsigned threads : {1u, 3u}) {
            std::ostringstream out;
            write_report(model, *engine, out, threads);
            expect(out.str() == reference,
                   "engine " + choice.name + " on " + std::to_string(threads) +
                       " thread(s) writes another report than the reference");
        }
    }
}

// The whole report: its shape, its column order, its all-gap line and, for
// one column, agreement with the single-column score; then every engine
// against it.
void check_report(ravezozo& model, const std::vector<double>& bg,
                  std::uint32_t h) {
    std::ostringstream out;
    const double result = model.get_owscore("a", "", bg, out);
    expect(result == 0.0, "the all-columns call returned " + number(result));
    check_engines(model, bg, out.str());

    const std::int32_t leaves = model.leafcount;
    const double columns = static_cast<double>(column_count(leaves));
    // Header lines hold the names as read (the library takes any text, so a
    // name may even hold a line break); the column lines follow them.
    std::string headers;
    for (const ravezozo::node* leaf : model.leaves)
        headers += ">" + leaf->name + "\n";
    const std::string text = out.str();
    expect(text.compare(0, headers.size(), headers) == 0,
           "the header lines are wrong");
    std::istringstream in(text.substr(headers.size()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    expect(static_cast<double>(lines.size()) == columns,
           "the report has " + std::to_string(lines.size()) + " column lines");
    const std::string letters = "ACGT-";
    for (double c = 0; c < columns; ++c) {
        const std::string& line = lines[static_cast<std::size_t>(c)];
        std::string shown;
        for (char digit : column_at(c, leaves)) shown += letters[digit - '0'];
        expect(line.compare(0, shown.size() + 1, shown + "\t") == 0,
               "column line '" + line + "' out of order, expected " + shown);
    }
    expect(lines.back() == std::string(static_cast<std::size_t>(leaves), '-') +
                               "\t1.0000000000e+00\t1.0000000000e+00"
                               "\t1.0000000000e+00",
           "the all-gap line is '" + lines.back() + "'");

    const double pick =
        static_cast<double>(h % static_cast<std::uint32_t>(columns));
    const std::string column = column_at(pick, leaves);
    const double fore = model.get_owscore(column, "", bg);
    std::istringstream fields(lines[static_cast<std::size_t>(pick)]);
    std::string shown, back, reported;
    fields >> shown >> back >> reported;
    expect(unsigned_nan(reported) == unsigned_nan(number(fore)),
           "column " + shown + ": the report says fore " + reported +
               ", the single column " + number(fore));
}

// Trees up to this size get the prune engine at a background drawn from
// the input, against the long-double oracle.
constexpr std::int32_t prune_leaves = 10;
constexpr std::int32_t prune_nodes = 30;

// Four values of magnitudes 10^-300 to 10^300, drawn from the digest.
std::vector<double> any_positive(std::uint32_t h) {
    std::vector<double> bg(4);
    std::uint64_t x = h * 0x9E3779B97F4A7C15ull + 1;
    for (double& b : bg) {
        x ^= x >> 29;
        x *= 0xBF58476D1CE4E5B9ull;
        x ^= x >> 32;
        const double unit = static_cast<double>(x >> 11) * 0x1.0p-53;
        b = std::pow(10.0, 600.0 * unit - 300.0) * (1.0 + unit);
    }
    return bg;
}

// Branch lengths the oracle's mathematics holds for: finite, not negative.
bool plain_lengths(const ravezozo& model) {
    for (const ravezozo::node* n : model.allnodes)
        if (n != model.root && !(n->retain >= 0.0 && n->retain <= 1.0))
            return false;
    return true;
}

// Every positive background: the engine is built (the table's range check
// may refuse, with background_error), and a few columns' scaled scores are
// finite and within 1e-12 of the oracle wherever the oracle is finite.
void check_prune(const ravezozo& model, std::uint32_t h) {
    if (model.leafcount > prune_leaves || model.nodecount > prune_nodes ||
        !plain_lengths(model))
        return;
    const std::vector<double> bg = any_positive(h);
    const prune_engine engine(model, bg);
    try {
        prune_engine::check_double_range(engine.tree(), bg);
    } catch (const background_error&) {
    }
    const auto scorer = engine.make_scorer();
    std::uint32_t pick = h;
    for (int k = 0; k < 3; ++k) {
        std::vector<std::uint8_t> column(
            static_cast<std::size_t>(model.leafcount));
        for (std::uint8_t& c : column) {
            pick = pick * 1664525u + 1013904223u;
            c = static_cast<std::uint8_t>((pick >> 24) % 5);
        }
        scaled back, fore;
        scorer->score_scaled(column.data(), back, fore);
        const auto want = testing::exact_column(model, column, bg);
        std::string where = "prune at " + number(bg[0]) + " " + number(bg[1]) +
                            " " + number(bg[2]) + " " + number(bg[3]) +
                            ", column";
        for (std::uint8_t c : column) where += " " + std::to_string(c);
        expect(std::isfinite(back.mantissa) && std::isfinite(fore.mantissa),
               where + ": a likelihood is not finite");
        expect(testing::relative_error(back, want.back) <= 1e-12 &&
                   testing::relative_error(fore, want.fore) <= 1e-12,
               where + ": off the oracle by more than 1e-12");
    }
}

}  // namespace

void check_tree_input(const std::uint8_t* data, std::size_t size) {
    silenced_cerr quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ravezozo> model;
    try {
        model = std::make_unique<ravezozo>(text);
    } catch (const tree_error& e) {
        expect(e.position() <= text.size(),
               "a refusal points past the end of the text");
        return;
    }
    check_model(*model);

    const std::uint32_t h = digest(data, size);
    check_prune(*model, h);
    const std::vector<double> bg = background_for(h);
    const double assignments = power(4.0, model->ancestorcount);
    if (assignments * model->nodecount <= column_work)
        check_columns(*model, bg, h);
    if (model->leafcount <= report_leaves &&
        power(5.0, model->leafcount) * assignments * model->nodecount <=
            report_work)
        check_report(*model, bg, h);
}

}  // namespace runzelk::fuzz
