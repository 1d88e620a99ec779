#!/usr/bin/env python3
"""Writes the random trees of the alignment benchmarks (random-10.nwk,
random-30.nwk, random-241.nwk, random-600.nwk) beside itself. Run once; the
trees are kept in the repository, so that every benchmark run scores the
same trees (and none of them tuned the prune engine).

With --tuning DIR it writes instead, into DIR, the trees that the prune
engine's rule sizes are fitted on (bench/fit_rule_sizes.py): 100, 150,
241, 400 and 600 leaves with branches of mean 0.05, and 100, 241 and 600
leaves with branches of mean 0.02 and 0.15, from another seed.

Each tree joins two random lineages at a time until one is left (a random
binary topology, as a coalescent draws them), with exponential branch
lengths of mean 0.05 substitutions per site: around the lengths of a
mammalian alignment's tree. The seed is fixed.
"""
import os
import random
import sys

def random_tree(leaves, rng, rate=20.0):
    nodes = [f"sp{k:03d}" for k in range(1, leaves + 1)]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        ta = rng.expovariate(rate)
        tb = rng.expovariate(rate)
        nodes.append(f"({a}:{ta:.6f},{b}:{tb:.6f})")
    return nodes[0] + ";"

def tuning(folder):
    rng = random.Random(20270104)
    os.makedirs(folder, exist_ok=True)
    trees = [(n, 0.05) for n in (100, 150, 241, 400, 600)]
    trees += [(n, m) for m in (0.02, 0.15) for n in (100, 241, 600)]
    for leaves, mean in trees:
        name = f"tuning-{leaves}-{mean}.nwk"
        with open(os.path.join(folder, name), "w") as out:
            out.write(random_tree(leaves, rng, 1.0 / mean) + "\n")

def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--tuning":
        tuning(sys.argv[2])
        return
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20261221)
    for leaves in (10, 30, 241, 600):
        with open(os.path.join(here, f"random-{leaves}.nwk"), "w") as out:
            out.write(random_tree(leaves, rng) + "\n")

if __name__ == "__main__":
    main()
