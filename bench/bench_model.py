"""Times building struva models through the creation methods of `Model`, and
writing their documents, side by side with the plain-Python twin
(bench/struva_model_twin.py) and a Cython build of that twin.

A model of n objects is a row of bays: each bay adds a node, a beam from the
previous node, a hinge on the beam, a point support in the node, a line load on
the beam and a point load in the node; every 50 bays open a new load group and
load case. Every creation method checks its references against the model.

Columns:
- building: the model built through the creation methods, in microseconds per
  object, best of several rounds; in each round every implementation builds
  once (a different one first), each run on a collected heap without the
  previous model and with the cyclic collector running, as users run it;
- document: `_serialize()`, the model document (every object in its object
  form, as plain values), per object; the yardstick is `json.dumps` of the same
  document built beforehand as plain dicts.

Run: .venv/bin/python bench/bench_model.py [sizes...]
(installs Cython into the running environment when it is missing, and
compiles the twin into bench/_cython/ on first use)
"""
import gc
import json
import pathlib
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from kelmora.external.struva import object as o  # noqa: E402
from kelmora.external.struva import struva  # noqa: E402

import struva_model_twin  # noqa: E402

PS, LL = o.PointSupport, o.LineLoad
RIGID6 = (PS.Freedom.RIGID,) * 6
ZERO6 = (0.0,) * 6
MATERIAL = o.Material(1, "S235")
OBJECTS_PER_BAY = 6


def cython_twin():
    """The twin compiled with Cython (into bench/_cython/, on first use or when the twin changed)."""
    import importlib.machinery
    import importlib.util
    import sysconfig
    out = HERE / "_cython"
    out.mkdir(exist_ok=True)
    name = "struva_model_twin_cy"
    source, target = out / f"{name}.py", out / (name + sysconfig.get_config_var("EXT_SUFFIX"))
    twin = (HERE / "struva_model_twin.py").read_text()
    if not target.exists() or not source.exists() or source.read_text() != twin:
        try:
            import Cython  # noqa: F401
        except ImportError:
            subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "cython"],
                           check=True)
        source.write_text(twin)
        subprocess.run([sys.executable, "-m", "cython", "-3", "-X", "annotation_typing=False", str(source)],
                       check=True, cwd=out)
        include = sysconfig.get_paths()["include"]
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", f"-I{include}", str(out / f"{name}.c"), "-o", str(target)],
                       check=True)
    loader = importlib.machinery.ExtensionFileLoader(name, str(target))
    found = importlib.util.spec_from_file_location(name, target, loader=loader)
    module = importlib.util.module_from_spec(found)
    loader.exec_module(module)
    return module


def build(Model, n):
    """A model of about n objects, built through its creation methods (the option values looked up once)."""
    m = Model()
    begin, standard, glob = o.HingeOnBeam.Position.BEGIN, PS.Type.STANDARD, PS.CSys.GLOBAL
    permanent, standard_case = o.LoadGroup.LoadOption.PERMANENT, o.LoadCase.PermanentLoadType.STANDARD
    force, uniform, z, relative, line_global, from_start = (LL.Type.FORCE, LL.Distribution.UNIFORM, LL.Direction.Z,
                                                            LL.CDef.RELATIVE, LL.CSys.GLOBAL, LL.Origin.FROM_START)
    cs = m.create_rectangular_cross_section("R", MATERIAL, 0.2, 0.4)
    previous = m.create_node("N0", 0.0, 0.0, 0.0)
    m.create_point_support("S0", previous, standard, RIGID6, ZERO6, glob)
    for i in range(1, max(1, n // OBJECTS_PER_BAY) + 1):
        if i % 50 == 1:
            group = m.create_load_group(f"LG{i}", permanent)
            case = m.create_permanent_load_case(f"LC{i}", "", group, standard_case)
        node = m.create_node(None, float(i), 0.0, 0.0)
        beam = m.create_beam(previous, node, cs)
        m.create_hinge_on_beam(beam, begin)
        m.create_point_support(None, node, standard, RIGID6, ZERO6, glob)
        m.create_line_load(None, case, beam, force, uniform, -1e3, -1e3, z, 0.0, 1.0, relative, line_global,
                           from_start, 0.0, 0.0)
        m.create_point_load_node(node, case, -5e3)
        previous = node
    return m


def count(m):
    return sum(len(v) for v in vars(m).values() if isinstance(v, list)) + len(m._layers) + 3


def interleaved(fns, rounds):
    """The best time of each of `fns` (label -> function); in each round every one
    runs once, a different one first, each on a collected heap without the result of
    the previous run."""
    times = {label: float("inf") for label in fns}
    kept = {}
    labels = list(fns)
    for r in range(rounds):
        shift = r % len(labels)
        for label in labels[shift:] + labels[:shift]:
            kept.pop(label, None)
            gc.collect()
            assert gc.isenabled()
            start = time.perf_counter()
            result = fns[label]()
            times[label] = min(times[label], time.perf_counter() - start)
            kept[label] = result
    return times, kept


def main(sizes):
    cy = cython_twin()
    builders = [("extension", struva.Model), ("twin", struva_model_twin.Model), ("twin, Cython", cy.Model)]
    for _, Model in builders:  # warm-up: caches, specialised byte code, the allocator's arenas
        build(Model, 2_000)._serialize()
    rows = []
    for n in sizes:
        repeat = 15 if n <= 1_000 else 5 if n <= 10_000 else 3
        fns = {label: (lambda Model=Model: build(Model, n)) for label, Model in builders}
        times, models = interleaved(fns, repeat)
        row = {"objects": count(models["extension"])}
        for label in fns:
            row[label] = times[label] / row["objects"] * 1e6
        ours, twin = models["extension"], models["twin"]
        models = None
        objects = row["objects"]
        plain = ours._serialize()
        docs, _ = interleaved({"document": ours._serialize, "twin document": twin._serialize,
                               "json.dumps": lambda: json.dumps(plain)}, repeat)
        for label, seconds in docs.items():
            row[label] = seconds / objects * 1e6
        ours = twin = plain = None
        rows.append(row)
    print_table(rows)


def cell(v, width=9):
    return f"{v:{width}.2f}"


def print_table(rows):
    print("Building the model (µs per object, best of interleaved runs, collector running):")
    print(f"{'objects':>8} {'extension':>9} {'twin':>9} {'Cython':>9} {'vs twin':>8} {'vs Cython':>9} "
          f"{'per object':>10}")
    base = rows[0]["extension"]
    for r in rows:
        ours, twin, cy = r["extension"], r["twin"], r["twin, Cython"]
        print(f"{r['objects']:>8} {cell(ours)} {cell(twin)} {cell(cy)} {twin / ours:7.1f}x {cy / ours:8.1f}x "
              f"{ours / base:9.2f}x")
    print("  per object: the extension's cost per object relative to the smallest model")
    print()
    print("Writing the model document (µs per object, best of interleaved runs, collector running):")
    print(f"{'objects':>8} {'_serialize':>10} {'twin':>9} {'vs twin':>8} {'json.dumps':>10} {'vs dumps':>9}")
    for r in rows:
        ours, twin, dumps = r["document"], r["twin document"], r["json.dumps"]
        print(f"{r['objects']:>8} {cell(ours, 10)} {cell(twin)} {twin / ours:7.1f}x {cell(dumps, 10)} "
              f"{ours / dumps:8.2f}x")
    print("  json.dumps: of the same document, built beforehand as plain dicts")


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [1_000, 10_000, 100_000])
