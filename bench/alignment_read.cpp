// Reading speed of the alignment readers.
//
//   alignment_read simulate SPECIES COLUMNS [SEED] > sim.maf
//   alignment_read read FILE SPECIES
//
// `simulate` writes a MAF of SPECIES species (sp0 ... ; sp0 the reference,
// on sp0.chr1) and COLUMNS alignment columns in blocks of 20 to 2,000
// columns: each other species missing from a block with probability 0.3,
// stretches of soft-masked bases, gaps in every row. It is a load for the
// reader, not a model of evolution. `read` reads FILE (plain or gzip) for
// a tree whose leaves are sp0 ... and prints the blocks and positions.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "alignment/alignment_block.h"

namespace {

struct xorshift {
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::uint64_t below(std::uint64_t n) { return next() % n; }
};

struct sim_row {
    std::uint64_t position = 0;  // next source position
    std::string text;
};

void write_block(xorshift& random, std::vector<sim_row>& rows,
                 std::size_t width, std::FILE* out) {
    std::fputs("a score=0\n", out);
    const bool masked = random.below(5) == 0;
    for (std::size_t s = 0; s < rows.size(); ++s) {
        if (s > 0 && random.below(10) < 3) continue;
        sim_row& row = rows[s];
        row.text.resize(width);
        std::uint64_t letters = 0;
        for (char& c : row.text) {
            const std::uint64_t r = random.next();
            if ((r & 31) == 0) {
                c = '-';
                continue;
            }
            c = (masked ? "acgt" : "ACGT")[(r >> 8) & 3];
            ++letters;
        }
        std::fprintf(out, "s sp%zu.chr%zu %llu %llu + 4000000000 %s\n", s,
                     s == 0 ? 1 : 1 + s % 7,
                     static_cast<unsigned long long>(row.position),
                     static_cast<unsigned long long>(letters),
                     row.text.c_str());
        row.position += letters;
    }
    std::fputs("\n", out);
}

int simulate(std::size_t species, std::uint64_t columns, std::uint64_t seed) {
    xorshift random{seed * 0x9E3779B97F4A7C15ull + 1};
    std::vector<sim_row> rows(species);
    std::fputs("##maf version=1 scoring=none\n", stdout);
    for (std::uint64_t done = 0; done < columns;) {
        const std::uint64_t width =
            std::min<std::uint64_t>(20 + random.below(1981), columns - done);
        write_block(random, rows, static_cast<std::size_t>(width), stdout);
        done += width;
    }
    return 0;
}

int read(const std::string& path, std::size_t species) {
    std::vector<std::string> leaves;
    for (std::size_t s = 0; s < species; ++s)
        leaves.push_back("sp" + std::to_string(s));
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t blocks = 0, positions = 0, present = 0;
    try {
        auto reader = runzelk::open_alignment(path, leaves, {});
        runzelk::alignment_block block;
        while (reader->next(block)) {
            ++blocks;
            positions += block.columns;
            for (const std::uint8_t s : block.states) present += s < 4;
        }
    } catch (const runzelk::alignment_error& error) {
        std::cerr << error.where() << ": " << error.what() << "\n";
        return 2;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf(
        "%llu blocks, %llu positions, %.1f leaves present a column, %.3f s\n",
        static_cast<unsigned long long>(blocks),
        static_cast<unsigned long long>(positions),
        positions == 0
            ? 0.0
            : static_cast<double>(present) / static_cast<double>(positions),
        seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "simulate" && (argc == 4 || argc == 5))
        return simulate(std::strtoul(argv[2], nullptr, 10),
                        std::strtoull(argv[3], nullptr, 10),
                        argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 1);
    if (mode == "read" && argc == 4)
        return read(argv[2], std::strtoul(argv[3], nullptr, 10));
    std::cerr << "usage: alignment_read simulate SPECIES COLUMNS [SEED]\n"
                 "       alignment_read read FILE SPECIES\n";
    return 1;
}
