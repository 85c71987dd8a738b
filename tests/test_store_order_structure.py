"""The structural objects store their instance attributes in the order the plain
Python code does, so that `vars()`, `__dict__` order and pickled state are the
same: each object is built with ours and with its plain twin (bench/plain.py,
bench/plain_structure.py) from the same arguments, directly and through the
struva Model's creation methods, and the attribute names, their order and the
values are compared."""
import enum
import pickle
import types

import pytest

from twins import bench_module, own_copy

from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s



@pytest.fixture(scope="module")
def twin():
    return bench_module("plain_structure")


@pytest.fixture(scope="module")
def twin_model(twin):
    """The struva Model's plain twin, its object classes in scope replaced by the plain twins."""
    module = own_copy("struva_model_twin.py", "struva_model_twin_structure")
    for name in twin.__all__:
        if name in vars(module):
            setattr(module, name, getattr(twin, name))
    return module


def norm(value, depth=0):
    """A value in a form that compares across the two worlds: members by class and name,
    model objects by class and id, containers item by item."""
    if isinstance(value, enum.Enum):
        return ("member", type(value).__name__, value.name)
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [norm(v, depth + 1) for v in value])
    if isinstance(value, dict):
        return {k: norm(v, depth + 1) for k, v in value.items()}
    if hasattr(value, "__dict__") and not isinstance(value, type):
        own = vars(value)
        if depth or "_object_id" in own or "object_id" in own:
            return ("object", type(value).__name__, own.get("_object_id", own.get("object_id")))
    return value


def world(m):
    """A few objects to refer to, made with the classes of `m` (ours or the twin's)."""
    w = types.SimpleNamespace()
    w.material = m.Material(1, "C30/37")
    w.material_2 = m.Material(2, "S235")
    w.layer = m.Layer(1, "L1")
    w.nodes = [m.Node(i + 1, f"K{i + 1}", x, y, 0.0) for i, (x, y) in enumerate([(0, 0), (4, 0), (4, 4), (0, 4)])]
    w.inner = m.Node(5, "K5", 2.0, 2.0, 0.0)
    w.section = m.RectangularCrossSection(1, "CS1", w.material, 0.2, 0.4)
    w.section_2 = m.CircularCrossSection(2, "CS2", w.material, 0.3)
    w.beam = m.Beam(1, "B1", w.nodes[0], w.nodes[1], w.section)
    w.beam_2 = m.Beam(2, "B2", w.nodes[1], w.nodes[2], w.section)
    w.function = m.NonLinearFunction(1, "F1", m.NonLinearFunction.Type.NONLINEAR_SUBSOIL,
                                     m.NonLinearFunction.Support.RIGID, m.NonLinearFunction.Support.FREE,
                                     [(0.0, 0.0), (0.01, 5.0)])
    w.subsoil = m.Subsoil(1, "SS1", 1e7)
    w.orthotropy = m.Orthotropy(1, "O1", w.material, 0.2, D11=1.0)
    w.plane = m.Plane(1, "S1", 0.2, w.material, corner_nodes=list(w.nodes), internal_nodes=[w.inner])
    w.edge = m.InternalEdge(1, "E1", w.plane, w.nodes[0], w.inner)
    return w


def span(m, w):
    return m.ArbitraryProfileSpan(1.5, m.ArbitraryProfileSpan.TypeOfCss.TWO_CSS, w.section, w.section_2,
                                  m.ArbitraryProfileSpan.Alignment.CENTER_LINE)


NUMERICAL = ["A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply", "Wplz",
             "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y", "beta_z"]
ORTHO = ["D11", "D22", "D12", "D33", "D44", "D55", "d11", "d22", "d12", "d33", "kxy", "kyx"]
COMPONENTS = ["x", "y", "z", "rx", "ry", "rz"]


def line_components(F, function=None):
    out = {}
    for i, c in enumerate(COMPONENTS):
        out[c] = F.FLEXIBLE if c in ("z", "ry") else F.RIGID
        out[f"stiffness_{c}"] = float(i)
        if function is not None:
            out[f"function_{c}"] = function
    return out


# Each case: the class name and a function of (namespace, world) giving the positional and keyword arguments.
CASES = {
    "Material": ("Material", lambda m, w: ((7, "C20/25"), {})),
    "Layer-bare": ("Layer", lambda m, w: ((1, "L"), {})),
    "Layer-all": ("Layer", lambda m, w: ((1, "L", "note", False, True), {})),
    "Selection": ("Selection", lambda m, w: ((1, "Sel", [{"id": 1, "name": "B1", "type": "Beam"}]), {})),
    "NonLinearFunction": ("NonLinearFunction", lambda m, w: (
        (2, "F2", m.NonLinearFunction.Type.TRANSLATION, m.NonLinearFunction.Support.FREE,
         m.NonLinearFunction.Support.FLEXIBLE, [(0.0, 0.0)]), {})),
    "Subsoil-stiffness": ("Subsoil", lambda m, w: ((2, "SS2", 5.0), {})),
    "Subsoil-all": ("Subsoil", lambda m, w: (
        (2, "SS2", 5.0, 1.0, 2.0, m.Subsoil.C1z.NONLINEAR_FUNCTION, w.function, 3.0, 4.0, True, False, 18.0, 30.0,
         1e5, 2e3, 4e3), {})),
    "Subsoil-keywords": ("Subsoil", lambda m, w: (
        (), dict(cu=1.0, c1z=m.Subsoil.C1z.FLEXIBLE, stiffness=2.0, name="SS", object_id=3))),
    "Orthotropy-bare": ("Orthotropy", lambda m, w: ((2, "O2", w.material, 0.25), {})),
    "Orthotropy-all": ("Orthotropy", lambda m, w: (
        (2, "O2", w.material, 0.25), {k: float(i) for i, k in reversed(list(enumerate(ORTHO)))})),
    "RectangularCrossSection": ("RectangularCrossSection", lambda m, w: ((3, "R", w.material, 0.1, 0.2), {})),
    "CircularCrossSection": ("CircularCrossSection", lambda m, w: ((3, "C", w.material, 0.1), {})),
    "CircularHollowCrossSection": ("CircularHollowCrossSection",
                                   lambda m, w: ((3, "CH", w.material, 0.1, 0.01), {})),
    "CircularComposedCrossSection": ("CircularComposedCrossSection",
                                     lambda m, w: ((3, "CC", w.material, w.material_2, 0.5, 0.02), {})),
    "LibraryCrossSection": ("LibraryCrossSection", lambda m, w: (
        (3, "Lib", w.material, m.LibraryCrossSection.Section.MINUS_L, "SHS30/30/2.0"), {})),
    "NumericalCrossSection-bare": ("NumericalCrossSection", lambda m, w: ((3, "N", w.material), {})),
    "NumericalCrossSection-all": ("NumericalCrossSection", lambda m, w: (
        (3, "N", w.material), {k: float(i) for i, k in reversed(list(enumerate(NUMERICAL)))})),
    "GeneralCrossSectionElement-polygon": ("GeneralCrossSectionElement", lambda m, w: (
        ("P", m.GeneralCrossSectionElement.Type.POLYGON, [(0, 0), (1, 0), (1, 1)]), dict(material=w.material))),
    "GeneralCrossSectionElement-opening": ("GeneralCrossSectionElement", lambda m, w: (
        ("H", m.GeneralCrossSectionElement.Type.OPENING, []), {})),
    "GeneralCrossSection": ("GeneralCrossSection", lambda m, w: ((3, "G", w.material, []), {})),
    "Node": ("Node", lambda m, w: ((9, "K9", 1, 2.0, 3), {})),
    "Beam-bare": ("Beam", lambda m, w: ((3, "B3", w.nodes[0], w.nodes[2], w.section), {})),
    "Beam-all": ("Beam", lambda m, w: ((3, "B3", w.nodes[0], w.nodes[2], w.section, 0.05, 90.0, w.layer), {})),
    "CrossLink": ("CrossLink", lambda m, w: ((1, "X1", w.beam, w.beam_2), {})),
    "ArbitraryProfileSpan": ("ArbitraryProfileSpan", lambda m, w: (
        (2.0, m.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, w.section, w.section,
         m.ArbitraryProfileSpan.Alignment.TOP_LEFT), {})),
    "ArbitraryProfile": ("ArbitraryProfile", lambda m, w: (
        (1, "AP", w.beam, m.ArbitraryProfile.CDef.RELATIVE, w.section, [span(m, w)]), {})),
    "HingeOnBeam-bare": ("HingeOnBeam", lambda m, w: ((1, "H", w.beam, m.HingeOnBeam.Position.BEGIN), {})),
    "HingeOnBeam-all": ("HingeOnBeam", lambda m, w: (
        (1, "H", w.beam, m.HingeOnBeam.Position.BOTH) + (m.HingeOnBeam.Freedom.FLEXIBLE,) * 6
        + (1.0, 2.0, 3.0, 4.0, 5.0, 6.0), {})),
    "Plane-polygon-bare": ("Plane", lambda m, w: ((2, "S2", 0.3, w.material), dict(corner_nodes=list(w.nodes)))),
    "Plane-polygon-all": ("Plane", lambda m, w: ((2, "S2", 0.3, w.material), dict(
        axis=None, orthotropy=w.orthotropy, fem_model=m.Plane.FEMModel.ORTHOTROPIC, lcs_rotation=15.0,
        swap_orientation=True, internal_nodes=[w.inner], corner_nodes=list(w.nodes), layer=w.layer,
        plane_type=m.Plane.Type.WALL))),
    "Plane-circular": ("Plane", lambda m, w: ((2, "S2", 0.3, w.material), dict(
        center_node=w.nodes[0], vertex_node=w.nodes[1], axis=(0.0, 0.0, 1.0)))),
    "HingeOnPlane-bare": ("HingeOnPlane", lambda m, w: ((1, "HP", (w.plane, 1)), {})),
    "HingeOnPlane-all": ("HingeOnPlane", lambda m, w: ((1, "HP", (w.plane, 4)), dict(
        origin=m.HingeOnPlane.Origin.FROM_END, position_x2=2.0, position_x1=1.0,
        c_def=m.HingeOnPlane.CDef.ABSOLUTE, stiffness_fix=4.0, fix=m.HingeOnPlane.Freedom.FLEXIBLE,
        stiffness_uz=3.0, uz=m.HingeOnPlane.Freedom.RIGID, stiffness_uy=2.0, uy=m.HingeOnPlane.Freedom.FREE,
        stiffness_ux=1.0, ux=m.HingeOnPlane.Freedom.FLEXIBLE))),
    "HingeOnPlane-positional": ("HingeOnPlane", lambda m, w: (
        (1, "HP", w.edge, m.HingeOnPlane.Freedom.FLEXIBLE, 1.0, None, None, m.HingeOnPlane.Freedom.RIGID, None,
         None, 4.0, m.HingeOnPlane.CDef.RELATIVE, None, 0.5, m.HingeOnPlane.Origin.FROM_START), {})),
    "SurfaceSupportSurface": ("SurfaceSupportSurface", lambda m, w: ((1, "SU", w.plane, w.subsoil), {})),
    "OpenSlab": ("OpenSlab", lambda m, w: ((1, "OS", w.plane, [w.inner]), {})),
    "InternalEdge": ("InternalEdge", lambda m, w: ((2, "E2", w.plane, w.nodes[1], w.nodes[3]), {})),
    "LineSupportLine-bare": ("LineSupportLine", lambda m, w: ((1, "LS", w.beam), {})),
    "LineSupportLine-all": ("LineSupportLine", lambda m, w: ((1, "LS", w.beam), dict(
        origin=m.LineSupport.Origin.FROM_END, position_x2=2.0, position_x1=1.0, c_def=m.LineSupport.CDef.ABSOLUTE,
        extent=m.LineSupport.Extent.SPAN, c_sys=m.LineSupport.CSys.LOCAL,
        **line_components(m.LineSupport.Freedom, w.function)))),
    "LineSupportSurface-bare": ("LineSupportSurface", lambda m, w: ((1, "LSS", (w.plane, 2)), {})),
    "LineSupportSurface-all": ("LineSupportSurface", lambda m, w: ((1, "LSS", w.edge), dict(
        origin=m.LineSupport.Origin.FROM_END, position_x2=2.0, position_x1=1.0, c_def=m.LineSupport.CDef.ABSOLUTE,
        c_sys=m.LineSupport.CSys.GLOBAL, **line_components(m.LineSupport.Freedom)))),
    "PointSupport-defaults": ("PointSupport", lambda m, w: (
        (1, "PS", w.nodes[0], m.PointSupport.Type.STANDARD, (m.PointSupport.Freedom.RIGID,) * 6, (0,) * 6,
         m.PointSupport.CSys.GLOBAL), {})),
    "PointSupport-all": ("PointSupport", lambda m, w: (
        (1, "PS", w.nodes[0], m.PointSupport.Type.COLUMN, [m.PointSupport.Freedom.FLEXIBLE] * 6, [1.0] * 6),
        dict(angle=(0.0, 0.0, 45.0), default_size=0.5, c_sys=m.PointSupport.CSys.LOCAL))),
    "PointSupportLine-bare": ("PointSupportLine", lambda m, w: ((1, "PL", w.beam), {})),
    "PointSupportLine-all": ("PointSupportLine", lambda m, w: ((1, "PL", w.beam), dict(
        delta_x=0.5, repeat=3, origin=m.PointSupportLine.Origin.FROM_END, position_x=0.25,
        c_def=m.PointSupportLine.CDef.RELATIVE, c_sys=m.PointSupportLine.CSys.LOCAL, default_size=0.3,
        **{k: v for k, v in line_components(m.PointSupportLine.Freedom).items()}))),
    "RigidArm-unnamed": ("RigidArm", lambda m, w: ((12, None, w.nodes[0], w.nodes[1], True, False), {})),
    "RigidArm-named": ("RigidArm", lambda m, w: ((), dict(hinge_on_slave=None, hinge_on_master=False,
                                                          slave_node=w.nodes[2], master_node=w.nodes[3],
                                                          name="", object_id=1))),
    "SectionOnBeam": ("SectionOnBeam", lambda m, w: (
        (1, "SB", w.beam, m.SectionOnBeam.CDef.ABSOLUTE, 0, m.SectionOnBeam.Origin.FROM_START, 0, None), {})),
}


def build(m, case):
    name, args = CASES[case]
    a, kw = args(m, world(m))
    return getattr(m, name)(*a, **kw)


def test_every_class_in_scope_has_a_case(twin):
    covered = {name for name, _ in CASES.values()}
    abstract = {"StruvaObject", "CrossSection", "ComposedCrossSection", "LineSupport"}
    assert covered == set(twin.__all__) - abstract
    assert all(isinstance(getattr(o, n), type) for n in twin.__all__)


@pytest.mark.parametrize("case", list(CASES))
def test_attributes_stored_in_the_plain_code_order(case, twin):
    ours, plain = build(o, case), build(twin, case)
    assert type(ours).__name__ == type(plain).__name__
    assert list(vars(ours)) == list(vars(plain))
    assert norm(vars(ours)) == norm(vars(plain))


@pytest.mark.parametrize("case", ["Subsoil-all", "HingeOnPlane-all", "Plane-polygon-all", "PointSupportLine-all"])
def test_pickled_state_in_the_plain_code_order(case, twin):
    ours, plain = build(o, case), build(twin, case)
    state = ours.__reduce_ex__(pickle.HIGHEST_PROTOCOL)[2]
    assert list(state) == list(vars(plain))
    copy = pickle.loads(pickle.dumps(ours))
    assert list(vars(copy)) == list(vars(ours))


def model_world(m, model):
    w = types.SimpleNamespace()
    w.material = m.Material(1, "C30/37")
    w.nodes = [model.create_node(f"K{i + 1}", x, y, 0.0) for i, (x, y) in enumerate([(0, 0), (4, 0), (4, 4), (0, 4)])]
    w.inner = model.create_node("K5", 2.0, 2.0, 0.0)
    w.layer = model.create_layer("L1", comment="c")
    w.section = model.create_rectangular_cross_section("CS1", w.material, 0.2, 0.4)
    w.beam = model.create_beam(w.nodes[0], w.nodes[1], w.section)
    w.beam_2 = model.create_beam(w.nodes[1], w.nodes[2], w.section)
    w.function = model.create_nonlinear_function("F1", m.NonLinearFunction.Type.NONLINEAR_SUBSOIL,
                                                 m.NonLinearFunction.Support.RIGID, m.NonLinearFunction.Support.FREE,
                                                 [(0.0, 0.0), (0.01, 5.0)])
    w.orthotropy = model.create_orthotropy("O1", w.material, 0.2, D11=1.0, kyx=2.0)
    w.plane = model.create_plane(list(w.nodes), 0.2, material=w.material, internal_nodes=[w.inner])
    w.edge = model.create_internal_edge(w.plane, w.nodes[0], w.inner)
    return w


# Each case: a function of (namespace, model, world) that makes an object through the model.
MODEL_CASES = {
    "create_layer": lambda m, md, w: md.create_layer("L2", structural_model_only=True),
    "create_nonlinear_function": lambda m, md, w: w.function,
    "create_subsoil": lambda m, md, w: md.create_subsoil(
        "soil", stiffness=1.0, c1z=m.Subsoil.C1z.NONLINEAR_FUNCTION, nonlinear_function=w.function, cu=3.0),
    "create_subsoil-stiffness": lambda m, md, w: md.create_subsoil("soil", stiffness=1.0),
    "create_orthotropy": lambda m, md, w: w.orthotropy,
    "create_selection": lambda m, md, w: md.create_selection("Sel", [w.beam, w.nodes[0]]),
    "create_rectangular_cross_section": lambda m, md, w: w.section,
    "create_circular_cross_section": lambda m, md, w: md.create_circular_cross_section("C", w.material, 0.3),
    "create_circular_hollow_cross_section": lambda m, md, w: md.create_circular_hollow_cross_section(
        "CH", w.material, 0.3, 0.01),
    "create_circular_composed_cross_section": lambda m, md, w: md.create_circular_composed_cross_section(
        "CC", w.material, m.Material(2, "S235"), 0.3, 0.01),
    "create_numerical_cross_section": lambda m, md, w: md.create_numerical_cross_section(
        "N", w.material, beta_z=1.0, A=2.0),
    "create_library_cross_section": lambda m, md, w: md.create_library_cross_section(
        m.LibraryCrossSection.Section.I, "IPE200", w.material),
    "create_general_cross_section": lambda m, md, w: md.create_general_cross_section([
        md.create_general_cross_section_element("P", m.GeneralCrossSectionElement.Type.POLYGON, [(0, 0), (1, 1)],
                                                material=w.material),
        md.create_general_cross_section_element("H", m.GeneralCrossSectionElement.Type.OPENING, [])]),
    "create_general_cross_section_element": lambda m, md, w: md.create_general_cross_section_element(
        "P", m.GeneralCrossSectionElement.Type.POLYGON, [(0, 0)], material=w.material),
    "create_node": lambda m, md, w: w.nodes[0],
    "create_beam": lambda m, md, w: md.create_beam(w.nodes[0], w.nodes[2], w.section, ez=0.1, lcs_rotation=5.0,
                                                   layer=w.layer),
    "create_cross_link": lambda m, md, w: md.create_cross_link(w.beam, w.beam_2),
    "create_arbitrary_profile": lambda m, md, w: md.create_arbitrary_profile(
        "AP", w.beam, m.ArbitraryProfile.CDef.ABSOLUTE, w.section, [md.create_arbitrary_profile_span(
            1.0, m.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, w.section, w.section,
            m.ArbitraryProfileSpan.Alignment.DEFAULT)]),
    "create_hinge_on_beam": lambda m, md, w: md.create_hinge_on_beam(w.beam, m.HingeOnBeam.Position.END,
                                                                     stiffness_fiy=2.5),
    "create_plane": lambda m, md, w: md.create_plane(
        list(w.nodes), 0.3, material=w.material, plane_type=m.Plane.Type.PLATE, layer=w.layer,
        swap_orientation=False, lcs_rotation=0, fem_model=m.Plane.FEMModel.ORTHOTROPIC, orthotropy=w.orthotropy),
    "create_circular_plane": lambda m, md, w: md.create_circular_plane(w.inner, 2.0, 0.3, material=w.material),
    "create_hinge_on_plane": lambda m, md, w: md.create_hinge_on_plane((w.plane, 1)),
    "create_hinge_on_plane-all": lambda m, md, w: md.create_hinge_on_plane(
        w.edge, ux=m.HingeOnPlane.Freedom.FLEXIBLE, stiffness_ux=1.0, fix=m.HingeOnPlane.Freedom.RIGID,
        c_def=m.HingeOnPlane.CDef.ABSOLUTE, position_x1=0.0, position_x2=1.0, origin=m.HingeOnPlane.Origin.FROM_END),
    "create_open_slab": lambda m, md, w: md.create_open_slab("OS", w.plane, [w.inner]),
    "create_internal_edge": lambda m, md, w: w.edge,
    "create_surface_support": lambda m, md, w: md.create_surface_support(
        w.plane, md.create_subsoil("soil", stiffness=1.0)),
    "create_line_support_on_beam": lambda m, md, w: md.create_line_support_on_beam(
        w.beam, z=m.LineSupport.Freedom.NONLINEAR, stiffness_z=1.0, function_z=w.function,
        extent=m.LineSupport.Extent.FULL),
    "create_line_support_on_plane": lambda m, md, w: md.create_line_support_on_plane(
        (w.plane, 3), x=m.LineSupport.Freedom.FLEXIBLE, stiffness_x=1.0, c_sys=m.LineSupport.CSys.LOCAL),
    "create_point_support": lambda m, md, w: md.create_point_support(
        "PS", w.nodes[0], m.PointSupport.Type.STANDARD, (m.PointSupport.Freedom.RIGID,) * 6, (0,) * 6,
        m.PointSupport.CSys.GLOBAL, angle=(1.0, 0.0, 0.0)),
    "create_point_support_on_beam": lambda m, md, w: md.create_point_support_on_beam(
        w.beam, rz=m.PointSupportLine.Freedom.FLEXIBLE, stiffness_rz=1.0, repeat=2, delta_x=0.5),
    "create_rigid_arm": lambda m, md, w: md.create_rigid_arm(None, w.nodes[0], w.nodes[1], True, True),
    "create_section_on_beam": lambda m, md, w: md.create_section_on_beam(
        "SB", w.beam, m.SectionOnBeam.CDef.RELATIVE, 0.5, m.SectionOnBeam.Origin.FROM_END, 2, 0.25),
}


@pytest.mark.parametrize("case", list(MODEL_CASES))
def test_model_made_objects_stored_in_the_plain_code_order(case, twin, twin_model):
    made = []
    for m, model in ((o, s.Model()), (twin, twin_model.Model())):
        made.append(MODEL_CASES[case](m, model, model_world(m, model)))
    ours, plain = made
    assert type(ours).__name__ == type(plain).__name__
    assert type(plain).__module__ in ("plain", "plain_structure")
    assert list(vars(ours)) == list(vars(plain))
    assert norm(vars(ours)) == norm(vars(plain))


def stopped_at(m, cls_name, attr, args):
    """A subclass whose `attr` cannot be set: the vars of the object when its constructor stopped there."""
    base = getattr(m, cls_name)
    seen = {}

    def __init__(self, *a, **kw):
        try:
            base.__init__(self, *a, **kw)
        except AttributeError:
            seen["vars"] = list(vars(self))
            raise

    sub = type(cls_name, (base,), {"__init__": __init__, attr: property(lambda self: None)})
    a, kw = args(m, world(m))
    with pytest.raises(AttributeError):
        sub(*a, **kw)
    return seen["vars"]


@pytest.mark.parametrize("case, attr", [("Subsoil-all", "stiffness"), ("Subsoil-all", "cu"),
                                        ("HingeOnPlane-all", "_uz"), ("HingeOnPlane-all", "_stiffness_ux"),
                                        ("HingeOnPlane-all", "_origin")])
def test_a_store_that_fails_leaves_what_the_plain_code_leaves(case, attr, twin):
    cls_name, args = CASES[case]
    assert stopped_at(o, cls_name, attr, args) == stopped_at(twin, cls_name, attr, args)


def _leak_subsoil():
    function = o.NonLinearFunction(1, "F", o.NonLinearFunction.Type.TRANSLATION, o.NonLinearFunction.Support.RIGID,
                                   o.NonLinearFunction.Support.FREE, [(0.0, 1.0)])
    o.Subsoil(1, "S", 1.0, 2.0, 3.0, o.Subsoil.C1z.NONLINEAR_FUNCTION, function, cu=4.0)
    try:
        o.Subsoil(1, "S", 1.0, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION)
    except ValueError:
        pass


def _leak_hinge_on_plane():
    nodes = [o.Node(i, "K", float(i), 0.0, 0.0) for i in range(3)]
    plane = o.Plane(1, "S", 0.2, None, corner_nodes=nodes)
    H = o.HingeOnPlane
    H(1, "H", (plane, 2), H.Freedom.FLEXIBLE, 1.0, H.Freedom.RIGID, None, None, 3.0, H.Freedom.FREE, 4.0,
      H.CDef.ABSOLUTE, 0.0, 1.0, H.Origin.FROM_END)
    for edge, c_def in (((plane, 4), None), ((plane, 1), H.CDef.ABSOLUTE)):
        try:
            H(1, "H", edge, c_def=c_def)
        except ValueError:
            pass


class _NoStiffness(o.Subsoil):
    stiffness = property(lambda self: None)


def _leak_failed_store():
    try:
        _NoStiffness(1, "S", 1.0, 2.0)
    except AttributeError:
        pass


LEAK_CASES = [_leak_subsoil, _leak_hinge_on_plane, _leak_failed_store]
