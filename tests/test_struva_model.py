"""The struva Model: its declarations, container, creation methods and reference checks."""
import base64
import gzip
import inspect
import math
import textwrap

import pytest

from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s
from kelmora.geometry import Vector

Model = s.Model
MAT = o.Material(1, "C30/37")
POLYGON, OPENING = o.GeneralCrossSectionElement.Type.POLYGON, o.GeneralCrossSectionElement.Type.OPENING
SPAN = (o.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, o.ArbitraryProfileSpan.Alignment.DEFAULT)

LISTS = [
    "_cross_sections", "_general_cross_section_elements", "_concrete_materials", "_subsoils", "_nonlinear_functions",
    "_orthotropy_objects", "_selections", "_nodes", "_beams", "_cross_links", "_arbitrary_profile_spans",
    "_arbitrary_profiles", "_hinges_on_beam", "_hinges_on_plane", "_sections_on_beam", "_planes", "_open_slabs",
    "_internal_edges", "_rigid_arms", "_point_supports", "_point_supports_line", "_line_supports_line",
    "_line_supports_surface", "_surface_supports", "_load_cases", "_load_groups", "_load_combinations",
    "_nonlinear_load_combinations", "_result_classes", "_point_loads", "_point_loads_node", "_point_moments_node",
    "_line_loads", "_line_moments_on_beam", "_line_moments_on_plane", "_line_force_surface_list", "_surface_loads",
    "_thermal_loads", "_thermal_surface_loads", "_free_surface_loads", "_free_line_loads", "_free_point_loads",
    "_integration_strips", "_averaging_strips", "_sections_on_plane",
]
PROPERTIES = [
    ("layers", "Layer"), ("concrete_materials", "Concrete"), ("nonlinear_functions", "NonLinearFunction"),
    ("subsoils", "Subsoil"), ("orthotropy_objects", "Orthotropy"), ("selections", "Selection"),
    ("cross_sections", "CrossSection"), ("nodes", "Node"), ("beams", "Beam"), ("cross_links", "CrossLink"),
    ("arbitrary_profiles", "ArbitraryProfile"), ("hinges_on_beam", "HingeOnBeam"),
    ("hinges_on_plane", "HingeOnPlane"), ("sections_on_beam", "SectionOnBeam"),
    ("sections_on_plane", "SectionOnPlane"), ("planes", "Plane"), ("open_slabs", "OpenSlab"),
    ("internal_edges", "InternalEdge"), ("rigid_arms", "RigidArm"), ("point_supports", "PointSupport"),
    ("point_supports_line", "PointSupportLine"), ("line_supports_line", "LineSupportLine"),
    ("line_supports_surface", "LineSupportSurface"), ("surface_supports", "SurfaceSupportSurface"),
    ("load_cases", "LoadCase"), ("load_groups", "LoadGroup"), ("load_combinations", "LoadCombination"),
    ("nonlinear_load_combinations", "NonLinearLoadCombination"), ("result_classes", "ResultClass"),
    ("point_loads_node", "PointLoadNode"), ("point_loads", "PointLoad"), ("point_moments_node", "PointMomentNode"),
    ("line_loads", "LineLoad"), ("line_moments_on_beam", "LineMomentOnBeam"),
    ("line_moments_on_plane", "LineMomentOnPlane"), ("line_force_surface_list", "LineForceSurface"),
    ("surface_loads", "SurfaceLoad"), ("thermal_loads", "ThermalLoad"),
    ("thermal_surface_loads", "ThermalSurfaceLoad"), ("free_surface_loads", "FreeSurfaceLoad"),
    ("free_line_loads", "FreeLineLoad"), ("free_point_loads", "FreePointLoad"),
    ("integration_strips", "IntegrationStrip"), ("averaging_strips", "AveragingStrip"),
]
METHODS = [
    "create_layer", "update_concrete_material", "create_nonlinear_function", "create_subsoil", "create_orthotropy",
    "create_selection", "create_arbitrary_profile_span", "create_rectangular_cross_section",
    "create_circular_cross_section", "create_circular_hollow_cross_section",
    "create_circular_composed_cross_section", "create_numerical_cross_section", "create_library_cross_section",
    "create_general_cross_section_element", "create_general_cross_section", "create_node", "create_beam",
    "create_cross_link", "create_arbitrary_profile", "create_hinge_on_beam", "create_section_on_beam",
    "create_section_on_plane", "create_rigid_arm", "create_plane", "create_circular_plane", "create_open_slab",
    "create_internal_edge", "create_integration_strip", "create_averaging_strip", "create_point_support",
    "create_point_support_on_beam", "create_line_support_on_beam", "create_line_support_on_plane",
    "create_surface_support", "create_hinge_on_plane", "create_load_group", "create_permanent_load_case",
    "create_variable_load_case", "create_load_combination", "create_nonlinear_load_combination",
    "create_result_class", "create_point_load_node", "create_point_load", "create_point_moment_node",
    "create_line_load", "create_line_moment_on_beam", "create_line_moment_on_plane", "create_line_load_on_plane",
    "create_surface_load", "create_thermal_load", "create_thermal_surface_load", "create_free_surface_load",
    "create_free_line_load", "create_free_point_load",
]
ORDER = ["__init__"] + [n for n, _ in PROPERTIES] + ["mesh_setup", "solver_setup", "project_data"] + METHODS + [
    "generate_xml_input", "_serialize"]


def functions_of(cls):
    return [k for k, v in vars(cls).items() if isinstance(v, property) or inspect.isfunction(v) or
            (callable(v) and hasattr(v, "__code__"))]


# ----- declarations -------------------------------------------------------------

def test_class_namespace_in_declaration_order():
    assert Model.__bases__ == (object,) and type(Model) is type
    assert Model.__module__ == "kelmora.external.struva.struva" and Model.__qualname__ == "Model"
    declared = functions_of(Model)
    assert declared == [n for n in ORDER if n in declared]
    assert declared[:48] == ORDER[:48]  # constructor and properties
    assert set(ORDER[48:77]) <= set(declared) and declared[-2:] == ["generate_xml_input", "_serialize"]
    assert "Example" in Model.__doc__ and "generate_xml_input()" in Model.__doc__


def test_class_documentation_example_runs(monkeypatch):
    packed = base64.b64encode(gzip.compress(b"<xml/>")).decode()
    monkeypatch.setattr(s, "_post_on_addon_endpoint", lambda path, data, timeout: {"input_file": packed,
                                                                                   "def_file": packed})
    names = {}
    exec(textwrap.dedent(Model.__doc__.split(".. code-block:: python")[1]), names)
    model = names["model"]
    assert [len(model.nodes), len(model.beams), len(model.point_supports), len(model.load_groups),
            len(model.load_cases), len(model.load_combinations)] == [2, 1, 1, 1, 1, 1]
    assert names["input_xml"].read() == b"<xml/>"


def test_properties_are_getters_only_with_tuple_annotations():
    for name, cls in PROPERTIES:
        p = vars(Model)[name]
        assert p.fset is None and p.fdel is None
        assert p.fget.__annotations__ == {"return": f"Tuple[{cls}, ...]"}
        assert p.fget.__qualname__ == f"Model.{name}" and p.__doc__ is None
    for name, cls in [("mesh_setup", "MeshSetup"), ("solver_setup", "SolverSetup"), ("project_data", "ProjectData")]:
        assert vars(Model)[name].fget.__annotations__ == {"return": cls}
    with pytest.raises(AttributeError):
        Model().nodes = ()


@pytest.mark.parametrize("method, signature", [
    ("__init__", "(self, *, mesh_setup: 'MeshSetup' = None, solver_setup: 'SolverSetup' = None, "
                 "project_data: 'ProjectData' = None) -> 'None'"),
    ("create_layer", "(self, name: 'str' = None, *, comment: 'str' = None, structural_model_only: 'bool' = None, "
                     "current_used_activity: 'bool' = None) -> 'Layer'"),
    ("create_node", "(self, name: 'str', x: 'float', y: 'float', z: 'float') -> 'Node'"),
    ("create_subsoil", "(self, name: 'str', *, stiffness: 'float', c1x: 'float' = None, c1y: 'float' = None, "
                       "c1z: 'Subsoil.C1z' = None, nonlinear_function: 'NonLinearFunction' = None, "
                       "c2x: 'float' = None, c2y: 'float' = None, is_drained: 'bool' = None, "
                       "water_air_in_clay_subgrade: 'bool' = None, specific_weight: 'float' = None, "
                       "fi: 'float' = None, sigma_oc: 'float' = None, c: 'float' = None, cu: 'float' = None)"
                       " -> 'Subsoil'"),
    ("create_library_cross_section", "(self, section: 'LibraryCrossSection.Section', profile: 'str', "
                                     "material: 'Material', *, name: 'str' = None) -> 'LibraryCrossSection'"),
    ("create_section_on_plane", "(self, point_1: 'Tuple[float, float, float]', point_2: 'Tuple[float, float, "
                                "float]', *, name: 'str', draw: 'SectionOnPlane.Draw' = None, direction_of_cut: "
                                "'Tuple[float, float, float]' = None) -> 'SectionOnPlane'"),
    ("create_circular_plane", "(self, center_node: 'Node', diameter: 'float', thickness: 'float', *, "
                              "material: 'Material', axis: 'Union[Vector, Tuple[float, float, float]]' = None, "
                              "name: 'str' = None, plane_type: 'Plane.Type' = None, layer: 'Layer' = None, "
                              "internal_nodes: 'List[Node]' = None, swap_orientation: 'bool' = None, "
                              "lcs_rotation: 'float' = None, fem_model: 'Plane.FEMModel' = None, "
                              "orthotropy: 'Orthotropy' = None) -> 'Plane'"),
    ("create_averaging_strip", "(self, plane: 'Plane', *, strip_type: 'AveragingStrip.Type', point_1: "
                               "'Tuple[float, float, float]', width: 'float', length: 'float', angle: 'float', "
                               "direction: 'AveragingStrip.Direction', name: 'str' = None) -> 'AveragingStrip'"),
    ("generate_xml_input", "(self, as_file: 'bool' = False) -> 'Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]'"),
    ("_serialize", "(self) -> 'dict'"),
])
def test_signatures(method, signature):
    f = vars(Model)[method]
    assert str(inspect.signature(f)) == signature
    assert f.__qualname__ == f"Model.{method}" and f.__module__ == "kelmora.external.struva.struva"
    assert list(f.__annotations__)[-1] == "return"


def test_hinge_defaults_are_read_once_from_the_object_module():
    f = Model.create_hinge_on_beam
    F = o.HingeOnBeam.Freedom
    assert f.__defaults__ is None
    assert list(f.__kwdefaults__.items()) == [
        ("name", None), ("freedom_ux", F.RIGID), ("freedom_uy", F.RIGID), ("freedom_uz", F.RIGID),
        ("freedom_fix", F.RIGID), ("freedom_fiy", F.FREE), ("freedom_fiz", F.RIGID)] + [
        (f"stiffness_{c}", 0) for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")]
    assert all(type(v) is int for k, v in f.__kwdefaults__.items() if k.startswith("stiffness"))
    m = Model()
    n = m.create_node("a", 0, 0, 0)
    beam = m.create_beam(n, n, m.create_circular_cross_section("c", MAT, 0.3))
    h = m.create_hinge_on_beam(beam, o.HingeOnBeam.Position.BOTH)
    form = h._serialize()["HingeOnBeam"]
    assert form["freedom"] == [1, 1, 1, 1, 0, 1] and form["stiffness"] == [0] * 6 and h.name == "H1"


def test_creation_methods_have_unit_docstrings():
    for name in METHODS[:29]:
        text = getattr(Model, name).__doc__
        first, *rest = text.splitlines()
        assert first and first[0].isupper() and any(line.startswith(":param") for line in rest), name
    assert "[m]" in Model.create_node.__doc__ and "[Nm]" in Model.create_orthotropy.__doc__
    assert "File" in Model.generate_xml_input.__doc__ and Model._serialize.__doc__ is None


# ----- container ------------------------------------------------------------------

def test_new_model():
    m = Model()
    assert list(vars(m)) == ["_layers"] + LISTS + ["_mesh_setup", "_solver_setup", "_project_data"]
    assert all(getattr(m, n) == () for n, _ in PROPERTIES)
    for name, cls in [("mesh_setup", o.MeshSetup), ("solver_setup", o.SolverSetup), ("project_data", o.ProjectData)]:
        v = getattr(m, name)
        assert type(v) is cls and v.object_id == 1 and v.name == ""
    assert Model().mesh_setup is not m.mesh_setup


@pytest.mark.parametrize("falsy", [None, 0, "", []])
def test_settings_given_or_made(falsy):
    mesh = o.MeshSetup(average_1d=2.0)
    m = Model(mesh_setup=mesh, solver_setup=falsy, project_data="anything true")
    assert m.mesh_setup is mesh and type(m.solver_setup) is o.SolverSetup and m.project_data == "anything true"
    with pytest.raises(TypeError):
        Model(mesh)


def test_property_tuples_are_snapshots():
    m = Model()
    before = m.nodes
    n = m.create_node("a", 0, 0, 0)
    assert before == () and m.nodes == (n,) and m.nodes is not m.nodes and type(m.nodes) is tuple
    la, lb = m.create_layer("b"), m.create_layer("a")
    assert m.layers == (la, lb)


# ----- ids and names ----------------------------------------------------------------

def test_ids_per_list_and_shared_lists():
    m = Model()
    nodes = [m.create_node(None, i, 0, 0) for i in range(10)]
    assert [n.object_id for n in nodes] == list(range(1, 11)) and nodes[0].name is None
    a = m.create_rectangular_cross_section("r", MAT, 1, 2)
    b = m.create_circular_cross_section("c", MAT, 1)
    lib = m.create_library_cross_section(o.LibraryCrossSection.Section.I, "IPE200", MAT)
    m.create_general_cross_section_element("p", POLYGON, [(0, 0), (1, 0), (0, 1)], material=MAT)
    num = m.create_numerical_cross_section("n", MAT, A=1.0)
    assert [x.object_id for x in (a, b, lib, num)] == [1, 2, 3, 4] and lib.name == "CS3"
    assert m.cross_sections == (a, b, lib, num)
    plane = m.create_plane(nodes[:4], 0.2, material=MAT)
    circle = m.create_circular_plane(m.create_node("c", 0, 0, 0), 2, 0.2, material=MAT)
    assert (plane.name, circle.name) == ("S1", "S2") and m.planes == (plane, circle)
    beam = m.create_beam(nodes[0], nodes[1], a)
    hinge = m.create_hinge_on_beam(beam, o.HingeOnBeam.Position.BEGIN)
    assert beam.object_id == hinge.object_id == 1


@pytest.mark.parametrize("given, expected", [(None, "B1"), ("", "B1"), (0, "B1"), ("0", "0"), ("Beam", "Beam"),
                                             (7, 7)])
def test_default_names(given, expected):
    m = Model()
    n = m.create_node("n", 0, 0, 0)
    assert m.create_beam(n, n, m.create_circular_cross_section("c", MAT, 1), name=given).name == expected


def test_prefixes_and_names_passed_unchanged():
    m = Model()
    n = [m.create_node(f"N{i}", i, i * i, 0) for i in range(4)]
    b = m.create_beam(n[0], n[1], m.create_circular_cross_section("c", MAT, 1))
    plane = m.create_plane(n, 0.2, material=MAT)
    made = [
        m.create_cross_link(b, b), m.create_hinge_on_beam(b, o.HingeOnBeam.Position.END),
        m.create_section_on_plane((0, 0, 0), (1, 0, 0), name=None), m.create_internal_edge(plane, n[0], n[2]),
        m.create_integration_strip(plane, (0, 0, 0), (1, 0, 0), 0.5),
        m.create_integration_strip(plane, (0, 0, 0), (1, 0, 0), 0.5),
        m.create_averaging_strip(plane, strip_type=o.AveragingStrip.Type.POINT, point_1=(0, 0, 0), width=1,
                                 length=1, angle=0, direction=o.AveragingStrip.Direction.BOTH),
        m.create_rigid_arm(None, n[0], n[1], True, False), m.create_rigid_arm("", n[0], n[1], True, False),
        m.create_open_slab(None, plane, n[:3]), m.create_section_on_beam(None, b, o.SectionOnBeam.CDef.RELATIVE,
                                                                          0.5, o.SectionOnBeam.Origin.FROM_START, 1, 0),
        m.create_arbitrary_profile(None, b, o.ArbitraryProfile.CDef.RELATIVE, b.cross_section, []),
        m.create_general_cross_section([m.create_general_cross_section_element("p", POLYGON, [(0, 0)],
                                                                               material=MAT)]),
    ]
    assert [x.name for x in made] == ["CL1", "H1", "SE1", "ES1", "CM1", "CM2", "RS1", "N1", "", None, None, None,
                                      "CS2"]
    with pytest.raises(TypeError, match="missing 1 required keyword-only argument: 'name'"):
        m.create_section_on_plane((0, 0, 0), (1, 0, 0))


# ----- reference checks ---------------------------------------------------------------

class World:
    """A model holding one object of every kind this module creates, and a second model's objects."""

    def __init__(self, model=None):
        m = self.m = model or Model()
        self.layer = m.create_layer()
        self.fn = m.create_nonlinear_function("f", o.NonLinearFunction.Type.TRANSLATION,
                                              o.NonLinearFunction.Support.RIGID, o.NonLinearFunction.Support.FREE,
                                              [(0, 0), (1, 1)])
        self.ortho = m.create_orthotropy("o", MAT, 0.2)
        self.cs = m.create_rectangular_cross_section("r", MAT, 0.3, 0.5)
        self.polygon = m.create_general_cross_section_element("p", POLYGON, [(0, 0), (1, 0), (0, 1)], material=MAT)
        self.opening = m.create_general_cross_section_element("h", OPENING, [(0, 0), (0.1, 0), (0, 0.1)])
        self.span = m.create_arbitrary_profile_span(1.0, *SPAN[:1], self.cs, self.cs, SPAN[1])
        self.n = [m.create_node(f"N{i}", i % 2, i // 2, 0) for i in range(4)]
        self.beam = m.create_beam(self.n[0], self.n[1], self.cs)
        self.plane = m.create_plane(self.n, 0.2, material=MAT)


@pytest.fixture
def w():
    return World()


@pytest.fixture
def foreign():
    return World()


def calls(w, f):
    """(call, expected message) for every reference check: w's model, f another model's objects."""
    m, F = w.m, o.HingeOnBeam.Position
    return [
        (lambda: m.create_subsoil("s", stiffness=1, nonlinear_function=f.fn),
         "Non-linear function not defined in current model"),
        (lambda: m.create_arbitrary_profile_span(1, SPAN[0], f.cs, f.cs, SPAN[1]),
         "Cross-section start not defined in current model"),
        (lambda: m.create_arbitrary_profile_span(1, SPAN[0], w.cs, None, SPAN[1]),
         "Cross-section end not defined in current model"),
        (lambda: m.create_general_cross_section([w.polygon, f.opening]),
         "One or more elements not defined in current model"),
        (lambda: m.create_general_cross_section([f.opening]), "One or more elements not defined in current model"),
        (lambda: m.create_beam(f.n[0], f.n[1], f.cs), "Begin node not defined in current model"),
        (lambda: m.create_beam(w.n[0], f.n[1], w.cs), "End node not defined in current model"),
        (lambda: m.create_beam(w.n[0], w.n[1], w.n[2]), "Cross-section not defined in current model"),
        (lambda: m.create_beam(w.n[0], w.n[1], w.cs, layer=f.layer), "Layer not defined in current model"),
        (lambda: m.create_cross_link(f.beam, f.beam), "Beam 1 not defined in current model"),
        (lambda: m.create_cross_link(w.beam, w.n[0]), "Beam 2 not defined in current model"),
        (lambda: m.create_arbitrary_profile("p", f.beam, 0, f.cs, [f.span]), "Beam not defined in current model"),
        (lambda: m.create_arbitrary_profile("p", w.beam, 0, f.cs, [f.span]),
         "Cross-section not defined in current model"),
        (lambda: m.create_arbitrary_profile("p", w.beam, 0, w.cs, [w.span, w.n[0]]),
         "One or more spans not defined in current model"),
        (lambda: m.create_hinge_on_beam(f.beam, F.BOTH), "Beam not defined in current model"),
        (lambda: m.create_section_on_beam("s", w.n[0], 0, 0, 0, 1, 0), "Beam not defined in current model"),
        (lambda: m.create_rigid_arm("r", f.n[0], f.n[1], True, True), "Master node not defined in current model"),
        (lambda: m.create_rigid_arm("r", w.n[0], f.n[1], True, True), "Slave node not defined in current model"),
        (lambda: m.create_plane([w.n[0], f.n[1]], 0.1, material=MAT, internal_nodes=[f.n[2]]),
         "One or more corner nodes not defined in current model"),
        (lambda: m.create_plane(w.n, 0.1, material=MAT, internal_nodes=[f.n[2]], layer=f.layer),
         "One or more internal nodes not defined in current model"),
        (lambda: m.create_plane(w.n, 0.1, material=MAT, layer=f.layer, orthotropy=f.ortho),
         "Layer not defined in current model"),
        (lambda: m.create_plane(w.n, 0.1, material=MAT, orthotropy=f.ortho), "Orthotropy not defined in current model"),
        (lambda: m.create_circular_plane(f.n[0], 1, 0.1, material=MAT), "Center node not defined in current model"),
        (lambda: m.create_circular_plane(w.n[0], 1, 0.1, material=MAT, internal_nodes=(w.n[1], f.n[1]),
                                         layer=f.layer), "One or more internal nodes not defined in current model"),
        (lambda: m.create_circular_plane(w.n[0], 1, 0.1, material=MAT, layer=f.layer, orthotropy=f.ortho),
         "Layer not defined in current model"),
        (lambda: m.create_circular_plane(w.n[0], 1, 0.1, material=MAT, orthotropy=f.ortho),
         "Orthotropy not defined in current model"),
        (lambda: m.create_open_slab("o", f.plane, [f.n[0]]), "Plane not defined in current model"),
        (lambda: m.create_open_slab("o", w.plane, [w.n[0], f.n[0]]),
         "One or more corner nodes not defined in current model"),
        (lambda: m.create_internal_edge(f.plane, f.n[0], f.n[1]), "Plane not defined in current model"),
        (lambda: m.create_internal_edge(w.plane, f.n[0], f.n[1]), "Node 1 not defined in current model"),
        (lambda: m.create_internal_edge(w.plane, w.n[0], f.n[1]), "Node 2 not defined in current model"),
        (lambda: m.create_integration_strip(f.plane, (0, 0, 0), (1, 0, 0), 1), "Plane not defined in current model"),
        (lambda: m.create_averaging_strip(w.beam, strip_type=0, point_1=0, width=0, length=0, angle=0, direction=0),
         "Plane not defined in current model"),
    ]


CASES = len(calls(World(), World()))


@pytest.mark.parametrize("case", range(CASES))
def test_reference_checks_refuse_in_order_and_leave_the_model_unchanged(w, foreign, case):
    call, message = calls(w, foreign)[case]
    before = {k: list(v) if isinstance(v, list) else dict(v) for k, v in vars(w.m).items() if k.startswith("_l")
              or k in LISTS}
    with pytest.raises(ValueError) as info:
        call()
    assert str(info.value) == message and type(info.value) is ValueError
    after = {k: list(v) if isinstance(v, list) else dict(v) for k, v in vars(w.m).items() if k.startswith("_l")
             or k in LISTS}
    assert after == before


def test_checks_pass_what_the_model_made_and_skip_false_optionals(w):
    m = w.m
    assert m.create_beam(w.n[0], w.n[0], w.cs, layer=0)._layer == 0
    assert m.create_subsoil("s", stiffness=1, nonlinear_function="").nonlinear_function == ""
    assert m.create_subsoil("s", stiffness=1, nonlinear_function=w.fn).nonlinear_function is w.fn
    assert m.create_plane([], 0.1, material=MAT, internal_nodes=None)._internal_nodes == []
    profile = m.create_arbitrary_profile("p", w.beam, 0, w.cs, spans := [w.span])
    assert profile._spans is spans
    with pytest.raises(TypeError):
        m.create_plane(None, 0.1, material=MAT)
    with pytest.raises(TypeError):
        m.create_arbitrary_profile("p", w.beam, 0, w.cs, 5)


# ----- the index beside the lists ------------------------------------------------------

def beam_from(w, node):
    return w.m.create_beam(node, node, w.cs)


@pytest.mark.parametrize("change, still_in", [
    (lambda l, n: l.remove(n[0]), [False, True, True, True]),
    (lambda l, n: l.pop(2), [True, True, False, True]),
    (lambda l, n: l.clear(), [False, False, False, False]),
    (lambda l, n: l.reverse(), [True, True, True, True]),
    (lambda l, n: l.__setitem__(1, n[3]), [True, False, True, True]),
    (lambda l, n: l.__delitem__(slice(0, 2)), [False, False, True, True]),
])
def test_list_changed_from_outside(w, change, still_in):
    for node in w.n:  # the index knows every node
        beam_from(w, node)
    change(w.m._nodes, w.n)
    for node, inside in zip(w.n, still_in):
        if inside:
            assert beam_from(w, node).begin_node is node
        else:
            with pytest.raises(ValueError, match="Begin node not defined"):
                beam_from(w, node)


def test_objects_appended_from_outside_and_list_replaced(w, foreign):
    beam_from(w, w.n[0])
    stranger = foreign.n[0]
    w.m._nodes.append(stranger)
    assert beam_from(w, stranger).begin_node is stranger
    w.m._nodes = [foreign.n[1]]
    assert beam_from(w, foreign.n[1]).begin_node is foreign.n[1]
    with pytest.raises(ValueError):
        beam_from(w, w.n[0])
    w.m._nodes = (w.n[0],)  # any container: the host's test
    assert beam_from(w, w.n[0]).begin_node is w.n[0]
    with pytest.raises(AttributeError, match="append"):  # as `self._nodes.append(node)` fails on a tuple
        w.m.create_node("x", 0, 0, 0)
    assert w.m._nodes == (w.n[0],)


class Equal:
    """Equal to anything: the host's containment test lets it pass."""

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


class Touchy:
    calls = 0

    def __eq__(self, other):
        Touchy.calls += 1
        raise RuntimeError("compared")

    __hash__ = object.__hash__


def test_equality_of_its_own_keeps_the_hosts_result(w):
    eq = Equal()
    assert beam_from(w, eq).begin_node is eq  # passes, as `eq in _nodes` is true
    empty = Model()
    with pytest.raises(ValueError):
        empty.create_beam(eq, eq, eq)
    w.m._nodes.insert(0, Touchy())
    with pytest.raises(RuntimeError, match="compared"):  # the host compares the first item first
        beam_from(w, w.n[0])
    del w.m._nodes[0]
    assert beam_from(w, w.n[0]).begin_node is w.n[0]


def test_large_lists_are_searched_without_scanning():
    m = Model()
    cs = m.create_circular_cross_section("c", MAT, 1)
    nodes = [m.create_node(None, i, 0, 0) for i in range(20000)]
    for a, b in zip(nodes, nodes[1:]):
        m.create_beam(a, b, cs)
    assert len(m.beams) == 19999 and m.beams[-1].end_node is nodes[-1]


# ----- methods with steps of their own --------------------------------------------------

def test_layers():
    m = Model()
    assert m.create_layer(comment="c").name == "Layer1"
    m2 = Model()
    m2.create_layer("Layer2")
    for _ in range(2):
        with pytest.raises(ValueError) as info:
            m2.create_layer("")
        assert str(info.value) == "Layer 'Layer2' already exists in current model."
    assert len(m2.layers) == 1
    m2.create_layer("layer2")
    assert m2.create_layer().name == "Layer3" and [la.object_id for la in m2.layers] == [1, 2, 3]
    assert list(m2._layers) == ["Layer2", "layer2", "Layer3"]


def test_concrete_updates_keep_the_callers_id():
    m = Model()
    a = m.update_concrete_material(7, "C30", o.Concrete.ECPart.GENERAL, fck=3e7)
    b = m.update_concrete_material(7, None, o.Concrete.ECPart.BRIDGES, 1e-5)
    assert (a.object_id, b.object_id, b.name) == (7, 7, None) and m.concrete_materials == (a, b)


def test_selection_records():
    w = World()
    lc = o.PermanentLoadCase(4, "LC", "d", o.LoadGroup(1, "g", o.LoadGroup.LoadOption.PERMANENT),
                             o.LoadCase.PermanentLoadType.SELF_WEIGHT)
    sel = w.m.create_selection("s", iter([w.n[0], w.beam, w.n[0], lc]))
    assert sel._serialize()["Selection"]["objects"] == [
        {"id": 1, "name": "N0", "type": "Node"}, {"id": 1, "name": "B1", "type": "Beam"},
        {"id": 1, "name": "N0", "type": "Node"}, {"id": 4, "name": "LC", "type": "PermanentLoadCase"}]
    with pytest.raises(ValueError, match="Selection must have at least 1 object"):
        w.m.create_selection("s", [])
    with pytest.raises(AttributeError):
        w.m.create_selection("s", [MAT])
    assert w.m.create_selection("t", [w.n[1]]).object_id == 2


def test_general_cross_sections(w):
    m = w.m
    second = m.create_general_cross_section_element("q", POLYGON, [(0, 0)], material=o.Material(2, "S235"))
    for elements in ([w.opening], [], [w.polygon, second], [w.polygon, w.polygon]):
        with pytest.raises(ValueError) as info:
            m.create_general_cross_section(elements)
        assert str(info.value) == "GeneralCrossSection should contain (only) one element of type POLYGON"
    g = m.create_general_cross_section([w.opening, w.polygon, w.opening])
    assert g.object_id == 2 and g.name == "CS2" and g.material is MAT
    with pytest.raises(ValueError, match="Polygon should be assigned a material"):
        m.create_general_cross_section_element("x", POLYGON, [])
    assert len(m._general_cross_section_elements) == 3


def test_library_cross_section_passes_the_material_first():
    m = Model()
    lib = m.create_library_cross_section(o.LibraryCrossSection.Section.I, "IPE200", MAT, name="L")
    assert lib._serialize()["LibraryCrossSection"]["material"] is MAT and lib.name == "L"


def test_numerical_cross_section_takes_section_values_by_keyword():
    m = Model()
    num = m.create_numerical_cross_section("n", MAT, A=0.5, beta_z=2.0)
    form = num._serialize()["NumericalCrossSection"]
    assert form["A"] == 0.5 and form["beta_z"] == 2.0 and "Iy" not in form
    with pytest.raises(TypeError):
        m.create_numerical_cross_section("n", MAT, 0.5)


def test_classes_are_looked_up_in_the_module_at_each_call(monkeypatch):
    made, cast_calls = [], []

    class MyNode(o.Node):
        def __init__(self, *args):
            made.append(args)
            super().__init__(*args)

    monkeypatch.setattr(s, "Node", MyNode)
    monkeypatch.setattr(s, "cast", lambda cls, value: cast_calls.append(cls) or value)
    w = World()
    assert type(w.n[0]) is MyNode and made[0] == (1, "N0", 0, 0, 0)
    w.m.create_general_cross_section([w.polygon])
    assert cast_calls == [o.Material]
    monkeypatch.delattr(s, "Beam")
    with pytest.raises(NameError, match="'Beam'"):
        beam_from(w, w.n[0])
    assert len(w.m.beams) == 1


# ----- circular planes ---------------------------------------------------------------------

@pytest.mark.parametrize("axis, vertex, axis_point", [
    (None, (2, 5, 0), (2, 3, 1)),
    ((0, 1, 0), (2, 3, -2), (2, 4, 0)),
    (Vector(5, 0, 0), (2, 5, 0), (7, 3, 0)),
])
def test_circular_plane_vertex_and_axis(axis, vertex, axis_point):
    m = Model()
    for _ in range(3):
        m.create_node("x", 0, 0, 0)
    center = m.create_node("N1", 2, 3, 0)
    plane = m.create_circular_plane(center, 4, 0.2, material=MAT, axis=axis)
    v = m.nodes[-1]
    assert v.object_id == 5 and v.name == "N1_vertex" and plane._vertex_node is v
    assert (v.x, v.y, v.z) == pytest.approx(vertex) and tuple(plane._axis) == pytest.approx(axis_point)
    assert plane._center_node is center and plane.corner_nodes == [] and plane._internal_nodes == []


def test_refused_circular_plane_leaves_the_model_as_it_was():
    m = Model()
    center = m.create_node("c", 0, 0, 0)
    for _ in range(2):
        with pytest.raises(ValueError, match="orthotropy must be defined"):
            m.create_circular_plane(center, 2, 0.2, material=MAT, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
        assert m.nodes == (center,) and m.planes == ()
    for bad, error in [({"axis": [0, 0, 1]}, AttributeError), ({"diameter": "2"}, TypeError)]:
        with pytest.raises(error):
            m.create_circular_plane(center, bad.pop("diameter", 2), 0.2, material=MAT, **bad)
    with pytest.raises(TypeError):
        m.create_circular_plane(m.create_node(None, 0, 0, 0), 2, 0.2, material=MAT)
    assert len(m.nodes) == 2
    plane = m.create_circular_plane(center, 0, 0.2, material=MAT)
    assert plane.object_id == 1 and m.nodes[-1].object_id == 3 and (m.nodes[-1].x, m.nodes[-1].y) == (0, 0)
    assert m.create_beam(m.nodes[-1], center, m.create_circular_cross_section("c", MAT, 1)).begin_node.name == \
        "c_vertex"


def test_circular_plane_takes_its_vertex_node_from_create_node():
    class Recording(Model):
        made = []

        def create_node(self, name, x, y, z):
            node = super().create_node(name, x, y, z)
            self.made.append(node)
            return node

    m = Recording()
    c = m.create_node("c", 0, 0, 0)
    m.create_circular_plane(c, 3, 0.2, material=MAT)
    assert [n.name for n in Recording.made] == ["c", "c_vertex"] and m.nodes[-1].y == 1.5


def test_nan_and_special_numbers_pass_unchanged():
    m = Model()
    n = m.create_node("n", math.nan, math.inf, -0.0)
    assert math.isnan(n.x) and n.y == math.inf


# ----- reference-leak cases (tests/leakcheck.py) ---------------------------------------------

def _build_everything():
    w = World()
    m = w.m
    m.update_concrete_material(3, "C", o.Concrete.ECPart.GENERAL)
    m.create_subsoil("s", stiffness=1.0, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION, nonlinear_function=w.fn)
    m.create_selection("sel", [w.n[0], w.beam])
    m.create_circular_cross_section("c", MAT, 1)
    m.create_circular_hollow_cross_section("c", MAT, 1, 0.1)
    m.create_circular_composed_cross_section("c", MAT, MAT, 1, 0.1)
    m.create_numerical_cross_section("n", MAT, A=1.0)
    m.create_library_cross_section(o.LibraryCrossSection.Section.I, "IPE", MAT)
    m.create_general_cross_section([w.polygon, w.opening])
    m.create_cross_link(w.beam, w.beam)
    m.create_arbitrary_profile("a", w.beam, o.ArbitraryProfile.CDef.RELATIVE, w.cs, [w.span])
    m.create_hinge_on_beam(w.beam, o.HingeOnBeam.Position.BOTH)
    m.create_section_on_beam("s", w.beam, o.SectionOnBeam.CDef.RELATIVE, 0.5, o.SectionOnBeam.Origin.FROM_END, 1, 0)
    m.create_section_on_plane((0, 0, 0), (1, 1, 0), name=None, draw=o.SectionOnPlane.Draw.Z_DIRECTION)
    m.create_rigid_arm(None, w.n[0], w.n[1], True, False)
    m.create_circular_plane(w.n[0], 2, 0.1, material=MAT, axis=(1, 1, 0), layer=w.layer)
    m.create_open_slab("o", w.plane, w.n[:3])
    m.create_internal_edge(w.plane, w.n[0], w.n[2])
    m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), 1.0)
    m.create_averaging_strip(w.plane, strip_type=o.AveragingStrip.Type.POINT, point_1=(0, 0, 0), width=1,
                             length=1, angle=0, direction=o.AveragingStrip.Direction.BOTH)
    return w


def _refusals():
    w, f = World(), World()
    for call, _ in calls(w, f):
        try:
            call()
        except ValueError:
            pass
    for _ in range(2):
        try:
            w.m.create_circular_plane(w.n[0], 2, 0.1, material=MAT, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
        except ValueError:
            pass


def _outside_changes():
    w = World()
    for node in w.n:
        beam_from(w, node)
    w.m._nodes.remove(w.n[1])
    w.m._nodes.append(Equal())
    beam_from(w, w.n[2])
    w.m._nodes.clear()
    try:
        beam_from(w, w.n[2])
    except ValueError:
        pass


def _introspection():
    inspect.signature(Model.create_hinge_on_beam)
    return Model.create_point_support if hasattr(Model, "create_point_support") else Model.create_layer.__kwdefaults__


class _OtherNode(o.Node):
    pass


def _module_class_changes():
    m, node = Model(), s.Node
    try:
        for cls in (_OtherNode, node):
            s.Node = cls
            assert type(m.create_node(None, 0, 0, 0)) is cls
        del s.Node
        try:
            m.create_node(None, 0, 0, 0)
        except NameError:
            pass
    finally:
        s.Node = node


LEAK_CASES = [_build_everything, _refusals, _outside_changes, _introspection, _module_class_changes]


def test_leak_cases_run():
    for case in LEAK_CASES:
        case()
