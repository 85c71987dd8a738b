"""Times building struva models through the creation methods of `Model`, and
writing their documents, side by side with the plain-Python twin
(bench/struva_model_twin.py) and a Cython build of that twin.

A model of n objects is a row of bays: each bay adds a node, a beam from the
previous node, a hinge on the beam, a point support in the node, a line load on
the beam and a point load in the node; every 50 bays open a new load group and
load case. Every creation method checks its references against the model.

Columns:
- build: building the model through the creation methods, in microseconds per
  object (best of a few runs);
- document: `_serialize()`, the model document (object forms written through
  the JSON encoder and read back), per object;
- text: the JSON text of the document as `_serialize` writes it (the encoder
  with the object hook), per object; the yardstick is `json.dumps` of the same
  document built beforehand as plain dicts.

Run: .venv/bin/python bench/bench_model.py [sizes...]
(installs Cython into the running environment when it is missing, and
compiles the twin into bench/_cython/ on first use)
"""
import gc
import importlib
import json
import pathlib
import shutil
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
    """The twin compiled with Cython, built on first use."""
    out = HERE / "_cython"
    out.mkdir(exist_ok=True)
    source = out / "struva_model_twin_cy.py"
    if not source.exists() or source.read_text() != (HERE / "struva_model_twin.py").read_text():
        shutil.copy(HERE / "struva_model_twin.py", source)
        for stale in out.glob("struva_model_twin_cy*.so"):
            stale.unlink()
    sys.path.insert(0, str(out))
    try:
        return importlib.import_module("struva_model_twin_cy")
    except ImportError:
        pass
    try:
        import Cython  # noqa: F401
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "cython"],
                       check=True)
    subprocess.run([sys.executable, "-m", "cython", "-3", "-X", "annotation_typing=False", "--inplace",
                    str(source)], check=True, cwd=out)
    import sysconfig
    include = sysconfig.get_paths()["include"]
    target = out / ("struva_model_twin_cy" + sysconfig.get_config_var("EXT_SUFFIX"))
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", f"-I{include}", str(out / "struva_model_twin_cy.c"), "-o",
                    str(target)], check=True)
    importlib.invalidate_caches()
    return importlib.import_module("struva_model_twin_cy")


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
    return sum(len(v) for k, v in vars(m).items() if isinstance(v, list)) + len(m._layers) + 3


def best(fn, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def timed_build(Model, n, runs):
    """The best time of `runs` builds, each on a collected heap without the previous model; and the last model."""
    seconds, model = float("inf"), None
    for _ in range(runs):
        model = None
        gc.collect()
        start = time.perf_counter()
        model = build(Model, n)
        seconds = min(seconds, time.perf_counter() - start)
    return seconds, model


def encoder_text(model):
    """The JSON text step of the model document: the document with its objects, through the encoder and the
    object hook (json.loads of this text is the document)."""
    captured = {}
    real_dumps = json.dumps

    def capture(obj, **kwargs):
        captured["obj"], captured["kwargs"] = obj, kwargs
        return real_dumps(obj, **kwargs)

    module = sys.modules[type(model).__module__]
    saved = module.json
    module.json = type("json", (), {"dumps": staticmethod(capture), "loads": staticmethod(json.loads)})
    try:
        model._serialize()
    finally:
        module.json = saved
    obj, kwargs = captured["obj"], captured["kwargs"]
    return lambda: real_dumps(obj, **kwargs)


def main(sizes):
    cy = cython_twin()
    builders = [("extension", struva.Model), ("twin", struva_model_twin.Model), ("twin, Cython", cy.Model)]
    rows = []
    for n in sizes:
        repeat = 5 if n <= 10_000 else 2
        built = {}
        row = {"n": n}
        for label, Model in builders:
            runs = repeat if label == "extension" or n <= 10_000 else 1
            seconds, built[label] = timed_build(Model, n, runs)
            objects = count(built[label])
            row["objects"] = objects
            row[label] = seconds / objects * 1e6
        ours = built["extension"]
        objects = row["objects"]
        plain = ours._serialize()
        row["document"] = best(ours._serialize, repeat) / objects * 1e6
        row["twin document"] = best(built["twin"]._serialize, repeat) / objects * 1e6
        row["text"] = best(encoder_text(ours), repeat) / objects * 1e6
        row["json.dumps"] = best(lambda: json.dumps(plain), repeat) / objects * 1e6
        row["json round trip"] = best(lambda: json.loads(json.dumps(plain)), repeat) / objects * 1e6
        rows.append(row)
        del built, ours, plain
    print_table(rows)


def cell(v, width=9):
    return f"{'-':>{width}}" if v is None else f"{v:{width}.2f}"


def print_table(rows):
    print("Building (µs per object, best run):")
    print(f"{'objects':>8} {'extension':>9} {'twin':>9} {'Cython':>9} {'vs twin':>8} {'vs Cython':>9}")
    for r in rows:
        twin, cy = r.get("twin"), r.get("twin, Cython")
        print(f"{r['objects']:>8} {cell(r['extension'])} {cell(twin)} {cell(cy)} "
              f"{(f'{twin / r['extension']:7.1f}x' if twin else '       -')} "
              f"{(f'{cy / r['extension']:8.1f}x' if cy else '        -')}")
    base = rows[0]["extension"]
    print("  per-object cost relative to the smallest model: "
          + ", ".join(f"{r['objects']}: {r['extension'] / base:.2f}" for r in rows))
    print()
    print("Writing the document (µs per object, best run):")
    print(f"{'objects':>8} {'_serialize':>10} {'twin':>9} {'text':>9} {'json.dumps':>10} {'text/dumps':>10} "
          f"{'dumps+loads':>11} {'doc/(d+l)':>9}")
    for r in rows:
        tw = r.get("twin document")
        print(f"{r['objects']:>8} {cell(r['document'], 10)} {cell(tw)} {cell(r['text'])} {cell(r['json.dumps'], 10)} "
              f"{r['text'] / r['json.dumps']:9.2f}x {cell(r['json round trip'], 11)} "
              f"{r['document'] / r['json round trip']:8.2f}x")


if __name__ == "__main__":
    main([int(a) for a in sys.argv[1:]] or [1_000, 10_000, 100_000])
