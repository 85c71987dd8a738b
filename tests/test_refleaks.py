"""Runs the reference-leak check under the debug interpreter when one is set up."""
import os
import pathlib
import subprocess

import pytest

DEBUG_PYTHON = os.environ.get("KELMORA_DEBUG_PYTHON")


@pytest.mark.skipif(not DEBUG_PYTHON, reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
def test_no_reference_leaks():
    here = pathlib.Path(__file__).parent
    run = subprocess.run([DEBUG_PYTHON, str(here / "leakcheck.py"), str(here)], capture_output=True, text=True,
                         timeout=1200)
    assert run.returncode == 0, run.stdout + run.stderr
