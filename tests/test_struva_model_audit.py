"""The struva Model, checked line by line: every declaration of its container and of the creation methods of
parts and members, argument errors, and the edge cases of ids, names and refusals."""
import inspect

import pytest

from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s

from model_world import Spec, check_class_call, check_default_names, recorder
from model_world import World as ModelWorld
from test_struva_model import MAT, POLYGON, OPENING, World

Model = s.Model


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

SIGNATURES = [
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


@pytest.mark.parametrize("method, layout, returns", SIGNATURES, ids=[m for m, *_ in SIGNATURES])
def test_signature(method, layout, returns):
    f = vars(Model)[method]
    assert str(inspect.signature(f)) == sig(layout, returns)
    params = list(inspect.signature(f).parameters.values())[1:]
    assert list(f.__annotations__) == [p.name for p in params] + ["return"]
    code = f.__code__
    assert code.co_varnames[:code.co_argcount + code.co_kwonlyargcount] == ("self", *(p.name for p in params))
    assert code.co_kwonlyargcount == sum(p.kind is p.KEYWORD_ONLY for p in params)
    assert code.co_posonlyargcount == 0 and f.__name__ == method and f.__qualname__ == f"Model.{method}"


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


def test_property_cannot_be_set_or_deleted():
    m = Model()
    for action in (lambda: setattr(m, "nodes", ()), lambda: delattr(m, "layers"),
                   lambda: setattr(m, "mesh_setup", None)):
        with pytest.raises(AttributeError):
            action()
    assert type(m.mesh_setup) is o.MeshSetup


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


# ----- refusals use up no id; the order of the steps ----------------------------------------------------------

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


def test_layer_name_taken_by_a_given_name():
    m = Model()
    m.create_layer("A")
    for name in ("A", "A"):
        with pytest.raises(ValueError) as info:
            m.create_layer(name, comment="again")
        assert str(info.value) == "Layer 'A' already exists in current model."
    assert m.create_layer("a").object_id == 2 and [la.name for la in m.layers] == ["A", "a"]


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


LEAK_CASES = [_argument_errors, _refused_circular_plane]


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
