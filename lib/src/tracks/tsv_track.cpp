// TSV: a line naming the leaves in the order of the column's letters and
// the header line, both starting with '#', then one line per scored
// column, its last fields the table's line for that column with the count
// of present leaves after the letters.
#include "tracks/text_tracks.h"

#include "tracks/scaled_text.h"

namespace runzelk {

namespace {

class tsv_track : public text_track {
public:
    tsv_track(const std::string& path, const std::vector<std::string>& leaves,
              bool header)
        : text_track(path), leaves_(leaves.size()) {
        if (!header) return;
        std::string names = "##leaves";
        for (const std::string& leaf : leaves) names += '\t' + leaf;
        out_.append(names + '\n');
        out_.append("#chrom\tposition\tcolumn\tpresent\tback\tfore\tratio\n");
    }

    bool add(const track_chrom& chrom, const scored_column& column) override {
        static const char letters[] = {'A', 'C', 'G', 'T', '-'};
        std::string& text = out_.buffer();
        text += chrom.name;
        text += '\t';
        text += std::to_string(column.position + 1);
        text += '\t';
        for (std::size_t j = 0; j < leaves_; ++j)
            text += letters[column.states[j]];
        text += '\t';
        text += std::to_string(column.present);
        text += '\t';
        append_scaled(text, column.back);
        text += '\t';
        append_scaled(text, column.fore);
        text += '\t';
        append_scaled(text, scaled_ratio(column.fore, column.back));
        text += '\n';
        out_.flush_if_big();
        return true;
    }

private:
    std::size_t leaves_;
};

}  // namespace

std::unique_ptr<track_writer> open_tsv(const std::string& path,
                                       const std::vector<std::string>& leaves,
                                       bool header) {
    return std::make_unique<tsv_track>(path, leaves, header);
}

}  // namespace runzelk
