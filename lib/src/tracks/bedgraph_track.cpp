// bedGraph: chrom, 0-based start, end, value; runs of equal values merged.
#include "tracks/text_tracks.h"
#include "tracks/value_runs.h"

namespace runzelk {

namespace {

// Writes scored columns as bedGraph lines. add only passes a column to runs_, and the callback
// given to runs_ in the constructor formats each run it hands over straight into the output
// buffer.
class bedgraph_track : public text_track {
public:
    explicit bedgraph_track(const std::string& path)
        : text_track(path), runs_([this](const value_run& run) {
              std::string& text = out_.buffer();
              text += run.chrom;
              text += '\t';
              text += std::to_string(run.start);
              text += '\t';
              text += std::to_string(run.end);
              text += '\t';
              text += run.value;
              text += '\n';
              out_.flush_if_big();
          }) {}

    bool add(const track_chrom& chrom, const scored_column& column) override {
        return runs_.add(chrom, column);
    }

    void finish() override {
        // Comes first, so that a run still held in runs_ reaches the buffer before text_track
        // finishes the output.
        runs_.finish();
        text_track::finish();
    }

private:
    value_runs runs_;
};

}  // namespace

std::unique_ptr<track_writer> open_bedgraph(const std::string& path) {
    return std::make_unique<bedgraph_track>(path);
}

}  // namespace runzelk
