/*
 * Turns the base counts of the alignments into four frequencies, and writes such frequencies as
 * text that reads back exactly.
 */
#include "scoring/alignment_background.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "scoring/scoring_setup.h"

namespace runzelk {

background alignment_background(const scoring_settings& settings,
                                const std::vector<std::string>& leaves) {
    refuse_standard_input(settings,
                          "--background auto reads the alignments twice "
                          "(first for their composition)");
    scoring_settings whole = settings;
    // Cleared in a copy, so the caller's settings keep their region.
    whole.region.clear();
    const std::unique_ptr<block_stream> blocks = open_blocks(whole, leaves);
    std::array<std::uint64_t, 5> counts{};  // A, C, G, T, missing
    alignment_block block;
    while (blocks->next(block))
        for (const std::uint8_t state : block.states) ++counts[state];
    // Missing states, counts[4], stay out of the total, so the four values sum to 1 up to
    // rounding: counts 30, 20, 20, 30 give 0.3, 0.2, 0.2, 0.3.
    const std::uint64_t total = counts[0] + counts[1] + counts[2] + counts[3];
    background bg;
    for (int k = 0; k < 4; ++k) {
        // Also catches input without a single base, so the total is above zero at the division
        // below.
        if (counts[static_cast<std::size_t>(k)] == 0)
            throw input_error(
                std::string("--background auto: the alignments' leaf rows "
                            "hold no ") +
                "ACGT"[k] +
                " at their reference positions; give --background A,C,G,T");
        bg.values[static_cast<std::size_t>(k)] =
            static_cast<double>(counts[static_cast<std::size_t>(k)]) /
            static_cast<double>(total);
    }
    return bg;
}

std::string background_text(const background& bg) {
    std::string text;
    for (int k = 0; k < 4; ++k) {
        // The fewest digits that read back as the same double.
        char value[32];
        // 0.25 stops at two digits, since one gives 0.2; 17 are enough for every finite double.
        for (int digits = 1; digits <= 17; ++digits) {
            std::snprintf(value, sizeof value, "%.*g", digits, bg[k]);
            if (std::strtod(value, nullptr) == bg[k]) break;
        }
        text += (k > 0 ? "," : "") + std::string(value);
    }
    return text;
}

}  // namespace runzelk
