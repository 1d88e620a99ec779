// The scoring half of the model: state enumeration, the background
// likelihood, the Dirichlet-integrated foreground likelihood and the
// straightforward column scorer. This scorer is the reference that every
// faster engine is checked against, so it follows the defining order of
// operations literally and makes no attempt at speed.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/gamma_tables.h"
#include "model/model_steps.h"

namespace runzelk {

std::vector<std::string> allcombases(std::vector<ravezozo::node*> nodes,
                                     std::vector<std::string> prefixes,
                                     std::int32_t length,
                                     std::vector<std::string> alphabet) {
    const std::size_t k = prefixes.front().size();
    if (k == static_cast<std::size_t>(length)) return prefixes;
    std::vector<std::string> next;
    if (nodes[k]->flag == flag_absent) {
        next.reserve(prefixes.size());
        for (const std::string& p : prefixes) next.push_back(p + "4");
    } else {
        next.reserve(prefixes.size() * alphabet.size());
        for (const std::string& p : prefixes)
            for (const std::string& s : alphabet) next.push_back(p + s);
    }
    return allcombases(nodes, next, length, alphabet);
}

back_result backmodel(const ravezozo& model, state_counts& unchanged,
                      state_counts& changed, state_ratios& ratios,
                      const std::vector<double>& bg) {
    back_result result;
    result.backprob = bg[model.allnodes[0]->base];
    result.bgpart = 1.0;
    for (std::int32_t i = 1; i < model.nodecount; ++i) {
        const ravezozo::node* n = model.allnodes[i];
        if (n->flag == flag_absent) continue;
        const std::int32_t p = n->parent->base;
        const std::int32_t o = n->base;
        const double r = n->retain;
        const double d = 1.0 - r;
        // A zero-length branch is certain to keep its parent's state: it
        // enters the foreground tally not at all.
        const bool rigid = n->flag == flag_foreground && r == 1.0;
        if (p == o) {
            result.backprob = (bg[p] * d + r) * result.backprob;
            if (rigid) {
            } else if (n->flag == flag_foreground) {
                ratios[p].push_back(r / d);
                unchanged[p] += 1;
            } else {
                result.bgpart = (bg[p] * d + r) * result.bgpart;
            }
        } else {
            result.backprob = (d * bg[o]) * result.backprob;
            if (rigid) {
                result.rigid_change = true;
            } else if (n->flag == flag_foreground) {
                changed[o] += 1;
            } else {
                result.bgpart = (d * bg[o]) * result.bgpart;
            }
        }
    }
    return result;
}

std::vector<double> getcoeff(std::vector<double> x) {
    if (x.empty()) return {};
    std::vector<double> run{1.0};
    for (std::size_t j = 0; j < x.size(); ++j) {
        std::vector<double> next(j + 2);
        next[0] = x[j] * run[0];
        for (std::size_t i = 1; i <= j + 1; ++i) {
            const double above = i < run.size() ? run[i] : 0.0;
            next[i] = x[j] * above + run[i - 1];
        }
        run = next;
    }
    return run;
}

double foremodel(const ravezozo& model, const state_counts& unchanged,
                 const state_counts& changed, const state_ratios& ratios) {
    const std::vector<std::vector<double>>& gammabase = model.gammabase;
    const std::vector<double>& gammatotal = model.gammatotal;
    const std::int32_t s = model.allnodes[0]->base;
    std::vector<double> coeff[4];
    for (int k = 0; k < 4; ++k)
        coeff[k] =
            ratios[k].empty() ? std::vector<double>{1.0} : getcoeff(ratios[k]);
    double sum = 0.0;
    std::int32_t m[4];
    for (m[0] = 0; m[0] <= unchanged[0]; ++m[0])
        for (m[1] = 0; m[1] <= unchanged[1]; ++m[1])
            for (m[2] = 0; m[2] <= unchanged[2]; ++m[2])
                for (m[3] = 0; m[3] <= unchanged[3]; ++m[3]) {
                    std::int32_t n[4];
                    std::int32_t total = 0;
                    for (int k = 0; k < 4; ++k) {
                        n[k] = m[k] + changed[k] + (k == s ? 1 : 0);
                        total += n[k];
                    }
                    double q[4];
                    for (int k = 0; k < 4; ++k)
                        q[k] = (gammabase[k][n[k]] / gammabase[k][0]) *
                               coeff[k][m[k]];
                    const double t = ((q[0] * q[1]) * q[2]) * q[3];
                    sum = (gammatotal[0] / gammatotal[total]) * t + sum;
                }
    return sum;
}

std::int32_t gamma_reach(const ravezozo& model) {
    // Every foreground branch but the root's own state adds at most one
    // exponent; single-child nodes can push this past 2 * leafcount + 2.
    const std::int32_t by_branches = (model.nodecount - 1) + 1;
    const std::int32_t by_leaves = 2 * model.leafcount + 2;
    return by_branches > by_leaves ? by_branches : by_leaves;
}

void build_gamma_tables(ravezozo& model, const std::vector<double>& bg) {
    const gamma_tables tables = make_gamma_tables(
        background{{bg[0], bg[1], bg[2], bg[3]}}, gamma_reach(model));
    model.gammatotal = tables.total;
    model.gammabase.assign(tables.base.begin(), tables.base.end());
    model.gammarow = model.gammabase.back();
}

namespace {

// Flushes one report line and turns a failed write into an error.
void flush_line(std::ostream& out) {
    errno = 0;
    out.flush();
    if (!out) {
        const int err = errno;
        throw write_error(err != 0 ? std::strerror(err) : "write failed");
    }
}

// A report number as the stream writes it, except that every NaN is
// written "-nan", the NaN that arithmetic makes. A NaN read from the input
// can keep its sign through a sum or lose it, depending on which operand
// the compiled code happens to take first, so its sign would tell the
// build or the thread count, not the column.
struct report_number {
    double value;
};

std::ostream& operator<<(std::ostream& out, report_number number) {
    if (std::isnan(number.value)) return out << "-nan";
    return out << number.value;
}

// Scores the column currently written into the leaves.
void score_column(ravezozo& model, const std::vector<double>& bg,
                  state_counts& unchanged, state_counts& changed,
                  state_ratios& ratios, double& back, double& fore) {
    const std::vector<ravezozo::node*>& ancestors = model.ancestors;
    for (ravezozo::node* a : ancestors) a->flag = flag_unset;
    getconpat(model.root);
    if (ancestors[0]->flag == flag_absent) {
        back = 1.0;
        fore = 1.0;
        return;
    }
    const std::vector<std::string> assignments = allcombases(
        ancestors, model.innersymbols, model.ancestorcount, model.innersymbols);
    double changeprod = 1.0;
    for (std::int32_t i = 1; i < model.nodecount; ++i) {
        const ravezozo::node* n = model.allnodes[i];
        // A zero-length branch's factor 1 - retain is 0 yet belongs to no
        // possible path; it is left out here and in the tally alike.
        if (n->flag == flag_foreground && n->retain != 1.0)
            changeprod = (1 - n->retain) * changeprod;
    }
    back = 0.0;
    fore = 0.0;
    for (const std::string& assignment : assignments) {
        unchanged = {0, 0, 0, 0};
        changed = {0, 0, 0, 0};
        for (std::vector<double>& list : ratios) list.clear();
        for (std::int32_t k = 0; k < model.ancestorcount; ++k)
            ancestors[k]->base = std::atoi(assignment.substr(k, 1).c_str());
        const back_result b = backmodel(model, unchanged, changed, ratios, bg);
        back = back + b.backprob;
        if (b.rigid_change) continue;
        const double weight = changeprod * b.bgpart;
        fore = (foremodel(model, unchanged, changed, ratios) * weight) + fore;
    }
}

}  // namespace

double ravezozo::get_owscore(std::string column, std::string flagstring,
                             std::vector<double> bg, std::ostream& out) {
    const bool all_columns = !column.empty() && column[0] == 'a';
    if (!all_columns) {
        if (column.size() < static_cast<std::size_t>(leafcount))
            throw std::invalid_argument(
                "column has " + std::to_string(column.size()) +
                " characters but the tree has " + std::to_string(leafcount) +
                " leaves (position " + std::to_string(column.size() + 1) +
                " is missing)");
        for (std::int32_t j = 0; j < leafcount; ++j)
            if (column[j] < '0' || column[j] > '4')
                throw std::invalid_argument(
                    "column character " + std::to_string(j + 1) + " is '" +
                    column[j] + "'; expected a state digit 0 to 4");
    }
    flagstring = std::string(leafcount, '1');
    // Start clean: a previous call leaves every leaf flagged as a gap.
    for (node* leaf : leaves) leaf->flag = flag_unset;
    out << std::scientific << std::setprecision(10);
    if (all_columns) {
        for (const node* leaf : leaves) {
            out << '>' << leaf->name << '\n';
            flush_line(out);
        }
    }
    state_counts unchanged{0, 0, 0, 0};
    state_counts changed{0, 0, 0, 0};
    state_ratios ratios;
    build_gamma_tables(*this, bg);

    const std::vector<std::string> columns =
        all_columns ? allcombases(leaves, leafsymbols, leafcount, leafsymbols)
                    : std::vector<std::string>{column};
    double back = 0.0;
    double fore = 0.0;
    for (const std::string& each : columns) {
        for (std::int32_t j = 0; j < leafcount; ++j) {
            const std::string digit = each.substr(j, 1);
            node* leaf = leaves[j];
            leaf->base = std::atoi(digit.c_str());
            leaf->flag = digit == "4"
                             ? flag_absent
                             : std::atoi(flagstring.substr(j, 1).c_str());
        }
        score_column(*this, bg, unchanged, changed, ratios, back, fore);
        if (all_columns) {
            for (std::int32_t j = 0; j < leafcount; ++j)
                out << letters[each[j] - '0'];
            out << '\t' << report_number{back} << '\t' << report_number{fore}
                << '\t' << report_number{fore / back} << '\n';
            flush_line(out);
        }
    }
    return all_columns ? 0.0 : fore;
}

}  // namespace runzelk
