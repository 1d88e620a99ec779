// How long a Beta Gauss rule takes to build: every parameter pair of the
// stick-breaking and pair-split coordinates of a background (the rules the
// prune engine builds), at every size from 1 to MAX_POINTS points.
//
//   beta_rule_build [MAX_POINTS [ROUNDS [A C G T]]]
//
// Defaults: 32 points, 20 rounds, the background 0.3 0.2 0.2 0.3. Prints
// the rules built a round, microseconds a rule and, so that the work cannot
// be optimised away, the sum of every rule's first node.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "numerics/gauss_jacobi.h"

namespace {

using parameter_pair = std::pair<long double, long double>;

// The Beta(a, b) of every coordinate under every order of the states:
// a state against the other three, against two others, against one, and
// two states against the other two.
std::vector<parameter_pair> coordinate_pairs(const long double (&bg)[4]) {
    long double total = 0.0L;
    for (long double x : bg) total += x;
    std::vector<parameter_pair> pairs;
    for (int k = 0; k < 4; ++k) {
        pairs.emplace_back(bg[k], total - bg[k]);
        for (int j = 0; j < 4; ++j) {
            if (j == k) continue;
            pairs.emplace_back(bg[k], total - bg[k] - bg[j]);
            pairs.emplace_back(bg[k], bg[j]);
            pairs.emplace_back(bg[k] + bg[j], total - bg[k] - bg[j]);
        }
    }
    return pairs;
}

}  // namespace

int main(int argc, char** argv) {
    const int max_points = argc > 1 ? std::atoi(argv[1]) : 32;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    long double bg[4] = {0.3L, 0.2L, 0.2L, 0.3L};
    if (argc > 6)
        for (int k = 0; k < 4; ++k) bg[k] = std::strtold(argv[3 + k], nullptr);
    if (max_points < 1 || rounds < 1) {
        std::fprintf(stderr,
                     "beta_rule_build: MAX_POINTS and ROUNDS must be "
                     "positive\n");
        return 2;
    }
    const std::vector<parameter_pair> pairs = coordinate_pairs(bg);
    double checksum = 0.0;
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        for (const parameter_pair& p : pairs)
            for (int q = 1; q <= max_points; ++q)
                checksum +=
                    runzelk::make_beta_rule(p.first, p.second, q).nodes.front();
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    const std::size_t per_round = pairs.size() * std::size_t(max_points);
    std::printf("rules a round %zu  microseconds a rule %.3f  checksum %.17g\n",
                per_round, elapsed.count() / double(per_round * rounds),
                checksum);
    return 0;
}
