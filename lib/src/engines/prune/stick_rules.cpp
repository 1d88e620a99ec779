// The Beta rules of the stick-breaking and pair-split coordinates of
// Dirichlet(bg).
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "engines/prune/prune_engine.h"

namespace runzelk {

stick_rules::stick_rules(const std::vector<double>& bg, int max_points,
                         int most_shift)
    : max_points_(max_points), most_shift_(std::max(most_shift, 3)) {
    if (bg.size() != 4 || max_points < 1)
        throw std::invalid_argument("stick_rules needs four parameters");
    for (int k = 0; k < 4; ++k) bg_[k] = bg[k];
    // Every coordinate's parameters are sums of background values: the
    // pairs bound the smallest sum and, within a factor of 3, the largest
    // ratio.
    for (int k = 0; k < 4; ++k)
        for (int j = k + 1; j < 4; ++j)
            trusted_ = trusted_ && beta_rule_trusted(bg_[k], bg_[j]);
    levels_ = level_of(most_shift_) + 1;
    rules_ = std::vector<std::atomic<std::atomic<block*>*>>(
        coordinates * static_cast<std::size_t>(levels_) *
        static_cast<std::size_t>(levels_));
}

int stick_rules::level_of(int shift) {
    if (shift < 8) return shift;
    int octave = 0;
    while (shift >> (octave + 1)) ++octave;
    return 4 * (octave - 1) + ((shift >> (octave - 2)) - 4);
}

int stick_rules::shift_at(int level) {
    if (level < 8) return level;
    return (level % 4 + 4) << (level / 4 - 1);
}

namespace {

// What `at` points to, made by `make` under `mutex` the first time.
template <typename T, typename Make>
T* made_once(std::atomic<T*>& at, std::mutex& mutex, Make make) {
    if (T* ready = at.load(std::memory_order_acquire)) return ready;
    const std::lock_guard<std::mutex> lock(mutex);
    if (T* ready = at.load(std::memory_order_relaxed)) return ready;
    T* fresh = make();
    at.store(fresh, std::memory_order_release);
    return fresh;
}

constexpr int block_sizes = 16;

bool normal_weights(const beta_rule& rule) {
    for (const double w : rule.weights)
        if (!std::isnormal(w)) return false;
    return true;
}

// The rule of the shifts, or where its weights leave the normal doubles
// (shifts of thousands, in trees of thousands of leaves), of halved ones:
// a smaller shift is exact as well.
beta_rule rule_in_range(long double a, long double b, int s, int t, int q) {
    while (true) {
        beta_rule rule = make_shifted_beta_rule(a, b, s, t, q);
        if ((s == 0 && t == 0) || normal_weights(rule)) return rule;
        s /= 2;
        t /= 2;
    }
}

}  // namespace

stick_rules::slot& stick_rules::slot_of(std::size_t kind, int q) const {
    const std::size_t blocks =
        static_cast<std::size_t>((max_points_ + block_sizes - 1) / block_sizes);
    std::atomic<block*>* dir = made_once(rules_.at(kind), mutex_, [&] {
        directories_.emplace_back(new std::atomic<block*>[blocks]());
        return directories_.back().get();
    });
    block* sizes = made_once(dir[(q - 1) / block_sizes], mutex_, [&] {
        blocks_.emplace_back(new block());
        return blocks_.back().get();
    });
    return (*sizes)[static_cast<std::size_t>((q - 1) % block_sizes)];
}

const beta_rule& stick_rules::rule(std::size_t coordinate, long double a,
                                   long double b, rule_shift shift,
                                   int q) const {
    if (q < 1 || q > max_points_)
        throw std::out_of_range("stick_rules: no rule of that size");
    const int ls = level_of(std::min(shift.s, most_shift_));
    const int lt = level_of(std::min(shift.t, most_shift_));
    const std::size_t levels = static_cast<std::size_t>(levels_);
    slot& at =
        slot_of((coordinate * levels + static_cast<std::size_t>(ls)) * levels +
                    static_cast<std::size_t>(lt),
                q);
    if (const beta_rule* ready = at.load(std::memory_order_acquire))
        return *ready;
    // Built outside the lock, so that no thread waits while another builds
    // (a rule takes up to milliseconds); of two built at once, the first
    // kept is the one every thread reads.
    auto made = std::make_unique<const beta_rule>(
        rule_in_range(a, b, shift_at(ls), shift_at(lt), q));
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const beta_rule* ready = at.load(std::memory_order_relaxed))
        return *ready;
    at.store(made.get(), std::memory_order_release);
    built_.push_back(std::move(made));
    return *built_.back();
}

const beta_rule& stick_rules::first(int first, int q, rule_shift shift) const {
    long double rest = 0.0L;
    for (int j = 0; j < 4; ++j)
        if (j != first) rest += bg_[j];
    return rule(first_at + static_cast<std::size_t>(first), bg_[first], rest,
                shift, q);
}

const beta_rule& stick_rules::second(int first, int second, int q,
                                     rule_shift shift) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    return rule(second_at + static_cast<std::size_t>(first * 4 + second),
                bg_[second], rest, shift, q);
}

const beta_rule& stick_rules::third(int third, int fourth, int q,
                                    rule_shift shift) const {
    return rule(third_at + static_cast<std::size_t>(third * 4 + fourth),
                bg_[third], bg_[fourth], shift, q);
}

const beta_rule& stick_rules::pair(int first, int second, int q,
                                   rule_shift shift) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    return rule(pair_at + static_cast<std::size_t>(first * 4 + second),
                bg_[first] + bg_[second], rest, shift, q);
}

}  // namespace runzelk
