"""The plain-Python twins of bench/, for the tests that compare the modules with them."""
import importlib
import importlib.util
import pathlib
import sys
import textwrap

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
    sys.path.insert(0, str(BENCH))  # what the twin imports beside it
    try:
        found.loader.exec_module(module)
    finally:
        sys.path.remove(str(BENCH))
    return module


def as_twin(target, *twins):
    """Code that, run first in a fresh interpreter, puts in place of module `target`
    a copy of it whose classes are those of the bench twins named (the classes each
    twin defines itself): what a script then imports from `target` is the plain text."""
    return (
        "import importlib, sys, types\n"
        f"sys.path.insert(0, {str(BENCH)!r})\n"
        f"_real = importlib.import_module({target!r})\n"
        f"_twin = types.ModuleType({target!r})\n"
        "_twin.__dict__.update({k: v for k, v in vars(_real).items() if not k.startswith('__')})\n"
        f"for _name in {list(twins)!r}:\n"
        "    _plain = importlib.import_module(_name)\n"
        "    for _k, _v in vars(_plain).items():\n"
        "        if isinstance(_v, type) and _v.__module__ == _name and hasattr(_real, _k):\n"
        "            setattr(_twin, _k, _v)\n"
        f"sys.modules[{target!r}] = _twin\n"
        f"setattr(sys.modules[{target.rpartition('.')[0]!r}], {target.rpartition('.')[2]!r}, _twin)\n"
        f"sys.path.remove({str(BENCH)!r})\n"
    )


def ours_and_twin(spec, code):
    """What `code` prints in a fresh interpreter against the modules, then with the
    twins of `spec` ((target, *twins)) put in place of the target: both must run clean."""
    from fresh import run_python

    code = textwrap.dedent(code)
    ours = run_python(code)
    twin = run_python(as_twin(*spec) + code)
    assert ours.returncode == 0, ours.stderr
    assert twin.returncode == 0, twin.stderr
    return ours.stdout, twin.stdout
