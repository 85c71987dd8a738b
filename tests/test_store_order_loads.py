"""Instances hold their attributes in the order the plain Python code stores them, so that
vars(), __dict__ order and pickled state are the same: the loading and settings classes of the
object module, every pelvor class, the struva Model with what it creates and the analysis
jobs, and DrivloAnalysis. Each is built beside its plain-Python twin (bench/) from the same
arguments, by position and by keywords given in reverse order, and after a typical run of
calls."""
import enum
import inspect
import io

import pytest

from twins import bench_module

from kelmora.core import File
from kelmora.external import drivlo, pelvor
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

LOADS = bench_module("plain_loads")
PELVOR = bench_module("pelvor_plain")
MODEL = bench_module("struva_model_twin")
ROAD = bench_module("road_twin")
DRIVLO = bench_module("drivlo_twin")


def order(instance):
    return list(vars(instance))


# ----- loading and settings objects ---------------------------------------------------------

class E:
    """An enumeration member named by its dotted path, looked up in each module."""

    def __init__(self, path):
        self.path = path

    def resolve(self, module):
        value = module
        for part in self.path.split("."):
            value = getattr(value, part)
        return value


class Plane:
    """What the classes read of a plane, an edge or a load case: an id and the corner nodes."""
    object_id = 3
    _corner_nodes = [1, 2, 3, 4]
    corner_nodes = [1, 2, 3, 4]
    plane = None


REF = Plane()
EDGE = Plane()


def _arguments(cls, given, module, positional):
    """Positional-or-keyword arguments in signature order by position as far as they are given in a row, the
    rest by keyword; or every argument by keyword in reverse signature order."""
    values = {k: (v.resolve(module) if isinstance(v, E) else v) for k, v in given.items()}
    params = [p for p in inspect.signature(cls.__init__).parameters.values() if p.name != "self"]
    assert set(values) <= {p.name for p in params}, set(values) - {p.name for p in params}
    args, kwargs = [], {}
    in_row = positional
    for p in params:
        if p.name not in values:
            in_row = False
        elif in_row and p.kind is p.POSITIONAL_OR_KEYWORD:
            args.append(values[p.name])
        else:
            kwargs[p.name] = values[p.name]
    if not positional:
        kwargs = dict(reversed([(p.name, values[p.name]) for p in params if p.name in values]))
    return args, kwargs


def ids(**extra):
    return {"object_id": 1, "name": "x", **extra}


OBJECTS = [
    ("LoadGroup", ids(load_option=E("LoadGroup.LoadOption.PERMANENT"))),
    ("LoadGroup", ids(load_option=E("LoadGroup.LoadOption.VARIABLE"), relation=E("LoadGroup.RelationOption.STANDARD"),
                      load_type=E("LoadGroup.LoadTypeOption.WIND"))),
    ("LoadGroup", ids(load_option=E("LoadGroup.LoadOption.ACCIDENTAL"), relation=None)),
    ("LoadGroup", ids(load_option=E("LoadGroup.LoadOption.SEISMIC"), relation=E("LoadGroup.RelationOption.TOGETHER"),
                      load_type=E("LoadGroup.LoadTypeOption.SNOW"))),
    ("PermanentLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.PermanentLoadType.SELF_WEIGHT"),
                              direction=E("LoadCase.Direction.NEG_Z"), primary_effect=REF)),
    ("PermanentLoadCase", ids(description="d", load_group=REF,
                              load_type=E("LoadCase.PermanentLoadType.PRIMARY_EFFECT"), primary_effect=REF)),
    ("PermanentLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.PermanentLoadType.STANDARD"))),
    ("VariableLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.VariableLoadType.STATIC"),
                             specification=E("LoadCase.Specification.STANDARD"), duration=E("LoadCase.Duration.LONG"))),
    ("VariableLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.VariableLoadType.STATIC"),
                             specification=E("LoadCase.Specification.SNOW"), duration=E("LoadCase.Duration.LONG"),
                             primary_effect=REF, master="m")),
    ("VariableLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.VariableLoadType.PRIMARY_EFFECT"),
                             primary_effect=REF)),
    ("VariableLoadCase", ids(description="d", load_group=REF, load_type=E("LoadCase.VariableLoadType.PRIMARY_EFFECT"),
                             specification=E("LoadCase.Specification.STANDARD"), duration=E("LoadCase.Duration.SHORT"),
                             primary_effect=REF, master="m")),
    ("LoadCombination", ids(combination_type=E("LoadCombination.Type.EN_ULS_SET_B"), load_cases={REF: 1.35})),
    ("LoadCombination", ids(combination_type=E("LoadCombination.Type.EN_ULS_SET_B"), load_cases={},
                            description="d")),
    ("NonLinearLoadCombination", ids(combination_type=E("NonLinearLoadCombination.Type.ULTIMATE"),
                                     load_cases={REF: 1.0}, description="d")),
    ("ResultClass", ids(combinations=[REF], nonlinear_combinations=[])),
    ("IntegrationStrip", ids(plane=REF, point_1=(0, 0, 0), point_2=(1, 0, 0), width=0.5)),
    ("IntegrationStrip", ids(plane=REF, point_1=(0, 0, 0), point_2=(1, 0, 0), width=0.5,
                             effective_width_geometry=E("IntegrationStrip._EffectiveWidthGeometry.CONSTANT_ASYMMETRIC"),
                             effective_width_definition=E("IntegrationStrip._EffectiveWidthDefinition.WIDTH"))),
    ("AveragingStrip", ids(plane=REF, strip_type=E("AveragingStrip.Type.POINT"), point_1=(0, 0, 0), width=1.0,
                           length=2.0, angle=30.0, direction=E("AveragingStrip.Direction.BOTH"))),
    ("SectionOnPlane", ids(point_1=(0, 0, 0), point_2=(1, 0, 0))),
    ("SectionOnPlane", ids(point_1=(0, 0, 0), point_2=(1, 0, 0), draw=E("SectionOnPlane.Draw.X_DIRECTION"),
                           direction_of_cut=(0, 1, 0))),
    ("Concrete", ids(part=E("Concrete.ECPart.GENERAL"))),
    ("Concrete", ids(part=E("Concrete.ECPart.BRIDGES"), thermal_expansion=1e-5, unit_mass=2500, wet_density=2600,
                     e_modulus=3e10, poisson=0.2, g_modulus=1.2e10, log_decrement=0.1, specific_heat=900,
                     thermal_conductivity=1.5, fck=3e7)),
    ("ProjectData", {}),
    ("ProjectData", {"name": "p", "part": "a", "description": "d", "author": "me", "date": "today"}),
    ("MeshSetup", {}),
    ("MeshSetup", {"average_1d": 0.5, "average_2d": 0.25, "division_2d_1d": 10}),
    ("SolverSetup", {}),
    ("SolverSetup", {"neglect_shear_force_deformation": False, "bending_theory": "kirchhoff", "solver_type": "direct",
                     "number_of_sections": 10.0, "reinforcement_coefficient": 1.0}),
    ("FreeLineLoad", ids(load_case=REF, point_1=(0, 0), point_2=(1, 0), direction=E("FreeLoad.Direction.Z"),
                         magnitude_1=1.0, magnitude_2=2.0)),
    ("FreeLineLoad", ids(load_case=REF, point_1=(0, 0), point_2=(1, 0), direction=E("FreeLoad.Direction.Z"),
                         magnitude_1=1.0, magnitude_2=2.0, distribution=E("FreeLineLoad.Distribution.UNIFORM"),
                         validity=E("FreeLoad.Validity.NEG_Z"), load_type=E("FreeLoad.Type.FORCE"),
                         select=E("FreeLoad.Select.SELECT"), system=E("FreeLoad.CSys.LOAD_LCS"),
                         location=E("FreeLoad.Location.PROJECTION"))),
    ("FreePointLoad", ids(load_case=REF, direction=E("FreeLoad.Direction.Z"), magnitude=1.0, position=(0, 0))),
    ("FreePointLoad", ids(load_case=REF, direction=E("FreeLoad.Direction.X"), magnitude=1.0, position=(0, 0),
                          load_type=None, validity=E("FreeLoad.Validity.ALL"), select=E("FreeLoad.Select.AUTO"),
                          system=None)),
    ("FreeSurfaceLoad", ids(load_case=REF, direction=E("FreeLoad.Direction.Z"), q1=1.0, q2=2.0, q3=3.0,
                            points=[(0, 0), (1, 0), (1, 1)])),
    ("FreeSurfaceLoad", ids(load_case=REF, direction=E("FreeLoad.Direction.Z"), q1=1.0,
                            points=[(0, 0), (1, 0), (1, 1)], distribution=E("FreeSurfaceLoad.Distribution.UNIFORM"),
                            load_type=E("FreeLoad.Type.FORCE"), validity=E("FreeLoad.Validity.POS_Z"),
                            system=E("FreeLoad.CSys.GLOBAL"), location=E("FreeLoad.Location.LENGTH"),
                            selection=[REF])),
    ("LineLoad", ids(load_case=REF, beam=REF, load_type=E("LineLoad.Type.FORCE"),
                     distribution=E("LineLoad.Distribution.UNIFORM"), load_start=-1.0, load_end=-2.0,
                     direction=E("LineLoad.Direction.Z"), c_sys=E("LineLoad.CSys.GLOBAL"), position_start=0.0,
                     position_end=1.0, c_def=E("LineLoad.CDef.RELATIVE"), origin=E("LineLoad.Origin.FROM_START"),
                     ey=0.0, ez=0.1)),
    ("LineMomentOnBeam", ids(beam=REF, load_case=REF, m1=1.0)),
    ("LineMomentOnBeam", ids(beam=REF, load_case=REF, m1=1.0, m2=2.0, direction=E("LineMomentOnBeam.Direction.Y"),
                             c_def=E("LineMomentOnBeam.CDef.ABSOLUTE"), position_x1=0.5, position_x2=2.0,
                             origin=E("LineMomentOnBeam.Origin.FROM_END"))),
    ("LineMomentOnPlane", ids(edge=(REF, 2), load_case=REF, m1=1.0)),
    ("LineMomentOnPlane", ids(edge=EDGE, load_case=REF, m1=1.0, m2=2.0, direction=E("LineMomentOnPlane.Direction.Z"),
                              c_def=E("LineMomentOnPlane.CDef.ABSOLUTE"), position_x1=0.0, position_x2=1.0,
                              origin=E("LineMomentOnPlane.Origin.FROM_START"))),
    ("LineForceSurface", ids(edge=(REF, 1), load_case=REF, p1=1.0)),
    ("LineForceSurface", ids(edge=EDGE, load_case=REF, p1=1.0, p2=2.0, direction=E("LineForceSurface.Direction.X"),
                             location=E("LineForceSurface.Location.LENGTH"), c_sys=E("LineForceSurface.CSys.LOCAL"),
                             c_def=E("LineForceSurface.CDef.ABSOLUTE"), position_x1=0.0, position_x2=1.0,
                             origin=E("LineForceSurface.Origin.FROM_END"))),
    ("PointLoadNode", ids(node=REF, load_case=REF, load=-10.0)),
    ("PointLoadNode", ids(node=REF, load_case=REF, load=-10.0, direction=E("PointLoadNode.Direction.Z"),
                          c_sys=E("PointLoadNode.CSys.LOCAL"), angle=(0, 0, 45))),
    ("PointLoad", ids(load_case=REF, beam=REF, direction=E("PointLoad.Direction.Z"), load_type=E("PointLoad.Type.FORCE"),
                      load_value=-5.0)),
    ("PointLoad", ids(load_case=REF, beam=REF, direction=E("PointLoad.Direction.Z"), load_type=E("PointLoad.Type.FORCE"),
                      load_value=-5.0, c_sys=E("PointLoad.CSys.GLOBAL"), c_def=E("PointLoad.CDef.RELATIVE"),
                      position_x=0.5, origin=E("PointLoad.Origin.FROM_END"), repeat=2, ey=0.0, ez=0.1,
                      angle=(0, 0, 1))),
    ("PointMomentNode", ids(node=REF, load_case=REF, load=3.0, direction=E("PointMomentNode.Direction.X"),
                            c_sys=E("PointMomentNode.CSys.GLOBAL"))),
    ("SurfaceLoad", ids(load_case=REF, plane=REF, direction=E("SurfaceLoad.Direction.Z"),
                        load_type=E("SurfaceLoad.Type.FORCE"), load_value=-2.0, c_sys=E("SurfaceLoad.CSys.GLOBAL"),
                        location=E("SurfaceLoad.Location.LENGTH"))),
    ("ThermalLoad", ids(load_case=REF, beam=REF, distribution=E("ThermalLoad.Distribution.LINEAR"), delta=None,
                        left_delta=1.0, right_delta=2.0, top_delta=3.0, bottom_delta=4.0, position_start=0.0,
                        position_end=1.0, c_def=E("ThermalLoad.CDef.RELATIVE"), origin=E("ThermalLoad.Origin.FROM_START"))),
    ("ThermalSurfaceLoad", ids(load_case=REF, plane=REF, delta=5.0)),
    ("ThermalSurfaceLoad", ids(load_case=REF, plane=REF, top_delta=1.0, bottom_delta=-1.0)),
]


def _object_ids(cases):
    seen = {}
    for name, _ in cases:
        seen[name] = seen.get(name, 0) + 1
        yield f"{name}-{seen[name]}"


@pytest.mark.parametrize("positional", [True, False], ids=["by-position", "keywords-reversed"])
@pytest.mark.parametrize("case", OBJECTS, ids=list(_object_ids(OBJECTS)))
def test_loading_and_settings_objects_store_in_the_plain_order(case, positional):
    name, given = case
    made = []
    for module in (o, LOADS):
        cls = getattr(module, name)
        args, kwargs = _arguments(cls, given, module, positional)
        made.append(cls(*args, **kwargs))
    ours, twin = made
    assert order(ours) == order(twin)
    assert order(ours)[:2] == ["_object_id", "_name"]


def _build_every_object():
    for name, given in OBJECTS:
        for positional in True, False:
            args, kwargs = _arguments(getattr(o, name), given, o, positional)
            getattr(o, name)(*args, **kwargs)


LEAK_CASES = [_build_every_object]


def test_the_table_covers_every_class_of_the_loading_and_settings_objects():
    concrete = {name for name, _ in OBJECTS}
    assert concrete == {name for name in LOADS.__all__ if not inspect.isabstract(getattr(LOADS, name))}


# ----- pelvor ------------------------------------------------------------------------------

def _pelvor_direct(P):
    """Every pelvor class that can be constructed, made directly."""
    lines = P.LineInterface()
    n1, n2 = P.Node(1, 0.0, 0.0, 0.0), P.Node(2, 1.0, 0.0, 0.0)
    line = P.Line(1, lines, n1, n2)
    sections = P.SectionInterface()
    supports = P.NodeSupportInterface(lines)
    model = P.Model()
    return {
        "_Point3D": P._Point3D(1, 2.0, 3),
        "_Point3D.from_tuple": P._Point3D.from_tuple((1, 2, 3)),
        "CircleArc": P.CircleArc((0, 0, 0), (0, 0, 1), 1.0),
        "_InstructionList": P._InstructionList(),
        "_ReferencePoint": P._ReferencePoint(1, 0.0, 1.0, 2.0),
        "_ReferenceVector": P._ReferenceVector(1, (0, 0, 0), (0, 0, 1)),
        "_ReferenceAxis": P._ReferenceAxis(1, (0, 0, 0), (1, 0, 0)),
        "_ReferencePlane": P._ReferencePlane(1, (0, 0, 0), (1, 0, 0), (0, 1, 0)),
        "_ReferenceAngle": P._ReferenceAngle(1, 30.0),
        "_ReferenceData": P._ReferenceData(),
        "_ReferenceData given": P._ReferenceData(angle=P._ReferenceAngle(2, 1.0), point=P._ReferencePoint(1, 0, 0, 0)),
        "Material": P.Material(1, "m"),
        "Node": n1,
        "CrossSection": P.CrossSection(1, "c"),
        "Line": line,
        "Member": P.Member(line, P.Member._Type.BEAM),
        "Domain": P.Domain(1, P.DomainInterface()),
        "NodeSupport": P.NodeSupport(1),
        "LineSupport": P.LineSupport(1),
        "LoadCase": P.LoadCase(1, "lc"),
        "Load": P.Load(1),
        "LoadCombination": P.LoadCombination(1, "c"),
        "_Calculation": P._Calculation(1),
        "Section": P.Section(1, sections, "s"),
        "ReferenceInterface": P.ReferenceInterface(),
        "MaterialInterface": P.MaterialInterface(),
        "NodeInterface": P.NodeInterface(),
        "CrossSectionInterface": P.CrossSectionInterface(),
        "LineInterface": lines,
        "DomainInterface": P.DomainInterface(),
        "NodeSupportInterface": supports,
        "LineSupportInterface": P.LineSupportInterface(),
        "LoadCaseInterface": P.LoadCaseInterface(),
        "LoadInterface": P.LoadInterface(),
        "LoadCombinationInterface": P.LoadCombinationInterface(),
        "SectionInterface": sections,
        "ResultInterface": P.ResultInterface(P.NodeInterface(), supports, lines, sections),
        "_CalculationInterface": P._CalculationInterface(),
        "Model": model,
        "PelvorAnalysis": P.PelvorAnalysis(model),
        "PelvorAnalysis keywords": P.PelvorAnalysis(report_template=io.BytesIO(b"t"), return_model=True,
                                                    return_results=False, model=model),
    }


PELVOR_DIRECT = list(_pelvor_direct(pelvor))


@pytest.mark.parametrize("key", PELVOR_DIRECT)
def test_pelvor_objects_store_in_the_plain_order(key):
    assert order(_pelvor_direct(pelvor)[key]) == order(_pelvor_direct(PELVOR)[key])


def test_the_pelvor_table_covers_every_class_that_can_be_made():
    made = {type(v).__name__ for v in _pelvor_direct(pelvor).values()}
    classes = {k for k, v in vars(pelvor).items()
               if isinstance(v, type) and v.__module__ == pelvor.__name__ and not issubclass(v, enum.Enum)
               and not inspect.isabstract(v) and k not in ("Object", "Reference")}
    assert classes == made


def _pelvor_run(P):
    """A model built through every creation interface, its results asked for and a job built from it."""
    m = P.Model()
    made = {"model": m}
    r = m.references
    made["points"] = [r.create_point(0, 0, 0), r.create_vector((0, 0, 0), (0, 0, 1)),
                      r.create_axis((0, 0, 0), (1, 0, 0)), r.create_plane((0, 0, 0), (1, 0, 0), (0, 1, 0)),
                      r.create_angle(30)]
    made["catalog"] = m.materials.add_from_catalog("C12/15", P.Material.DesignCode.EURO_CODE)
    made["concrete"] = m.materials.create_concrete_eurocode(e_x=1, nu_x=0.2, rho=2, f_ck=3, gamma_c=1.5,
                                                            alpha_cc=1)
    made["circular"] = m.cross_sections.create_circular(0.5, name="C")
    made["rectangular"] = m.cross_sections.create_rectangular(0.3, 0.5)
    n1, n2, n3 = made["nodes"] = [m.nodes.create(0, 0, 0), m.nodes.create(1, 0, 0), m.nodes.create(1, 1, 0)]
    made["arc"] = P.CircleArc((0, 0, 0), (0, 0, 1), 1.0)
    l1, l2, l3 = made["lines"] = [m.lines.create(n1, n2), m.lines.create(n2, n3, made["arc"]), m.lines.create(n3, n1)]
    made["member"] = l1.define_as_beam(made["concrete"], made["rectangular"], local_z_reference=made["points"][1])
    made["member 2"] = m.lines.define_as_beam(l2, made["catalog"], made["circular"], made["rectangular"])
    made["member again"] = l2.define_as_beam(made["catalog"], made["circular"])
    l1.split_by_number(2)
    domain = made["domain"] = m.domains.create([l1, l2, l3], surface_type=P.Domain.SurfaceType.SHELL, thickness=0.2,
                                               material=made["concrete"])
    domain.generate_mesh(P.Domain.MeshGeometry.QUAD, 0.5)
    domain.set_eccentricity(P.Domain.EccentricityType.CONSTANT, ecc_1=0.1)
    made["node support"] = m.node_supports.create_relative_to_member(n1, stiffness_x=1e10)
    made["line support"] = m.line_supports.create_on_member(made["member"], 1, 2, 3)
    case = made["case"] = m.load_cases.create()
    made["named case"] = m.load_cases.create("named")
    made["loads"] = [
        m.loads.create_domain_linear(case, domain, (0, 0, 1), component=P.Load.Axis.Z, point_1=(0, 0, 0),
                                     point_2=(1, 0, 0), point_3=(0, 1, 0)),
        m.loads.create_domain_constant(case, domain, (0, 0, -1)),
        m.loads.create_domain_self_weight(case, domain),
        m.loads.create_beam_self_weight(case, made["member"]),
    ]
    made["combination"] = m.load_combinations.create(P.LoadCombination.Type.OTHER, {case: 1.5}, name="c")
    made["section"] = m.sections.create((0, 0, 0), (1, 0, 0), (0, 0, 1), name="s")
    m.results.nodal_displacements([n2])
    m.results.nodal_support_forces()
    m.results.line_forces([made["member"]])
    m.results.section_surface_forces([made["section"]], [made["combination"]])
    m.results.section_surface_stresses([made["section"]], [made["combination"]])
    made["job"] = P.PelvorAnalysis(m, return_model=True, report_template=io.BytesIO(b"template"))
    made["job"]._generate_job_content()
    made["job"].execute(10)
    made["job"].get_results()
    made["job"].get_model_file(as_file=True)
    return made


def _walk(ours, twin, path, seen, out, module):
    """Every instance of the module reachable from `ours` through attributes, lists and mappings, compared with
    the instance at the same place in the twin's graph."""
    if id(ours) in seen:
        return
    seen.add(id(ours))
    if isinstance(ours, dict) and isinstance(twin, dict):
        assert len(ours) == len(twin), path
        for (key, a), b in zip(ours.items(), twin.values()):
            _walk(a, b, f"{path}[{key!r}]", seen, out, module)
    elif isinstance(ours, (list, tuple)) and isinstance(twin, (list, tuple)):
        assert len(ours) == len(twin), path
        for i, (a, b) in enumerate(zip(ours, twin)):
            _walk(a, b, f"{path}[{i}]", seen, out, module)
    elif type(ours).__module__ == module and not isinstance(ours, type) and hasattr(ours, "__dict__"):
        assert type(ours).__name__ == type(twin).__name__, path
        if order(ours) != order(twin):
            out.append((path, order(ours), order(twin)))
        for key, value in vars(ours).items():
            _walk(value, vars(twin).get(key), f"{path}.{key}", seen, out, module)


def test_pelvor_objects_after_a_run_hold_their_attributes_in_the_plain_order():
    ours, twin = _pelvor_run(pelvor), _pelvor_run(PELVOR)
    out, seen = [], set()
    for key in ours:
        _walk(ours[key], twin[key], key, seen, out, pelvor.__name__)
    assert out == []
    assert len(seen) > 300  # the whole graph was visited, handles and instruction lists included


# ----- the struva model and the analysis jobs -------------------------------------------------

MATERIAL = o.Material(1, "C30/37")


def _struva_run(S):
    """Every creation method of a struva Model, with the objects it made by name."""
    m = S.Model(mesh_setup=o.MeshSetup(average_1d=0.5), project_data=o.ProjectData(name="p"))
    d = {"model": m, "layer": m.create_layer("L1", comment="c")}
    d["concrete"] = m.update_concrete_material(7, "C30/37", o.Concrete.ECPart.GENERAL, 1e-5, fck=3e7)
    d["function"] = m.create_nonlinear_function("fn", o.NonLinearFunction.Type.TRANSLATION,
                                                o.NonLinearFunction.Support.RIGID, o.NonLinearFunction.Support.FREE,
                                                [(0.0, 0.0), (0.01, 5.0)])
    d["subsoil"] = m.create_subsoil("soil", stiffness=5e7, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION,
                                    nonlinear_function=d["function"])
    d["orthotropy"] = m.create_orthotropy("or", MATERIAL, 0.2, D11=1.0)
    n1, n2, n3, n4, n5 = d["nodes"] = [m.create_node(f"N{i}", x, y, 0.0)
                                       for i, (x, y) in enumerate([(0, 0), (4, 0), (4, 3), (0, 3), (9, 9)])]
    d["selection"] = m.create_selection("sel", [n1, n2])
    d["rectangular"] = m.create_rectangular_cross_section("R", MATERIAL, 0.3, 0.5)
    d["circular"] = m.create_circular_cross_section("C", MATERIAL, 0.3)
    d["hollow"] = m.create_circular_hollow_cross_section("CH", MATERIAL, 0.3, 0.01)
    d["composed"] = m.create_circular_composed_cross_section("CC", MATERIAL, MATERIAL, 0.3, 0.01)
    d["numerical"] = m.create_numerical_cross_section("NU", MATERIAL, A=1.0)
    d["library"] = m.create_library_cross_section(o.LibraryCrossSection.Section.I, "IPE200", MATERIAL)
    d["element"] = m.create_general_cross_section_element("E", o.GeneralCrossSectionElement.Type.POLYGON,
                                                          [(0, 0), (1, 0), (1, 1)], material=MATERIAL)
    d["general"] = m.create_general_cross_section([d["element"]], name="G")
    b1 = d["beam"] = m.create_beam(n1, n2, d["circular"], ez=0.1, layer=d["layer"])
    b2 = d["beam 2"] = m.create_beam(n2, n3, d["rectangular"])
    d["cross link"] = m.create_cross_link(b1, b2)
    d["span"] = m.create_arbitrary_profile_span(1.0, o.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, d["rectangular"],
                                                d["rectangular"], o.ArbitraryProfileSpan.Alignment.DEFAULT)
    d["profile"] = m.create_arbitrary_profile("AP", b1, o.ArbitraryProfile.CDef.ABSOLUTE, d["rectangular"],
                                              [d["span"]])
    d["hinge on beam"] = m.create_hinge_on_beam(b1, o.HingeOnBeam.Position.BEGIN, stiffness_ux=1.0)
    d["section on beam"] = m.create_section_on_beam("SB", b1, o.SectionOnBeam.CDef.RELATIVE, 0.5,
                                                    o.SectionOnBeam.Origin.FROM_START, 1, 0.0)
    p = d["plane"] = m.create_plane([n1, n2, n3, n4], 0.2, material=MATERIAL, plane_type=o.Plane.Type.PLATE,
                                    fem_model=o.Plane.FEMModel.ORTHOTROPIC, orthotropy=d["orthotropy"])
    d["circular plane"] = m.create_circular_plane(n5, 2.0, 0.2, material=MATERIAL, axis=(0, 0, 1))
    d["open slab"] = m.create_open_slab("OS", p, [n1, n2, n3])
    edge = d["internal edge"] = m.create_internal_edge(p, n1, n3)
    d["section on plane"] = m.create_section_on_plane((0, 0, 0), (1, 0, 0), name="SP",
                                                      draw=o.SectionOnPlane.Draw.X_DIRECTION)
    d["rigid arm"] = m.create_rigid_arm("RA", n1, n4, True, False)
    d["integration strip"] = m.create_integration_strip(p, (0, 0, 0), (1, 0, 0), 0.5)
    d["averaging strip"] = m.create_averaging_strip(p, strip_type=o.AveragingStrip.Type.POINT, point_1=(1, 1, 0),
                                                    width=1.0, length=2.0, angle=0.0,
                                                    direction=o.AveragingStrip.Direction.BOTH)
    rigid = o.PointSupport.Freedom.RIGID
    d["point support"] = m.create_point_support("PS", n1, o.PointSupport.Type.STANDARD, (rigid,) * 6, (0,) * 6,
                                                o.PointSupport.CSys.GLOBAL, angle=(0, 0, 1))
    d["point support on beam"] = m.create_point_support_on_beam(b1, x=o.PointSupportLine.Freedom.RIGID)
    d["line support on beam"] = m.create_line_support_on_beam(b1, x=o.LineSupportLine.Freedom.RIGID)
    d["line support on plane"] = m.create_line_support_on_plane((p, 1), x=o.LineSupportSurface.Freedom.RIGID)
    d["line support on edge"] = m.create_line_support_on_plane(edge)
    d["surface support"] = m.create_surface_support(p, d["subsoil"])
    d["hinge on plane"] = m.create_hinge_on_plane((p, 2), ux=o.HingeOnPlane.Freedom.RIGID)
    group = d["group"] = m.create_load_group("LG", o.LoadGroup.LoadOption.PERMANENT)
    variable = d["variable group"] = m.create_load_group("LGV", o.LoadGroup.LoadOption.VARIABLE,
                                                         o.LoadGroup.RelationOption.STANDARD,
                                                         o.LoadGroup.LoadTypeOption.CAT_A)
    lc = d["case"] = m.create_permanent_load_case("LC", "dead", group, o.LoadCase.PermanentLoadType.SELF_WEIGHT,
                                                  o.LoadCase.Direction.NEG_Z)
    d["primary"] = m.create_permanent_load_case("LCP", "pe", group, o.LoadCase.PermanentLoadType.PRIMARY_EFFECT,
                                                primary_effect=lc)
    d["variable"] = m.create_variable_load_case("LCV", "live", variable, o.LoadCase.VariableLoadType.STATIC,
                                                o.LoadCase.Specification.STANDARD, o.LoadCase.Duration.SHORT)
    d["variable primary"] = m.create_variable_load_case("LCV2", "pe", variable,
                                                        o.LoadCase.VariableLoadType.PRIMARY_EFFECT, primary_effect=lc)
    d["combination"] = m.create_load_combination("C", o.LoadCombination.Type.ENVELOPE_ULTIMATE, {lc: 1.35},
                                                 description="d")
    d["nonlinear"] = m.create_nonlinear_load_combination(o.NonLinearLoadCombination.Type.ULTIMATE, {lc: 1.0})
    d["result class"] = m.create_result_class("RC", [d["combination"]], [d["nonlinear"]])
    d["point load node"] = m.create_point_load_node(n2, lc, -10.0, direction=o.PointLoadNode.Direction.Z,
                                                    angle=(0, 0, 45))
    d["point load"] = m.create_point_load("PL", lc, b1, o.PointLoad.Direction.Z, o.PointLoad.Type.FORCE, -5.0,
                                          position_x=0.5, angle=(0, 0, 1))
    d["point moment"] = m.create_point_moment_node(n3, lc, 3.0, o.PointMomentNode.Direction.X)
    d["line load"] = m.create_line_load("LL", lc, b1, o.LineLoad.Type.FORCE, o.LineLoad.Distribution.UNIFORM, -1.0,
                                        -1.0, o.LineLoad.Direction.Z, 0.0, 1.0, o.LineLoad.CDef.RELATIVE,
                                        o.LineLoad.CSys.GLOBAL, o.LineLoad.Origin.FROM_START, 0.0, 0.0)
    d["line moment on beam"] = m.create_line_moment_on_beam(b1, lc, 1.0, 2.0, direction=o.LineMomentOnBeam.Direction.Z)
    d["line moment on plane"] = m.create_line_moment_on_plane((p, 1), 1.0, load_case=lc,
                                                              origin=o.LineMomentOnPlane.Origin.FROM_END)
    d["line force"] = m.create_line_load_on_plane(edge, 1.0, 2.0, load_case=lc, c_sys=o.LineForceSurface.CSys.GLOBAL,
                                                  location=o.LineForceSurface.Location.PROJECTION)
    d["surface load"] = m.create_surface_load("SL", lc, p, o.SurfaceLoad.Direction.Z, o.SurfaceLoad.Type.FORCE, -2.0,
                                              o.SurfaceLoad.CSys.GLOBAL, o.SurfaceLoad.Location.LENGTH)
    d["thermal load"] = m.create_thermal_load("TL", lc, b1, o.ThermalLoad.Distribution.CONSTANT, 5.0, None, None,
                                              None, None, 0.0, 1.0, o.ThermalLoad.CDef.RELATIVE,
                                              o.ThermalLoad.Origin.FROM_START)
    d["thermal surface load"] = m.create_thermal_surface_load("TSL", lc, p, top_delta=1.0, bottom_delta=2.0)
    d["free surface load"] = m.create_free_surface_load("FSL", lc, o.FreeSurfaceLoad.Direction.Z, 1.0, 2.0, 3.0,
                                                        [(0, 0), (1, 0), (1, 1)], selection=[p])
    d["free line load"] = m.create_free_line_load("FLL", lc, (0, 0), (1, 0), o.FreeLineLoad.Direction.Z, 1.0, 2.0)
    d["free point load"] = m.create_free_point_load("FPL", lc, o.FreePointLoad.Direction.Z, 1.0, (0, 0))
    m.generate_xml_input()
    return d


STRUVA_RUN = list(_struva_run(struva))


def test_the_struva_run_calls_every_creation_method():
    methods = [k for k in vars(struva.Model) if k.startswith("create_") or k == "update_concrete_material"]
    source = inspect.getsource(_struva_run)
    assert len(methods) == 54 and [k for k in methods if f".{k}(" not in source] == []


@pytest.fixture(scope="module")
def struva_runs():
    return _struva_run(struva), _struva_run(MODEL)


@pytest.mark.parametrize("key", STRUVA_RUN)
def test_the_struva_model_and_what_it_creates_store_in_the_plain_order(struva_runs, key):
    ours, twin = struva_runs
    made, expected = ours[key], twin[key]
    for a, b in zip(made if isinstance(made, list) else [made], expected if isinstance(expected, list) else [expected]):
        assert type(a).__name__ == type(b).__name__
        assert order(a) == order(b)


def test_the_struva_model_lists_hold_objects_in_the_plain_order(struva_runs):
    ours, twin = (run["model"] for run in struva_runs)
    assert order(ours) == order(twin)
    for key, held in vars(ours).items():
        kept = vars(twin)[key]
        items = list(held.values()) if isinstance(held, dict) else held if isinstance(held, list) else [held]
        twins = list(kept.values()) if isinstance(kept, dict) else kept if isinstance(kept, list) else [kept]
        assert [order(v) for v in items] == [order(v) for v in twins], key


@pytest.mark.parametrize("options", [
    {},
    {"xml_def_file": io.BytesIO(b"d"), "struva_model": "FILE", "input_file": io.BytesIO(b"i"),
     "output_document": "report", "result_type": "ENGINEERING_REPORT", "calculation_setting": "NEL",
     "xml_doc_name": "doc"},
])
@pytest.mark.parametrize("twin", [MODEL, ROAD], ids=["model twin", "road twin"])
def test_the_struva_analysis_job_stores_in_the_plain_order(options, twin):
    made = []
    for module in (struva, twin):
        given = {"input_file": io.BytesIO(b"i"), "xml_def_file": io.BytesIO(b"d"), "struva_model": io.BytesIO(b"m")}
        given.update(options)
        if given["struva_model"] == "FILE":
            given["struva_model"] = File.from_data(b"m")
        for key in ("result_type", "calculation_setting"):
            if key in given and module is not ROAD:
                enum_class = struva.ResultType if key == "result_type" else struva.CalcSetting
                given[key] = enum_class[given[key]]
        made.append(module.StruvaAnalysis(**given))
    assert order(made[0]) == order(made[1])
    assert order(made[0])[-7:] == ["input_file", "xml_def_file", "struva_model", "calculation_setting",
                                   "xml_doc_name", "_result_type", "_output_document"]


# ----- drivlo ------------------------------------------------------------------------------

@pytest.mark.parametrize("make", [
    lambda cls: cls(io.BytesIO(b"line 1\n")),
    lambda cls: cls(input_file=File.from_data(b"line 1\n")),
], ids=["stream by position", "file by keyword"])
def test_drivlo_analysis_stores_in_the_plain_order(make):
    ours, twin = make(drivlo.DrivloAnalysis), make(DRIVLO.DrivloAnalysis)
    assert order(ours) == order(twin)
    assert order(ours)[0] == "input_file"  # set before the base constructor runs
    for job in ours, twin:
        job.execute(10)
        job.get_output_file(as_file=True)
    assert order(ours) == order(twin)
