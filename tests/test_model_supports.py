"""Model: creation of supports and plane hinges."""
import collections
import inspect
from functools import partial

import pytest

from model_world import (MATERIAL, Spec, World, check_class_call, check_declaration, check_default_names,
                         check_false_truth_tested_once, check_refused, check_refused_truth, kw, param_line, recorder,
                         refused, required)
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

Model = struva.Model
PS = o.PointSupport
EDGE = "Union[Tuple[Plane, int], InternalEdge]"
COMPONENTS = ("x", "y", "z", "rx", "ry", "rz")
FUNCTIONS = " ".join(f"function_{c}" for c in COMPONENTS)


def with_stiffness(components, functions=False):
    return " ".join(f"{c} stiffness_{c}" + (f" function_{c}" if functions else "") for c in components.split())


SPECS = {
    "create_point_support": Spec(
        "PointSupport", "point_supports", None, {"node": "n1"},
        "name node spring_type freedom stiffness c_sys default_size angle"),
    "create_point_support_on_beam": Spec(
        "PointSupportLine", "point_supports_line", "Sb", {"beam": "b"},
        f"name beam {with_stiffness('x y z rx ry rz')} default_size c_sys c_def position_x origin repeat delta_x"),
    "create_line_support_on_beam": Spec(
        "LineSupportLine", "line_supports_line", "Slb", {"beam": "b", **{f: "fn" for f in FUNCTIONS.split()}},
        f"name beam {with_stiffness('x y z rx ry rz', True)} c_sys extent c_def position_x1 position_x2 origin"),
    "create_line_support_on_plane": Spec(
        "LineSupportSurface", "line_supports_surface", "Sle", {"edge": ("p", 2)},
        f"name edge {with_stiffness('x y z rx ry rz')} c_sys c_def position_x1 position_x2 origin"),
    "create_surface_support": Spec(
        "SurfaceSupportSurface", "surface_supports", "SS", {"plane": "p", "subsoil": "soil"},
        "name plane subsoil"),
    "create_hinge_on_plane": Spec(
        "HingeOnPlane", "hinges_on_plane", "L", {"edge": "ie"},
        f"name edge {with_stiffness('ux uy uz fix')} c_def position_x1 position_x2 origin"),
}


def components(freedom, names="x y z rx ry rz", functions=False):
    rows = []
    for c in names.split():
        rows += kw(c, freedom) + kw(f"stiffness_{c}")
        if functions:
            rows += kw(f"function_{c}", "NonLinearFunction")
    return rows


DECLARATIONS = {
    "create_point_support": (
        required("name", "str") + required("node", "Node") + required("spring_type", "PointSupport.Type")
        + required("freedom", "Tuple[" + ", ".join(["PointSupport.Freedom"] * 6) + "]")
        + required("stiffness", "Tuple[float, float, float, float, float, float]")
        + required("c_sys", "PointSupport.CSys") + [("default_size", "float", 0.2, False)]
        + kw("angle", "Tuple[float, float, float]"), "PointSupport"),
    "create_point_support_on_beam": (
        required("beam", "Beam") + kw("name", "str") + components("'PointSupportLine.Freedom'") + kw("default_size")
        + kw("c_sys", "'PointSupportLine.CSys'") + kw("c_def", "'PointSupportLine.CDef'") + kw("position_x")
        + kw("origin", "'PointSupportLine.Origin'") + kw("repeat", "int") + kw("delta_x"), "PointSupportLine"),
    "create_line_support_on_beam": (
        required("beam", "Beam") + kw("name", "str") + components("LineSupportLine.Freedom", functions=True)
        + kw("c_sys", "LineSupportLine.CSys") + kw("extent", "LineSupportLine.Extent")
        + kw("c_def", "LineSupportLine.CDef") + kw("position_x1 position_x2") + kw("origin", "LineSupportLine.Origin"),
        "LineSupportLine"),
    "create_line_support_on_plane": (
        required("edge", EDGE) + kw("name", "str") + components("LineSupportSurface.Freedom")
        + kw("c_sys", "LineSupportSurface.CSys") + kw("c_def", "LineSupportSurface.CDef")
        + kw("position_x1 position_x2") + kw("origin", "LineSupportSurface.Origin"), "LineSupportSurface"),
    "create_surface_support": (
        required("plane", "Plane") + required("subsoil", "Subsoil") + kw("name", "str"), "SurfaceSupportSurface"),
    "create_hinge_on_plane": (
        required("edge", EDGE) + kw("name", "str") + components("HingeOnPlane.Freedom", "ux uy uz fix")
        + kw("c_def", "HingeOnPlane.CDef") + kw("position_x1 position_x2") + kw("origin", "HingeOnPlane.Origin"),
        "HingeOnPlane"),
}


@pytest.mark.parametrize("method", DECLARATIONS)
def test_declaration(method):
    check_declaration(vars(Model)[method], *DECLARATIONS[method])


def test_point_support_default_size_is_the_float():
    assert type(Model.create_point_support.__defaults__[0]) is float


@pytest.mark.parametrize("method", SPECS)
def test_arguments_reach_the_class_in_its_order(monkeypatch, method):
    check_class_call(monkeypatch, SPECS[method], method)


@pytest.mark.parametrize("method", SPECS)
def test_ids_and_default_names(monkeypatch, method):
    check_default_names(monkeypatch, SPECS[method], method)


Pair = collections.namedtuple("Pair", "plane number")

REFUSED = [
    ("create_point_support", {"node": "f.n1"}, "Node not defined in current model"),
    ("create_point_support", {"node": None}, "Node not defined in current model"),
    ("create_point_support", {"node": "b"}, "Node not defined in current model"),
    ("create_point_support_on_beam", {"beam": "f.b"}, "Beam not defined in current model"),
    ("create_point_support_on_beam", {"beam": "n1"}, "Beam not defined in current model"),
    ("create_line_support_on_beam", {"beam": "f.b", "function_x": "f.fn"}, "Beam not defined in current model"),
    *[("create_line_support_on_beam", {f: "f.fn"}, f"{f} is not defined in current model") for f in FUNCTIONS.split()],
    ("create_line_support_on_beam", {"function_x": "f.fn", "function_y": "f.fn"},
     "function_x is not defined in current model"),
    ("create_line_support_on_beam", {"function_rz": "soil"}, "function_rz is not defined in current model"),
    ("create_surface_support", {"plane": "f.p", "subsoil": "f.soil"}, "Plane not defined in current model"),
    ("create_surface_support", {"subsoil": "f.soil"}, "Subsoil not defined in current model"),
    ("create_surface_support", {"subsoil": "fn"}, "Subsoil not defined in current model"),
    *[(method, overrides, message)
      for method in ("create_line_support_on_plane", "create_hinge_on_plane")
      for overrides, message in [
          ({"edge": ("f.p", 1)}, "Plane not defined in current model"),
          ({"edge": Pair("f.p", 1)}, "Plane not defined in current model"),
          ({"edge": ("ie", 1)}, "Plane not defined in current model"),
          ({"edge": "f.ie"}, "InternalEdge not defined in current model"),
          ({"edge": ["p", 1]}, "InternalEdge not defined in current model"),
          ({"edge": "p"}, "InternalEdge not defined in current model"),
          ({"edge": None}, "InternalEdge not defined in current model"),
      ]],
]


@pytest.mark.parametrize("method, overrides, message", REFUSED,
                         ids=[f"{m}-{'-'.join(o)}" for m, o, _ in REFUSED])
def test_reference_checks(monkeypatch, method, overrides, message):
    check_refused(monkeypatch, SPECS[method], method, overrides, message)


def test_falsy_functions_are_not_tested_and_reach_the_class(monkeypatch):
    w = World()
    calls = recorder(monkeypatch, "LineSupportLine")
    w.m.create_line_support_on_beam(w.own["b"], function_x=0, function_y="", function_z=None)
    args = calls[0][0]
    assert args[5] == 0 and args[8] == "" and args[11] is None and args[14] is None


@pytest.mark.parametrize("method", ["create_line_support_on_plane", "create_hinge_on_plane"])
def test_empty_tuple_edge_is_an_index_error(method):
    w = World()
    with pytest.raises(IndexError):
        getattr(w.m, method)(())
    assert getattr(w.m, SPECS[method].listed) == ()


# ----- with the real classes ----------------------------------------------------

def test_point_support_with_no_name_keeps_none_and_default_size():
    w = World()
    support = w.m.create_point_support(None, w.own["n2"], PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6,
                                       PS.CSys.GLOBAL)
    assert support.name is None and support.object_id == 1 and support.default_size == 0.2
    assert support.node is w.own["n2"] and w.m.point_supports == (support,)
    form = support._serialize()["PointSupport"]
    assert form["node"] == 2 and form["default_size"] == 0.2


def test_hinges_on_plane_numbering_survives_refusals():
    w = World()
    first = w.m.create_hinge_on_plane((w.own["p"], 1))
    with pytest.raises(ValueError):
        w.m.create_hinge_on_plane((w.own["p"], 7))  # the plane has four edges: the class refuses
    second = w.m.create_hinge_on_plane(w.own["ie"])
    assert (first.name, second.name, second.object_id) == ("L1", "L2", 2)
    assert w.m.hinges_on_plane == (first, second)


def test_line_support_on_plane_edge_number_is_the_class_test():
    w = World()
    with pytest.raises(ValueError):
        w.m.create_line_support_on_plane((w.own["p"], 5))
    support = w.m.create_line_support_on_plane((w.own["p"], 4), x=o.LineSupport.Freedom.RIGID)
    assert support.object_id == 1 and support.name == "Sle1"


def test_line_support_on_beam_keeps_its_functions():
    w = World()
    fn = w.own["fn"]
    support = w.m.create_line_support_on_beam(w.own["b"], z=o.LineSupport.Freedom.NONLINEAR, stiffness_z=1e6,
                                              function_z=fn)
    assert support.object_id == 1 and support.name == "Slb1" and support.function_z is fn


def test_surface_support():
    w = World()
    support = w.m.create_surface_support(w.own["p"], w.own["soil"], name="bed")
    form = support._serialize()["SurfaceSupportSurface"]
    assert (support.name, form["object_id"]) == ("bed", 1)
    assert w.m.surface_supports == (support,)


def test_supports_in_the_document():
    w = World()
    w.m.create_point_support("P", w.own["n1"], PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6, PS.CSys.GLOBAL)
    w.m.create_point_support_on_beam(w.own["b"], x=o.PointSupportLine.Freedom.RIGID)
    w.m.create_surface_support(w.own["p"], w.own["soil"])
    document = w.m._serialize()
    assert [next(iter(f)) for f in document["point_supports"]] == ["PointSupport"]
    assert [f["PointSupportLine"]["name"] for f in document["point_supports_line"]] == ["Sb1"]
    assert [f["SurfaceSupportSurface"]["plane"] for f in document["surface_supports"]] == [1]


# ----- units in the documentation ----------------------------------------------------------------------------

POSITION = "[m] (absolute) or [-] (relative)"

UNITS = [
    ("create_point_support", "stiffness", "[N/m]"), ("create_point_support", "default_size", "[m]"),
    ("create_point_support", "angle", "[deg]"),
    *[("create_point_support_on_beam", f"stiffness_{c}", "[N/m]") for c in "xyz"],
    *[("create_point_support_on_beam", f"stiffness_r{c}", "[Nm/rad]") for c in "xyz"],
    ("create_point_support_on_beam", "default_size", "[m]"),
    ("create_point_support_on_beam", "position_x", POSITION), ("create_point_support_on_beam", "delta_x", POSITION),
    *[(m, f"stiffness_{c}", "[N/m2]") for m in ("create_line_support_on_beam", "create_line_support_on_plane")
      for c in "xyz"],
    *[(m, f"stiffness_r{c}", "[Nm/m/rad]") for m in ("create_line_support_on_beam", "create_line_support_on_plane")
      for c in "xyz"],
    *[("create_hinge_on_plane", f"stiffness_u{c}", "[N/m2]") for c in "xyz"],
    ("create_hinge_on_plane", "stiffness_fix", "[Nm/m/rad]"),
    *[(m, p, POSITION) for m in ("create_line_support_on_beam", "create_line_support_on_plane", "create_hinge_on_plane")
      for p in ("position_x1", "position_x2")],
]


@pytest.mark.parametrize("method, param, unit", UNITS)
def test_documented_units(method, param, unit):
    assert unit in param_line(method, param)


# ----- truth tests: taken once, their errors pass through ------------------------------------------------------

# (method, class, list property, arguments that pass every check, the argument whose truth is tested)
TRUTHS = [
    ("create_point_support_on_beam", "PointSupportLine", "point_supports_line", lambda w: {"beam": w.own["b"]}, "name"),
    ("create_line_support_on_beam", "LineSupportLine", "line_supports_line", lambda w: {"beam": w.own["b"]}, "name"),
    ("create_line_support_on_beam", "LineSupportLine", "line_supports_line", lambda w: {"beam": w.own["b"]},
     "function_ry"),
    ("create_line_support_on_plane", "LineSupportSurface", "line_supports_surface",
     lambda w: {"edge": w.own["ie"]}, "name"),
    ("create_surface_support", "SurfaceSupportSurface", "surface_supports",
     lambda w: {"plane": w.own["p"], "subsoil": w.own["soil"]}, "name"),
    ("create_hinge_on_plane", "HingeOnPlane", "hinges_on_plane", lambda w: {"edge": w.own["ie"]}, "name"),
]
TRUTH_IDS = [f"{m}-{p}" for m, _, _, _, p in TRUTHS]


@pytest.mark.parametrize("method, cls, listed, args, param", TRUTHS, ids=TRUTH_IDS)
def test_a_refused_truth_test_passes_through(monkeypatch, method, cls, listed, args, param):
    check_refused_truth(monkeypatch, method, cls, listed, args, param)


@pytest.mark.parametrize("method, cls, listed, args, param", TRUTHS, ids=TRUTH_IDS)
def test_a_false_value_is_tested_once_and_not_looked_up(monkeypatch, method, cls, listed, args, param):
    check_false_truth_tested_once(monkeypatch, method, cls, listed, args, param)


def build_supports():
    m = Model()
    n1, n2, n3 = (m.create_node(f"N{i}", float(i), 0.0, 0.0) for i in range(3))
    beam = m.create_beam(n1, n2, m.create_rectangular_cross_section("R", MATERIAL, 0.2, 0.4))
    plane = m.create_plane([n1, n2, n3], 0.2, material=MATERIAL)
    m.create_point_support(None, n1, PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6, PS.CSys.GLOBAL)
    m.create_point_support_on_beam(beam, x=o.PointSupportLine.Freedom.RIGID)
    m.create_line_support_on_beam(beam, x=o.LineSupport.Freedom.RIGID)
    m.create_line_support_on_plane((plane, 1), x=o.LineSupport.Freedom.RIGID)
    m.create_hinge_on_plane((plane, 2))
    m.create_surface_support(plane, m.create_subsoil("s", stiffness=1e7))
    return m._serialize()


_leak_world = World()


_refused = partial(refused, (ValueError, IndexError))


LEAK_CASES = [
    build_supports,
    lambda: _refused(_leak_world.m.create_point_support, None, _leak_world.foreign["n1"], 0, 0, 0, 0),
    lambda: _refused(_leak_world.m.create_line_support_on_beam, _leak_world.own["b"],
                     function_ry=_leak_world.foreign["fn"]),
    lambda: _refused(_leak_world.m.create_hinge_on_plane, ()),
    lambda: _refused(_leak_world.m.create_hinge_on_plane, (_leak_world.own["p"], 9)),
    lambda: _refused(_leak_world.m.create_line_support_on_plane, [_leak_world.own["p"], 1]),
    lambda: _refused(_leak_world.m.create_surface_support, _leak_world.own["p"], _leak_world.foreign["soil"]),
    lambda: inspect.signature(Model.create_line_support_on_beam),
]
