// The Beta rules of the stick-breaking and pair-split coordinates of
// Dirichlet(bg).
#include <stdexcept>
#include <utility>

#include "engines/prune/prune_engine.h"

namespace runzelk {

namespace {

int shown_in(unsigned shown, unsigned states) {
    int n = 0;
    for (int k = 0; k < 4; ++k) n += (shown & states) >> k & 1;
    return n;
}

unsigned state_bit(int k) { return 1u << k; }

}  // namespace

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
    first_ = make_table(4, first_room);
    second_ = make_table(16, second_room);
    third_ = make_table(16, third_room);
    pair_ = make_table(16, pair_room);
}

stick_rules::table stick_rules::make_table(std::size_t coordinates,
                                           const shift_room& room) const {
    return table(coordinates * room.kinds() *
                 static_cast<std::size_t>(max_points_));
}

const beta_rule& stick_rules::rule(table& rules, std::size_t index,
                                   long double a, long double b,
                                   const shift_room& room, int s, int t,
                                   int q) const {
    const std::size_t at = (index * room.kinds() + room.index(s, t)) *
                               static_cast<std::size_t>(max_points_) +
                           static_cast<std::size_t>(q - 1);
    std::atomic<const beta_rule*>& slot = rules.at(at);
    if (const beta_rule* ready = slot.load(std::memory_order_acquire))
        return *ready;
    // Built outside the lock, so that no thread waits while another builds
    // (a rule takes up to milliseconds); of two built at once, the first
    // kept is the one every thread reads.
    auto made = std::make_unique<const beta_rule>(
        make_shifted_beta_rule(a, b, s, t, q));
    const std::lock_guard<std::mutex> lock(mutex_);
    if (const beta_rule* ready = slot.load(std::memory_order_relaxed))
        return *ready;
    slot.store(made.get(), std::memory_order_release);
    built_.push_back(std::move(made));
    return *built_.back();
}

const beta_rule& stick_rules::first(int first, int q, unsigned shown) const {
    long double rest = 0.0L;
    for (int j = 0; j < 4; ++j)
        if (j != first) rest += bg_[j];
    const unsigned one = state_bit(first);
    return rule(first_, static_cast<std::size_t>(first), bg_[first], rest,
                first_room, shown_in(shown, one), shown_in(shown, 15u & ~one),
                q);
}

const beta_rule& stick_rules::second(int first, int second, int q,
                                     unsigned shown) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    const unsigned others = 15u & ~(state_bit(first) | state_bit(second));
    return rule(second_, static_cast<std::size_t>(first * 4 + second),
                bg_[second], rest, second_room,
                shown_in(shown, state_bit(second)), shown_in(shown, others), q);
}

const beta_rule& stick_rules::third(int third, int fourth, int q,
                                    unsigned shown) const {
    return rule(third_, static_cast<std::size_t>(third * 4 + fourth),
                bg_[third], bg_[fourth], third_room,
                shown_in(shown, state_bit(third)),
                shown_in(shown, state_bit(fourth)), q);
}

const beta_rule& stick_rules::pair(int first, int second, int q,
                                   unsigned shown) const {
    long double rest = 0.0L;
    for (int l = 0; l < 4; ++l)
        if (l != first && l != second) rest += bg_[l];
    const unsigned both = state_bit(first) | state_bit(second);
    return rule(pair_, static_cast<std::size_t>(first * 4 + second),
                bg_[first] + bg_[second], rest, pair_room,
                shown_in(shown, both), shown_in(shown, 15u & ~both), q);
}

}  // namespace runzelk
