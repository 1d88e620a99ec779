// The pruning engine and its column scorer.
#include "engines/prune/prune_engine.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "runzelk/errors.h"

namespace runzelk {

namespace {

const std::vector<double>& checkedbackground(const std::vector<double>& bg) {
    static const char* const names[] = {"A", "C", "G", "T"};
    if (bg.size() != 4)
        throw background_error("expected four background values, got " +
                               std::to_string(bg.size()));
    for (int k = 0; k < 4; ++k)
        if (!(bg[k] > 0.0 && std::isfinite(bg[k]))) {
            std::ostringstream value;
            value << bg[k];
            throw background_error(
                std::string("the background value for ") + names[k] + " is " +
                value.str() +
                "; the prune engine (RUNZELK_ENGINE=prune) needs positive "
                "finite background values: they are its Dirichlet "
                "parameters");
        }
    return bg;
}

// Points needed for a polynomial of degree `degree`: q points are exact up
// to degree 2q - 1.
int pointsfor(int degree) { return degree / 2 + 1; }

class prune_scorer final : public column_scorer {
public:
    prune_scorer(const prune_engine& engine, int wildcards)
        : tree_(engine.tree()),
          rules_(engine.rules()),
          bg_(engine.background()),
          wildcards_(std::min(std::max(wildcards, 0), engine.tree().leafcount)),
          nodecount_(static_cast<std::int32_t>(engine.tree().parent.size())),
          present_(nodecount_, 0),
          last_(engine.tree().leafcount, 0) {}

    void score(const std::uint8_t* column, double& back,
               double& fore) override {
        std::int32_t firstchanged = 0;
        if (cached_)
            while (firstchanged < tree_.leafcount &&
                   column[firstchanged] == last_[firstchanged])
                ++firstchanged;
        // The rule depends on the leaves before the wildcards alone: while
        // they stay, so does the rule.
        if (!cached_ || firstchanged < tree_.leafcount - wildcards_) {
            const rulekey key = choose(column);
            if (!cached_ || !(key == key_)) {
                setpoints(key);
                firstchanged = 0;
            }
        }
        prune(column, firstchanged);
        std::copy(column, column + tree_.leafcount, last_.begin());
        cached_ = true;

        if (!present_[0]) {
            back = 1.0;
            fore = 1.0;
            return;
        }
        const double* root = msg_.data();
        const std::size_t n = points_;
        back = ((bg_[0] * root[0] + bg_[1] * root[n]) + bg_[2] * root[2 * n]) +
               bg_[3] * root[3 * n];
        double sum = 0.0;
        for (std::size_t p = 1; p < n; ++p) {
            const double value = ((pi_[0][p] * root[p] +
                                   pi_[1][p] * root[n + p]) +
                                  pi_[2][p] * root[2 * n + p]) +
                                 pi_[3][p] * root[3 * n + p];
            sum += weight_[p] * value;
        }
        fore = sum;
    }

private:
    struct rulekey {
        std::array<int, 4> order{};  // states by falling leaf count
        int q1 = 0, q2 = 0, q3 = 0;
        bool operator==(const rulekey& o) const {
            return order == o.order && q1 == o.q1 && q2 == o.q2 && q3 == o.q3;
        }
    };

    // Orders the states by their counts among the fixed leaves and sizes
    // each coordinate's rule for the highest degree the polynomial can
    // have there, whatever the wildcard leaves hold.
    rulekey choose(const std::uint8_t* column) const {
        std::array<int, 4> count{0, 0, 0, 0};
        for (std::int32_t j = 0; j < tree_.leafcount - wildcards_; ++j)
            if (column[j] < 4) ++count[column[j]];
        rulekey key;
        // Falling counts, ties in state order: an insertion sort of four.
        key.order = {0, 1, 2, 3};
        for (int i = 1; i < 4; ++i)
            for (int j = i; j > 0 && count[key.order[j]] > count[key.order[j - 1]];
                 --j)
                std::swap(key.order[j], key.order[j - 1]);
        const int c1 = count[key.order[0]], c2 = count[key.order[1]];
        const int c3 = count[key.order[2]], c4 = count[key.order[3]];
        key.q1 = pointsfor(c1 + c2 + c3 + c4 + wildcards_);
        key.q2 = pointsfor(c2 + c3 + c4 + wildcards_);
        key.q3 = pointsfor(c3 + c4 + wildcards_);
        return key;
    }

    // Point 0 is the background itself; points 1.. carry the tensor rule.
    void setpoints(const rulekey& key) {
        const int* o = key.order.data();
        const beta_rule& r1 = rules_.first(o[0], key.q1);
        const beta_rule& r2 = rules_.second(o[0], o[1], key.q2);
        const beta_rule& r3 = rules_.third(o[2], o[3], key.q3);
        points_ = 1 + static_cast<std::size_t>(key.q1) * key.q2 * key.q3;
        // Every entry up to points_ is written below, and every message is
        // recomputed after a change of rule: sizes only, no clearing.
        for (auto& list : pi_)
            if (list.size() < points_) list.resize(points_);
        if (weight_.size() < points_) weight_.resize(points_);
        for (int k = 0; k < 4; ++k) pi_[k][0] = bg_[k];
        std::size_t p = 1;
        for (int i = 0; i < key.q1; ++i)
            for (int j = 0; j < key.q2; ++j)
                for (int l = 0; l < key.q3; ++l, ++p) {
                    const double rest1 = r1.complements[i];
                    const double rest2 = rest1 * r2.complements[j];
                    pi_[o[0]][p] = r1.nodes[i];
                    pi_[o[1]][p] = rest1 * r2.nodes[j];
                    pi_[o[2]][p] = rest2 * r3.nodes[l];
                    // The last share as a product, not 1 minus the others.
                    pi_[o[3]][p] = rest2 * r3.complements[l];
                    weight_[p] = (r1.weights[i] * r2.weights[j]) * r3.weights[l];
                }
        const std::size_t messages =
            static_cast<std::size_t>(nodecount_) * 4 * points_;
        if (msg_.size() < messages) msg_.resize(messages);
        key_ = key;
    }

    // Recomputes, children before parents, every node with a leaf at or
    // after `firstchanged`; the others keep what the previous column left.
    // A node's block holds its message to its parent per parent state and
    // point (the root's: its partial likelihoods).
    void prune(const std::uint8_t* column, std::int32_t firstchanged) {
        const std::size_t n = points_;
        const std::size_t block = 4 * n;
        for (std::int32_t v = nodecount_ - 1; v >= 0; --v) {
            if (tree_.lastleaf[v] <= firstchanged) continue;
            double* out = msg_.data() + v * block;
            const double r = tree_.retain[v];
            const double d = 1.0 - r;
            const std::int32_t leaf = tree_.leafindex[v];
            if (leaf >= 0) {
                // A leaf's message is formed where its parent takes it in.
                present_[v] = column[leaf] < 4;
                continue;
            }
            bool any = false;
            for (std::int32_t c = tree_.childstart[v];
                 c < tree_.childstart[v + 1]; ++c) {
                const std::int32_t child = tree_.childlist[c];
                if (!present_[child]) continue;
                const std::int32_t childleaf = tree_.leafindex[child];
                if (childleaf >= 0) {
                    // P(x -> s) = r [x = s] + (1 - r) pi_s.
                    const int s = column[childleaf];
                    const double cr = tree_.retain[child];
                    const double cd = 1.0 - cr;
                    const double* pis = pi_[s].data();
                    for (int x = 0; x < 4; ++x) {
                        const double same = x == s ? cr : 0.0;
                        double* row = out + x * n;
                        if (!any)
                            for (std::size_t p = 0; p < n; ++p)
                                row[p] = cd * pis[p] + same;
                        else
                            for (std::size_t p = 0; p < n; ++p)
                                row[p] *= cd * pis[p] + same;
                    }
                } else {
                    const double* in = msg_.data() + child * block;
                    if (!any)
                        std::copy(in, in + block, out);
                    else
                        for (std::size_t i = 0; i < block; ++i) out[i] *= in[i];
                }
                any = true;
            }
            present_[v] = any;
            if (!any || v == 0) continue;
            // sum_y P(x -> y) L(y) = r L(x) + (1 - r) sum_y pi_y L(y).
            double* l0 = out;
            double* l1 = out + n;
            double* l2 = out + 2 * n;
            double* l3 = out + 3 * n;
            const double* p0 = pi_[0].data();
            const double* p1 = pi_[1].data();
            const double* p2 = pi_[2].data();
            const double* p3 = pi_[3].data();
            for (std::size_t p = 0; p < n; ++p) {
                const double fresh =
                    d * (((p0[p] * l0[p] + p1[p] * l1[p]) + p2[p] * l2[p]) +
                         p3[p] * l3[p]);
                l0[p] = r * l0[p] + fresh;
                l1[p] = r * l1[p] + fresh;
                l2[p] = r * l2[p] + fresh;
                l3[p] = r * l3[p] + fresh;
            }
        }
    }

    const prune_tree& tree_;
    const stick_rules& rules_;
    const std::array<double, 4> bg_;
    const std::int32_t wildcards_;
    const std::int32_t nodecount_;

    rulekey key_;
    bool cached_ = false;
    std::size_t points_ = 0;
    std::array<std::vector<double>, 4> pi_;
    std::vector<double> weight_;
    std::vector<double> msg_;
    std::vector<char> present_;
    std::vector<std::uint8_t> last_;
};

}  // namespace

prune_engine::prune_engine(const ravezozo& model, const std::vector<double>& bg)
    : tree_(model),
      bg_{checkedbackground(bg)[0], bg[1], bg[2], bg[3]},
      rules_(bg, pointsfor(static_cast<int>(model.leaves.size()))) {}

std::unique_ptr<column_scorer> prune_engine::make_scorer() const {
    return make_scorer(default_wildcards);
}

std::unique_ptr<column_scorer> prune_engine::make_scorer(int wildcards) const {
    return std::make_unique<prune_scorer>(*this, wildcards);
}

}  // namespace runzelk
