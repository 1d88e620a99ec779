"""The UCSC example alignment scored from Python, cell by cell as a
notebook would run it: read the tree, score the alignment, plot the log10
Bayes factor along the reference, save the picture.

    PYTHONPATH=build/python python3 examples/python/ucsc_example.py [PNG]

(after cmake -DRUNZELK_PYTHON=ON and a build; no PYTHONPATH once the
module is installed). Writes ucsc-example.png beside this script unless
another file is named.
"""

import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # a file, no window
import matplotlib.pyplot as plt
import numpy as np

import zelk

examples = pathlib.Path(__file__).resolve().parent.parent
out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else (
    pathlib.Path(__file__).resolve().parent / "ucsc-example.png")

# %% The tree: five species pruned from the UCSC 100-way tree.
tree = zelk.Tree(examples / "five-species.nwk")
print("leaves:", ", ".join(tree.leaves))

# %% Score every human position; the map renames the MAF's old assemblies.
scores = zelk.score_alignment(tree, examples / "ucsc-example.maf",
                              background="0.3,0.2,0.2,0.3",
                              map=examples / "ucsc-example.map")
print(len(scores["pos"]), "positions on", ", ".join(np.unique(scores["chrom"])))
best = np.argmax(scores["log10_ratio"])
print(f"highest log10 Bayes factor {scores['log10_ratio'][best]:.3f} at "
      f"{scores['chrom'][best]}:{scores['pos'][best]}")

# %% One panel per stretch of consecutive positions (the MAF's blocks lie
# far apart on chr7), the log10 ratio against the reference position and
# the number of species present as the points' shade.
starts = np.flatnonzero(np.diff(scores["pos"], prepend=-10) != 1)
stretches = np.split(np.arange(len(scores["pos"])), starts[1:])
widths = [max(len(s), 12) for s in stretches]
figure, axes = plt.subplots(1, len(stretches), sharey=True, figsize=(9, 3.2),
                            gridspec_kw={"width_ratios": widths})
for ax, s in zip(np.atleast_1d(axes), stretches):
    pos, ratio = scores["pos"][s], scores["log10_ratio"][s]
    ax.axhline(0, color="0.6", linewidth=0.8)
    ax.vlines(pos, 0, ratio, color="0.75", linewidth=1)
    dots = ax.scatter(pos, ratio, c=scores["present"][s], cmap="viridis",
                      vmin=1, vmax=len(tree.leaves), s=14, zorder=3)
    ax.set_title(f"{pos[0]:,}\n-{pos[-1]:,}", fontsize=7)
    ax.set_xticks([])
    ax.set_xlim(pos[0] - 1, pos[0] + max(len(s), 12))
    ax.tick_params(labelsize=7)
np.atleast_1d(axes)[0].set_ylabel("log10 Bayes factor")
figure.supxlabel(f"{scores['chrom'][0]} position (hg16), one panel per block",
                 fontsize=8)
figure.colorbar(dots, ax=axes, label="species present", shrink=0.9,
                ticks=range(1, len(tree.leaves) + 1))
figure.suptitle("UCSC example MAF on five species: conservation along hg16",
                fontsize=10, y=1.06)
figure.savefig(out, dpi=90, bbox_inches="tight")
print("wrote", out)
