// The Beta rules of the stick-breaking and pair-split coordinates of
// Dirichlet(bg).
#include <stdexcept>
#include <utility>

#include "engines/prune/prune_engine.h"

namespace runzelk {

stick_rules::stick_rules(const std::vector<double>& bg, int max_points)
    : max_points_(max_points) {
    if (bg.size() != 4 || max_points < 1)
        throw std::invalid_argument("stick_rules needs four parameters");
    for (int k = 0; k < 4; ++k) bg_[k] = bg[k];
    // Every coordinate's parameters are sums of background values: the
    // pairs bound the smallest sum and, within a factor of 3, the largest
    // ratio.
    for (int k = 0; k < 4; ++k)
        for (int j = k + 1; j < 4; ++j)
            trusted_ = trusted_ && beta_rule_trusted(bg_[k], bg_[j]);
    const std::size_t points = static_cast<std::size_t>(max_points);
    first_ = table(4 * points);
    second_ = table(16 * points);
    third_ = table(16 * points);
    pair_ = table(16 * points);
}

const beta_rule& stick_rules::rule(table& rules, std::size_t index,
                                   long double a, long double b, int q) const {
    std::atomic<const beta_rule*>& slot = rules.at(index);
    if (const beta_rule* ready = slot.load(std::memory_order_acquire))
        return *ready;
    // Built outside the lock, so that no thread waits while another builds
    // (a rule takes up to milliseconds); of two built at once, the first
    // kept is the one every thread reads.
    auto made = std::make_unique<const beta_rule>(make_beta_rule(a, b, q));
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const beta_rule* ready = slot.load(std::memory_order_relaxed))
        return *ready;
    slot.store(made.get(), std::memory_order_release);
    built_.push_back(std::move(made));
    return *built_.back();
}

const beta_rule& stick_rules::first(int first, int q) const {
    long double rest = 0.0L;
    for (int j = 0; j < 4; ++j)
        if (j != first) rest += bg_[j];
    return rule(first_, static_cast<std::size_t>(first * max_points_ + q - 1),
                bg_[first], rest, q);
}

const beta_rule& stick_rules::second(int first, int second, int q) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    return rule(
        second_,
        static_cast<std::size_t>((first * 4 + second) * max_points_ + q - 1),
        bg_[second], rest, q);
}

const beta_rule& stick_rules::third(int third, int fourth, int q) const {
    return rule(
        third_,
        static_cast<std::size_t>((third * 4 + fourth) * max_points_ + q - 1),
        bg_[third], bg_[fourth], q);
}

const beta_rule& stick_rules::pair(int first, int second, int q) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    return rule(
        pair_,
        static_cast<std::size_t>((first * 4 + second) * max_points_ + q - 1),
        bg_[first] + bg_[second], rest, q);
}

}  // namespace runzelk
