"""cmake --install puts the module where the Python it was built for
finds it: under a prefix of its own search path, importable as it is;
under another prefix, in the standard folder for PYTHONPATH."""

import os
import pathlib
import subprocess
import sys

import pytest

BUILD = pathlib.Path(os.environ["BUILD"])
SOURCE = pathlib.Path(os.environ["SOURCE"])
CMAKE = os.environ["CMAKE"]
SITE_DIR = SOURCE / "python" / "site_dir.py"


def site_dir(prefix):
    return subprocess.run([sys.executable, SITE_DIR, prefix], check=True,
                          capture_output=True, text=True).stdout.strip()


def test_installed_module_imports_and_scores(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run([CMAKE, "--install", BUILD, "--prefix", prefix],
                   check=True, capture_output=True)
    modules = list(prefix.rglob("zelk*.so"))
    assert len(modules) == 1, modules
    folder = modules[0].parent
    assert folder.name in ("site-packages", "dist-packages")
    tree = SOURCE / "examples" / "five-species.nwk"
    script = ("import zelk; r = zelk.score_columns(zelk.Tree(%r), "
              "['ACGTA'], '0.25,0.25,0.25,0.25'); print(zelk.__file__, "
              "r['log10_ratio'][0])" % str(tree))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(folder)
    run = subprocess.run([sys.executable, "-c", script], env=env,
                         capture_output=True, text=True, cwd=tmp_path)
    assert run.returncode == 0, run.stderr
    where, ratio = run.stdout.split()
    assert pathlib.Path(where).parent == folder
    assert float(ratio) < 0


@pytest.mark.parametrize("folder", [p for p in sys.path
                                    if p.endswith(("site-packages",
                                                   "dist-packages"))][:3])
def test_a_prefix_of_the_search_path_installs_into_it(folder):
    """/usr/local for Debian's python3, a virtual environment's root for
    its own: the folder chosen is one the Python already searches."""
    prefix = pathlib.Path(folder).parents[2]  # PREFIX/lib/python3.X/...
    chosen = prefix / site_dir(prefix)
    assert str(chosen) in sys.path, (prefix, chosen)


def test_another_prefix_gets_the_standard_folder(tmp_path):
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    assert site_dir(tmp_path) == f"lib/{version}/site-packages"
