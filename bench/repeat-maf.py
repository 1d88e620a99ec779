#!/usr/bin/env python3
"""A long chromosome MAF from a short one: COPIES copies of each reference
chromosome's blocks, one after another, every row's start shifted past the
copy before (the source sizes must leave room). For the seeking benchmark,
whose 2.4 GB MAF is ten copies of a 2.2-million-column simulation:

    bench/repeat-maf.py sim.maf 10 > chr.maf
"""
import sys


def main():
    path, copies = sys.argv[1], int(sys.argv[2])
    blocks = {}  # reference chromosome -> blocks, in the file's order
    block, end = None, 0
    with open(path) as f:
        for line in f:
            if line.startswith("a"):
                block = [line]
                chrom = None
            elif line.startswith("s"):
                kind, source, start, rest = line.split(" ", 3)
                if chrom is None:
                    chrom = source.split(".", 1)[1]
                    blocks.setdefault(chrom, []).append(block)
                block.append((kind + " " + source + " ", int(start), " " + rest))
                end = max(end, int(start) + int(rest.split(" ", 1)[0]))
    shift = end + 1000
    out = sys.stdout
    out.write("##maf version=1 scoring=simulated\n")
    for chrom, chrom_blocks in blocks.items():
        for copy in range(copies):
            moved = copy * shift
            for b in chrom_blocks:
                rows = [head + str(start + moved) + rest for head, start, rest in b[1:]]
                out.write(b[0] + "".join(rows) + "\n")


if __name__ == "__main__":
    main()
