"""examples/python/ucsc_example.py runs and saves its picture."""

import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(os.environ["EXAMPLES"])


def test_example_saves_its_plot(tmp_path):
    pytest.importorskip("matplotlib")
    png = tmp_path / "plot.png"
    run = subprocess.run([sys.executable, EXAMPLES / "python/ucsc_example.py",
                          png], capture_output=True, text=True)
    assert run.returncode == 0, run.stderr
    assert "57 positions on chr7" in run.stdout
    assert png.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
