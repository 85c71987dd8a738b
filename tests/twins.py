"""The plain-Python twins of bench/, for the tests that compare the modules with them."""
import importlib
import importlib.util
import pathlib
import sys

BENCH = pathlib.Path(__file__).resolve().parent.parent / "bench"


def bench_module(name):
    """The twin module `name` of bench/, imported (once) with bench/ on the path only while it loads."""
    if name in sys.modules:
        return sys.modules[name]
    sys.path.insert(0, str(BENCH))
    try:
        return importlib.import_module(name)
    finally:
        sys.path.remove(str(BENCH))


def own_copy(filename, as_name):
    """A copy of bench/<filename> of its own, loaded as `as_name`: what a test changes in it stays there."""
    found = importlib.util.spec_from_file_location(as_name, BENCH / filename)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module
