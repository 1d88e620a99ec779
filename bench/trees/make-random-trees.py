#!/usr/bin/env python3
"""Writes the random trees of the alignment benchmarks (random-10.nwk,
random-30.nwk, random-241.nwk, random-600.nwk) beside itself. Run once; the
trees are kept in the repository, so that every benchmark run scores the
same trees (and none of them tuned the prune engine).

Each tree joins two random lineages at a time until one is left (a random
binary topology, as a coalescent draws them), with exponential branch
lengths of mean 0.05 substitutions per site: around the lengths of a
mammalian alignment's tree. The seed is fixed.
"""
import os
import random

def random_tree(leaves, rng):
    nodes = [f"sp{k:03d}" for k in range(1, leaves + 1)]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        ta = rng.expovariate(20.0)
        tb = rng.expovariate(20.0)
        nodes.append(f"({a}:{ta:.6f},{b}:{tb:.6f})")
    return nodes[0] + ";"

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(20261221)
    for leaves in (10, 30, 241, 600):
        with open(os.path.join(here, f"random-{leaves}.nwk"), "w") as out:
            out.write(random_tree(leaves, rng) + "\n")

if __name__ == "__main__":
    main()
