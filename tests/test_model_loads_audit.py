"""Model: supports, hinges, loading structure and loads; units in the documentation, truth tests and
iteration of the arguments that hold several objects."""
import collections

import pytest

from model_world import World, recorder
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

Model = struva.Model
D = o.FreeLoad.Direction
TRIANGLE = [(0, 0), (1, 0), (1, 1)]
POSITION = "[m] (absolute) or [-] (relative)"
ALONG = "[m] (ABSOLUTE) or fraction"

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
    *[(m, p, ALONG) for m in ("create_line_moment_on_beam", "create_line_moment_on_plane", "create_line_load_on_plane")
      for p in ("position_x1", "position_x2")],
    ("create_point_load_node", "load", "[N]"), ("create_point_load_node", "angle", "[deg]"),
    ("create_point_load", "load_value", "[N]"), ("create_point_load", "ey", "[m]"), ("create_point_load", "ez", "[m]"),
    ("create_point_load", "angle", "[deg]"), ("create_point_moment_node", "load", "[Nm]"),
    *[("create_line_load", p, "[N]") for p in ("load_start", "load_end")],
    *[("create_line_load", p, "[m]") for p in ("position_start", "position_end", "ey", "ez")],
    *[(m, p, "[Nm/m]") for m in ("create_line_moment_on_beam", "create_line_moment_on_plane") for p in ("m1", "m2")],
    ("create_line_load_on_plane", "p1", "[N/m]"), ("create_line_load_on_plane", "p2", "[N/m]"),
    ("create_surface_load", "load_value", "[N]"),
    *[("create_thermal_load", p, "[m]") for p in ("position_start", "position_end")],
    *[("create_free_surface_load", p, "[N]") for p in ("q1", "q2", "q3")],
    *[("create_free_line_load", p, "[N]") for p in ("magnitude_1", "magnitude_2")],
    ("create_free_point_load", "magnitude", "[N]"),
]

WITHOUT_UNIT = [
    ("create_point_load", "position_x"),
    *[("create_thermal_load", p) for p in ("delta", "left_delta", "right_delta", "top_delta", "bottom_delta")],
    *[("create_thermal_surface_load", p) for p in ("delta", "top_delta", "bottom_delta")],
    ("create_free_surface_load", "points"), ("create_free_line_load", "point_1"), ("create_free_line_load", "point_2"),
    ("create_free_point_load", "position"),
]


def param_line(method, param):
    [line] = [x for x in getattr(Model, method).__doc__.splitlines() if x.startswith(f":param {param}:")]
    return line


@pytest.mark.parametrize("method, param, unit", UNITS)
def test_documented_units(method, param, unit):
    assert unit in param_line(method, param)


@pytest.mark.parametrize("method, param", WITHOUT_UNIT)
def test_documented_without_unit(method, param):
    assert "[" not in param_line(method, param)


# ----- truth tests: taken once, their errors pass through ------------------------------------------------------

class Truth:
    """A value whose truth is `value`, or that refuses its truth test; counts the tests."""

    def __init__(self, value):
        self.value, self.tests = value, 0

    def __bool__(self):
        self.tests += 1
        if self.value is None:
            raise RuntimeError("no truth")
        return self.value

    def __iter__(self):
        return iter(())


def lc_group(w):
    return {"name": "P", "description": "d", "load_group": w.own["lg"], "load_type": 0}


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
    ("create_permanent_load_case", "PermanentLoadCase", "load_cases", lc_group, "primary_effect"),
    ("create_variable_load_case", "VariableLoadCase", "load_cases", lc_group, "primary_effect"),
    ("create_nonlinear_load_combination", "NonLinearLoadCombination", "nonlinear_load_combinations",
     lambda w: {"load_type": 0, "load_cases": {}}, "name"),
    ("create_result_class", "ResultClass", "result_classes", lambda w: {"name": "R"}, "combinations"),
    ("create_result_class", "ResultClass", "result_classes", lambda w: {"name": "R"}, "nonlinear_combinations"),
    ("create_point_load_node", "PointLoadNode", "point_loads_node",
     lambda w: {"node": w.own["n1"], "load_case": w.own["lc"], "load": 1.0}, "name"),
    ("create_point_moment_node", "PointMomentNode", "point_moments_node",
     lambda w: {"node": w.own["n1"], "load_case": w.own["lc"], "load": 1.0, "direction": 0}, "name"),
    ("create_line_moment_on_beam", "LineMomentOnBeam", "line_moments_on_beam",
     lambda w: {"beam": w.own["b"], "load_case": w.own["lc"], "m1": 1.0}, "name"),
    ("create_line_moment_on_plane", "LineMomentOnPlane", "line_moments_on_plane",
     lambda w: {"edge": w.own["ie"], "load_case": w.own["lc"], "m1": 1.0}, "name"),
    ("create_line_load_on_plane", "LineForceSurface", "line_force_surface_list",
     lambda w: {"edge": w.own["ie"], "load_case": w.own["lc"], "p1": 1.0}, "name"),
    ("create_free_surface_load", "FreeSurfaceLoad", "free_surface_loads",
     lambda w: {"name": "S", "load_case": w.own["lc"], "direction": 0, "q1": 1.0}, "selection"),
]
TRUTH_IDS = [f"{m}-{p}" for m, _, _, _, p in TRUTHS]


@pytest.mark.parametrize("method, cls, listed, args, param", TRUTHS, ids=TRUTH_IDS)
def test_a_refused_truth_test_passes_through(monkeypatch, method, cls, listed, args, param):
    w = World()
    calls = recorder(monkeypatch, cls)
    before = getattr(w.m, listed)
    with pytest.raises(RuntimeError, match="^no truth$"):
        getattr(w.m, method)(**args(w), **{param: Truth(None)})
    assert calls == [] and getattr(w.m, listed) == before


@pytest.mark.parametrize("method, cls, listed, args, param", TRUTHS, ids=TRUTH_IDS)
def test_a_false_value_is_tested_once_and_not_looked_up(monkeypatch, method, cls, listed, args, param):
    w = World()
    calls = recorder(monkeypatch, cls)
    value = Truth(False)
    getattr(w.m, method)(**args(w), **{param: value})
    assert value.tests == 1 and len(calls) == 1


# ----- arguments that hold several objects -----------------------------------------------------------------

def test_a_one_pass_selection_keeps_its_planes():
    w = World()
    plane = w.own["p"]
    load = w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, 2.0, 3.0, TRIANGLE, selection=iter([plane]))
    assert load._serialize()["FreeSurfaceLoad"]["selection"] == [plane.object_id]
    with pytest.raises(ValueError, match="^One or more planes are not defined in current model$"):
        w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, 2.0, 3.0, TRIANGLE,
                                     selection=iter([plane, w.foreign["p"]]))
    assert w.m.free_surface_loads == (load,)


@pytest.mark.parametrize("one_pass", [iter, lambda planes: (p for p in planes)], ids=["iterator", "generator"])
@pytest.mark.parametrize("planes, select", [([], "AUTO"), (["p"], "SELECT"), (["p", "p"], "SELECT")])
def test_a_used_up_selection_is_the_planes_it_gave(one_pass, planes, select):
    """The plane test reads a one-pass selection once: an empty one selects automatically, as an empty list does."""
    w = World()
    given = w.value(planes)
    load = w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, 2.0, 3.0, TRIANGLE, selection=one_pass(given))
    form = load._serialize()["FreeSurfaceLoad"]
    assert load._select is getattr(o.FreeLoad.Select, select) and load.selection == given
    assert form.get("selection") == ([p.object_id for p in given] or None)


@pytest.mark.parametrize("make", [list, tuple, lambda planes: collections.deque(planes)])
def test_a_selection_that_can_be_iterated_again_is_passed_itself(monkeypatch, make):
    w = World()
    calls = recorder(monkeypatch, "FreeSurfaceLoad")
    selection = make([w.own["p"]])
    w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, selection=selection)
    assert calls[0][1]["selection"] is selection


@pytest.mark.parametrize("method, args", [
    ("create_load_combination", lambda w: ("C", 0, 5)),
    ("create_nonlinear_load_combination", lambda w: (0, None)),
    ("create_result_class", lambda w: ("R", 1)),
    ("create_result_class", lambda w: ("R", [w.own["combo"]], 2.5)),
    ("create_free_surface_load", lambda w: ("S", w.own["lc"], D.Z, 1.0, None, None, TRIANGLE)),
])
def test_a_collection_that_cannot_be_iterated(method, args):
    w = World()
    kwargs = {"selection": 7} if method == "create_free_surface_load" else {}
    lists = [len(x) for x in (w.m.load_combinations, w.m.nonlinear_load_combinations, w.m.result_classes,
                              w.m.free_surface_loads)]
    with pytest.raises(TypeError, match="object is not iterable"):
        getattr(w.m, method)(*args(w), **kwargs)
    assert lists == [len(x) for x in (w.m.load_combinations, w.m.nonlinear_load_combinations, w.m.result_classes,
                                      w.m.free_surface_loads)]


Pair = collections.namedtuple("Pair", "plane number")


@pytest.mark.parametrize("method", ["create_line_moment_on_plane", "create_line_load_on_plane"])
def test_a_tuple_subclass_is_a_plane_edge(method):
    w = World()
    load = getattr(w.m, method)(Pair(w.own["p"], 2), 1.0, load_case=w.own["lc"])
    assert load.object_id == 1
    with pytest.raises(ValueError, match="^Plane not defined in current model$"):
        getattr(w.m, method)(Pair(w.foreign["p"], 2), 1.0, load_case=w.own["lc"])


def one_pass_selection():
    w = World()
    w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, 2.0, 3.0, TRIANGLE, selection=iter([w.own["p"]]))
    try:
        w.m.create_free_surface_load("S", w.own["lc"], D.Z, 1.0, selection=iter([w.own["p"], w.foreign["p"]]))
    except ValueError:
        pass


def refused_truth():
    w = World()
    try:
        w.m.create_nonlinear_load_combination(0, {}, name=Truth(None))
    except RuntimeError:
        pass


LEAK_CASES = [one_pass_selection, refused_truth]
