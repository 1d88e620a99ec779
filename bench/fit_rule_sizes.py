#!/usr/bin/env python3
"""Fits the prune engine's first sized rules (need_fits in
lib/src/engines/prune/quadrature_scorer.cpp) to what each coordinate needs.

    bench/fit_rule_sizes.py [--quantiles Q0,Q1,Q2] FILE...

Each FILE is the output of `bench/rule_sizes --axes` on a tuning tree
(`bench/trees/make-random-trees.py --tuning DIR`): per column and
coordinate system, the points each coordinate needs for 1e-13 and what the
column shows. For each coordinate the fit is the Q-quantile (default 0.85
for the first, 0.75 for the others: a pair of rules that starts a little
above the median need climbs seldom) of the need against a constant,
sqrt(clusters + hidden draws), log(1 + leaves) of the states the coordinate
splits, sqrt(draws), log(1 + present leaves) and sqrt(s + t) of the
coordinate's shift (as its rule takes it, on the grid of stick_rules), by
iteratively reweighted least squares. Prints the table to paste, and how often each tree's columns
need no more than the fit.
"""
import math
import sys

import numpy as np



def rows(path):
    with open(path) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] != "column":
                yield fields


def per_state(text, kind=float):
    return [kind(x) for x in text.split("/")]


def level_of(shift):
    """stick_rules::level_of: each shift up to 7, then four an octave."""
    if shift < 8:
        return shift
    octave = shift.bit_length() - 1
    return 4 * (octave - 1) + (shift >> (octave - 2)) - 4


def shift_at(level):
    """stick_rules::shift_at: the shift a level stands for."""
    return level if level < 8 else (level % 4 + 4) << (level // 4 - 1)


def features(fields):
    """What each coordinate's fit reads of one line, and the needs."""
    _, order, split, draws, counts, clusters, need, hidden, shifts = fields
    o = [int(c) for c in order]
    count = per_state(counts, int)
    shown = [c + h for c, h in zip(per_state(clusters, int), per_state(hidden))]
    present = sum(count)
    shift = [sum(shift_at(level_of(int(x))) for x in st.split(","))
             for st in shifts.split("/")]
    splits = [
        [0, 1, 2, 3],
        [o[0], o[1]] if split == "1" else [o[1], o[2], o[3]],
        [o[2], o[3]],
    ]
    rows_ = []
    for states, st in zip(splits, shift):
        rows_.append([
            1.0,
            math.sqrt(sum(shown[b] for b in states)),
            math.log1p(sum(count[b] for b in states)),
            math.sqrt(float(draws)),
            math.log1p(present),
            math.sqrt(st),
        ])
    return rows_, per_state(need, int)


def quantile_fit(a, y, q, rounds=300):
    c = np.linalg.lstsq(a, y, rcond=None)[0]
    for _ in range(rounds):
        r = y - a @ c
        w = np.where(r > 0, q, 1 - q) / np.maximum(np.abs(r), 1e-3)
        aw = a * w[:, None]
        c = np.linalg.solve(a.T @ aw + 1e-9 * np.eye(a.shape[1]), aw.T @ y)
    return c


def main(argv):
    quantiles = [0.85, 0.75, 0.75]
    if len(argv) > 1 and argv[0] == "--quantiles":
        quantiles = [float(x) for x in argv[1].split(",")]
        argv = argv[2:]
    if not argv:
        sys.exit("fit_rule_sizes.py: no rule_sizes --axes files given")
    data = {path: [features(f) for f in rows(path)] for path in argv}
    print("constexpr need_fit need_fits[3] = {")
    for axis in range(3):
        a = np.array([x[axis] for d in data.values() for x, _ in d])
        y = np.array([n[axis] for d in data.values() for _, n in d])
        c = quantile_fit(a, y, quantiles[axis])
        print("    {" + ", ".join(f"{v:.6f}" for v in c) + "},")
        covered = " ".join(
            f"{path}:{np.mean([n[axis] <= x[axis] @ c for x, n in d]):.2f}"
            for path, d in data.items())
        print(f"    // coordinate {axis}: need within the fit {covered}",
              file=sys.stderr)
    print("};")


if __name__ == "__main__":
    main(sys.argv[1:])
