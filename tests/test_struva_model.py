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

from model_world import Spec, check_class_call, check_default_names, recorder
from model_world import World as ModelWorld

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


def test_static_attributes_name_what_the_constructor_stores():
    # As the compiler lists them for a class whose __init__ stores these attributes: sorted, each once. The
    # host lays out the instances by them, so that every one is read as fast as from a class written in Python.
    stored = list(vars(Model()))
    names = {}
    exec("class Model:\n    def __init__(self):\n" + "".join(f"        self.{n} = None\n" for n in stored), names)
    assert Model.__static_attributes__ == names["Model"].__static_attributes__ and len(stored) == 49
    assert list(vars(Model))[-3:] == ["__static_attributes__", "__dict__", "__weakref__"]  # after the body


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
    m = Model()
    for action in (lambda: setattr(m, "nodes", ()), lambda: delattr(m, "layers"),
                   lambda: setattr(m, "mesh_setup", None)):
        with pytest.raises(AttributeError):
            action()
    assert type(m.mesh_setup) is o.MeshSetup


def sig(layout, returns):
    """The signature text of `layout`: 'name:annotation', 'name:annotation=default' or '*', comma-separated."""
    parts = ["self"]
    for item in layout.split("; ") if layout else []:
        if item == "*":
            parts.append("*")
            continue
        name, _, rest = item.partition(":")
        annotation, _, default = rest.partition("=")
        parts.append(f"{name}: {annotation!r}" + (f" = {default}" if default else ""))
    return f"({', '.join(parts)}) -> {returns!r}"


F = "float"
NUMERICAL = "; ".join(f"{v}:{F}=None" for v in (
    "A Ay Az AL AD cYUCS cZUCS alpha Iy Iz Wely Welz Wply Wplz Mply_plus Mply_min Mplz_plus Mplz_min dy dz It Iw "
    "beta_y beta_z").split())
CONCRETE = "; ".join(f"{v}:{F}=None" for v in (
    "thermal_expansion unit_mass wet_density e_modulus poisson g_modulus log_decrement specific_heat "
    "thermal_conductivity").split())
ORTHOTROPY = "; ".join(f"{v}:{F}=None" for v in "D11 D22 D12 D33 D44 D55 d11 d22 d12 d33 kxy kyx".split())
FREEDOM = o.HingeOnBeam.Freedom
HINGE_TAIL = "; ".join(
    [f"freedom_{c}:HingeOnBeam.Freedom={(FREEDOM.FREE if c == 'fiy' else FREEDOM.RIGID)!r}"
     for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")] +
    [f"stiffness_{c}:{F}=0" for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")])
PLANE_TAIL = ("name:str=None; plane_type:Plane.Type=None; layer:Layer=None; internal_nodes:List[Node]=None; "
              "swap_orientation:bool=None; lcs_rotation:float=None; fem_model:Plane.FEMModel=None; "
              "orthotropy:Orthotropy=None")

LAID_OUT = [
    ("update_concrete_material", f"object_id:int; name:str; part:Concrete.ECPart; {CONCRETE}; *; fck:float=None",
     "Concrete"),
    ("create_nonlinear_function", "name:str; function_type:NonLinearFunction.Type; "
     "positive_end:NonLinearFunction.Support; negative_end:NonLinearFunction.Support; "
     "impulse:List[Tuple[float, float]]", "NonLinearFunction"),
    ("create_orthotropy", f"name:str; material:Material; thickness:float; {ORTHOTROPY}", "Orthotropy"),
    ("create_selection", "name:str; objects:List[StruvaObject]", "Selection"),
    ("create_arbitrary_profile_span", "length:float; type_of_css:ArbitraryProfileSpan.TypeOfCss; "
     "cross_section_start:CrossSection; cross_section_end:CrossSection; alignment:ArbitraryProfileSpan.Alignment",
     "ArbitraryProfileSpan"),
    ("create_rectangular_cross_section", "name:str; material:Material; width:float; height:float",
     "RectangularCrossSection"),
    ("create_circular_cross_section", "name:str; material:Material; diameter:float", "CircularCrossSection"),
    ("create_circular_hollow_cross_section", "name:str; material:Material; diameter:float; thickness:float",
     "CircularHollowCrossSection"),
    ("create_circular_composed_cross_section", "name:str; material:Material; material_2:Material; "
     "diameter:float; thickness:float", "CircularComposedCrossSection"),
    ("create_numerical_cross_section", f"name:str; material:Material; *; {NUMERICAL}", "NumericalCrossSection"),
    ("create_general_cross_section_element", "name:str; element_type:GeneralCrossSectionElement.Type; "
     "points:Sequence[Tuple[float, float]]; *; material:Material=None", "GeneralCrossSectionElement"),
    ("create_general_cross_section", "elements:Sequence[GeneralCrossSectionElement]; *; name:str=None",
     "GeneralCrossSection"),
    ("create_beam", "begin_node:Node; end_node:Node; cross_section:CrossSection; *; name:str=None; "
     "ez:float=None; lcs_rotation:float=None; layer:Layer=None", "Beam"),
    ("create_cross_link", "beam_1:Beam; beam_2:Beam; *; name:str=None", "CrossLink"),
    ("create_arbitrary_profile", "name:str; beam:Beam; c_def:ArbitraryProfile.CDef; cross_section:CrossSection; "
     "spans:List[ArbitraryProfileSpan]", "ArbitraryProfile"),
    ("create_hinge_on_beam", f"beam:Beam; position:HingeOnBeam.Position; *; name:str=None; {HINGE_TAIL}",
     "HingeOnBeam"),
    ("create_section_on_beam", "name:str; beam:Beam; c_def:SectionOnBeam.CDef; position_x:float; "
     "origin:SectionOnBeam.Origin; repeat:int; delta_x:float", "SectionOnBeam"),
    ("create_rigid_arm", "name:str; master_node:Node; slave_node:Node; hinge_on_master:bool; hinge_on_slave:bool",
     "RigidArm"),
    ("create_plane", f"corner_nodes:List[Node]; thickness:float; *; material:Material; {PLANE_TAIL}", "Plane"),
    ("create_open_slab", "name:str; plane:Plane; corner_nodes:List[Node]", "OpenSlab"),
    ("create_internal_edge", "plane:Plane; node_1:Node; node_2:Node; *; name:str=None", "InternalEdge"),
    ("create_integration_strip", "plane:Plane; point_1:Tuple[float, float, float]; "
     "point_2:Tuple[float, float, float]; width:float", "IntegrationStrip"),
]


SIGNATURES = [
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
    *[(method, sig(layout, returns)) for method, layout, returns in LAID_OUT],
]


@pytest.mark.parametrize("method, signature", SIGNATURES, ids=[m for m, _ in SIGNATURES])
def test_signatures(method, signature):
    f = vars(Model)[method]
    assert str(inspect.signature(f)) == signature
    assert f.__qualname__ == f"Model.{method}" and f.__module__ == "kelmora.external.struva.struva"
    assert list(f.__annotations__)[-1] == "return"
    params = list(inspect.signature(f).parameters.values())[1:]
    assert list(f.__annotations__) == [p.name for p in params] + ["return"]
    code = f.__code__
    assert code.co_varnames[:code.co_argcount + code.co_kwonlyargcount] == ("self", *(p.name for p in params))
    assert code.co_kwonlyargcount == sum(p.kind is p.KEYWORD_ONLY for p in params)
    assert code.co_posonlyargcount == 0 and f.__name__ == method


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


@pytest.mark.parametrize("method, defaults, kwdefaults", [
    ("__init__", None, {"mesh_setup": None, "solver_setup": None, "project_data": None}),
    ("create_layer", (None,), {"comment": None, "structural_model_only": None, "current_used_activity": None}),
    ("update_concrete_material", (None,) * 9, {"fck": None}),
    ("create_subsoil", None, dict.fromkeys("c1x c1y c1z nonlinear_function c2x c2y is_drained "
                                           "water_air_in_clay_subgrade specific_weight fi sigma_oc c cu".split())),
    ("create_orthotropy", (None,) * 12, None),
    ("create_node", None, None),
    ("create_section_on_plane", None, {"draw": None, "direction_of_cut": None}),
    ("create_plane", None, dict.fromkeys("name plane_type layer internal_nodes swap_orientation lcs_rotation "
                                         "fem_model orthotropy".split())),
    ("create_circular_plane", None, dict.fromkeys("axis name plane_type layer internal_nodes swap_orientation "
                                                  "lcs_rotation fem_model orthotropy".split())),
    ("create_averaging_strip", None, {"name": None}),
    ("generate_xml_input", (False,), None),
    ("_serialize", None, None),
])
def test_defaults(method, defaults, kwdefaults):
    f = vars(Model)[method]
    assert f.__defaults__ == defaults and f.__kwdefaults__ == kwdefaults
    if kwdefaults:
        assert list(f.__kwdefaults__) == list(kwdefaults)


def test_creation_methods_have_unit_docstrings():
    for name in METHODS[:29]:
        text = getattr(Model, name).__doc__
        first, *rest = text.splitlines()
        assert first and first[0].isupper() and any(line.startswith(":param") for line in rest), name
    assert "[m]" in Model.create_node.__doc__ and "[Nm]" in Model.create_orthotropy.__doc__
    assert "File" in Model.generate_xml_input.__doc__ and Model._serialize.__doc__ is None


def test_docstrings_name_every_parameter_with_its_unit():
    for name, f in vars(Model).items():
        if isinstance(f, property) or not callable(f) or name == "_serialize":
            continue
        params = list(inspect.signature(f).parameters)[1:]
        assert all(f":param {p}:" in f.__doc__ for p in params), name
    numerical = Model.create_numerical_cross_section.__doc__
    for text in ("A: cross-sectional area [m²]", "AL: circumference per unit length [m²/m]", "[m³]", "[m⁴]",
                 "Iw: warping constant [m⁶]", "cYUCS: centroid in y-direction of the input axis system [mm]",
                 "Mply_plus: plastic moment about the y-axis for a positive moment [Nm]", "alpha:"):
        assert text in numerical
    assert "[deg]" in Model.create_subsoil.__doc__ and "[N/m3]" in Model.create_subsoil.__doc__
    assert "[m/mK]" in Model.update_concrete_material.__doc__ and "[W/mK]" in Model.update_concrete_material.__doc__
    assert "[Nm/rad]" in Model.create_hinge_on_beam.__doc__ and "[deg]" in Model.create_averaging_strip.__doc__
    assert "mesh" in Model.__init__.__doc__ and "solver" in Model.__init__.__doc__
    assert "StruvaAnalysis" in Model.__doc__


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


# Argument errors are the host's, before any step: even a reference of another model is not looked at.
@pytest.mark.parametrize("call, message", [
    (lambda m, f: m.create_hinge_on_beam(),
     "Model.create_hinge_on_beam() missing 2 required positional arguments: 'beam' and 'position'"),
    (lambda m, f: m.create_hinge_on_beam(f.beam),
     "Model.create_hinge_on_beam() missing 1 required positional argument: 'position'"),
    (lambda m, f: m.create_hinge_on_beam(f.beam, 0, 0),
     "Model.create_hinge_on_beam() takes 3 positional arguments but 4 were given"),
    (lambda m, f: m.create_hinge_on_beam(f.beam, 0, freedom_ux=0, freedom_uxx=0),
     "Model.create_hinge_on_beam() got an unexpected keyword argument 'freedom_uxx'. Did you mean 'freedom_ux'?"),
    (lambda m, f: m.create_subsoil("s", nonlinear_function=f.fn),
     "Model.create_subsoil() missing 1 required keyword-only argument: 'stiffness'"),
    (lambda m, f: m.create_subsoil("s", 1), "Model.create_subsoil() takes 2 positional arguments but 3 were given"),
    (lambda m, f: m.create_plane(f.n, 0.1, layer=f.layer),
     "Model.create_plane() missing 1 required keyword-only argument: 'material'"),
    (lambda m, f: m.create_circular_plane(f.n[0], 1, 0.1),
     "Model.create_circular_plane() missing 1 required keyword-only argument: 'material'"),
    (lambda m, f: m.create_averaging_strip(f.plane, point_1=0, width=0, length=0, angle=0, direction=0),
     "Model.create_averaging_strip() missing 1 required keyword-only argument: 'strip_type'"),
    (lambda m, f: m.create_averaging_strip(f.plane),
     "Model.create_averaging_strip() missing 6 required keyword-only arguments: 'strip_type', 'point_1', 'width', "
     "'length', 'angle', and 'direction'"),
    (lambda m, f: m.create_numerical_cross_section("n", MAT, 0.5),
     "Model.create_numerical_cross_section() takes 3 positional arguments but 4 were given"),
    (lambda m, f: m.create_library_cross_section(0, "IPE", MAT, "L"),
     "Model.create_library_cross_section() takes 4 positional arguments but 5 were given"),
    (lambda m, f: m.create_beam(f.n[0], f.n[1], f.cs, "B"),
     "Model.create_beam() takes 4 positional arguments but 5 were given"),
    (lambda m, f: m.generate_xml_input(True, as_file=True),
     "Model.generate_xml_input() got multiple values for argument 'as_file'"),
    (lambda m, f: m._serialize(1), "Model._serialize() takes 1 positional argument but 2 were given"),
])
def test_argument_errors(call, message):
    m, foreign = Model(), World()
    with pytest.raises(TypeError) as info:
        call(m, foreign)
    assert str(info.value) == message
    assert m.nodes == () and m.planes == () and m.subsoils == ()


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


def test_layer_name_taken_by_a_given_name():
    m = Model()
    m.create_layer("A")
    for name in ("A", "A"):
        with pytest.raises(ValueError) as info:
            m.create_layer(name, comment="again")
        assert str(info.value) == "Layer 'A' already exists in current model."
    assert m.create_layer("a").object_id == 2 and [la.name for la in m.layers] == ["A", "a"]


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


def test_subsoil_refusals_use_up_no_id():
    m, foreign = Model(), World()
    NL = o.Subsoil.C1z.NONLINEAR_FUNCTION
    with pytest.raises(ValueError) as info:
        m.create_subsoil("s", stiffness=1, nonlinear_function=foreign.fn)
    assert str(info.value) == "Non-linear function not defined in current model"
    with pytest.raises(ValueError) as info:
        m.create_subsoil("s", stiffness=1, c1z=NL)
    assert str(info.value) == "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION"
    assert m.subsoils == () and m.create_subsoil("s", stiffness=1).object_id == 1


def test_cross_section_numbering_and_names():
    m = Model()
    rect = m.create_rectangular_cross_section("CS2", MAT, 1, 2)
    polygon = m.create_general_cross_section_element("p", POLYGON, [(0, 0)], material=MAT)
    general = m.create_general_cross_section([polygon])
    assert (rect.name, general.name, general.object_id) == ("CS2", "CS2", 2)
    m.create_circular_cross_section("c", MAT, 1)
    m.create_general_cross_section_element("h", OPENING, [(0, 0)])
    assert m.create_library_cross_section(o.LibraryCrossSection.Section.I, "IPE", MAT).object_id == 4
    with pytest.raises(ValueError) as info:
        m.create_general_cross_section_element("h", OPENING, [(0, 0)], material=MAT)
    assert str(info.value) == "GeneralCrossSectionElement of type Opening cannot have a material assigned"
    with pytest.raises(ValueError) as info:
        m.create_general_cross_section_element("p", POLYGON, [(0, 0)])
    assert str(info.value) == "GeneralCrossSectionElement of type Polygon should be assigned a material"
    assert len(m._general_cross_section_elements) == 2


def test_general_cross_section_reads_its_elements_twice():
    m = Model()
    polygon = m.create_general_cross_section_element("p", POLYGON, [(0, 0)], material=MAT)
    with pytest.raises(ValueError) as info:  # a one-pass iterator is empty for the polygon rule
        m.create_general_cross_section(iter([polygon]))
    assert str(info.value) == "GeneralCrossSection should contain (only) one element of type POLYGON"
    elements = (polygon,)
    assert m.create_general_cross_section(elements)._elements is elements


def test_strips_are_numbered_by_successful_creations():
    w, foreign = World(), World()
    with pytest.raises(ValueError, match="^Plane not defined in current model$"):
        w.m.create_integration_strip(foreign.plane, (0, 0, 0), (1, 0, 0), 1)
    with pytest.raises(TypeError):  # argument binding comes before the reference check
        w.m.create_averaging_strip(foreign.plane, point_1=0, width=0, length=0, angle=0, direction=0)
    strips = [w.m.create_integration_strip(w.plane, (0, 0, 0), (1, 0, 0), 1) for _ in range(2)]
    assert [x.name for x in strips] == ["CM1", "CM2"]


def test_internal_nodes_are_taken_before_the_corner_nodes_are_checked():
    class Refusing:
        def __bool__(self):
            raise RuntimeError("truth")

    m, foreign = Model(), World()
    with pytest.raises(RuntimeError, match="truth"):
        m.create_plane([foreign.n[0]], 0.1, material=MAT, internal_nodes=Refusing())
    with pytest.raises(RuntimeError, match="truth"):
        m.create_circular_plane(foreign.n[0], 1, 0.1, material=MAT, internal_nodes=Refusing())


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


def test_circular_plane_edges_join_its_internal_nodes():
    m = Model()
    c, a, b = (m.create_node(n, x, 0, 0) for n, x in (("c", 0), ("a", 1), ("b", -1)))
    plane = m.create_circular_plane(c, 4, 0.2, material=MAT, internal_nodes=[a, b])
    assert m.create_internal_edge(plane, a, b).name == "ES1"
    with pytest.raises(ValueError):  # the centre node is no corner or internal node of the plane
        m.create_internal_edge(plane, c, a)
    assert len(m.internal_edges) == 1


def test_refused_circular_plane_gives_its_id_to_the_next():
    m = Model()
    center = m.create_node("N1", 0, 0, 0)
    for _ in range(2):
        with pytest.raises(ValueError):
            m.create_circular_plane(center, 2, 0.2, material=MAT, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
    assert m.nodes == (center,)
    plane = m.create_circular_plane(center, 2, 0.2, material=MAT)
    assert (plane.object_id, plane.name, plane._vertex_node.object_id) == (1, "S1", 2)


def test_nan_and_special_numbers_pass_unchanged():
    m = Model()
    n = m.create_node("n", math.nan, math.inf, -0.0)
    assert math.isnan(n.x) and n.y == math.inf


# ----- the class call of every creation method of parts and members ------------------------------------------

SECTION_VALUES = NUMERICAL.replace(f":{F}=None", "").replace(";", "")
SPECS = {
    "create_layer": Spec("Layer", "layers", "Layer", {}, "name comment structural_model_only current_used_activity"),
    "create_nonlinear_function": Spec("NonLinearFunction", "nonlinear_functions", None, {},
                                      "name function_type positive_end negative_end impulse"),
    "create_subsoil": Spec("Subsoil", "subsoils", None, {"nonlinear_function": "fn"},
                           "name stiffness c1x c1y c1z nonlinear_function c2x c2y is_drained "
                           "water_air_in_clay_subgrade specific_weight fi sigma_oc c cu"),
    "create_orthotropy": Spec("Orthotropy", "orthotropy_objects", None, {},
                              "name material thickness D11 D22 D12 D33 D44 D55 d11 d22 d12 d33 kxy kyx"),
    "create_rectangular_cross_section": Spec("RectangularCrossSection", "cross_sections", None, {},
                                             "name material width height"),
    "create_circular_cross_section": Spec("CircularCrossSection", "cross_sections", None, {},
                                          "name material diameter"),
    "create_circular_hollow_cross_section": Spec("CircularHollowCrossSection", "cross_sections", None, {},
                                                 "name material diameter thickness"),
    "create_circular_composed_cross_section": Spec("CircularComposedCrossSection", "cross_sections", None, {},
                                                   "name material material_2 diameter thickness"),
    "create_numerical_cross_section": Spec("NumericalCrossSection", "cross_sections", None, {}, "name material",
                                           SECTION_VALUES),
    "create_library_cross_section": Spec("LibraryCrossSection", "cross_sections", "CS", {},
                                         "name material section profile"),
    "create_node": Spec("Node", "nodes", None, {}, "name x y z"),
    "create_beam": Spec("Beam", "beams", "B", {"begin_node": "n1", "end_node": "n2", "cross_section": "cs", "layer": 0},
                        "name begin_node end_node cross_section ez lcs_rotation layer"),
    "create_cross_link": Spec("CrossLink", "cross_links", "CL", {"beam_1": "b", "beam_2": "b"}, "name beam_1 beam_2"),
    "create_arbitrary_profile": Spec("ArbitraryProfile", "arbitrary_profiles", None,
                                     {"beam": "b", "cross_section": "cs", "spans": []},
                                     "name beam c_def cross_section spans"),
    "create_hinge_on_beam": Spec("HingeOnBeam", "hinges_on_beam", "H", {"beam": "b"},
                                 "name beam position " + " ".join(f"{k}_{c}" for k in ("freedom", "stiffness")
                                                                  for c in ("ux", "uy", "uz", "fix", "fiy", "fiz"))),
    "create_section_on_beam": Spec("SectionOnBeam", "sections_on_beam", None, {"beam": "b"},
                                   "name beam c_def position_x origin repeat delta_x"),
    "create_section_on_plane": Spec("SectionOnPlane", "sections_on_plane", "SE", {},
                                    "name point_1 point_2 draw direction_of_cut"),
    "create_rigid_arm": Spec("RigidArm", "rigid_arms", None, {"master_node": "n1", "slave_node": "n2"},
                             "name master_node slave_node hinge_on_master hinge_on_slave"),
    "create_plane": Spec("Plane", "planes", "S", {"corner_nodes": ["n1", "n2", "n3", "n4"], "internal_nodes": ["n2"],
                                                  "layer": 0, "orthotropy": ""},
                         "name thickness material", "plane_type corner_nodes layer internal_nodes swap_orientation "
                                                    "lcs_rotation fem_model orthotropy"),
    "create_open_slab": Spec("OpenSlab", "open_slabs", None, {"plane": "p", "corner_nodes": ["n1", "n2", "n3"]},
                             "name plane corner_nodes"),
    "create_internal_edge": Spec("InternalEdge", "internal_edges", "ES", {"plane": "p", "node_1": "n1", "node_2": "n3"},
                                 "name plane node_1 node_2"),
    "create_averaging_strip": Spec("AveragingStrip", "averaging_strips", "RS", {"plane": "p"},
                                   "name plane strip_type point_1 width length angle direction"),
}


@pytest.mark.parametrize("method", SPECS)
def test_arguments_reach_the_class_in_its_order(monkeypatch, method):
    check_class_call(monkeypatch, SPECS[method], method)


@pytest.mark.parametrize("method", SPECS)
def test_ids_and_default_names(monkeypatch, method):
    check_default_names(monkeypatch, SPECS[method], method)


# The methods whose class call is not id, name and their own parameters.
IRREGULAR = [
    ("Concrete", lambda w: w.m.update_concrete_material(9, None, "<part>", "<te>", fck="<fck>"),
     lambda w: [9, None, "<part>", "<te>"] + [None] * 8, lambda w: {"fck": "<fck>"}),
    ("GeneralCrossSectionElement", lambda w: w.m.create_general_cross_section_element(None, "<type>", "<points>"),
     lambda w: [None, "<type>", "<points>"], lambda w: {"material": None}),
    ("ArbitraryProfileSpan", lambda w: w.m.create_arbitrary_profile_span("<l>", "<t>", w.own["cs"], w.own["cs"], "<a>"),
     lambda w: ["<l>", "<t>", w.own["cs"], w.own["cs"], "<a>"], lambda w: {}),
    ("Selection", lambda w: w.m.create_selection(None, iter([w.own["b"], w.own["lc"]])),
     lambda w: [1, None, [{"id": 1, "name": "B1", "type": "Beam"},
                          {"id": 1, "name": "LC", "type": "PermanentLoadCase"}]], lambda w: {}),
    ("Plane", lambda w: w.m.create_circular_plane(w.own["n1"], 4, "<th>", material="<mat>", plane_type="<pt>",
                                                  swap_orientation="<so>", lcs_rotation="<lr>", fem_model="<fm>"),
     lambda w: [2, "S2", "<th>", "<mat>"],
     lambda w: {"plane_type": "<pt>", "layer": None, "center_node": w.own["n1"], "vertex_node": w.m.nodes[-1],
                "axis": (0.0, 0.0, 1.0), "internal_nodes": [], "swap_orientation": "<so>", "lcs_rotation": "<lr>",
                "fem_model": "<fm>", "orthotropy": None}),
]


@pytest.mark.parametrize("cls, call, positional, keywords", IRREGULAR, ids=[c for c, *_ in IRREGULAR])
def test_irregular_class_calls(monkeypatch, cls, call, positional, keywords):
    w = ModelWorld()
    calls = recorder(monkeypatch, cls)
    call(w)
    [(args, kwargs)] = calls
    assert list(args) == positional(w) and list(kwargs.items()) == list(keywords(w).items())


@pytest.mark.parametrize("cls, attr, empty, create", [
    ("Node", "_nodes", list, lambda m: m.create_node("n", 0, 0, 0)),
    ("Layer", "_layers", dict, lambda m: m.create_layer()),
])
def test_new_object_goes_into_the_list_as_it_stands_after_the_class_call(monkeypatch, cls, attr, empty, create):
    m, real, replacement = Model(), getattr(s, cls), empty()

    def replacing(*args):
        setattr(m, attr, replacement)
        return real(*args)

    monkeypatch.setattr(s, cls, replacing)
    made = create(m)
    assert list(replacement.values() if empty is dict else replacement) == [made] and made.object_id == 1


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


def _argument_errors():
    m = Model()
    for call in (lambda: m.create_hinge_on_beam(), lambda: m.create_averaging_strip(None),
                 lambda: m.create_subsoil("s")):
        try:
            call()
        except TypeError:
            pass


def _refused_circular_plane():
    m = Model()
    center = m.create_node("c", 0, 0, 0)
    try:
        m.create_circular_plane(center, 2, 0.2, material=MAT, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
    except ValueError:
        pass


LEAK_CASES = [_build_everything, _refusals, _outside_changes, _introspection, _module_class_changes,
              _argument_errors, _refused_circular_plane]


def test_leak_cases_run():
    for case in LEAK_CASES:
        case()
