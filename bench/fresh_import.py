"""Import timing in fresh interpreters, shared by the benchmarks.

A plain-Python module is timed as users meet it after installation: its
bytecode written beforehand. The bytecode is written here explicitly
(py_compile, to the path the import system reads), because this may run under
PYTHONDONTWRITEBYTECODE=1, where importing writes nothing and every import
would compile the source first. Reading bytecode works under that setting.

Each fresh interpreter reaches the timed import at a random point of the
collector's cycle (see _PHASE). Each reports, beside the time, every module whose source the
import system compiled during the timed import (the loader's source_to_code
is wrapped before the clock starts; with the bytecode used it is never
called), and whether the timed module's `__cached__` file exists. A sample
that compiled anything or found no cache file stops the run.
"""
import importlib.util
import json
import os
import py_compile
import statistics
import subprocess
import sys

# Run in the child before the clock starts: notes each module compiled from source.
_WATCH = """\
import _frozen_importlib_external as _fie
_compiled = []
_to_code = _fie.SourceLoader.source_to_code
def _noting(self, data, path, *args, **kwargs):
    _compiled.append(str(path))
    return _to_code(self, data, path, *args, **kwargs)
_fie.SourceLoader.source_to_code = _noting
"""

# Run in the child after the clock stops: the report, one line of JSON.
_REPORT = """
import json as _json, os as _os, sys as _sys
_m = _sys.modules[{name!r}]
_cached = getattr(_m, "__cached__", None)
print(_json.dumps({{"seconds": _elapsed, "compiled": _compiled, "cached": _cached,
                   "cached_exists": bool(_cached) and _os.path.exists(_cached),
                   "extension": getattr(_m, "__file__", "").endswith(".so")}}))
"""


def write_bytecode(source):
    """Writes the bytecode of `source` where the import system reads it (timestamp-checked)."""
    source = str(source)
    return py_compile.compile(source, cfile=importlib.util.cache_from_source(source), doraise=True,
                              invalidation_mode=py_compile.PycInvalidationMode.TIMESTAMP)


# Run in the child after `pre`, before the clock starts: the collector's phase made
# random. A fresh interpreter reaches the timed import with the same count of new
# objects every time, so a collection falls inside or outside the timed import the same
# way in every sample of a case, and differently for two cases that import different
# things before it (one import more beforehand can move a collection of ~0.4 ms out of
# the window). Keeping a random number of new objects, below the threshold of the
# youngest generation, puts the import at a random point of the collector's cycle, as
# an import at an arbitrary point of a program is.
_PHASE = """\
import gc as _gc, os as _os
_kept = [[] for _ in range(int.from_bytes(_os.urandom(4), "little") % max(_gc.get_threshold()[0], 1))]
"""


def child_code(pre, name):
    """The program of one fresh interpreter: `pre` untimed, then the timed import of `name`."""
    return (f"{pre}\n{_PHASE}{_WATCH}import time as _time\n_start = _time.perf_counter()\nimport {name}\n"
            f"_elapsed = _time.perf_counter() - _start\n{_REPORT.format(name=name)}")


def sample(pre, name, env):
    """One fresh interpreter's time for importing `name`, checked to have read bytecode."""
    run = subprocess.run([sys.executable, "-c", child_code(pre, name)], capture_output=True, text=True,
                         env=env, check=True)
    report = json.loads(run.stdout.strip().splitlines()[-1])
    if report["compiled"]:
        raise RuntimeError(f"importing {name} compiled source (no usable bytecode): {report['compiled']}")
    if not report["extension"] and not report["cached_exists"]:
        raise RuntimeError(f"importing {name}: no bytecode file {report['cached']!r}")
    return report["seconds"]


def median_imports(cases, count, env, pre=""):
    """The median import time of each case (label -> module name),
    over `count` fresh interpreters each; the cases take turns, a different one first each round."""
    labels = list(cases)
    samples = {k: [] for k in labels}
    for r in range(count):
        shift = r % len(labels)
        for label in labels[shift:] + labels[:shift]:
            samples[label].append(sample(pre, cases[label], env))
    return {k: statistics.median(v) for k, v in samples.items()}


def env_with_path(*dirs):
    """os.environ with `dirs` put in front of PYTHONPATH."""
    parts = [str(d) for d in dirs] + ([os.environ["PYTHONPATH"]] if os.environ.get("PYTHONPATH") else [])
    return dict(os.environ, PYTHONPATH=os.pathsep.join(parts))

