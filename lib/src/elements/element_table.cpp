/*
 * Adds each scored column to the elements that contain it and prints their totals at the end.
 * add() sweeps along a chromosome: an element enters active_ once its start is reached and leaves
 * it once its end is passed, so a column is compared with only a few elements. This needs the
 * columns of a chromosome in ascending position. finish() then formats the sums, which share their
 * index with the elements.
 */
#include "elements/element_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "tracks/output_target.h"
#include "tracks/scaled_text.h"

namespace runzelk {
namespace {

// One element's positions so far. The log10 ratios are summed with
// Neumaier's compensation: an element of a million positions keeps the
// sum's last digits.
struct element_sum {
    std::uint64_t positions = 0;
    double sum = 0.0, compensation = 0.0;
    std::uint64_t present = 0;
    std::uint64_t best = 0, worst = 0;  // positions, 0-based
    double best_value = 0.0, worst_value = 0.0;

    void add(std::uint64_t position, double value, std::uint32_t leaves) {
        const double total = sum + value;
        // The part that rounding dropped from `total` is kept apart: adding 1 to 1e16 leaves the
        // sum at 1e16 and puts 1 into `compensation`. It has to be worked out before `sum` is
        // overwritten.
        compensation += std::fabs(sum) >= std::fabs(value)
                            ? (sum - total) + value
                            : (value - total) + sum;
        sum = total;
        present += leaves;
        // The count is tested so that the first value replaces the initial 0.0 even when it is
        // negative. The strict comparison keeps the earliest position on a tie.
        if (positions == 0 || value > best_value) {
            best = position;
            best_value = value;
        }
        if (positions == 0 || value < worst_value) {
            worst = position;
            worst_value = value;
        }
        ++positions;
    }
};

// 15 significant digits: a double's value to within its last digit.
void append_number(std::string& text, double value) {
    char number[40];
    // Negative zero compares equal to 0.0, so it is printed as 0 and not as -0.
    std::snprintf(number, sizeof number, "%.15g", value == 0.0 ? 0.0 : value);
    text += number;
}

class element_table : public track_writer {
public:
    element_table(std::vector<genomic_element> elements,
                  const std::string& path)
        : elements_(std::move(elements)),
          sums_(elements_.size()),
          target_(path) {
        // Indices are sorted and not the elements, so that finish() can still write them in the
        // file's order.
        for (std::size_t k = 0; k < elements_.size(); ++k)
            by_chrom_[elements_[k].chrom].push_back(k);
        for (auto& [chrom, list] : by_chrom_)
            std::stable_sort(list.begin(), list.end(),
                             [this](std::size_t a, std::size_t b) {
                                 return elements_[a].start < elements_[b].start;
                             });
    }

    bool add(const track_chrom& chrom, const scored_column& column) override {
        const std::optional<double> value =
            scaled_log10(scaled_ratio(column.fore, column.back));
        // A column without a scaled value changes neither the sums nor the sweep.
        if (!value) return false;
        if (chrom.name != chrom_) start_chrom(chrom.name);
        if (order_ == nullptr) return true;
        const std::uint64_t at = column.position;
        while (next_ < order_->size() &&
               elements_[(*order_)[next_]].start <= at)
            active_.push_back((*order_)[next_++]);
        for (std::size_t k = 0; k < active_.size();) {
            // The last index moves into this place and k stays, so that the moved one is tested
            // next. The order of active_ is free to change, since each element has its own sum. An
            // element whose start equals its end is dropped here before it receives a position.
            if (elements_[active_[k]].end <= at) {
                active_[k] = active_.back();
                active_.pop_back();
                continue;
            }
            sums_[active_[k]].add(at, *value, column.present);
            ++k;
        }
        return true;
    }

    void finish() override {
        block_output out(target_);
        out.append(
            "#chrom\tstart\tend\tname\tpositions\tlog10_bf\tmean_present\t"
            "best\tbest_log10\tworst\tworst_log10\n");
        for (std::size_t k = 0; k < elements_.size(); ++k) {
            append_line(out.buffer(), elements_[k], sums_[k]);
            out.flush_if_big();
        }
        out.flush();
        target_.commit();
    }

private:
    // Rewinds the sweep but not the sums, so a chromosome that comes up again adds to what its
    // elements already hold.
    void start_chrom(const std::string& name) {
        chrom_ = name;
        const auto found = by_chrom_.find(name);
        order_ = found == by_chrom_.end() ? nullptr : &found->second;
        next_ = 0;
        active_.clear();
    }

    static void append_line(std::string& text, const genomic_element& e,
                            const element_sum& s) {
        text += e.chrom + '\t' + std::to_string(e.start) + '\t' +
                std::to_string(e.end) + '\t' + e.name + '\t' +
                std::to_string(s.positions) + '\t';
        append_number(text, s.sum + s.compensation);
        if (s.positions == 0) {
            text += "\t.\t.\t.\t.\t.\n";
            return;
        }
        text += '\t';
        append_number(text, static_cast<double>(s.present) /
                                static_cast<double>(s.positions));
        // Positions are kept 0-based and printed 1-based: 99 appears as 100, while the start
        // column above stays 0-based.
        text += '\t' + std::to_string(s.best + 1) + '\t';
        append_number(text, s.best_value);
        text += '\t' + std::to_string(s.worst + 1) + '\t';
        append_number(text, s.worst_value);
        text += '\n';
    }

    // Declared ahead of sums_, which the constructor sizes from this member after the argument has
    // been moved into it.
    std::vector<genomic_element> elements_;
    std::vector<element_sum> sums_;
    // Each chromosome's elements by start; the current chromosome's next
    // element to begin and those begun (some perhaps ended).
    std::unordered_map<std::string, std::vector<std::size_t>> by_chrom_;
    std::string chrom_;
    const std::vector<std::size_t>* order_ = nullptr;
    std::size_t next_ = 0;
    std::vector<std::size_t> active_;
    output_target target_;
};

}  // namespace

std::unique_ptr<track_writer> open_element_table(
    std::vector<genomic_element> elements, const std::string& path) {
    return std::make_unique<element_table>(std::move(elements), path);
}

}  // namespace runzelk
