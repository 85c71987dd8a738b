"""Times the struva object classes side by side, in one run and in interleaved
rounds: our module, plain-Python twins of the same classes (plain.py), a Cython
build of those twins, and a floor per workload (the least any implementation
must do: types.SimpleNamespace with the same attributes for a construction,
the same dict built by a literal for an object form), with the cyclic collector
running as users run it. The import is timed in fresh interpreters against a
plain-Python module with the same declarations.

Run: .venv/bin/python bench/bench_objects.py [--rounds N] [--imports N]
(installs Cython into the running environment when it is missing).
"""
import argparse
import importlib
import importlib.util
import math
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import sysconfig
import timeit
import types

import fresh_import

HERE = pathlib.Path(__file__).resolve().parent
BUILD = HERE / "_build"
MODULE = "kelmora.external.struva.object"


# ----- the Cython build ----------------------------------------------------------

def ensure_cython():
    try:
        import Cython  # noqa: F401
    except ImportError:
        print("installing Cython into", sys.prefix, file=sys.stderr)
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "cython>=3"],
                       check=True)
        importlib.invalidate_caches()


def cython_build(source: pathlib.Path, name: str):
    """Compiles a Python file with Cython 3 into an extension module `name` in _build."""
    BUILD.mkdir(exist_ok=True)
    target = BUILD / (name + sysconfig.get_config_var("EXT_SUFFIX"))
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        ensure_cython()
        copy = BUILD / f"{name}.py"
        shutil.copyfile(source, copy)
        c_file = BUILD / f"{name}.c"
        subprocess.run([sys.executable, "-m", "cython", "-3", "-X", "annotation_typing=False", str(copy),
                        "-o", str(c_file)], check=True)
        cc = os.environ.get("CC", "cc")
        subprocess.run([cc, "-O2", "-shared", "-fPIC", "-w", f"-I{sysconfig.get_paths()['include']}", str(c_file),
                        "-o", str(target)], check=True)
    return load(name, target)


def load(name, path):
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    sys.modules[name] = module
    found.loader.exec_module(module)
    return module


# ----- workloads -------------------------------------------------------------------

def namespace(m):
    """The objects every workload of one implementation uses."""
    ns = {"m": m}
    ns["mat"] = mat = m.Material(1, "C30/37")
    ns["n1"] = n1 = m.Node(1, "N1", 0.0, 0.0, 0.0)
    ns["n2"] = n2 = m.Node(2, "N2", 5.0, 0.0, 0.0)
    n3, n4 = m.Node(3, "N3", 5.0, 5.0, 0.0), m.Node(4, "N4", 0.0, 5.0, 0.0)
    ns["Node"], ns["Layer"], ns["Subsoil"], ns["Beam"] = m.Node, m.Layer, m.Subsoil, m.Beam
    ns["HingeOnBeam"], ns["FreePointLoad"], ns["LineSupportLine"] = m.HingeOnBeam, m.FreePointLoad, m.LineSupportLine
    ns["Selection"] = m.Selection
    ns["C1z"] = m.Subsoil.C1z
    ns["Position"], ns["HFreedom"] = m.HingeOnBeam.Position, m.HingeOnBeam.Freedom
    ns["Direction"] = m.FreeLoad.Direction
    ns["F"] = F = m.LineSupport.Freedom
    ns["beam"] = beam = m.Beam(1, "B1", n1, n2, mat, ez=0.1)
    nl = m.NonLinearFunction(1, "f", m.NonLinearFunction.Type.TRANSLATION, m.NonLinearFunction.Support.RIGID,
                             m.NonLinearFunction.Support.FREE, [(0.0, 0.0), (0.01, 5.0)])
    ns["soil"] = m.Subsoil(1, "s", 5e7, 1.0, 2.0, m.Subsoil.C1z.NONLINEAR_FUNCTION, nl, 3.0, 4.0, True, False,
                           18.0, 30.0, 0.0, 0.0, 0.0)
    ns["support"] = m.LineSupportLine(1, "S1", beam, x=F.RIGID, y=F.FLEXIBLE, stiffness_y=1e6, rx=None,
                                      c_sys=m.LineSupport.CSys.GLOBAL, extent=m.LineSupport.Extent.FULL)
    ns["plane"] = m.Plane(1, "P1", 0.2, mat, plane_type=m.Plane.Type.PLATE, corner_nodes=[n1, n2, n3, n4],
                          fem_model=m.Plane.FEMModel.ISOTROPIC, lcs_rotation=0.5)
    return ns


def refused(stmt, error):
    return f"try:\n    {stmt}\nexcept {error}:\n    pass"


# name, statement, floor statement (or None)
WORKLOADS = [
    ("construct Node", "Node(1, 'N1', 0.0, 1.0, 2.0)",
     "SimpleNamespace(_object_id=1, _name='N1', x=0.0, y=1.0, z=2.0)"),
    ("construct Layer (keywords)", "Layer(1, 'L', comment='c', current_used_activity=True)",
     "SimpleNamespace(_object_id=1, _name='L', _comment='c', _structural_model_only=None, "
     "_current_used_activity=True)"),
    ("construct Subsoil (16 args)",
     "Subsoil(1, 's', 5e7, 1.0, 2.0, C1z.FLEXIBLE, None, 3.0, 4.0, True, False, 18.0, 30.0, 0.0, 0.0, 0.0)",
     "SimpleNamespace(_object_id=1, _name='s', stiffness=5e7, c1x=1.0, c1y=2.0, c1z=C1z.FLEXIBLE, "
     "_nonlinear_function=None, c2x=3.0, c2y=4.0, is_drained=True, water_air_in_clay_subgrade=False, "
     "specific_weight=18.0, fi=30.0, sigma_oc=0.0, c=0.0, cu=0.0)"),
    ("construct Beam", "Beam(2, 'B2', n1, n2, mat, ez=0.1)",
     "SimpleNamespace(_object_id=2, _name='B2', _begin_node=n1, _end_node=n2, _cross_section=mat, _ez=0.1, "
     "lcs_rotation=None, _layer=None)"),
    ("construct HingeOnBeam (computed defaults)", "HingeOnBeam(1, 'H1', beam, Position.BEGIN, freedom_uz=HFreedom.RIGID)",
     "SimpleNamespace(_object_id=1, _name='H1', _beam=beam, position=Position.BEGIN, "
     "_freedom=[HFreedom.FREE, HFreedom.FREE, HFreedom.RIGID, HFreedom.FREE, HFreedom.FREE, HFreedom.FREE], "
     "_stiffness=[0, 0, 0, 0, 0, 0])"),
    ("construct FreePointLoad", "FreePointLoad(1, 'F1', n1, Direction.Z, -10.0, (1.0, 2.0))",
     "SimpleNamespace(_object_id=1, _name='F1', _load_case=n1, direction=Direction.Z, _validity=None, "
     "_load_type=None, _select=None, _c_sys=None, magnitude=-10.0, position=(1.0, 2.0))"),
    ("construct LineSupportLine (None defaults)", "LineSupportLine(1, 'S1', beam, x=F.RIGID, y=F.RIGID, z=F.RIGID)",
     "SimpleNamespace(_object_id=1, _name='S1', _x=F.RIGID, _y=F.RIGID, _z=F.RIGID, _rx=None, _ry=None, _rz=None, "
     "_stiffness_x=None, _stiffness_y=None, _stiffness_z=None, _stiffness_rx=None, _stiffness_ry=None, "
     "_stiffness_rz=None, _function_x=None, _function_y=None, _function_z=None, _function_rx=None, "
     "_function_ry=None, _function_rz=None, c_sys=None, c_def=None, position_x1=None, position_x2=None, "
     "origin=None, _beam=beam, extent=None)"),
    ("read node.object_id", "n1.object_id", None),
    ("read beam.begin_node", "beam.begin_node", None),
    ("read beam.ez", "beam.ez", None),
    ("read support.freedom", "support.freedom", None),
    ("serialize Node", "n1._serialize()",
     "{'Node': {'object_id': 1, 'name': 'N1', 'x': 0.0, 'y': 0.0, 'z': 0.0}}"),
    ("serialize Subsoil", "soil._serialize()",
     "{'Subsoil': {'object_id': 1, 'name': 's', 'stiffness': 5e7, 'c1x': 1.0, 'c1y': 2.0, 'c1z': 1, "
     "'nonlinear_function': 1, 'c2x': 3.0, 'c2y': 4.0, 'is_drained': True, 'water_air_in_clay_subgrade': False, "
     "'specific_weight': 18.0, 'fi': 30.0, 'sigma_oc': 0.0, 'c': 0.0, 'cu': 0.0}}"),
    ("serialize LineSupportLine", "support._serialize()",
     "{'LineSupportLine': {'object_id': 1, 'name': 'S1', 'beam': 1, 'freedom': [1, 2, 1, 1, 1, 1], "
     "'stiffness': (None, 1e6, None, None, None, None), 'c_sys': 0, 'extent': 0}}"),
    ("serialize Plane", "plane._serialize()",
     "{'Plane': {'object_id': 1, 'name': 'P1', 'material': mat, 'thickness': 0.2, 'corner_nodes': [1, 2, 3, 4], "
     "'internal_nodes': [], 'plane_type': 0, 'lcs_rotation': 0.5, 'fem_model': 0}}"),
    ("refused Selection (wrong type)", refused("Selection(1, 'sel', 5)", "TypeError"), None),
    ("refused Subsoil (validation)", refused("Subsoil(1, 's', 5e7, c1z=C1z.NONLINEAR_FUNCTION)", "ValueError"), None),
]

GROUPS = {"construct": "construction", "serialize": "serialisation", "read": "property read", "refused": "refused call"}


def check_same_forms(impls):
    """The object forms of the timed objects agree between the implementations."""
    forms = {}
    for label, ns in impls.items():
        forms[label] = [ns[k]._serialize() for k in ("n1", "soil", "support", "beam")]
    first = next(iter(forms.values()))
    for label, f in forms.items():
        assert f == first, (label, f, first)


# timeit pauses the cyclic collector; users don't: each timed loop turns it back on.
COLLECTOR_ON = "import gc; gc.enable()"


def time_round(timers, number):
    out = {}
    for key, timer in timers.items():
        out[key] = timer.timeit(number) / number * 1e9
    return out


def bench_calls(impls, rounds):
    floor_ns = {"SimpleNamespace": types.SimpleNamespace}
    results = {}  # (workload, impl) -> best ns
    plan = []
    for name, stmt, floor in WORKLOADS:
        timers = {label: timeit.Timer(stmt, COLLECTOR_ON, globals=ns) for label, ns in impls.items()}
        if floor:
            timers["floor"] = timeit.Timer(floor, COLLECTOR_ON, globals={**impls["plain"], **floor_ns})
        number, _ = timers["plain"].autorange()
        plan.append((name, timers, max(1, number // 4)))
    for r in range(rounds):
        for name, timers, number in plan:
            labels = list(timers)
            shift = r % len(labels)  # a different implementation goes first each round
            for label in labels[shift:] + labels[:shift]:
                t = timers[label].timeit(number) / number * 1e9
                key = (name, label)
                results[key] = min(results.get(key, math.inf), t)
    return results


def bench_import(count):
    """Median import time of each implementation, in fresh interpreters, after the
    modules all of them import. The twin's bytecode is written first and each timed
    import checked to read it (fresh_import)."""
    pre = "import abc, enum, typing, kelmora.external.struva"
    env = fresh_import.env_with_path(BUILD)
    fresh_import.write_bytecode(BUILD / "object_twin.py")
    assert any(BUILD.glob("object_twin_cy*.so")), "the Cython build is made first"
    cases = {"ours": MODULE, "plain": "object_twin", "cython": "object_twin_cy"}
    return {k: v * 1e9 for k, v in fresh_import.median_imports(cases, count, env, pre).items()}


def fmt_ns(ns):
    return f"{ns / 1000:.1f} us" if ns >= 10000 else f"{ns:.0f} ns"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--imports", type=int, default=31)
    args = parser.parse_args()

    sys.path.insert(0, str(HERE))
    import plain
    import twin
    ours = importlib.import_module(MODULE)
    cy = cython_build(HERE / "plain.py", "plain_cy")
    cython_build(twin.write(ours, BUILD), "object_twin_cy")

    impls = {"ours": namespace(ours), "plain": namespace(plain), "cython": namespace(cy)}
    check_same_forms(impls)
    results = bench_calls(impls, args.rounds)
    imports = bench_import(args.imports)

    print(f"collector running; best of {args.rounds} interleaved rounds; import: median of {args.imports} "
          f"fresh interpreters")
    print(f"{'workload':44} {'ours':>9} {'plain':>9} {'cython':>9} {'floor':>9}  {'vs plain':>8} {'vs cython':>9}"
          f" {'to floor':>8}")
    ratios = {}
    for name, _, floor in WORKLOADS:
        o, p, c = (results[(name, k)] for k in ("ours", "plain", "cython"))
        f = results.get((name, "floor"))
        ratios.setdefault(GROUPS[name.split()[0]], []).append((p / o, c / o))
        to_floor = f"{o / f:7.2f}x" if f else f"{'':8}"
        print(f"{name:44} {fmt_ns(o):>9} {fmt_ns(p):>9} {fmt_ns(c):>9} {fmt_ns(f) if f else '':>9}  "
              f"{p / o:7.2f}x {c / o:8.2f}x {to_floor}")
    o, p, c = imports["ours"], imports["plain"], imports["cython"]
    ratios["import"] = [(p / o, c / o)]
    print(f"{'import of the module':44} {fmt_ns(o):>9} {fmt_ns(p):>9} {fmt_ns(c):>9} {'':>9}  "
          f"{p / o:7.2f}x {c / o:8.2f}x")
    print()
    allp, allc = [], []
    for group, rs in ratios.items():
        gp = statistics.geometric_mean(r[0] for r in rs)
        gc = statistics.geometric_mean(r[1] for r in rs)
        allp += [r[0] for r in rs]
        allc += [r[1] for r in rs]
        print(f"geo-mean {group:32} {gp:7.2f}x vs plain {gc:7.2f}x vs cython")
    print(f"geo-mean {'all workloads':32} {statistics.geometric_mean(allp):7.2f}x vs plain "
          f"{statistics.geometric_mean(allc):7.2f}x vs cython")


if __name__ == "__main__":
    main()
