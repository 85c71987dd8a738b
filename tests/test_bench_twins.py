"""The plain-Python twins the benchmarks and the short-cut tests compare against
declare what their modules declare: the same imports, classes, members,
signatures, defaults, annotations and docstrings."""
import pathlib
import sys

import pytest

BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"


@pytest.mark.parametrize("key", ["pelvor", "struva", "object", "drivlo"])
def test_twin_declares_what_its_module_declares(key, monkeypatch, tmp_path):
    monkeypatch.syspath_prepend(str(BENCH))
    monkeypatch.syspath_prepend(str(tmp_path))
    import twin
    import twin_check
    ours, plain = twin_check.PAIRS[key]
    if key == "object":
        twin.write(sys.modules.get(ours) or __import__(ours, fromlist=["*"]), tmp_path)
    assert twin_check.differences(ours, plain) == []
