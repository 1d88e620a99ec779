// A track that hands each column to a collector in log10 instead of
// writing it.
#include <cmath>
#include <limits>

#include "tracks/column_collector.h"
#include "tracks/scaled_text.h"
#include "tracks/track_writer.h"

namespace runzelk {

namespace {

// -infinity for 0, NaN for a value with no logarithm at all.
double log10_or_limit(const scaled& value) {
    if (const std::optional<double> log = scaled_log10(value)) return *log;
    return value.mantissa == 0.0 ? -std::numeric_limits<double>::infinity()
                                 : std::numeric_limits<double>::quiet_NaN();
}

class collector_track : public track_writer {
public:
    explicit collector_track(const column_collector& collect)
        : collect_(collect) {}

    bool add(const track_chrom& chrom, const scored_column& column) override {
        column_log10 values;
        values.position = column.position;
        values.present = column.present;
        values.back = log10_or_limit(column.back);
        values.fore = log10_or_limit(column.fore);
        values.ratio = log10_or_limit(scaled_ratio(column.fore, column.back));
        collect_(chrom.name, values);
        return true;
    }
    void finish() override {}

private:
    const column_collector& collect_;
};

}  // namespace

std::unique_ptr<track_writer> open_collector(const column_collector& collect) {
    return std::make_unique<collector_track>(collect);
}

}  // namespace runzelk
