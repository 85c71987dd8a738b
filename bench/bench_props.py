"""Times every property read of the struva object classes, of the struva
`Model` and of the pelvor model and its handles, side by side: our modules, plain-Python twins of the same classes, a
Cython build of those twins, and a floor per read (the getter's body inlined at
the call site, on the plain twin's object: what any implementation must do at
the least), with the cyclic collector running as users run it, in interleaved
rounds (a different implementation first each round), best of the rounds.

The twins are written out here: one plain class per class of the module, with
the same bases, nested enumerations and properties, whose getters are written
as a careful Python developer would write them (GETTERS; a property that
returns a stored attribute is `return self.<attribute>`). Each twin object
holds the same attributes as the object of ours it stands for, stored in the
same order by its constructor, so the two objects have the same layout.

Run: .venv/bin/python bench/bench_props.py [--rounds N] [--only TEXT]
(installs Cython into the running environment when it is missing).
"""
import argparse
import enum
import importlib
import math
import pathlib
import statistics
import sys
import timeit

HERE = pathlib.Path(__file__).resolve().parent
BUILD = HERE / "_build"
sys.path.insert(0, str(HERE))

from bench_objects import cython_build, fmt_ns, load  # noqa: E402

OBJECT = "kelmora.external.struva.object"
STRUVA = "kelmora.external.struva.struva"
PELVOR = "kelmora.external.pelvor"

# The getters of the twins that do more than return a stored attribute, by
# (class, property): the body of the def, as plain Python.
GETTERS = {
    ("NonLinearFunction", "impulse"): "return list(self._impulse)",
    ("ArbitraryProfile", "spans"): "return list(self._spans)",
    ("Beam", "ez"): "return self._ez if self._ez else 0.0",
    ("HingeOnBeam", "freedom"): "items = self._freedom\nreturn (items[0], items[1], items[2], items[3], items[4], items[5])",
    ("HingeOnBeam", "stiffness"): "items = self._stiffness\nreturn (items[0], items[1], items[2], items[3], items[4], items[5])",
    ("HingeOnPlane", "plane"): "edge = self._edge\nreturn edge[0] if isinstance(edge, tuple) else edge.plane",
    ("Plane", "corner_nodes"): "return list(self._corner_nodes)",
    ("Plane", "internal_nodes"): "return list(self._internal_nodes)",
    ("Plane", "swap_orientation"): "return self._swap_orientation or False",
    ("Plane", "lcs_rotation"): "return self._lcs_rotation or 0.0",
    ("LineSupport", "constraint"): "return self.Constraint.CUSTOM",
    ("LineSupport", "freedom"): "rigid = self.Freedom.RIGID\n"
                                "return (self._x or rigid, self._y or rigid, self._z or rigid, self._rx or rigid,\n"
                                "        self._ry or rigid, self._rz or rigid)",
    ("LineSupport", "stiffness"): "return (self._stiffness_x, self._stiffness_y, self._stiffness_z, "
                                  "self._stiffness_rx,\n        self._stiffness_ry, self._stiffness_rz)",
    ("LineSupportLine", "spring_type"): "return self.Type.LINE",
    ("LineSupportSurface", "plane"): "edge = self._edge\nreturn edge[0] if isinstance(edge, tuple) else edge.plane",
    ("OpenSlab", "corner_nodes"): "return list(self._corner_nodes)",
    ("PointSupport", "constraint"): "return self.Constraint.CUSTOM",
    ("PermanentLoadCase", "specification"): "return None",
    ("PermanentLoadCase", "duration"): "return None",
    ("PermanentLoadCase", "master"): "return None",
    ("VariableLoadCase", "direction"): "return None",
    ("LoadCombination", "load_cases"): "return dict(self._load_cases)",
    ("NonLinearLoadCombination", "load_cases"): "return dict(self._load_cases)",
    ("ResultClass", "combinations"): "return list(self._combinations)",
    ("ResultClass", "nonlinear_combinations"): "return list(self._nonlinear_combinations)",
    ("FreeSurfaceLoad", "points"): "return list(self._points) if self._points else []",
    ("FreeSurfaceLoad", "distribution"): "return self._distribution or FreeSurfaceLoad.Distribution.POINTS",
    ("FreeSurfaceLoad", "selection"): "return list(self._selection) if self._selection else []",
    ("LineMomentOnPlane", "plane"): "edge = self._edge\nreturn edge[0] if isinstance(edge, tuple) else edge.plane",
    ("LineForceSurface", "plane"): "edge = self._edge\nreturn edge[0] if isinstance(edge, tuple) else edge.plane",
    ("LineForceSurface", "c_sys"): "return self._c_sys or LineForceSurface.CSys.LOCAL",
    ("LineForceSurface", "location"): "return self._location or LineForceSurface.Location.LENGTH",
    ("LineForceSurface", "distribution"): "return (LineForceSurface.Distribution.UNIFORM if self.p2 is None\n"
                                          "        else LineForceSurface.Distribution.TRAPEZOIDAL)",
    ("LineForceSurface", "c_def"): "return self._c_def or LineForceSurface.CDef.RELATIVE",
    ("LineForceSurface", "origin"): "return self._origin or LineForceSurface.Origin.FROM_START",
    ("Model", "layers"): "return tuple(self._layers.values())",
}
MODEL_LIST = "return tuple(self._{name})"  # the other list views of Model


def object_samples(o):
    """One object of each class of the object module that has properties (the bases' read on a derived one)."""
    mat = o.Material(1, "C30/37")
    n1, n2, n3, n4 = (o.Node(i, f"N{i}", float(i), 0.0, 0.0) for i in range(1, 5))
    cs = o.RectangularCrossSection(1, "R", mat, 0.3, 0.5)
    beam = o.Beam(1, "B1", n1, n2, cs, ez=0.1)
    plane = o.Plane(1, "P1", 0.2, mat, plane_type=o.Plane.Type.PLATE, corner_nodes=[n1, n2, n3, n4],
                    internal_nodes=[n1], fem_model=o.Plane.FEMModel.ISOTROPIC, lcs_rotation=0.5)
    edge = o.InternalEdge(1, "E1", plane, n1, n3)
    fn = o.NonLinearFunction(1, "f", o.NonLinearFunction.Type.TRANSLATION, o.NonLinearFunction.Support.RIGID,
                             o.NonLinearFunction.Support.FREE, [(0.0, 0.0), (0.01, 5.0)])
    soil = o.Subsoil(1, "s", 5e7, 1.0, 2.0, o.Subsoil.C1z.NONLINEAR_FUNCTION, fn, 3.0, 4.0, True, False,
                     18.0, 30.0, 0.0, 0.0, 0.0)
    group = o.LoadGroup(1, "LG1", o.LoadGroup.LoadOption.PERMANENT)
    lc = o.PermanentLoadCase(1, "LC1", "dead", group, o.LoadCase.PermanentLoadType.STANDARD)
    vgroup = o.LoadGroup(2, "LG2", o.LoadGroup.LoadOption.VARIABLE, o.LoadGroup.RelationOption.STANDARD,
                         o.LoadGroup.LoadTypeOption.CAT_A)
    vlc = o.VariableLoadCase(2, "LC2", "live", vgroup, o.LoadCase.VariableLoadType.STATIC,
                             o.LoadCase.Specification.STANDARD, o.LoadCase.Duration.MEDIUM)
    combo = o.LoadCombination(1, "C1", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {lc: 1.35, vlc: 1.5})
    nlcombo = o.NonLinearLoadCombination(1, "NC1", o.NonLinearLoadCombination.Type.ULTIMATE, {lc: 1.0})
    span = o.ArbitraryProfileSpan(1.0, o.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, cs, cs,
                                  o.ArbitraryProfileSpan.Alignment.CENTER_LINE)
    F = o.LineSupport.Freedom
    return [
        o.ArbitraryProfile(1, "AP", beam, o.ArbitraryProfile.CDef.ABSOLUTE, cs, [span, span]),
        span,
        o.AveragingStrip(1, "AS", plane, o.AveragingStrip.Type.POINT, (0.0, 0.0, 0.0), 1.0, 1.0, 0.0,
                         o.AveragingStrip.Direction.LONGITUDINAL),
        beam,
        o.Concrete(1, "C", o.Concrete.ECPart.GENERAL),
        o.FreeSurfaceLoad(1, "FS", lc, o.FreeLoad.Direction.Z, -1.0, points=[(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)],
                          distribution=o.FreeSurfaceLoad.Distribution.UNIFORM),
        o.HingeOnBeam(1, "H1", beam, o.HingeOnBeam.Position.BEGIN, freedom_uz=o.HingeOnBeam.Freedom.RIGID),
        o.HingeOnPlane(1, "HP", (plane, 2)),
        o.IntegrationStrip(1, "IS", plane, (0.0, 0.0, 0.0), (1.0, 0.0, 0.0), 0.5),
        edge,
        o.LineForceSurface(1, "LF", (plane, 1), lc, -1.0),
        o.LineLoad(1, "LL", lc, beam, o.LineLoad.Type.FORCE, o.LineLoad.Distribution.UNIFORM, -1.0, -1.0,
                   o.LineLoad.Direction.Z, o.LineLoad.CSys.GLOBAL, 0.0, 1.0, o.LineLoad.CDef.RELATIVE,
                   o.LineLoad.Origin.FROM_START, 0.0, 0.0),
        o.LineMomentOnPlane(1, "LM", edge, lc, 1.0),
        o.LineSupportLine(1, "S1", beam, x=F.RIGID, y=F.FLEXIBLE, stiffness_y=1e6, c_sys=o.LineSupport.CSys.GLOBAL,
                          extent=o.LineSupport.Extent.FULL),
        o.LineSupportSurface(1, "S2", (plane, 1), x=F.RIGID),
        combo,
        group,
        nlcombo,
        fn,
        o.OpenSlab(1, "OS", plane, [n1, n2, n3]),
        lc,
        plane,
        o.PointLoad(1, "PL", lc, beam, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, -1.0),
        o.PointLoadNode(1, "PN", n1, lc, -1.0),
        o.PointMomentNode(1, "PM", n1, lc, 1.0, o.PointMomentNode.Direction.X, o.PointMomentNode.CSys.GLOBAL),
        o.PointSupport(1, "PS", n1, o.PointSupport.Type.STANDARD, (o.PointSupport.Freedom.RIGID,) * 6, (0.0,) * 6,
                       o.PointSupport.CSys.GLOBAL),
        o.ResultClass(1, "RC", [combo], [nlcombo]),
        o.RigidArm(1, "RA", n1, n2, False, False),
        o.SectionOnBeam(1, "SB", beam, o.SectionOnBeam.CDef.RELATIVE, 0.5, o.SectionOnBeam.Origin.FROM_START, 1,
                        0.0),
        soil,
        o.SurfaceLoad(1, "SL", lc, plane, o.SurfaceLoad.Direction.Z, o.SurfaceLoad.Type.FORCE, -1.0,
                      o.SurfaceLoad.CSys.GLOBAL, o.SurfaceLoad.Location.LENGTH),
        o.SurfaceSupportSurface(1, "SS", plane, soil),
        o.ThermalLoad(1, "TL", lc, beam, o.ThermalLoad.Distribution.CONSTANT, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0,
                      o.ThermalLoad.CDef.RELATIVE, o.ThermalLoad.Origin.FROM_START),
        vlc,
    ]


def object_variants(o, samples):
    """(label, object): objects that take the other branch of the getters that choose, read beside the samples."""
    by_class = {type(s).__name__: s for s in samples}
    plane, beam, lc = by_class["Plane"], by_class["Beam"], by_class["PermanentLoadCase"]
    edge = by_class["InternalEdge"]
    mat, n1, n2 = plane.material, beam.begin_node, beam.end_node
    L = o.LineForceSurface
    return [
        ("none stored", o.Beam(2, "B2", n1, n2, beam.cross_section)),
        ("options given", o.Plane(2, "P2", 0.2, mat, corner_nodes=[n1, n2], swap_orientation=True)),
        ("internal edge", o.HingeOnPlane(2, "HP2", edge)),
        ("internal edge", o.LineSupportSurface(2, "S3", edge)),
        ("plane and number", o.LineMomentOnPlane(2, "LM2", (plane, 1), lc, 1.0)),
        ("options given", L(2, "LF2", edge, lc, -1.0, -2.0, L.Direction.Z, L.Location.PROJECTION, L.CSys.GLOBAL,
                            L.CDef.ABSOLUTE, 0.0, 1.0, L.Origin.FROM_END)),
        ("other branch", o.FreeSurfaceLoad(2, "FS2", lc, o.FreeLoad.Direction.Z, -1.0, -1.0, -1.0,
                                           points=[(0.0, 0.0), (1.0, 0.0), (1.0, 1.0)], selection=[plane])),
    ]


def model_sample(struva, o):
    m = struva.Model()
    n1, n2 = m.create_node("N1", 0.0, 0.0, 0.0), m.create_node("N2", 1.0, 0.0, 0.0)
    m.create_beam(n1, n2, m.create_rectangular_cross_section("R", o.Material(1, "C30/37"), 0.2, 0.4))
    m.create_layer("L1")
    return [m]


def pelvor_samples(pv):
    """The pelvor model and one handle of each kind that has properties."""
    model = pv.Model()
    steel = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    css = model.cross_sections.create_rectangular(0.3, 0.5)
    dead = model.load_cases.create("Dead")
    n1, n2 = model.nodes.create(0.0, 0.0, 0.0), model.nodes.create(1.0, 0.0, 0.0)
    line = model.lines.create(n1, n2)
    combo = model.load_combinations.create(pv.LoadCombination.Type.ULS, {dead: 1.35})
    return [model, steel, css, dead, n1, line, combo]


# ----- the twins ---------------------------------------------------------------------

SIMPLE = compile("def f(self): return self.x\n", "<simple>", "exec").co_consts[0]


def getter_body(cls, name, fget):
    if (cls.__name__, name) in GETTERS:
        return GETTERS[(cls.__name__, name)]
    code = getattr(fget, "__code__", None)
    if code is not None and code.co_code == SIMPLE.co_code and len(code.co_names) == 1:
        return f"return self.{code.co_names[0]}"
    if cls.__name__ == "Model":
        return MODEL_LIST.format(name=name)
    raise SystemExit(f"no twin getter for {cls.__qualname__}.{name}")


def twin_source(module, samples, names):
    """A plain-Python module with the module's classes that the samples need: bases, nested enumerations,
    properties, and a constructor per sampled class storing the sample's attributes (`names`) in its order."""
    needed = []
    for s in samples:
        for c in type(s).__mro__:
            if c.__module__ == module.__name__ and c not in needed:
                needed.append(c)
    sampled = {}
    for s, n in zip(samples, names):
        assert sampled.setdefault(type(s), n) == n, type(s)
    lines = ["from abc import ABC, abstractmethod", "from enum import Enum", ""]
    bodies = {}
    for cls in sorted(needed, key=lambda c: len(c.__mro__)):
        bases = [b.__name__ if b.__module__ == module.__name__ else b.__name__ for b in cls.__bases__
                 if b is not object]
        lines.append(f"class {cls.__name__}({', '.join(bases)}):" if bases else f"class {cls.__name__}:")
        for key, value in vars(cls).items():
            if isinstance(value, type) and issubclass(value, enum.Enum):
                lines.append(f"    class {key}(Enum):")
                lines += [f"        {m.name} = {m.value!r}" for m in value]
            elif isinstance(value, property):
                lines.append("    @property")
                if getattr(value.fget, "__isabstractmethod__", False):
                    lines += ["    @abstractmethod", f"    def {key}(self):", "        raise NotImplementedError"]
                    continue
                body = getter_body(cls, key, value.fget)
                bodies[(cls, key)] = body
                lines.append(f"    def {key}(self):")
                lines += ["        " + line for line in body.splitlines()]
        if cls in sampled:
            attrs = sampled[cls]
            lines.append(f"    def __init__(self, {', '.join(attrs)}):")
            lines += [f"        self.{a} = {a}" for a in attrs] or ["        pass"]
        lines += ["    pass", ""]
    return "\n".join(lines) + "\n", bodies


def twin_objects(twin, samples, names):
    return [getattr(twin, type(s).__name__)(**{k: getattr(s, k) for k in n}) for s, n in zip(samples, names)]


def attribute_names(make):
    """The attributes of each sample, in their order, read from a second set of samples: reading an object's
    __dict__ makes the host give up its specialised attribute reads on that object, so the timed ones are
    left alone."""
    return [list(vars(s)) for s in make()]


def floor_statement(body):
    """The getter's body at the call site: `self` is the object, the returned value is bound."""
    lines = body.replace("self", "obj").splitlines()
    return "\n".join("_ = " + line[len("return "):] if line.startswith("return ") else line for line in lines)


# ----- timing ------------------------------------------------------------------------

COLLECTOR_ON = "import gc; gc.enable()"


def reads(module, samples, bodies, labels):
    """(row name, sample index, property, body) for every property read: each property on the first sample
    whose class has it, the property of the class that defines it; then the getters of GETTERS again on each
    labelled object, which takes their other branch."""
    out, variants = [], []
    for i, (s, label) in enumerate(zip(samples, labels)):
        if label is None:
            continue
        for cls in type(s).__mro__:
            for key in vars(cls):
                owner = next((c for c in type(s).__mro__ if key in vars(c)), None)
                if owner is cls and (cls.__name__, key) in GETTERS and (cls, key) in bodies:
                    variants.append((f"{cls.__name__}.{key} ({label})", i, key, bodies[(cls, key)]))
    for cls_name, cls in vars(module).items():
        if not isinstance(cls, type) or cls.__module__ != module.__name__:
            continue
        for key, value in vars(cls).items():
            if not isinstance(value, property) or (cls, key) not in bodies:
                continue
            for i, s in enumerate(samples):
                if labels[i] is not None:
                    continue
                owner = next((c for c in type(s).__mro__ if key in vars(c)), None)
                if owner is cls:  # the sample reads this very property
                    out.append((f"{cls_name}.{key}", i, key, bodies[(cls, key)]))
                    break
    merged = []
    for row in out:
        merged.append(row)
        merged += [v for v in variants if v[0].startswith(row[0] + " (")]
    return merged + [v for v in variants if v not in merged]


def bench(rows, impls, rounds):
    plan = []
    for name, i, key, body in rows:
        timers = {label: timeit.Timer(f"obj.{key}", COLLECTOR_ON, globals={"obj": objs[i]})
                  for label, (objs, _) in impls.items()}
        plain_objs, plain_globals = impls["plain"]
        timers["floor"] = timeit.Timer(floor_statement(body), COLLECTOR_ON,
                                       globals={**plain_globals, "obj": plain_objs[i]})
        number, _ = timers["plain"].autorange()
        plan.append((name, timers, max(1, number // 8)))
    results = {}
    for r in range(rounds):
        for name, timers, number in plan:
            labels = list(timers)
            shift = r % len(labels)
            for label in labels[shift:] + labels[:shift]:
                t = timers[label].timeit(number) / number * 1e9
                results[(name, label)] = min(results.get((name, label), math.inf), t)
    return results


def check_same(rows, impls):
    """Each read gives the same value in every implementation (enumeration members compared by name)."""
    def norm(v):
        if isinstance(v, enum.Enum):
            return (type(v).__qualname__, v.name)
        if isinstance(v, (list, tuple)):
            return type(v).__name__, [norm(x) for x in v]
        return v
    for name, i, key, _ in rows:
        got = {label: norm(getattr(objs[i], key)) for label, (objs, _) in impls.items()}
        first = got["ours"]
        assert all(g == first for g in got.values()), (name, got)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--only", default="", help="only the rows whose name holds this text")
    args = parser.parse_args()

    o = importlib.import_module(OBJECT)
    struva = importlib.import_module(STRUVA)
    BUILD.mkdir(exist_ok=True)
    rows, impls = [], {"ours": ([], None), "plain": ([], None), "cython": ([], None)}
    def objects():
        samples = object_samples(o)
        variants = object_variants(o, samples)
        return samples + [v for _, v in variants], [None] * len(samples) + [label for label, _ in variants]

    def models():
        return model_sample(struva, o), [None]

    pv = importlib.import_module(PELVOR)

    def handles():
        return pelvor_samples(pv), [None] * 7

    for module, make, twin_name in ((o, objects, "props_twin"), (struva, models, "props_model_twin"),
                                    (pv, handles, "props_pelvor_twin")):
        (samples, labels), names = make(), attribute_names(lambda: make()[0])
        text, bodies = twin_source(module, samples, names)
        path = BUILD / f"{twin_name}.py"
        if not path.exists() or path.read_text() != text:
            path.write_text(text)
        plain = load(twin_name, path)
        cy = cython_build(path, twin_name + "_cy")
        start = len(impls["ours"][0])
        module_rows = reads(module, samples, bodies, labels)
        prefix = "pelvor " if module is pv else ""
        rows += [(prefix + n, i + start, k, b) for n, i, k, b in module_rows]
        impls["ours"][0].extend(samples)
        impls["plain"][0].extend(twin_objects(plain, samples, names))
        impls["cython"][0].extend(twin_objects(cy, samples, names))
        impls["plain"] = (impls["plain"][0], {**(impls["plain"][1] or {}), **vars(plain)})
    if args.only:
        rows = [r for r in rows if args.only in r[0]]
    check_same(rows, impls)
    results = bench(rows, impls, args.rounds)

    print(f"property reads; collector running; best of {args.rounds} interleaved rounds")
    print(f"{'read':44} {'ours':>8} {'plain':>8} {'cython':>8} {'floor':>8}  {'vs plain':>8} {'vs cython':>9}"
          f" {'to floor':>8}")
    vs_plain, vs_cython = [], []
    for name, *_ in rows:
        ours, plain, cy, floor = (results[(name, k)] for k in ("ours", "plain", "cython", "floor"))
        vs_plain.append(plain / ours)
        vs_cython.append(cy / ours)
        mark = "  <" if plain / ours < 0.97 else ""
        print(f"{name:44} {fmt_ns(ours):>8} {fmt_ns(plain):>8} {fmt_ns(cy):>8} {fmt_ns(floor):>8}  "
              f"{plain / ours:7.2f}x {cy / ours:8.2f}x {ours / floor:7.2f}x{mark}")
    print(f"{'geo-mean of ' + str(len(rows)) + ' reads':44} {'':>8} {'':>8} {'':>8} {'':>8}  "
          f"{statistics.geometric_mean(vs_plain):7.2f}x {statistics.geometric_mean(vs_cython):8.2f}x")
    print(f"slowest vs plain: {min(vs_plain):.2f}x ({rows[vs_plain.index(min(vs_plain))][0]})")


if __name__ == "__main__":
    main()
