"""The zelk module against zelkscore: the same positions and numbers as
its TSV on the bundled alignments, the same numbers from numpy arrays and
from strings and on any number of threads, and its error messages as
Python exceptions."""

import gzip
import math
import os
import pathlib
import pydoc
import random
import subprocess
import sys
import warnings

import numpy as np
import pytest

import zelk

ZELKSCORE = os.environ["ZELKSCORE"]
FIXTURES = pathlib.Path(os.environ["FIXTURES"])
EXAMPLES = pathlib.Path(os.environ["EXAMPLES"])
BG = "0.3,0.2,0.2,0.3"
THREE = FIXTURES / "scoring" / "three-species.nwk"
FIVE = EXAMPLES / "five-species.nwk"
UCSC = EXAMPLES / "ucsc-example.maf"
UCSC_MAP = EXAMPLES / "ucsc-example.map"
# The TSV prints 11 significant digits: its log10 is good to 2.2e-11.
TSV_DIGITS = 2.5e-11
STATES = {"A": 0, "C": 1, "G": 2, "T": 3, "-": 4}


def zelkscore(*args):
    run = subprocess.run([ZELKSCORE, *map(str, args)], capture_output=True,
                         text=True)
    return run.returncode, run.stdout, run.stderr


def text_log10(text):
    mantissa, exponent = text.split("e")
    value = float(mantissa)
    return -math.inf if value == 0 else math.log10(value) + int(exponent)


def tsv(*args):
    """zelkscore's TSV as arrays, its numbers as log10."""
    status, out, err = zelkscore(*args)
    assert status == 0, err
    lines = [line.split("\t") for line in out.splitlines()
             if not line.startswith("#")]
    assert lines, "zelkscore scored nothing"
    return {
        "chrom": np.array([f[0] for f in lines]),
        "pos": np.array([int(f[1]) for f in lines]),
        "column": [f[2] for f in lines],
        "present": np.array([int(f[3]) for f in lines]),
        "log10_back": np.array([text_log10(f[4]) for f in lines]),
        "log10_fore": np.array([text_log10(f[5]) for f in lines]),
        "log10_ratio": np.array([text_log10(f[6]) for f in lines]),
    }


def zelkscore_error(*args):
    status, out, err = zelkscore(*args)
    assert status != 0 and out == "", (status, out)
    lines = err.splitlines()
    assert len(lines) == 1 and lines[0].startswith("zelkscore: "), err
    return lines[0][len("zelkscore: "):]


def assert_numbers(got, want, rtol=1e-12):
    for key in ("log10_back", "log10_fore", "log10_ratio"):
        np.testing.assert_allclose(got[key], want[key], rtol=rtol,
                                   atol=TSV_DIGITS, err_msg=key)


def assert_agrees(got, want):
    assert got["chrom"].tolist() == want["chrom"].tolist()
    np.testing.assert_array_equal(got["pos"], want["pos"])
    np.testing.assert_array_equal(got["present"], want["present"])
    assert got["pos"].dtype == np.int64
    for key in ("log10_back", "log10_fore", "log10_ratio"):
        assert got[key].dtype == np.float64
    assert_numbers(got, want)


def letters_to_states(columns):
    return np.array([[STATES[c] for c in column] for column in columns],
                    dtype=np.uint8)


@pytest.fixture(scope="module")
def fasta_tree(tmp_path_factory):
    path = tmp_path_factory.mktemp("tree") / "fasta.nwk"
    path.write_text("((hg38:0.1,mm10:0.2):0.05,(rn6:0.15,dog:0.3):0.1);\n")
    return path


def gzipped(tmp_path, source):
    path = tmp_path / (source.name + ".gz")
    path.write_bytes(gzip.compress(source.read_bytes()))
    return path


# name | tree | alignment | score_alignment's keywords | zelkscore's options
ALIGNMENTS = [
    ("two chromosomes", THREE, FIXTURES / "scoring/two-chromosomes.maf", {}, []),
    ("adjacent blocks", THREE, FIXTURES / "scoring/adjacent-blocks.maf", {}, []),
    ("UCSC example with its map", FIVE, UCSC, {"map": UCSC_MAP},
     ["--map", UCSC_MAP]),
    ("a region, four present", FIVE, UCSC,
     {"map": UCSC_MAP, "region": "chr7:27578850-27578880", "min_present": 4},
     ["--map", UCSC_MAP, "--region", "chr7:27578850-27578880",
      "--min-present", "4"]),
    ("mouse as the reference", FIVE, UCSC,
     {"map": UCSC_MAP, "reference": "mm10"}, ["--map", UCSC_MAP,
                                              "--reference", "mm10"]),
    ("the enumerate engine", FIVE, UCSC, {"map": UCSC_MAP, "engine": "enumerate"},
     ["--map", UCSC_MAP, "--engine", "enumerate"]),
    ("a stronger prior", FIVE, UCSC, {"map": UCSC_MAP, "concentration": 4.0},
     ["--map", UCSC_MAP, "--concentration", "4"]),
    ("missing data", "missing", FIXTURES / "alignment/missing-data.maf", {},
     []),
]


@pytest.mark.parametrize("name,tree,alignment,keywords,options", ALIGNMENTS,
                         ids=[a[0] for a in ALIGNMENTS])
def test_alignment_agrees_with_zelkscore(name, tree, alignment, keywords,
                                         options, tmp_path):
    if tree == "missing":  # a leaf for each kind of missing letter
        tree = tmp_path / "missing.nwk"
        tree.write_text("((ref:0.1,dot:0.2):0.1,(star:0.1,(iupac:0.2,"
                        "soft:0.1):0.05):0.2);\n")
    want = tsv("-b", BG, *options, tree, alignment)
    got = zelk.score_alignment(zelk.Tree(tree), alignment, BG, **keywords)
    assert_agrees(got, want)


def test_fasta_and_gzip_agree_with_zelkscore(fasta_tree, tmp_path):
    fasta = FIXTURES / "alignment/aligned.fa"
    tree = zelk.Tree(fasta_tree)
    assert_agrees(zelk.score_alignment(tree, fasta, BG),
                  tsv("-b", BG, fasta_tree, fasta))
    packed = gzipped(tmp_path, UCSC)
    assert_agrees(zelk.score_alignment(zelk.Tree(FIVE), packed, BG, map=UCSC_MAP),
                  tsv("-b", BG, "--map", UCSC_MAP, FIVE, UCSC))


def test_alignments_in_turn_and_the_alignments_background(tmp_path):
    second = tmp_path / "second.maf"  # the same blocks, further along
    second.write_text(UCSC.read_text().replace("hg16.chr7    27",
                                               "hg16.chr7    28"))
    want = tsv("-b", "auto", "--map", UCSC_MAP, FIVE, UCSC, second)
    with pytest.warns(UserWarning, match="background from the alignments"):
        got = zelk.score_alignment(zelk.Tree(str(FIVE)), [UCSC, second],
                                   "auto", map=UCSC_MAP)
    assert_agrees(got, want)
    assert got["pos"].max() > 28_000_000


def test_columns_as_strings_and_arrays_score_as_the_alignment():
    tree = zelk.Tree(FIVE)
    want = tsv("-b", BG, "--map", UCSC_MAP, FIVE, UCSC)
    from_alignment = zelk.score_alignment(tree, UCSC, BG, map=UCSC_MAP)
    columns = want["column"]
    lower = [c.lower().replace("-", "n") for c in columns]
    for given in (columns, lower, np.array(columns),
                  letters_to_states(columns)):
        got = zelk.score_columns(tree, given, BG)
        assert sorted(got) == ["log10_back", "log10_fore", "log10_ratio"]
        assert_numbers(got, want)
        for key in got:
            np.testing.assert_array_equal(got[key], from_alignment[key])


def test_any_non_base_is_missing():
    tree = zelk.Tree(FIVE)
    same = zelk.score_columns(tree, ["AC-G-", "ACNGN", "AC?G.", "acxgé"], BG)
    for key in same:
        assert len(set(same[key].tolist())) == 1, key
    missing = zelk.score_columns(tree, ["-----"], BG)
    assert [missing[k][0] for k in sorted(missing)] == [0.0, 0.0, 0.0]


def random_tree(leaves, rng, shortest, longest):
    nodes = [f"s{k}:{rng.uniform(shortest, longest):.4f}"
             for k in range(leaves)]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append(f"({a},{b}):{rng.uniform(shortest, longest):.4f}")
    return nodes[0].rsplit(":", 1)[0] + ";"


def alignment_columns(count, leaves, changed, rng, missing=0.1):
    """Columns as an alignment's look: one base, `changed` of the leaves
    another, some missing."""
    columns = []
    for _ in range(count):
        base = rng.choice("ACGT")
        columns.append("".join(
            "-" if rng.random() < missing else
            rng.choice("ACGT".replace(base, "")) if rng.random() < changed
            else base for _ in range(leaves)))
    return columns


# C, G and T rare: a C column on 600 long branches is far below 1e-308.
BIG_BG = "0.7,0.1,0.1,0.1"


@pytest.fixture(scope="module")
def big_tree(tmp_path_factory):
    """600 leaves and columns whose likelihoods are far below the
    smallest double, written out as a tree file and an aligned FASTA."""
    rng = random.Random(20261222)
    folder = tmp_path_factory.mktemp("big")
    tree_path = folder / "600.nwk"
    tree_path.write_text(random_tree(600, rng, 0.4, 1.2) + "\n")
    columns = [c.replace("A", "C") for c in
               alignment_columns(8, 600, 0.15, rng)]
    columns.append("C" * 600)
    fasta = folder / "600.fa"
    with fasta.open("w") as out:
        for k in range(600):
            # The reference (s0) holds no gap: every column is a position.
            row = "".join(("C" if k == 0 and c[k] == "-" else c[k])
                          for c in columns)
            out.write(f">s{k}\n{row}\n")
    return tree_path, fasta


def test_600_leaves_beyond_the_double_range(big_tree):
    tree_path, fasta = big_tree
    want = tsv("-b", BIG_BG, "--threads", 4, tree_path, fasta)
    # No double holds these background likelihoods (the all-C column's,
    # near 1e-300, fits).
    assert (want["log10_back"] < -308).sum() >= 7
    tree = zelk.Tree(tree_path)
    assert len(tree.leaves) == 600
    got = zelk.score_columns(tree, want["column"], BIG_BG, threads=3)
    assert_numbers(got, want)
    states = zelk.score_columns(tree, letters_to_states(want["column"]),
                                BIG_BG, threads=3)
    for key in got:
        np.testing.assert_array_equal(got[key], states[key])
    assert_agrees(zelk.score_alignment(tree, fasta, BIG_BG, threads=3), want)


def test_threads_give_the_same_numbers():
    tree = zelk.Tree(FIXTURES / "vertebrates-100.nh")
    rng = random.Random(7)
    columns = letters_to_states(alignment_columns(150, 100, 0.05, rng))
    columns[::7] = columns[3]  # repeats, as the column cache sees them
    one = zelk.score_columns(tree, columns, BG, threads=1)
    ucsc = zelk.Tree(FIVE)
    one_alignment = zelk.score_alignment(ucsc, UCSC, BG, map=UCSC_MAP)
    for threads in (2, 5, 0):
        many = zelk.score_columns(tree, columns, BG, threads=threads)
        for key in one:
            np.testing.assert_array_equal(many[key], one[key])
        again = zelk.score_alignment(ucsc, UCSC, BG, map=UCSC_MAP,
                                     threads=threads)
        for key in one_alignment:
            np.testing.assert_array_equal(again[key], one_alignment[key])


def test_background_as_numbers_or_text():
    tree = zelk.Tree(FIVE)
    text = zelk.score_columns(tree, ["ACGTA"], BG)
    for given in ([0.3, 0.2, 0.2, 0.3], (0.3, 0.2, 0.2, 0.3),
                  np.array([0.3, 0.2, 0.2, 0.3])):
        numbers = zelk.score_columns(tree, ["ACGTA"], given)
        assert numbers["log10_ratio"][0] == text["log10_ratio"][0]


def test_tree_text_and_phylofit_model(tmp_path):
    newick = FIVE.read_text()
    assert zelk.Tree(newick).leaves == zelk.Tree(FIVE).leaves
    model = tmp_path / "five.mod"
    model.write_text("ALPHABET: A C G T\nORDER: 0\nSUBST_MOD: F81\n"
                     "BACKGROUND: 0.3 0.2 0.2 0.3\nTREE: " + newick)
    tree = zelk.Tree(model)
    assert tree.background == (0.3, 0.2, 0.2, 0.3)
    assert tree.leaves == zelk.Tree(FIVE).leaves
    want = tsv("--map", UCSC_MAP, model, UCSC)
    assert_agrees(zelk.score_alignment(tree, UCSC, map=UCSC_MAP), want)
    assert zelk.Tree(FIVE).background is None


@pytest.fixture
def bad_tree(tmp_path):
    path = tmp_path / "bad.nwk"
    path.write_text("((hg38:1,mm10:1):1,rn6:1;\n")
    return path


def test_tree_errors_carry_zelkscore_messages(bad_tree):
    missing = "/nonexistent/tree.nwk"
    message = zelkscore_error("-b", BG, missing, UCSC)
    with pytest.raises(OSError) as raised:
        zelk.Tree(missing)
    assert str(raised.value) == message
    message = zelkscore_error("-b", BG, bad_tree, UCSC)
    with pytest.raises(ValueError) as raised:
        zelk.Tree(bad_tree)
    assert str(raised.value) == message
    with pytest.raises(ValueError) as raised:
        zelk.Tree(bad_tree.read_text())
    assert str(raised.value) == message.replace(f"tree file '{bad_tree}'",
                                                "tree text")


# what | arguments after the tree | exception | message (a part of it)
COLUMN_ERRORS = [
    ("short column", (["ACGT"], BG), ValueError,
     "column 1 has 4 letters, the tree has 5 leaves"),
    ("a column not a string", (["ACGTA", 5], BG), ValueError,
     "column 2 is not a string"),
    ("one string", ("ACGTA", BG), ValueError, "a list of strings"),
    ("state above 4", (np.array([[0, 1, 2, 3, 4], [0, 0, 5, 0, 0]],
                                dtype=np.uint8), BG), ValueError,
     "column 2, leaf 3: state 5"),
    ("array of int64", (np.zeros((2, 5), dtype=np.int64), BG), ValueError,
     "dtype uint8"),
    ("array of the wrong width", (np.zeros((2, 4), dtype=np.uint8), BG),
     ValueError, "shape (n_columns, 5)"),
    ("one-dimensional array", (np.zeros(5, dtype=np.uint8), BG), ValueError,
     "shape (n_columns, 5)"),
    ("three values", (["ACGTA"], [1, 1, 1]), ValueError, "four numbers"),
    ("a value not a number", (["ACGTA"], [1, 1, "x", 1]), ValueError,
     "value 3 of 4 is not a number"),
    ("no background", (["ACGTA"],), ValueError, "no background"),
    ("unknown engine", (["ACGTA"], BG, 1, "fast"), ValueError,
     "engine 'fast': expected prune or enumerate"),
    ("no concentration", (["ACGTA"], BG, 1, "prune", 0.0), ValueError,
     "concentration 0.0: expected a positive number"),
    ("negative threads", (["ACGTA"], BG, -1), ValueError,
     "threads -1: expected a whole number from 0 to"),
]


@pytest.mark.parametrize("what,arguments,error,message", COLUMN_ERRORS,
                         ids=[c[0] for c in COLUMN_ERRORS])
def test_column_errors(what, arguments, error, message):
    with pytest.raises(error) as raised:
        zelk.score_columns(zelk.Tree(FIVE), *arguments)
    assert message in str(raised.value)


@pytest.mark.parametrize("background", ["0.3,0.2,0.2", "1,-1,1,1", "1,x,1,1",
                                        "1,inf,1,1", "0,1,1,1",
                                        "0.5,0.5,0.5,0.5"])
def test_background_errors_carry_zelkscore_messages(background):
    message = zelkscore_error("-b", background, FIVE, UCSC)
    numbers = background.split(",")
    with pytest.raises(ValueError) as raised:
        zelk.score_columns(zelk.Tree(FIVE), ["ACGTA"], background)
    assert str(raised.value) == message
    if len(numbers) == 4 and "x" not in numbers:
        with pytest.raises(ValueError):
            zelk.score_columns(zelk.Tree(FIVE), ["ACGTA"],
                               [float(n) for n in numbers])


def test_enumerate_refuses_a_big_tree_as_zelkscore(big_tree):
    tree_path, fasta = big_tree
    message = zelkscore_error("-b", BIG_BG, "--engine", "enumerate",
                              tree_path, fasta)
    with pytest.raises(ValueError) as raised:
        zelk.score_alignment(zelk.Tree(tree_path), fasta, BIG_BG,
                             engine="enumerate")
    assert str(raised.value) == message
    with pytest.raises(ValueError) as raised:
        zelk.score_columns(zelk.Tree(tree_path), ["A" * 600], BIG_BG,
                           engine="enumerate")
    assert str(raised.value) == message


# what | keywords | zelkscore's options | exception
ALIGNMENT_ERRORS = [
    ("missing alignment", {"path": "/nonexistent/x.maf"}, [], OSError),
    ("missing map", {"map": "/nonexistent/x.map"},
     ["--map", "/nonexistent/x.map"], OSError),
    ("region backwards", {"region": "chr7:5-2"}, ["--region", "chr7:5-2"],
     ValueError),
    ("region without a range", {"region": "chr7"}, ["--region", "chr7"],
     ValueError),
]


@pytest.mark.parametrize("what,keywords,options,error", ALIGNMENT_ERRORS,
                         ids=[a[0] for a in ALIGNMENT_ERRORS])
def test_alignment_errors_carry_zelkscore_messages(what, keywords, options,
                                                   error):
    path = keywords.pop("path", UCSC)
    message = zelkscore_error("-b", BG, *options, FIVE, path)
    with pytest.raises(error) as raised:
        zelk.score_alignment(zelk.Tree(FIVE), path, BG, **keywords)
    assert str(raised.value) == message


def bad_alignments():
    folder = FIXTURES / "alignment" / "bad"
    return sorted(p for p in folder.iterdir() if p.suffix in (".maf", ".fa"))


@pytest.mark.parametrize("alignment", bad_alignments(), ids=lambda p: p.name)
def test_refused_alignments_as_zelkscore(alignment, fasta_tree):
    """Each refused alignment raises ValueError with zelkscore's line; one
    that zelkscore scores on this tree scores the same."""
    status, out, err = zelkscore("-b", BG, fasta_tree, alignment)
    tree = zelk.Tree(fasta_tree)
    if status == 0:
        if out.count("\n") > 1:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # names without a leaf
                got = zelk.score_alignment(tree, alignment, BG)
            assert_agrees(got, tsv("-b", BG, fasta_tree, alignment))
        return
    assert status == 2, err
    with pytest.raises(ValueError) as raised:
        zelk.score_alignment(tree, alignment, BG)
    assert str(raised.value) == zelkscore_error("-b", BG, fasta_tree,
                                                alignment)


def test_unmatched_species_warn_as_zelkscore_says(tmp_path):
    tree = tmp_path / "apes.nwk"
    tree.write_text("((hg16:0.1,panTro1:0.1):0.1,baboon:0.2);\n")
    status, out, err = zelkscore("-b", BG, tree, UCSC)
    assert status == 0 and "left out" in err
    with pytest.warns(UserWarning) as warned:
        zelk.score_alignment(zelk.Tree(tree), UCSC, BG)
    assert [str(w.message) for w in warned] == [
        err.strip().split("zelkscore: ", 1)[1]]


def test_settings_refused():
    tree = zelk.Tree(FIVE)
    for keywords, message in [({"min_present": -1}, "min_present -1"),
                              ({"threads": 5000}, "threads 5000"),
                              ({"path": []}, "no alignment")]:
        path = keywords.pop("path", UCSC)
        with pytest.raises(ValueError, match=message):
            zelk.score_alignment(tree, path, BG, **keywords)


def test_help_shows_the_docstrings():
    text = pydoc.render_doc(zelk, renderer=pydoc.plaintext)
    for words in ("Bayes factors of alignment columns",
                  "Tree(path_or_text)", "score_columns(tree, columns",
                  "score_alignment(tree, path", "log10_ratio",
                  "The leaf names in column order"):
        assert words in text, words


def test_the_interpreter_runs_while_columns_are_scored(big_tree):
    """Another Python thread goes on while score_columns works: the
    longest pause between its steps is a small part of the scoring. The
    work grows until the call is long enough to tell, however fast the
    scorer."""
    import threading
    import time

    tree = zelk.Tree(big_tree[0])
    rng = random.Random(7)
    count = 8
    while True:
        columns = alignment_columns(count, 600, 0.2, rng)
        done = threading.Event()
        span = []

        def score():
            start = time.monotonic()
            zelk.score_columns(tree, columns, BIG_BG)
            span.append(time.monotonic() - start)
            done.set()

        worker = threading.Thread(target=score)
        steps = [time.monotonic()]
        worker.start()
        while not done.is_set():
            time.sleep(0.001)
            steps.append(time.monotonic())
        worker.join()
        if span[0] > 0.4 or count >= 4096:
            break
        count *= 4
    pause = max(b - a for a, b in zip(steps, steps[1:]))
    assert span[0] > 0.4, "too little work to tell"
    assert pause < span[0] / 2, (pause, span[0])


def test_score_alignment_lets_another_thread_write_its_input(tmp_path):
    """The alignment comes through a named pipe that another Python thread
    writes: a call that held the interpreter would wait for that writer
    for ever. It runs in a child process, which a timeout ends."""
    fifo = tmp_path / "input.maf"
    os.mkfifo(fifo)
    script = f"""
import threading, zelk
maf = open({str(EXAMPLES / "ucsc-example.maf")!r}).read()
def write():
    with open({str(fifo)!r}, "w") as pipe:
        pipe.write(maf)
writer = threading.Thread(target=write)
writer.start()
scores = zelk.score_alignment(
    zelk.Tree({str(EXAMPLES / "five-species.nwk")!r}), {str(fifo)!r},
    "0.3,0.2,0.2,0.3", map={str(EXAMPLES / "ucsc-example.map")!r})
writer.join()
print(len(scores["pos"]))
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True,
                          text=True, timeout=120,
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(
                              sys.path)))
    assert done.returncode == 0, done.stderr
    want = zelk.score_alignment(zelk.Tree(EXAMPLES / "five-species.nwk"),
                                EXAMPLES / "ucsc-example.maf",
                                "0.3,0.2,0.2,0.3",
                                map=EXAMPLES / "ucsc-example.map")
    assert int(done.stdout) == len(want["pos"]) > 0
