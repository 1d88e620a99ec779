// simulate_alignment: a simulated alignment on a tree, for the alignment
// benchmark and the workflow's tests.
//
//   simulate_alignment [options] TREEFILE COLUMNS
//
// Columns evolve down the tree under the F81 model with the background as
// its equilibrium: a child keeps its parent's base with probability e^-t
// and otherwise draws one from the background. The first leaf is the
// reference. On top of that, as real alignments have them:
// - each species but the reference is missing from 30% of the 200-column
//   stretches (left out of the MAF blocks that lie inside the stretch,
//   gaps where a block crosses its ends);
// - soft-masked (lowercase) stretches, a few N, gaps in other species and
//   a few columns where the reference holds a gap (not reference
//   positions);
// - in MAF, blocks of 50 to 400 columns over two chromosomes, some next to
//   each other and some with unaligned stretches between them;
// - with --conserved SHARE, that share of the 200-column stretches evolved
//   at a tenth of the rate (every branch a tenth as long), as conserved
//   elements are.
//   --conserved-bed FILE (MAF only) writes where they fell, as a BED of
//   reference positions (chr1, 0-based start, end, name).
// The same seed gives the same bytes, and --conserved 0 (the default) the
// bytes of a run without it.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "runzelk/ravezozo.h"

namespace {

const char* const usage =
    "usage: simulate_alignment [--format maf|fasta] [--seed N] "
    "[--background A,C,G,T] [--conserved SHARE [--conserved-bed FILE]] "
    "TREEFILE COLUMNS";

struct options {
    std::string format = "maf";
    std::uint64_t seed = 1;
    std::vector<double> background = {0.3, 0.2, 0.2, 0.3};
    double conserved = 0;       // share of the stretches at a tenth of the rate
    std::string conserved_bed;  // where to write them (MAF), or empty
    std::string treefile;
    std::uint64_t columns = 0;
};

constexpr std::uint64_t stretch = 200;
constexpr double missing_share = 0.3;
constexpr double masked_share = 0.2;   // of the stretches
constexpr double n_share = 0.002;      // of the bases
constexpr double gap_share = 0.02;     // of the other species' bases
constexpr double refgap_share = 0.01;  // of the columns
constexpr double conserved_rate = 0.1;

std::vector<double> parse_background(const std::string& text) {
    std::vector<double> bg;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t comma = text.find(',', from);
        const std::string field =
            text.substr(from, comma == std::string::npos ? std::string::npos
                                                         : comma - from);
        bg.push_back(std::stod(field));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    if (bg.size() != 4) throw std::invalid_argument("four background values");
    return bg;
}

options read_options(int argc, char** argv) {
    options o;
    std::vector<std::string> rest;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if ((a == "--format" || a == "--seed" || a == "--background" ||
             a == "--conserved" || a == "--conserved-bed") &&
            k + 1 < argc) {
            const std::string v = argv[++k];
            if (a == "--format") o.format = v;
            if (a == "--seed") o.seed = std::stoull(v);
            if (a == "--background") o.background = parse_background(v);
            if (a == "--conserved") o.conserved = std::stod(v);
            if (a == "--conserved-bed") o.conserved_bed = v;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 2 || (o.format != "maf" && o.format != "fasta") ||
        !(o.conserved >= 0 && o.conserved <= 1) ||
        (!o.conserved_bed.empty() && o.format != "maf"))
        throw std::invalid_argument(usage);
    o.treefile = rest[0];
    o.columns = std::stoull(rest[1]);
    return o;
}

// The alignment as letters, one row per leaf, before the reference's gap
// columns are decided.
class simulator {
public:
    simulator(const runzelk::ravezozo& model, const options& o)
        : model_(model),
          random_(o.seed),
          pick_(o.background.begin(), o.background.end()) {}

    // One column of bases ("ACGT"), leaves in tree order, evolved with
    // every branch `rate` times as long.
    std::string column(double rate) {
        std::string out;
        down(model_.root, draw(), rate, out);
        return out;
    }

    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    std::uint64_t uniform(std::uint64_t from, std::uint64_t to) {
        return std::uniform_int_distribution<std::uint64_t>(from, to)(random_);
    }

private:
    char draw() { return "ACGT"[pick_(random_)]; }

    void down(const runzelk::ravezozo::node* n, char state, double rate,
              std::string& out) {
        if (n->children.empty()) {
            out += state;
            return;
        }
        for (const runzelk::ravezozo::node* c : n->children) {
            // e^-(rate t) from the model's e^-t
            const double keep =
                rate == 1 ? c->retain : std::pow(c->retain, rate);
            down(c, chance(keep) ? state : draw(), rate, out);
        }
    }

    const runzelk::ravezozo& model_;
    std::mt19937_64 random_;
    std::discrete_distribution<int> pick_;
};

struct alignment {
    std::vector<std::string> rows;           // one per leaf, same length
    std::vector<std::vector<bool>> missing;  // per leaf, per stretch
    std::vector<bool> conserved;             // per stretch
};

alignment simulate(const runzelk::ravezozo& model, const options& o,
                   simulator& sim) {
    const std::size_t leaves = model.leaves.size();
    alignment a;
    a.rows.assign(leaves, std::string());
    const std::uint64_t stretches = (o.columns + stretch - 1) / stretch;
    a.missing.assign(leaves, std::vector<bool>(stretches, false));
    for (std::size_t j = 1; j < leaves; ++j)
        for (std::uint64_t s = 0; s < stretches; ++s)
            a.missing[j][s] = sim.chance(missing_share);
    std::vector<bool> masked(stretches);
    for (std::uint64_t s = 0; s < stretches; ++s)
        masked[s] = sim.chance(masked_share);
    // Drawn only when asked for, so that a run without keeps its bytes.
    std::vector<bool>& conserved = a.conserved;
    conserved.assign(stretches, false);
    if (o.conserved > 0)
        for (std::uint64_t s = 0; s < stretches; ++s)
            conserved[s] = sim.chance(o.conserved);
    for (std::uint64_t c = 0; c < o.columns; ++c) {
        const std::string col =
            sim.column(conserved[c / stretch] ? conserved_rate : 1);
        const bool ref_gap = sim.chance(refgap_share);
        for (std::size_t j = 0; j < leaves; ++j) {
            char base = col[j];
            if (j == 0 && ref_gap) base = '-';
            if (j > 0 && sim.chance(gap_share)) base = '-';
            if (base != '-' && sim.chance(n_share)) base = 'N';
            if (a.missing[j][c / stretch]) base = '-';
            if (base != '-' && masked[c / stretch])
                base = static_cast<char>(base - 'A' + 'a');
            a.rows[j] += base;
        }
    }
    return a;
}

std::uint64_t bases(const std::string& row, std::uint64_t from,
                    std::uint64_t to) {
    std::uint64_t n = 0;
    for (std::uint64_t c = from; c < to; ++c) n += row[c] != '-';
    return n;
}

void write_fasta(const runzelk::ravezozo& model, const alignment& a) {
    for (std::size_t j = 0; j < a.rows.size(); ++j) {
        std::cout << '>' << model.leaves[j]->name << '\n';
        const std::string& row = a.rows[j];
        for (std::size_t c = 0; c < row.size(); c += 60)
            std::cout << row.substr(c, 60) << '\n';
    }
}

// The reference positions of the conserved stretches as BED intervals,
// neighbouring positions joined.
class conserved_bed {
public:
    explicit conserved_bed(std::ostream* out) : out_(out) {}
    ~conserved_bed() { flush(); }

    void position(const std::string& chrom, std::uint64_t pos) {
        if (!out_) return;
        if (chrom != chrom_ || pos != end_) {
            flush();
            chrom_ = chrom;
            start_ = pos;
        }
        end_ = pos + 1;
    }

private:
    void flush() {
        if (out_ && end_ > start_)
            *out_ << chrom_ << '\t' << start_ << '\t' << end_ << "\tconserved"
                  << ++count_ << '\n';
        start_ = end_ = 0;
    }

    std::ostream* out_;
    std::string chrom_;
    std::uint64_t start_ = 0, end_ = 0, count_ = 0;
};

// Blocks of 50 to 400 columns, the first half of the columns on chr1 and
// the rest on chr2; between blocks, the reference skips 0 (half the time)
// to 500 unaligned positions.
void write_maf(const runzelk::ravezozo& model, const alignment& a,
               simulator& sim, std::ostream* bed_out) {
    conserved_bed bed(bed_out);
    const std::size_t leaves = a.rows.size();
    const std::uint64_t total = a.rows[0].size();
    std::cout << "##maf version=1 scoring=simulated\n"
              << "# simulate_alignment: F81 on the tree, with missing "
                 "species, soft-masking, N and gaps\n\n";
    std::vector<std::uint64_t> next(leaves, 0);  // each species' position
    std::string chrom;
    for (std::uint64_t c = 0; c < total;) {
        const std::string want = c < total / 2 ? "chr1" : "chr2";
        if (want != chrom) {
            chrom = want;
            next.assign(leaves, 1000);
        }
        std::uint64_t end = c + sim.uniform(50, 400);
        if (c < total / 2 && end > total / 2) end = total / 2;
        if (end > total) end = total;
        if (!sim.chance(0.5)) next[0] += sim.uniform(1, 500);
        std::cout << "a score=0\n";
        for (std::uint64_t k = c, pos = next[0]; k < end; ++k) {
            if (a.rows[0][k] == '-') continue;
            if (a.conserved[k / stretch]) bed.position(chrom, pos);
            ++pos;
        }
        for (std::size_t j = 0; j < leaves; ++j) {
            const std::uint64_t n = bases(a.rows[j], c, end);
            if (j > 0 && n == 0) continue;  // missing from the block
            std::cout << "s " << model.leaves[j]->name << '.' << chrom << ' '
                      << next[j] << ' ' << n << " + " << 400000000 << ' '
                      << a.rows[j].substr(c, end - c) << '\n';
            next[j] += n;
        }
        std::cout << '\n';
        c = end;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const options o = read_options(argc, argv);
        const runzelk::ravezozo model(runzelk::read_tree_file(o.treefile),
                                      nullptr);
        simulator sim(model, o);
        const alignment a = simulate(model, o, sim);
        if (o.format == "fasta")
            write_fasta(model, a);
        else if (o.conserved_bed.empty())
            write_maf(model, a, sim, nullptr);
        else {
            std::ofstream bed(o.conserved_bed);
            write_maf(model, a, sim, &bed);
            bed.flush();
            if (!bed)
                throw std::runtime_error("cannot write " + o.conserved_bed);
        }
        std::cout.flush();
        if (!std::cout) throw std::runtime_error("cannot write the alignment");
        return EXIT_SUCCESS;
    } catch (const std::exception& e) {
        std::cerr << "simulate_alignment: " << e.what() << std::endl;
        return 2;
    }
}
