"""Model: creation of load groups, load cases, combinations, result classes and loads."""
import collections
import inspect
from functools import partial

import pytest

from model_world import (MATERIAL, REQUIRED, Spec, Truth, World, check_class_call, check_declaration,
                         check_default_names, check_false_truth_tested_once, check_refused, check_refused_truth, kw,
                         optional, param_line, recorder, refused, required)
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

Model = struva.Model
LC = o.LoadCase
EDGE = "Union[Tuple[Plane, int], InternalEdge]"
ANGLE = "Tuple[float, float, float]"

SPECS = {
    "create_load_group": Spec("LoadGroup", "load_groups", None, {}, "name load_option relation load_type"),
    "create_permanent_load_case": Spec(
        "PermanentLoadCase", "load_cases", None, {"load_group": "lg", "primary_effect": "lc"},
        "name description load_group load_type direction primary_effect"),
    "create_variable_load_case": Spec(
        "VariableLoadCase", "load_cases", None, {"load_group": "lg", "primary_effect": "lc"},
        "name description load_group load_type specification duration primary_effect"),
    "create_load_combination": Spec(
        "LoadCombination", "load_combinations", None, {"load_cases": {"lc": 1.5}},
        "name load_type load_cases", "description"),
    "create_nonlinear_load_combination": Spec(
        "NonLinearLoadCombination", "nonlinear_load_combinations", "NC", {"load_cases": {"lc": 1.5}},
        "name load_type load_cases", "description"),
    "create_result_class": Spec(
        "ResultClass", "result_classes", None, {"combinations": ["combo"], "nonlinear_combinations": ["nlcombo"]},
        "name combinations nonlinear_combinations"),
    "create_point_load_node": Spec(
        "PointLoadNode", "point_loads_node", "F", {"node": "n1", "load_case": "lc"},
        "name node load_case load direction c_sys angle"),
    "create_point_load": Spec(
        "PointLoad", "point_loads", None, {"load_case": "lc", "beam": "b"},
        "name load_case beam direction load_type load_value c_sys c_def position_x origin repeat ey ez", "angle"),
    "create_point_moment_node": Spec(
        "PointMomentNode", "point_moments_node", "M", {"node": "n1", "load_case": "lc"},
        "name node load_case load direction c_sys"),
    "create_line_load": Spec(
        "LineLoad", "line_loads", None, {"load_case": "lc", "beam": "b"},
        "name load_case beam load_type distribution load_start load_end direction c_sys position_start position_end "
        "c_def origin ey ez"),
    "create_line_moment_on_beam": Spec(
        "LineMomentOnBeam", "line_moments_on_beam", "LM", {"load_case": "lc", "beam": "b"},
        "name beam load_case m1 m2 direction c_def position_x1 position_x2 origin"),
    "create_line_moment_on_plane": Spec(
        "LineMomentOnPlane", "line_moments_on_plane", "LMS", {"load_case": "lc", "edge": ("p", 3)},
        "name edge load_case m1 m2 direction c_def position_x1 position_x2 origin"),
    "create_line_load_on_plane": Spec(
        "LineForceSurface", "line_force_surface_list", "LFS", {"load_case": "lc", "edge": "ie"},
        "name edge load_case p1 p2 direction location c_sys c_def position_x1 position_x2 origin"),
    "create_surface_load": Spec(
        "SurfaceLoad", "surface_loads", None, {"load_case": "lc", "plane": "p"},
        "name load_case plane direction load_type load_value c_sys location"),
    "create_thermal_load": Spec(
        "ThermalLoad", "thermal_loads", None, {"load_case": "lc", "beam": "b"},
        "name load_case beam distribution delta left_delta right_delta top_delta bottom_delta position_start "
        "position_end c_def origin"),
    "create_thermal_surface_load": Spec(
        "ThermalSurfaceLoad", "thermal_surface_loads", None, {"load_case": "lc", "plane": "p"},
        "name load_case plane delta top_delta bottom_delta"),
    "create_free_surface_load": Spec(
        "FreeSurfaceLoad", "free_surface_loads", None, {"load_case": "lc", "selection": ["p"]},
        "name load_case direction q1 q2 q3 points", "distribution selection"),
    "create_free_line_load": Spec(
        "FreeLineLoad", "free_line_loads", None, {"load_case": "lc"},
        "name load_case point_1 point_2 direction magnitude_1 magnitude_2"),
    "create_free_point_load": Spec(
        "FreePointLoad", "free_point_loads", None, {"load_case": "lc"},
        "name load_case direction magnitude position"),
}

DECLARATIONS = {
    "create_load_group": (
        required("name", "str") + required("load_option", "LoadGroup.LoadOption")
        + optional("relation", "LoadGroup.RelationOption") + optional("load_type", "LoadGroup.LoadTypeOption"),
        "LoadGroup", "Method to construct a load group."),
    "create_permanent_load_case": (
        required("name description", "str") + required("load_group", "LoadGroup")
        + required("load_type", "LoadCase.PermanentLoadType") + optional("direction", "LoadCase.Direction")
        + optional("primary_effect", "LoadCase"), "PermanentLoadCase", "Method to construct a permanent load case."),
    "create_variable_load_case": (
        required("name description", "str") + required("load_group", "LoadGroup")
        + required("load_type", "LoadCase.VariableLoadType") + optional("specification", "LoadCase.Specification")
        + optional("duration", "LoadCase.Duration") + optional("primary_effect", "LoadCase"), "VariableLoadCase",
        "Method to construct a variable load case."),
    "create_load_combination": (
        required("name", "str") + required("load_type", "LoadCombination.Type")
        + required("load_cases", "Dict[LoadCase, float]") + kw("description", "str"), "LoadCombination",
        "Method to construct a load combination."),
    "create_nonlinear_load_combination": (
        required("load_type", "NonLinearLoadCombination.Type") + required("load_cases", "Dict[LoadCase, float]")
        + kw("name description", "str"), "NonLinearLoadCombination", "Create a non-linear load combination."),
    "create_result_class": (
        required("name", "str") + optional("combinations", "List[LoadCombination]")
        + optional("nonlinear_combinations", "List[NonLinearLoadCombination]"), "ResultClass",
        "Method to construct a result class."),
    "create_point_load_node": (
        required("node", "Node") + required("load_case", "LoadCase") + required("load") + kw("name", "str")
        + kw("direction", "PointLoadNode.Direction") + kw("c_sys", "PointLoadNode.CSys") + kw("angle", ANGLE),
        "PointLoadNode", "Method to construct a point load in a node."),
    "create_point_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("beam", "Beam")
        + required("direction", "PointLoad.Direction") + required("load_type", "PointLoad.Type")
        + required("load_value") + optional("c_sys", "PointLoad.CSys") + optional("c_def", "PointLoad.CDef")
        + optional("position_x") + optional("origin", "PointLoad.Origin") + optional("repeat", "int")
        + optional("ey ez") + kw("angle", ANGLE), "PointLoad", "Method to construct a point load on a beam."),
    "create_point_moment_node": (
        required("node", "Node") + required("load_case", "LoadCase") + required("load")
        + required("direction", "PointMomentNode.Direction") + optional("name", "str")
        + optional("c_sys", "PointMomentNode.CSys", o.PointMomentNode.CSys.GLOBAL), "PointMomentNode",
        "Create a point moment on an existing node."),
    "create_line_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("beam", "Beam")
        + required("load_type", "LineLoad.Type") + required("distribution", "LineLoad.Distribution")
        + required("load_start load_end") + required("direction", "LineLoad.Direction")
        + required("position_start position_end") + required("c_def", "LineLoad.CDef")
        + required("c_sys", "LineLoad.CSys") + required("origin", "LineLoad.Origin") + required("ey ez"),
        "LineLoad", "Method to construct a line load on a beam."),
    "create_line_moment_on_beam": (
        required("beam", "Beam") + required("load_case", "LoadCase") + required("m1") + optional("m2")
        + kw("name", "str") + kw("direction", "LineMomentOnBeam.Direction") + kw("c_def", "LineMomentOnBeam.CDef")
        + kw("position_x1 position_x2") + kw("origin", "LineMomentOnBeam.Origin"), "LineMomentOnBeam",
        "Method to construct a line moment on a beam."),
    "create_line_moment_on_plane": (
        required("edge", EDGE) + required("m1") + optional("m2") + [("load_case", "LoadCase", REQUIRED, True)]
        + kw("name", "str") + kw("direction", "LineMomentOnPlane.Direction") + kw("c_def", "LineMomentOnPlane.CDef")
        + kw("position_x1 position_x2") + kw("origin", "LineMomentOnPlane.Origin"), "LineMomentOnPlane",
        "Method to construct a line moment on a plane edge."),
    "create_line_load_on_plane": (
        required("edge", EDGE) + required("p1") + optional("p2") + [("load_case", "LoadCase", REQUIRED, True)]
        + kw("direction", "LineForceSurface.Direction") + kw("name", "str")
        + kw("location", "LineForceSurface.Location") + kw("c_sys", "LineForceSurface.CSys")
        + kw("c_def", "LineForceSurface.CDef") + kw("position_x1 position_x2")
        + kw("origin", "LineForceSurface.Origin"), "LineForceSurface",
        "Method to construct a line load on a plane edge."),
    "create_surface_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("plane", "Plane")
        + required("direction", "SurfaceLoad.Direction") + required("load_type", "SurfaceLoad.Type")
        + required("load_value") + required("c_sys", "SurfaceLoad.CSys") + required("location", "SurfaceLoad.Location"),
        "SurfaceLoad", "Method to construct a surface load on a plane."),
    "create_thermal_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("beam", "Beam")
        + required("distribution", "ThermalLoad.Distribution")
        + required("delta left_delta right_delta top_delta bottom_delta position_start position_end")
        + required("c_def", "ThermalLoad.CDef") + required("origin", "ThermalLoad.Origin"), "ThermalLoad",
        "Method to construct a temperature load on a beam."),
    "create_thermal_surface_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("plane", "Plane")
        + optional("delta top_delta bottom_delta"), "ThermalSurfaceLoad",
        "Method to construct a temperature load on a plane."),
    "create_free_surface_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("direction", "FreeSurfaceLoad.Direction")
        + required("q1") + optional("q2 q3") + optional("points", "List[Tuple[float, float]]")
        + kw("distribution", "FreeSurfaceLoad.Distribution") + kw("selection", "List[Plane]"), "FreeSurfaceLoad",
        None),
    "create_free_line_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("point_1 point_2", "Tuple[float, float]")
        + required("direction", "FreeLineLoad.Direction") + required("magnitude_1 magnitude_2"), "FreeLineLoad", None),
    "create_free_point_load": (
        required("name", "str") + required("load_case", "LoadCase") + required("direction", "FreePointLoad.Direction")
        + required("magnitude") + required("position", "Tuple[float, float]"), "FreePointLoad", None),
}

ORDER = [
    "create_point_support", "create_point_support_on_beam", "create_line_support_on_beam",
    "create_line_support_on_plane", "create_surface_support", "create_hinge_on_plane", *DECLARATIONS,
    "generate_xml_input", "_serialize",
]


@pytest.mark.parametrize("method", DECLARATIONS)
def test_declaration(method):
    rows, returns, summary = DECLARATIONS[method]
    function = vars(Model)[method]
    check_declaration(function, rows, returns)
    if summary:
        assert function.__doc__.strip().splitlines()[0] == summary


def test_creation_methods_follow_the_strips_in_the_class_body():
    names = list(vars(Model))
    start = names.index("create_averaging_strip") + 1
    assert names[start:start + len(ORDER)] == ORDER


def test_point_moment_default_is_the_member_kept_at_import(monkeypatch):
    glob = o.PointMomentNode.CSys.GLOBAL
    assert Model.create_point_moment_node.__defaults__[1] is glob
    w = World()
    calls = recorder(monkeypatch, "PointMomentNode")
    w.m.create_point_moment_node(w.own["n1"], w.own["lc"], 1.0, o.PointMomentNode.Direction.X)
    assert calls[0][0][6] is glob and calls[0][0][5] is o.PointMomentNode.Direction.X


@pytest.mark.parametrize("method", SPECS)
def test_arguments_reach_the_class_in_its_order(monkeypatch, method):
    check_class_call(monkeypatch, SPECS[method], method)


@pytest.mark.parametrize("method", SPECS)
def test_ids_and_default_names(monkeypatch, method):
    check_default_names(monkeypatch, SPECS[method], method)


LOAD_CASE = "Load case not defined in current model"
PLANE = "Plane not defined in current model"


def load_checks(method, target, target_message):
    """The load case is tested first, then the element the load acts on."""
    return [
        (method, {"load_case": "f.lc", target: f"f.{SPECS[method].refs[target]}"}, LOAD_CASE),
        (method, {"load_case": None}, LOAD_CASE),
        (method, {"load_case": "lg"}, LOAD_CASE),
        (method, {target: f"f.{SPECS[method].refs[target]}"}, target_message),
    ]


def edge_checks(method):
    return [
        (method, {"load_case": "f.lc", "edge": ("f.p", 1)}, LOAD_CASE),
        (method, {"edge": ("f.p", 1)}, PLANE),
        (method, {"edge": ("ie", 1)}, PLANE),
        (method, {"edge": ["p", 1]}, "InternalEdge not defined in current model"),
        (method, {"edge": "f.ie"}, "InternalEdge not defined in current model"),
    ]


REFUSED = [
    *[(m, {"load_group": group}, "Load group not defined in current model")
      for m in ("create_permanent_load_case", "create_variable_load_case") for group in ("f.lg", None, "lc")],
    *[(m, {"load_group": "f.lg", "primary_effect": "f.lc"}, "Load group not defined in current model")
      for m in ("create_permanent_load_case", "create_variable_load_case")],
    *[(m, {"primary_effect": "f.lc"}, "Primary effect load case not defined in current model")
      for m in ("create_permanent_load_case", "create_variable_load_case")],
    *[(m, {"load_cases": cases}, "One or more load cases not defined in current model")
      for m in ("create_load_combination", "create_nonlinear_load_combination")
      for cases in ({"lc": 1.0, "f.lc": 1.0}, {"f.lc": 1.0}, ["lc", "lg"])],
    ("create_result_class", {"combinations": ["combo", "f.combo"]},
     "One or more load combinations not defined in current model"),
    ("create_result_class", {"combinations": ["nlcombo"]}, "One or more load combinations not defined in current model"),
    ("create_result_class", {"combinations": ["f.combo"], "nonlinear_combinations": ["f.nlcombo"]},
     "One or more load combinations not defined in current model"),
    ("create_result_class", {"nonlinear_combinations": ["f.nlcombo"]},
     "One or more nonlinear load combinations not defined in current model"),
    ("create_result_class", {"nonlinear_combinations": ("combo",)},
     "One or more nonlinear load combinations not defined in current model"),
    *load_checks("create_point_load_node", "node", "Node not defined in current model"),
    *load_checks("create_point_load", "beam", "Beam not defined in current model"),
    ("create_point_moment_node", {"node": "f.n1", "load_case": "f.lc"}, "Node not defined in current model"),
    ("create_point_moment_node", {"load_case": "f.lc"}, LOAD_CASE),
    *load_checks("create_line_load", "beam", "Beam not defined in current model"),
    *load_checks("create_line_moment_on_beam", "beam", "Beam not defined in current model"),
    *edge_checks("create_line_moment_on_plane"),
    *edge_checks("create_line_load_on_plane"),
    *load_checks("create_surface_load", "plane", PLANE),
    *load_checks("create_thermal_load", "beam", "Beam not defined in current model"),
    *load_checks("create_thermal_surface_load", "plane", PLANE),
    ("create_free_surface_load", {"load_case": "f.lc", "selection": ["f.p"]}, LOAD_CASE),
    ("create_free_surface_load", {"selection": ["p", "f.p"]}, "One or more planes are not defined in current model"),
    ("create_free_surface_load", {"selection": ("ie",)}, "One or more planes are not defined in current model"),
    ("create_free_line_load", {"load_case": "f.lc"}, LOAD_CASE),
    ("create_free_point_load", {"load_case": "combo"}, LOAD_CASE),
]


@pytest.mark.parametrize("method, overrides, message", REFUSED,
                         ids=[f"{m}-{'-'.join(o)}" for m, o, _ in REFUSED])
def test_reference_checks(monkeypatch, method, overrides, message):
    check_refused(monkeypatch, SPECS[method], method, overrides, message)


@pytest.mark.parametrize("method, overrides", [
    ("create_permanent_load_case", {"primary_effect": None}),
    ("create_permanent_load_case", {"primary_effect": 0}),
    ("create_variable_load_case", {"primary_effect": ""}),
    ("create_load_combination", {"load_cases": {}}),
    ("create_nonlinear_load_combination", {"load_cases": []}),
    ("create_free_surface_load", {"selection": None}),
    ("create_free_surface_load", {"selection": []}),
])
def test_falsy_references_are_passed_on_untested(monkeypatch, method, overrides):
    w = World()
    entry = SPECS[method]
    calls = recorder(monkeypatch, entry.cls)
    [name] = overrides
    given = entry.arguments(w, **overrides)
    getattr(w.m, method)(**given)
    (args, kwargs), = calls
    assert {**dict(zip(["object_id"] + entry.positional, args)), **kwargs}[name] is given[name]


@pytest.mark.parametrize("combinations, nonlinear", [(None, ["nlcombo"]), ([], ["nlcombo"]), (["combo"], None)])
def test_result_class_lists(monkeypatch, combinations, nonlinear):
    w = World()
    calls = recorder(monkeypatch, "ResultClass")
    given = w.value(combinations), w.value(nonlinear)
    w.m.create_result_class("R", *given)
    args = calls[0][0]
    for passed, value in zip(args[2:], given):
        assert type(passed) is list
        assert passed is value if value else passed == [] and passed is not value


@pytest.mark.parametrize("method", ["create_load_combination", "create_nonlinear_load_combination"])
def test_combinations_keep_the_callers_mapping(monkeypatch, method):
    w = World()
    calls = recorder(monkeypatch, SPECS[method].cls)
    cases = {w.own["lc"]: 1.35}
    getattr(w.m, method)(load_type="<t>", load_cases=cases, name="C")
    assert calls[0][0][3] is cases


@pytest.mark.parametrize("call", [
    lambda m, w: m.create_line_moment_on_plane(w.own["ie"], 1.0, 2.0, w.own["lc"]),
    lambda m, w: m.create_line_load_on_plane(w.own["ie"], 1.0),
    lambda m, w: m.create_point_load_node(w.own["n1"], w.own["lc"], 1.0, "F"),
    lambda m, w: m.create_point_load("P", w.own["lc"], w.own["b"], 0, 0, 1.0, None, None, None, None, None, None,
                                     None, (0, 0, 0)),
    lambda m, w: m.create_line_moment_on_beam(w.own["b"], w.own["lc"], 1.0, 2.0, "LM"),
    lambda m, w: m.create_load_combination("C", 0, {}, "d"),
    lambda m, w: m.create_nonlinear_load_combination(0, {}, "NC"),
    lambda m, w: m.create_free_surface_load("S", w.own["lc"], 0, 1.0, None, None, [], 0),
    lambda m, w: m.create_line_load("L", w.own["lc"], w.own["b"]),
])
def test_argument_binding_errors(call):
    w = World()
    with pytest.raises(TypeError):
        call(w.m, w)


# ----- with the real classes ----------------------------------------------------

def test_load_cases_share_one_numbering():
    w = Model()
    group = w.create_load_group("G", o.LoadGroup.LoadOption.VARIABLE, o.LoadGroup.RelationOption.STANDARD,
                                o.LoadGroup.LoadTypeOption.CAT_A)
    first = w.create_permanent_load_case("P1", "", group, LC.PermanentLoadType.SELF_WEIGHT)
    second = w.create_variable_load_case("V", "", group, LC.VariableLoadType.STATIC, LC.Specification.STANDARD,
                                         LC.Duration.LONG, primary_effect=first)
    third = w.create_permanent_load_case("P2", "", group, LC.PermanentLoadType.STANDARD, primary_effect=second)
    assert [c.object_id for c in w.load_cases] == [1, 2, 3] and w.load_cases == (first, second, third)
    assert (group.object_id, w.load_groups) == (1, (group,))


def test_combinations_and_result_classes():
    w = World()
    lc = w.own["lc"]
    combo = w.m.create_load_combination("ULS", o.LoadCombination.Type.EN_ULS_SET_B, {lc: 1.35}, description="d")
    nl = w.m.create_nonlinear_load_combination(o.NonLinearLoadCombination.Type.ULTIMATE, {lc: 1.0}, name="")
    assert (combo.object_id, nl.object_id, nl.name) == (2, 2, "NC2")
    with pytest.raises(ValueError):
        w.m.create_result_class("nothing")
    with pytest.raises(ValueError):
        w.m.create_result_class("twice", [combo, combo])
    rc = w.m.create_result_class("R", [combo], [nl])
    assert rc.object_id == 1 and w.m.result_classes == (rc,)


def test_point_loads():
    w = World()
    n1, lc, beam = w.own["n1"], w.own["lc"], w.own["b"]
    f1 = w.m.create_point_load_node(n1, lc, -1e3)
    f2 = w.m.create_point_load_node(n1, lc, -2e3, name="")
    moment = w.m.create_point_moment_node(n1, lc, 5.0, o.PointMomentNode.Direction.Z)
    load = w.m.create_point_load("", lc, beam, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, -1.0, angle=(0, 0, 9))
    assert [(x.object_id, x.name) for x in (f1, f2, moment, load)] == [(1, "F1"), (2, "F2"), (1, "M1"), (1, "")]
    assert moment._serialize()["PointMomentNode"]["c_sys"] == 0
    assert load.angle == (0, 0, 9) and w.m.point_loads_node == (f1, f2)


def test_line_load_keeps_coordinate_options_apart():
    w = World()
    L = o.LineLoad
    load = w.m.create_line_load("q", w.own["lc"], w.own["b"], L.Type.FORCE, L.Distribution.UNIFORM, -1.0, -2.0,
                                L.Direction.Z, 0.25, 0.75, L.CDef.RELATIVE, L.CSys.LOCAL, L.Origin.FROM_END, 0.1, 0.2)
    form = load._serialize()["LineLoad"]
    assert (form["c_def"], form["c_sys"], form["origin"]) == (L.CDef.RELATIVE.value, L.CSys.LOCAL.value,
                                                              L.Origin.FROM_END.value)
    assert (form["position_start"], form["position_end"], form["ey"], form["ez"]) == (0.25, 0.75, 0.1, 0.2)


def test_line_moment_on_beam_minimal_and_absolute():
    w = World()
    moment = w.m.create_line_moment_on_beam(w.own["b"], w.own["lc"], 5.0)
    props = moment._serialize()["LineMomentOnBeam"]
    assert (props.pop("object_id"), props.pop("name")) == (1, "LM1")
    assert list(props) == ["beam", "load_case", "m1"]
    with pytest.raises(ValueError):
        w.m.create_line_moment_on_beam(w.own["b"], w.own["lc"], 5.0, c_def=o.LineMomentOnBeam.CDef.ABSOLUTE,
                                       position_x1=0.0)
    assert w.m.create_line_moment_on_beam(w.own["b"], w.own["lc"], 1.0).name == "LM2"


def test_plane_edge_loads():
    w = World()
    plane, lc = w.own["p"], w.own["lc"]
    F = o.LineForceSurface
    force = w.m.create_line_load_on_plane((plane, 1), 5.0, load_case=lc, c_sys=F.CSys.GLOBAL,
                                          location=F.Location.PROJECTION)
    assert (force.c_sys, force.location, force.name) == (F.CSys.GLOBAL, F.Location.PROJECTION, "LFS1")
    form = force._serialize()["LineForceSurface"]
    assert (form["c_sys"], form["location"]) == (0, 1)
    with pytest.raises(ValueError):
        w.m.create_line_load_on_plane((plane, 1), 5.0, load_case=lc, c_sys=F.CSys.LOCAL)
    with pytest.raises(ValueError):
        w.m.create_line_moment_on_plane((plane, 9), 1.0, load_case=lc)
    moment = w.m.create_line_moment_on_plane(w.own["ie"], 1.0, load_case=lc)
    assert (moment.object_id, moment.name) == (1, "LMS1") and w.m.line_force_surface_list == (force,)


def test_circular_plane_edges():
    w = World()
    circle = w.m.create_circular_plane(w.own["n1"], 2.0, 0.2, material=MATERIAL)
    lc = w.own["lc"]
    assert w.m.create_line_load_on_plane((circle, 17), 1.0, load_case=lc).object_id == 1
    with pytest.raises(ValueError):
        w.m.create_line_moment_on_plane((circle, 1), 1.0, load_case=lc)


def test_surface_and_thermal_loads():
    w = World()
    lc, plane, beam = w.own["lc"], w.own["p"], w.own["b"]
    S, T = o.SurfaceLoad, o.ThermalLoad
    surface = w.m.create_surface_load(None, lc, plane, S.Direction.Z, S.Type.FORCE, -1.0, S.CSys.GLOBAL,
                                      S.Location.LENGTH)
    thermal = w.m.create_thermal_load("t", lc, beam, T.Distribution.CONSTANT, 10.0, None, None, None, None, 0.0, 1.0,
                                      T.CDef.RELATIVE, T.Origin.FROM_START)
    with pytest.raises(ValueError, match="top_delta and bottom_delta must be defined if delta = None"):
        w.m.create_thermal_surface_load("ts", lc, plane)
    on_plane = w.m.create_thermal_surface_load("ts", lc, plane, delta=5.0)
    assert [(x.object_id, x.name) for x in (surface, thermal, on_plane)] == [(1, None), (1, "t"), (1, "ts")]
    assert surface._serialize()["SurfaceLoad"]["name"] is None


def test_free_loads():
    w = World()
    lc, plane = w.own["lc"], w.own["p"]
    D = o.FreeLoad.Direction
    square = [(0, 0), (1, 0), (1, 1), (0, 1)]
    with pytest.raises(ValueError, match="^q2 should be defined with distribution = None.$"):
        w.m.create_free_surface_load("S", lc, D.Z, 1.0, points=square)
    surface = w.m.create_free_surface_load("S", lc, D.Z, 1.0, 2.0, 3.0, square, selection=[plane])
    line = w.m.create_free_line_load(None, lc, (0, 0), (1, 0), D.Z, 1.0, 2.0)
    point = w.m.create_free_point_load("P", lc, D.Z, 1.0, (0.5, 0.5))
    assert [x.object_id for x in (surface, line, point)] == [1, 1, 1] and line.name is None
    line_form, point_form = line._serialize()["FreeLineLoad"], point._serialize()["FreePointLoad"]
    assert (line_form["distribution"], line_form["select"], point_form["select"]) == (1, 0, 0)
    assert len(line_form) == 14 and len(point_form) == 10
    form = surface._serialize()["FreeSurfaceLoad"]
    assert not {"load_type", "validity", "c_sys", "location"} & set(form)


def test_reference_checks_follow_changes_behind_the_models_back():
    w = World()
    lc, foreign = w.own["lc"], w.foreign["lc"]
    w.m._load_cases.remove(lc)
    with pytest.raises(ValueError, match=LOAD_CASE):
        w.m.create_free_point_load("P", lc, 0, 1.0, (0, 0))
    w.m._load_cases.append(foreign)
    assert w.m.create_free_point_load("P", foreign, 0, 1.0, (0, 0)).load_case is foreign
    w.m._load_cases.clear()
    with pytest.raises(ValueError, match=LOAD_CASE):
        w.m.create_free_point_load("P", foreign, 0, 1.0, (0, 0))


# ----- units in the documentation ----------------------------------------------------------------------------

D = o.FreeLoad.Direction
TRIANGLE = [(0, 0), (1, 0), (1, 1)]
ALONG = "[m] (ABSOLUTE) or fraction"

UNITS = [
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


@pytest.mark.parametrize("method, param, unit", UNITS)
def test_documented_units(method, param, unit):
    assert unit in param_line(method, param)


@pytest.mark.parametrize("method, param", WITHOUT_UNIT)
def test_documented_without_unit(method, param):
    assert "[" not in param_line(method, param)


# ----- truth tests: taken once, their errors pass through ------------------------------------------------------

def lc_group(w):
    return {"name": "P", "description": "d", "load_group": w.own["lg"], "load_type": 0}


# (method, class, list property, arguments that pass every check, the argument whose truth is tested)
TRUTHS = [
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
    check_refused_truth(monkeypatch, method, cls, listed, args, param)


@pytest.mark.parametrize("method, cls, listed, args, param", TRUTHS, ids=TRUTH_IDS)
def test_a_false_value_is_tested_once_and_not_looked_up(monkeypatch, method, cls, listed, args, param):
    check_false_truth_tested_once(monkeypatch, method, cls, listed, args, param)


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


def build_loads():
    m = Model()
    n1, n2 = m.create_node("N1", 0.0, 0.0, 0.0), m.create_node("N2", 1.0, 0.0, 0.0)
    beam = m.create_beam(n1, n2, m.create_rectangular_cross_section("R", MATERIAL, 0.2, 0.4))
    group = m.create_load_group("G", o.LoadGroup.LoadOption.PERMANENT)
    lc = m.create_permanent_load_case("LC", "", group, LC.PermanentLoadType.SELF_WEIGHT)
    combo = m.create_load_combination("C", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {lc: 1.0})
    m.create_result_class("R", [combo])
    m.create_point_load_node(n1, lc, 1.0)
    m.create_point_moment_node(n2, lc, 1.0, o.PointMomentNode.Direction.Z)
    m.create_line_moment_on_beam(beam, lc, 1.0)
    m.create_free_point_load("P", lc, o.FreeLoad.Direction.Z, 1.0, (0, 0))
    return m._serialize()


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


_leak_world = World()


_refused = partial(refused, (ValueError, TypeError))


LEAK_CASES = [
    build_loads,
    lambda: _refused(_leak_world.m.create_point_load_node, _leak_world.own["n1"], _leak_world.foreign["lc"], 1.0),
    lambda: _refused(_leak_world.m.create_result_class, "R", [_leak_world.own["combo"]],
                     [_leak_world.foreign["nlcombo"]]),
    lambda: _refused(_leak_world.m.create_load_combination, "C", 0, {_leak_world.foreign["lc"]: 1.0}),
    lambda: _refused(_leak_world.m.create_free_surface_load, "S", _leak_world.own["lc"], 0, 1.0,
                     selection=[_leak_world.foreign["p"]]),
    lambda: _refused(_leak_world.m.create_line_load_on_plane, [_leak_world.own["p"], 1], 1.0,
                     load_case=_leak_world.own["lc"]),
    lambda: _refused(_leak_world.m.create_line_load, "L", _leak_world.own["lc"]),
    lambda: _refused(_leak_world.m.create_thermal_surface_load, "T", _leak_world.own["lc"], _leak_world.own["p"]),
    lambda: inspect.signature(Model.create_point_moment_node),
    one_pass_selection,
    refused_truth,
]
