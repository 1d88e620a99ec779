// Scoring columns given as states rather than read from an alignment:
// the alignments' loop fed with blocks of the caller's columns.
#include <algorithm>
#include <string>

#include "alignment/base_codes.h"
#include "runzelk/column_engine.h"
#include "runzelk/errors.h"
#include "scoring/alignment_scoring.h"
#include "scoring/prior_strength.h"
#include "scoring/scoring_loop.h"
#include "scoring/scoring_setup.h"
#include "tracks/column_collector.h"
#include "tracks/track_writer.h"

namespace runzelk {

namespace {

// Columns handed to the loop in one block.
constexpr std::uint64_t block_size = 65536;

// Looks at every state before any scoring starts, so a bad one is refused before the collector
// gets a column. The states lie column by column: with 5 leaves, leaf 1 of column 3 is states[10].
// Messages count both from 1.
void check_states(const std::uint8_t* states, std::uint64_t count,
                  std::size_t leaves) {
    for (std::uint64_t c = 0; c < count; ++c)
        for (std::size_t j = 0; j < leaves; ++j) {
            const std::uint8_t state = states[c * leaves + j];
            if (state > state_gap)
                throw input_error(
                    "column " + std::to_string(c + 1) + ", leaf " +
                    std::to_string(j + 1) + ": state " + std::to_string(state) +
                    " (expected 0-3 for A, C, G, T or 4 for missing)");
        }
}

}  // namespace

std::uint8_t letter_state(char letter) { return base_state(letter); }

// Scores the caller's array through the same loop as alignments, after the same checks of
// composition and enumerable size that setup_scoring makes. `states` must hold count * leafcount
// values and stay in place until the call returns.
void score_state_columns(const ravezozo& model, const background& bg,
                         double concentration, const std::string& engine,
                         unsigned threads, const std::uint8_t* states,
                         std::uint64_t count, const column_collector& collect) {
    const auto leaves = static_cast<std::size_t>(model.leafcount);
    check_states(states, count, leaves);
    check_composition(bg);
    if (engine == "enumerate") check_enumerable(model);
    const std::unique_ptr<column_engine> scorer =
        make_prior_engine(engine, model, bg, concentration);
    std::uint64_t next = 0;
    // Cuts the array into blocks: 150000 columns arrive as 65536, 65536 and 18928. With a count of
    // 0 the first call already ends the input. The loop calls this on the calling thread only, so
    // `next` needs no lock.
    const auto source = [&](alignment_block& block) {
        if (next == count) return false;
        const std::uint64_t columns = std::min(block_size, count - next);
        // The block starts at the column's index in the array, so the positions written out are
        // those indices, from 0.
        block.start = next;
        block.columns = static_cast<std::uint32_t>(columns);
        block.states.assign(states + next * leaves,
                            states + (next + columns) * leaves);
        next += columns;
        return true;
    };
    loop_settings loop;
    loop.leaf_count = leaves;
    loop.min_present = 0;  // every column, the all-missing one too
    loop.threads = threads;
    const std::unique_ptr<track_writer> writer = open_collector(collect);
    score_columns(source, *scorer, loop, *writer);
}

}  // namespace runzelk
