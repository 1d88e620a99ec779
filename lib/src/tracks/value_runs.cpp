/*
 * Merges neighbouring columns into runs, holding one open run until a column fails to extend it or
 * finish() is called.
 */
#include "tracks/value_runs.h"

#include "tracks/scaled_text.h"

namespace runzelk {

std::optional<std::string> column_value(const scored_column& column) {
    const std::optional<double> log =
        scaled_log10(scaled_ratio(column.fore, column.back));
    if (!log) return std::nullopt;
    return track_value(*log);
}

bool value_runs::add(const track_chrom& chrom, const scored_column& column) {
    const std::optional<std::string> value = column_value(column);
    // Values are compared as printed text, so logarithms that round to the same six digits merge.
    // Equal values at 10, 11 and 12 become one run from 10 to 13.
    const bool extends = open_ && value && run_.end == column.position &&
                         run_.value == *value && run_.chrom == chrom.name &&
                         block_ == column.block;
    if (extends) {
        ++run_.end;
        return true;
    }
    finish();
    if (!value) return false;
    run_ = {chrom.name, column.position, column.position + 1, *value};
    block_ = column.block;
    open_ = true;
    return true;
}

void value_runs::finish() {
    // Does nothing when no run is open, so a repeated call emits no duplicate.
    if (open_) emit_(run_);
    open_ = false;
}

}  // namespace runzelk
