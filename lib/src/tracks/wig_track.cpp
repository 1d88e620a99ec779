// wig: fixedStep, 1-based, a new declaration wherever the positions break
// off (an unscored stretch), at each chromosome and at each alignment
// block.
#include "tracks/text_tracks.h"
#include "tracks/value_runs.h"

namespace runzelk {

namespace {

// Keeps the run being written between calls: chrom_, block_ and next_ count only while open_ is
// true, and next_ is the 0-based position that would carry the run on.
class wig_track : public text_track {
public:
    explicit wig_track(const std::string& path) : text_track(path) {}

    bool add(const track_chrom& chrom, const scored_column& column) override {
        const std::optional<std::string> value = column_value(column);
        // A column without a value writes nothing and ends the run, so the next one with a value
        // declares its own start.
        if (!value) {
            open_ = false;
            return false;
        }
        std::string& text = out_.buffer();
        // Positions 9, 10 and 12 of one block give "start=10" with two values, then "start=13",
        // because next_ was 11 when 12 came.
        if (!open_ || next_ != column.position || chrom_ != chrom.name ||
            block_ != column.block) {
            text += "fixedStep chrom=" + chrom.name +
                    " start=" + std::to_string(column.position + 1) +
                    " step=1\n";
            chrom_ = chrom.name;
            block_ = column.block;
            open_ = true;
        }
        next_ = column.position + 1;
        text += *value;
        text += '\n';
        out_.flush_if_big();
        return true;
    }

private:
    std::string chrom_;
    std::uint64_t next_ = 0;
    std::uint64_t block_ = 0;
    bool open_ = false;
};

}  // namespace

std::unique_ptr<track_writer> open_wig(const std::string& path) {
    return std::make_unique<wig_track>(path);
}

}  // namespace runzelk
