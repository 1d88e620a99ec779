// The letters of aligned sequence text and the states they stand for.
#pragma once

#include <array>
#include <cstdint>

namespace runzelk {

constexpr std::uint8_t code_missing =
    4;                                // N, IUPAC codes, `*`: a letter, no state
constexpr std::uint8_t code_gap = 5;  // `-`, `.`: no letter
constexpr std::uint8_t code_bad = 6;  // not alignment text

// A, C, G, T in either case (soft-masked bases are lowercase) are states
// 0 to 3; N, the IUPAC ambiguity codes and `*` are letters without a
// state; `-` and `.` are gaps. Anything else is refused.
constexpr std::array<std::uint8_t, 256> make_base_codes() {
    std::array<std::uint8_t, 256> codes{};
    for (auto& code : codes) code = code_bad;
    const char* bases = "ACGT";
    for (std::uint8_t s = 0; s < 4; ++s) {
        codes[static_cast<unsigned char>(bases[s])] = s;
        codes[static_cast<unsigned char>(bases[s] - 'A' + 'a')] = s;
    }
    for (const char* m = "NRYKMSWBDHV"; *m != '\0'; ++m) {
        codes[static_cast<unsigned char>(*m)] = code_missing;
        codes[static_cast<unsigned char>(*m - 'A' + 'a')] = code_missing;
    }
    codes[static_cast<unsigned char>('*')] = code_missing;
    codes[static_cast<unsigned char>('-')] = code_gap;
    codes[static_cast<unsigned char>('.')] = code_gap;
    return codes;
}

inline constexpr std::array<std::uint8_t, 256> base_codes = make_base_codes();

inline std::uint8_t base_code(char c) {
    return base_codes[static_cast<unsigned char>(c)];
}

// A state for the scorer: gaps are missing too.
inline std::uint8_t base_state(char c) {
    const std::uint8_t code = base_code(c);
    return code < code_gap ? code : code_missing;
}

// Copies of one species at one column (--duplicates agree), one copy at a
// time: the state or code so far with one more copy's. A copy without a
// base there takes no part; two different bases disagree for good, and
// state_disagree is read as missing once every copy is in.
constexpr std::uint8_t state_disagree = code_bad;

inline std::uint8_t agreed(std::uint8_t so_far, std::uint8_t copy) {
    if (copy >= code_missing || so_far == copy) return so_far;
    if (so_far == state_disagree || so_far < code_missing)
        return state_disagree;
    return copy;
}

}  // namespace runzelk
