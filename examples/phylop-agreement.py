#!/usr/bin/env python3
"""How zelkscore's log10 ratio compares with PHAST's phyloP on one alignment.

    phylop-agreement.py [--zelkscore PATH] [--phylop PATH] [--map FILE]
                        [--background A,C,G,T] [--method LRT] [--table]
                        [--truth ELEMENTS.bed] TREEFILE ALIGNMENT

Scores the alignment (a MAF or an aligned FASTA, not compressed) with
zelkscore (TSV) and with `phyloP --mode CONACC --wig-scores` under the
same F81 model, joins the two by reference position and prints, over the
positions both write: their number, the Spearman correlation of log10
ratio with phyloP's score, the same over positions with at least two and
at least three leaves present (where those are fewer), and the share of positions with
|phyloP| > 0.5 where the two signs agree. With --table it prints each
shared position instead: chromosome, position, column, leaves present,
log10 ratio, phyloP's score. With --truth, a BED of the positions known
to be conserved (a simulation's), it also prints for each score its
median inside and outside them and the chance that a position inside
outscores one outside (the area under the ROC curve).

The model handed to phyloP is zelkscore's: F81 with the background as
equilibrium, P(y | x, t) = e^-t [x = y] + (1 - e^-t) bg(y). phyloP
rescales a rate matrix to one substitution per unit of branch length,
which this P has only after t is multiplied by 1 - sum(bg^2); the .mod
file's tree therefore carries the tree's lengths times 1 - sum(bg^2).
The leaves are renamed to the alignment's species (the map file's first
column) where a map is given. A MAF of several reference chromosomes is
handed to phyloP one chromosome at a time (it reads one reference
sequence only).
"""

import argparse
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile


def read_tree(path):
    with open(path) as f:
        words = f.read().split()
    if not words:
        sys.exit(f"{path}: no tree")
    return words[-1]


def read_map(path):
    names = {}
    if not path:
        return names
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) == 2 and not fields[0].startswith("#"):
                names[fields[1]] = fields[0]  # leaf -> alignment name
    return names


def model_text(tree, background, leaf_names):
    """The .mod file of zelkscore's F81 model for phyloP."""
    scale = 1.0 - sum(b * b for b in background)

    def length(m):
        return ":%.10g" % (float(m.group(1)) * scale)

    scaled = re.sub(r":([-+0-9.eE]+)", length, tree)
    for leaf, name in leaf_names.items():
        scaled = re.sub(r"(?<=[(,])%s(?=:)" % re.escape(leaf), name, scaled)
    lines = [
        "ALPHABET: A C G T ",
        "ORDER: 0",
        "SUBST_MOD: F81",
        "BACKGROUND: " + " ".join("%.6f" % b for b in background) + " ",
        "RATE_MAT:",
    ]
    for x in range(4):
        row = [background[y] - (1.0 if x == y else 0.0) for y in range(4)]
        lines.append("  " + "  ".join("%.6f" % v for v in row))
    lines.append("TREE: " + scaled)
    return "\n".join(lines) + "\n"


def split_maf(path, folder):
    """The MAF's blocks by reference chromosome: (file, chromosome) for
    each, in order. The chromosome is the source name less its species."""
    parts, current, out = [], None, None
    block = []

    def flush():
        nonlocal current, out
        if not block:
            return
        source = next(l.split()[1] for l in block if l.startswith("s "))
        if source != current:
            current = source
            name = os.path.join(folder, "part%d.maf" % len(parts))
            parts.append((name, source.split(".", 1)[-1]))
            out = open(name, "w")
            out.write("##maf version=1\n\n")
        out.write("".join(block) + "\n")
        block.clear()

    with open(path) as f:
        for line in f:
            if line.startswith("a"):
                flush()
                block.append(line)
            elif line.startswith("s ") and block:
                block.append(line)
    flush()
    if out:
        out.close()
    return parts


def is_fasta(path):
    with open(path) as f:
        for line in f:
            if line.strip():
                return line.startswith(">")
    return False


def fasta_reference(path):
    """zelkscore's chromosome for an aligned FASTA: the first record's name."""
    with open(path) as f:
        for line in f:
            if line.startswith(">"):
                return line[1:].split()[0]
    sys.exit(f"{path}: no record")


def log10_of(text):
    """log10 of a number as zelkscore writes it, whatever its exponent."""
    mantissa, _, exponent = text.lower().partition("e")
    m = float(mantissa)
    if not m > 0:
        return None
    return math.log10(m) + (int(exponent) if exponent else 0)


def zelkscore_scores(args, tree_path):
    command = [args.zelkscore, "-b", args.background]
    if args.map:
        command += ["-m", args.map]
    command += [tree_path, args.alignment]
    out = subprocess.run(command, check=True, capture_output=True,
                         text=True).stdout
    scores = {}
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        chrom, pos, column, present, _back, _fore, ratio = line.split("\t")
        value = log10_of(ratio)
        if value is not None:
            scores[(chrom, int(pos))] = (value, int(present), column)
    return scores


def phylop_scores(args, model, parts, msa_format):
    scores = {}
    for part, part_chrom in parts:
        out = subprocess.run(
            [args.phylop, "--method", args.method, "--mode", "CONACC",
             "--wig-scores", "--msa-format", msa_format, model, part],
            check=True, capture_output=True, text=True).stdout
        chrom, pos = None, 0
        for line in out.splitlines():
            if line.startswith("fixedStep"):
                # phyloP names the chromosome after the file.
                fields = dict(f.split("=", 1) for f in line.split()[1:])
                chrom, pos = part_chrom, int(fields["start"])
            elif line.strip():
                scores[(chrom, pos)] = float(line)
                pos += 1
    return scores


def ranks(values):
    """Ranks from 1, ties given the mean of their ranks."""
    order = sorted(range(len(values)), key=lambda k: values[k])
    out = [0.0] * len(values)
    start = 0
    while start < len(order):
        end = start
        while end + 1 < len(order) and values[order[end + 1]] == values[order[start]]:
            end += 1
        for k in range(start, end + 1):
            out[order[k]] = (start + end) / 2.0 + 1.0
        start = end + 1
    return out


def spearman(xs, ys):
    rx, ry = ranks(xs), ranks(ys)
    n = len(rx)
    mx, my = sum(rx) / n, sum(ry) / n
    sxy = sum((a - mx) * (b - my) for a, b in zip(rx, ry))
    sxx = sum((a - mx) ** 2 for a in rx)
    syy = sum((b - my) ** 2 for b in ry)
    return sxy / math.sqrt(sxx * syy) if sxx > 0 and syy > 0 else float("nan")


def read_bed(path):
    """The positions a BED file covers, as (chromosome, 1-based position)."""
    positions = set()
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3 or fields[0] in ("track", "browser") or fields[0].startswith("#"):
                continue
            for pos in range(int(fields[1]) + 1, int(fields[2]) + 1):
                positions.add((fields[0], pos))
    return positions


def auc(inside, outside):
    """The chance that a value of `inside` beats one of `outside` (ties
    half), from the ranks of both together (Mann-Whitney)."""
    r = ranks(inside + outside)
    n, m = len(inside), len(outside)
    return (sum(r[:n]) - n * (n + 1) / 2.0) / (n * m)


def median(values):
    v = sorted(values)
    mid = len(v) // 2
    return v[mid] if len(v) % 2 else (v[mid - 1] + v[mid]) / 2.0


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # quiet under `| head`
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--zelkscore", default="zelkscore")
    p.add_argument("--phylop", default="phyloP")
    p.add_argument("--map")
    p.add_argument("--background", default="0.3,0.2,0.2,0.3")
    p.add_argument("--method", default="LRT")
    p.add_argument("--table", action="store_true")
    p.add_argument("--truth")
    p.add_argument("tree")
    p.add_argument("alignment")
    args = p.parse_args()
    background = [float(v) for v in args.background.split(",")]
    if len(background) != 4 or abs(sum(background) - 1) > 1e-3:
        sys.exit("the background must be four values that sum to 1")
    for tool in (args.zelkscore, args.phylop):
        if not shutil.which(tool):
            sys.exit(f"{tool}: not found")

    with tempfile.TemporaryDirectory() as folder:
        model = os.path.join(folder, "model.mod")
        with open(model, "w") as f:
            f.write(model_text(read_tree(args.tree), background,
                               read_map(args.map)))
        zelk = zelkscore_scores(args, args.tree)
        if is_fasta(args.alignment):
            parts = [(args.alignment, fasta_reference(args.alignment))]
            phylop = phylop_scores(args, model, parts, "FASTA")
        else:
            phylop = phylop_scores(args, model,
                                   split_maf(args.alignment, folder), "MAF")

    shared = sorted(set(zelk) & set(phylop))
    if args.table:
        print("#chrom\tposition\tcolumn\tpresent\tlog10_ratio\tphylop")
        for k in shared:
            value, present, column = zelk[k]
            print(f"{k[0]}\t{k[1]}\t{column}\t{present}\t{value:.3f}\t{phylop[k]:.3f}")
        return
    print(f"positions: zelkscore {len(zelk)}, phyloP {len(phylop)}, "
          f"both {len(shared)}")
    counted = None
    for least in (1, 2, 3):
        kept = [k for k in shared if zelk[k][1] >= least]
        if len(kept) > 1 and len(kept) != counted:
            counted = len(kept)
            rho = spearman([zelk[k][0] for k in kept], [phylop[k] for k in kept])
            print(f"spearman (at least {least} present): {rho:.3f} over {len(kept)}")
    strong = [k for k in shared if abs(phylop[k]) > 0.5]
    if strong:
        agree = sum(1 for k in strong if (zelk[k][0] > 0) == (phylop[k] > 0))
        print(f"signs agree where |phyloP| > 0.5: {agree} of {len(strong)} "
              f"({100.0 * agree / len(strong):.1f}%)")
    if args.truth:
        truth = read_bed(args.truth)
        inside = [k for k in shared if k in truth]
        outside = [k for k in shared if k not in truth]
        if inside and outside:
            print(f"conserved positions {len(inside)}, others {len(outside)}")
            for name, score in (("log10 ratio", lambda k: zelk[k][0]),
                                ("phyloP", lambda k: phylop[k])):
                a, b = [score(k) for k in inside], [score(k) for k in outside]
                print(f"{name}: median {median(a):.3f} conserved, "
                      f"{median(b):.3f} others; AUC {auc(a, b):.3f}")


if __name__ == "__main__":
    main()
