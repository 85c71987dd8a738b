"""Pelvor creation interfaces: container protocol, materials, nodes, cross-sections, lines; model object handles."""
import pytest

from kelmora.errors import ModelError
from kelmora.external import pelvor as P
from pelvor_shared import F0, functions, typed

ZERO_ARC = {"Center": F0, "NormalVector": F0, "Alfa": 0.0}
ELLIPSE = {"Center": {"x": 0, "y": 0, "z": 0}, "NormalVector": {"x": 0, "y": 0, "z": 0}, "Alfa": 0.0, "Ratio": 0.0,
           "StartAlfa": 0.0, "EndAlfa": 0.0}
CONCRETE = dict(e_x=3.0e7, nu_x=0.2, rho=2500.0, f_ck=30000.0, gamma_c=1.5, alpha_cc=1.0)


@pytest.fixture
def model():
    return P.Model()


@pytest.fixture
def beam_parts(model):
    n1, n2 = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    line = model.lines.create(n1, n2)
    material = model.materials.add_from_catalog("C12/15", P.Material.DesignCode.EURO_CODE)
    css = model.cross_sections.create_rectangular(0.3, 0.5)
    return line, material, css


# ----- container protocol --------------------------------------------------------------

def test_empty_interface(model):
    nodes = model.nodes
    assert len(nodes) == 0 and list(nodes) == [] and not nodes and object() not in nodes
    with pytest.raises(IndexError):
        nodes[0]
    assert nodes._serialize() == {"Functions": [], "Properties": []}


def test_container_protocol(model):
    made = [model.nodes.create(i, 0, 0) for i in range(3)]
    nodes = model.nodes
    assert nodes is model.nodes
    assert nodes[0] is made[0] and nodes[0].id == 1 and nodes[-1].id == 3
    assert nodes[0:2] == made[:2] and type(nodes[0:2]) is list
    assert len(nodes) == 3 and list(nodes) == made and made[1] in nodes
    assert P.Model().nodes.create(0, 0, 0) not in nodes and made[0] not in model.lines
    for index in (1.0, "1"):
        with pytest.raises(TypeError):
            nodes[index]
    iterator = iter(nodes)
    next(iterator)
    model.nodes.create(9, 9, 9)
    assert len(list(iterator)) == 3  # the iterator runs over the live list


def test_super_container_is_abstract():
    class Sub(P._Interface):
        __contains__ = P.NodeInterface.__contains__
        __getitem__ = P.NodeInterface.__getitem__
        __iter__ = P.NodeInterface.__iter__

        def __len__(self):
            return super().__len__()

    with pytest.raises(NotImplementedError):
        len(Sub())


# ----- nodes and cross-sections ----------------------------------------------------------

def test_nodes(model):
    a, b = model.nodes.create(0, 0, 0), model.nodes.create(0, 0, 0)
    assert (a.id, b.id) == (1, 2) and a is not b
    assert functions(model.nodes) == [("Add", {"x": 0, "y": 0, "z": 0})] * 2
    assert typed(functions(model.nodes)[0][1]) == typed({"x": 0, "y": 0, "z": 0})
    node = model.nodes.create(2, 3.5, 0)
    assert (node.x, node.y, node.z) == (2, 3.5, 0) and type(node.x) is int
    assert model.cross_sections.create_circular(0.4).id == 1  # numbering is per interface


def test_cross_sections(model):
    css = model.cross_sections
    circle = css.create_circular(0.4)
    rect = css.create_rectangular(0.3, 0.5, process=P.CrossSection.Process.WELDED, name="R")
    named = css.create_circular(0.2, name="")
    assert [c.name for c in css] == ["1", "R", "3"] and [c.id for c in css] == [1, 2, 3]
    assert functions(css) == [("AddCircle", {"Name": "1", "d": 0.4}),
                              ("AddRectangular", {"Name": "R", "b": 0.3, "h": 0.5, "Process": 2}),
                              ("AddCircle", {"Name": "3", "d": 0.2})]
    assert list(functions(css)[1][1]) == ["Name", "b", "h", "Process"]
    assert css[-1] is named and circle in css and rect.name == "R"
    assert functions(P.Model().cross_sections) == []
    other = P.CrossSectionInterface()
    other.create_rectangular(0.3, 0.5)
    assert functions(other) == [("AddRectangular", {"Name": "1", "b": 0.3, "h": 0.5, "Process": 0})]


@pytest.mark.parametrize("first, second, taken", [
    (dict(kind="circular", name="A"), dict(kind="rectangular", name="A"), "A"),
    (dict(kind="circular", name="2"), dict(kind="circular"), "2"),
    (dict(kind="rectangular", name="1"), dict(kind="rectangular", name=None), None),
])
def test_cross_section_names_are_unique(first, second, taken):
    css = P.CrossSectionInterface()

    def make(kind, **kw):
        return css.create_circular(0.1, **kw) if kind == "circular" else css.create_rectangular(0.1, 0.2, **kw)

    make(**first)
    if taken is None:  # "1" was given first, the second one gets id 2: no clash
        assert make(**second).name == "2"
        return
    with pytest.raises(ModelError) as e:
        make(**second)
    assert str(e.value) == f"Cross-section with name '{taken}' already exists"
    assert len(css) == 1 and len(functions(css)) == 1
    assert make(kind="circular", name="other").id == 2


def test_cross_section_process_without_value():
    css = P.CrossSectionInterface()
    with pytest.raises(AttributeError):
        css.create_rectangular(0.1, 0.2, process=1)
    assert len(css) == 0 and functions(css) == []


# ----- materials ----------------------------------------------------------------------------

def test_concrete_with_defaults(model):
    material = model.materials.create_concrete_eurocode(**CONCRETE)
    assert material.id == 1 and material.name == "1"
    name, params = functions(model.materials)[0]
    assert name == "AddConcrete_EuroCode"
    assert typed(params) == typed({
        "NationalDesignName": "", "MaterialDesignName": "", "Name": "1", "FillColour": 0, "ContourColour": 0,
        "Ex": 3.0e7, "Ey": 3.0e7, "Ez": 3.0e7, "Nux": 0.2, "Nuy": 0.2, "Nuz": 0.2, "Alfax": 0.0, "Alfay": 0.0,
        "Alfaz": 0.0, "Rho": 2500.0, "Fck": 30000.0, "GammaC": 1.5, "Alfacc": 1.0, "Fit": 0.0})
    assert list(params)[:5] == ["NationalDesignName", "MaterialDesignName", "Name", "FillColour", "ContourColour"]


def test_concrete_given_values(model):
    model.materials.create_concrete_eurocode(**dict(CONCRETE, e_x=30), e_y=0.0, nu_z=0.3, alpha_x=1e-5,
                                             alpha_z=2e-5, phi_t=2, material_code="C30/37", name="Concrete")
    params = functions(model.materials)[0][1]
    assert typed({k: params[k] for k in ("Ex", "Ey", "Ez", "Nuy", "Nuz", "Alfay", "Alfaz", "Fit")}) == typed(
        {"Ex": 30, "Ey": 0.0, "Ez": 30, "Nuy": 0.2, "Nuz": 0.3, "Alfay": 1e-5, "Alfaz": 2e-5, "Fit": 2})
    assert (params["MaterialDesignName"], params["Name"]) == ("C30/37", "Concrete")


def test_catalog_materials(model):
    mats = model.materials
    a = mats.add_from_catalog("C20/25", P.Material.DesignCode.EURO_CODE)
    b = mats.add_from_catalog("C20/25", P.Material.DesignCode.US)
    assert (a.id, b.id, b.name) == (1, 2, "C20/25")
    assert functions(mats) == [("AddFromCatalog", {"NationalDesignCode": 2, "MaterialName": "C20/25"}),
                               ("AddFromCatalog", {"NationalDesignCode": 21, "MaterialName": "C20/25"})]
    with pytest.raises(AttributeError):
        mats.add_from_catalog("x", 2)
    assert len(mats) == 2 and len(functions(mats)) == 2


@pytest.mark.parametrize("catalog_name, concrete_name, taken", [
    ("2", None, "2"),          # the unnamed concrete would be "2"
    ("Beton", "Beton", "Beton"),
])
def test_concrete_names_are_unique(catalog_name, concrete_name, taken):
    mats = P.MaterialInterface()
    mats.add_from_catalog(catalog_name, P.Material.DesignCode.OTHER)
    with pytest.raises(ModelError) as e:
        mats.create_concrete_eurocode(**CONCRETE, name=concrete_name)
    assert e.value.args == (f"Material with name '{taken}' already exists",)
    assert len(mats) == 1 and len(functions(mats)) == 1


# ----- lines ----------------------------------------------------------------------------------

def test_straight_and_arc_lines(model):
    n1, n2 = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    straight = model.lines.create(n1, n2)
    arc = P.CircleArc((0.5, 0.0, 0.0), [0, 0, 1], 3.14)
    curved = model.lines.create(n2, n1, arc)
    assert (straight.id, curved.id, len(model.lines)) == (1, 2, 2) and model.lines._members == {}
    assert straight.start_node is n1 and straight.end_node is n2 and straight._interface is model.lines
    first, second = functions(model.lines)
    assert typed(first) == typed(("Add", {"StartNode": 1, "EndNode": 2, "GeomType": 0,
                                          "GeomData": {"CircleArc": ZERO_ARC, "EllipseArc": ELLIPSE}}))
    assert typed(second[1]["GeomData"]) == typed({"CircleArc": arc._serialize(), "EllipseArc": ELLIPSE})
    assert (second[1]["StartNode"], second[1]["GeomType"]) == (2, 1)


def test_line_failures_record_nothing(model):
    node = model.nodes.create(0, 0, 0)
    for call in (lambda: model.lines.create(node, object()),
                 lambda: model.lines.create(node, node, P.CircleArc((0, 0), (0, 0, 1), 1.0)),
                 lambda: model.lines.create(node, node, object())):
        with pytest.raises((AttributeError, IndexError)):
            call()
    assert len(model.lines) == 0 and functions(model.lines) == []


def test_define_as_beam(model, beam_parts):
    line, material, css = beam_parts
    member = line.define_as_beam(material, css)
    assert type(member) is P.Member and member.id == line.id == 1
    assert model.lines._members == {1: member} and member._line is line
    assert member._type is P.Member._Type.BEAM and len(model.lines) == 1
    assert typed(functions(model.lines)[-1]) == typed(("DefineAsBeam", {
        "MaterialIndex": 1, "StartCrossSectionIndex": 1, "EndCrossSectionIndex": 1, "StartEccentricity": F0,
        "EndEccentricity": F0, "LineIndex": 1}))
    params = functions(model.lines)[-1][1]
    assert params["StartEccentricity"] is not params["EndEccentricity"]
    css2 = model.cross_sections.create_circular(0.2)
    again = model.lines.define_as_beam(line, material, css, css2)
    assert functions(model.lines)[-1][1]["EndCrossSectionIndex"] == 2
    assert model.lines._members == {1: again} and again is not member and again.id == member.id


def test_members_keep_first_definition_order(model, beam_parts):
    line1, material, css = beam_parts
    line2 = model.lines.create(line1.end_node, line1.start_node)
    line2.define_as_beam(material, css)
    line1.define_as_beam(material, css)
    second = line2.define_as_beam(material, css)
    assert list(model.lines._members) == [2, 1] and model.lines._members[2] is second


def test_local_z_reference(model, beam_parts):
    line, material, css = beam_parts
    vector = model.references.create_vector((0, 0, 0), (0, 0, 1))
    point = model.references.create_point(0, 0, 0)
    with pytest.raises(ModelError) as e:
        line.define_as_beam(material, css, local_z_reference=point)
    assert str(e.value) == "reference must be of type 'vector'"
    lines = model.lines._serialize()
    assert len(lines["Functions"]) == 1 and lines["Properties"] == [] and model.lines._members == {}
    for false in (None, 0, ""):
        model.lines.define_as_beam(line, material, css, local_z_reference=false)
    assert lines["Properties"] == [] and len(lines["Functions"]) == 4
    line.define_as_beam(material, css, local_z_reference=vector)
    assert lines["Properties"] == [("Reference", {"ReferenceIndex": 1, "LineIndex": 1})]
    assert lines["Functions"][-1][0] == "DefineAsBeam"
    model.lines._set_reference(line, vector)
    assert len(lines["Properties"]) == 2 and len(lines["Functions"]) == 5
    with pytest.raises(TypeError):
        line.define_as_beam(material, css, css, vector)


def test_split_by_number(model, beam_parts):
    line = beam_parts[0]
    assert line.split_by_number(4) is None and model.lines.split_by_number(line, 0) is None
    assert functions(model.lines)[-2:] == [("SplitByN", {"N": 4, "LineIndex": 1}),
                                           ("SplitByN", {"N": 0, "LineIndex": 1})]


# ----- handles ------------------------------------------------------------------------------

def test_handles():
    assert P.NodeSupport(7).id == 7 and P.Load(3).id == 3
    with pytest.raises(TypeError):
        P.NodeSupport()
    line = P.Line(4, None, "a", "b")
    assert P.Member(line, P.Member._Type.RIB).id == 4
    with pytest.raises(AttributeError):
        P.Member(object(), P.Member._Type.BEAM)
    section = P.Section(1, "interface", "S")
    assert (section.name, section._interface) == ("S", "interface")
    assert P.LoadCase(2, "LC").name == "LC" and P.LoadCombination(1, "C").name == "C"


def test_domain_forwards_to_its_interface():
    calls = []

    class Interface:
        def generate_mesh_on_domains(self, *args, **kwargs):
            calls.append((args, kwargs))
            return "ignored"

        def set_eccentricity(self, *args, **kwargs):
            calls.append((args, kwargs))
            return "ignored"

    domain = P.Domain(1, Interface())
    geometry = P.Domain.MeshGeometry.QUAD
    assert domain.generate_mesh(geometry, 0.5) is None
    args, kwargs = calls[0]
    assert args[0] == [domain] and args[1:] == (geometry, 0.5)
    assert list(kwargs.items()) == [("mesh_type", P.Domain.MeshType.UNIFORM), ("fit_to_point_loads", None),
                                    ("fit_to_line_loads", None), ("fit_to_surface_loads", None),
                                    ("quad_mesh_quality", 2)]
    assert domain.set_eccentricity(P.Domain.EccentricityType.CONSTANT, ecc_1=0.1) is None
    args, kwargs = calls[1]
    assert args == (domain, P.Domain.EccentricityType.CONSTANT)
    assert list(kwargs.items()) == [("ecc_1", 0.1), ("p1", None), ("ecc_2", None), ("p2", None), ("ecc_3", None),
                                    ("p3", None)]


class CreatingWhileRecorded(P._InstructionList):
    """An instruction list whose recording of the first function creates one more object."""

    def __init__(self, create):
        super().__init__()
        self.create = create

    def add_function(self, name, parameters):
        super().add_function(name, parameters)
        create, self.create = self.create, None
        if create:
            create()


@pytest.mark.parametrize("interface, create", [
    (P.NodeInterface, lambda i: i.create(0, 0, 0)),
    (P.MaterialInterface, lambda i: i.add_from_catalog("C", P.Material.DesignCode.US)),
    (P.LineInterface, lambda i: i.create(P.Node(1, 0, 0, 0), P.Node(2, 1, 0, 0))),
])
def test_id_is_counted_after_the_record(interface, create):
    # These creations record first and then count the object list, so an object
    # made while the instruction was recorded keeps ids and positions in step.
    made = interface()
    made._instructions = CreatingWhileRecorded(lambda: create(made))
    outer = create(made)
    assert [o.id for o in made] == [1, 2] and made[1] is outer


def test_an_add_function_of_the_list_itself_records():
    nodes = P.NodeInterface()
    seen = []
    nodes._instructions.add_function = lambda name, parameters: seen.append((name, parameters))
    node = nodes.create(1, 2, 3)
    assert seen == [("Add", {"x": 1, "y": 2, "z": 3})] and nodes._instructions._functions == []
    assert node.id == 1 and list(nodes) == [node]


def test_lines_forward_errors():
    class Interface:
        def split_by_number(self, line, n):
            raise ModelError("no")

    with pytest.raises(ModelError):
        P.Line(1, Interface(), None, None).split_by_number(2)


def _leak_model():
    model = P.Model()
    n1, n2 = model.nodes.create(0, 0, 0), model.nodes.create(1.0, 0.0, 0.0)
    line = model.lines.create(n1, n2, P.CircleArc((0, 0, 0), (0, 0, 1), 1.0))
    material = model.materials.create_concrete_eurocode(**CONCRETE)
    css = model.cross_sections.create_rectangular(0.3, 0.5)
    line.define_as_beam(material, css, local_z_reference=model.references.create_vector((0, 0, 0), (0, 0, 1)))
    line.split_by_number(3)
    return model._serialize()


def _leak_refusals():
    model = P.Model()
    model.cross_sections.create_circular(0.1, name="A")
    pytest.raises(ModelError, model.cross_sections.create_rectangular, 0.1, 0.2, name="A")
    model.materials.add_from_catalog("2", P.Material.DesignCode.OTHER)
    pytest.raises(ModelError, model.materials.create_concrete_eurocode, **CONCRETE)
    pytest.raises(AttributeError, model.materials.add_from_catalog, "x", 2)
    n = model.nodes.create(0, 0, 0)
    line = model.lines.create(n, n)
    pytest.raises(ModelError, line.define_as_beam, model.materials[0], model.cross_sections[0],
                  local_z_reference=model.references.create_point(0, 0, 0))


LEAK_CASES = [_leak_model, _leak_refusals, lambda: list(P.Model().nodes),
              test_an_add_function_of_the_list_itself_records]


# ----- names looked up at call time ----------------------------------------------------------

SCENARIO = r'''
import sys
from kelmora.external import pelvor as P

def typed(value):
    if isinstance(value, dict):
        return {k: typed(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return type(value)(typed(v) for v in value)
    if isinstance(value, P.Object):
        return (type(value).__name__, value.id, sorted(vars(value)))
    return (type(value).__name__, value)

if sys.argv[1] == "rebound":
    # Setting a module name to another object makes the bodies look every name
    # up from then on (storing the object a name already holds changes nothing).
    kept = P.Node
    P.Node = None
    P.Node = kept
model = P.Model()
n1, n2 = model.nodes.create(0, 0, 0), model.nodes.create(1.0, 2, 3.5)
made = [n1, n2, model.lines.create(n1, n2), model.lines.create(n2, n1, P.CircleArc([1, 2, 3], (0.0, 0, 1), 2))]
made.append(model.materials.add_from_catalog("C", P.Material.DesignCode.US))
made.append(model.materials.create_concrete_eurocode(e_x=1, nu_x=0.2, rho=2, f_ck=3, gamma_c=1.5, alpha_cc=1))
made.append(model.cross_sections.create_circular(0.5, name="C"))
made.append(model.cross_sections.create_rectangular(1, 2))
made.append(made[2].define_as_beam(made[4], made[6], local_z_reference=model.references.create_vector((0, 0, 0), (1, 0, 0))))
made.append(model.references.create_plane((0, 0, 0), (1, 0, 0), [0, 1, 0, 9]))
own = P.CircleArc((0, 0, 0), (0, 0, 1), 1)
own._serialize = lambda: {"own": [1, 2.0]}  # what `arc._serialize()` finds first
made.append(model.lines.create(n1, n2, own))
for call in (lambda: model.lines.create(n1, n2, P.CircleArc((0,), (0, 0, 1), 1)),
             lambda: model.cross_sections.create_rectangular(1, 1, name="C")):
    try:
        call()
    except Exception as exc:
        made.append((type(exc).__name__, str(exc)))
print(repr(typed(made)))
print(repr(typed(model._serialize())))
print(repr(typed(model.references._serialize())))
'''


def test_rebound_module_names_give_the_same_records():
    import subprocess
    import sys

    runs = [subprocess.run([sys.executable, "-c", SCENARIO, mode], capture_output=True, text=True, check=True).stdout
            for mode in ("as-imported", "rebound")]
    assert runs[0] == runs[1] and "GeomType" in runs[0] and "'own'" in runs[0]


def test_replaced_module_classes_are_used():
    import subprocess
    import sys

    code = r'''
from kelmora.external import pelvor as P
class N(P.Node): pass
class L(P.Line): pass
class Pt(P._Point3D):
    def serialize(self):
        return {"point": [self.x, self.y, self.z]}
P.Node, P.Line, P._Point3D = N, L, Pt
m = P.Model()
a = m.nodes.create(0, 0, 0)
line = m.lines.create(a, a)
print(type(a).__name__, type(line).__name__, m.lines._serialize()["Functions"][0][1]["GeomData"]["CircleArc"])
'''
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out.split(None, 2) == ["N", "L", "{'Center': {'point': [0.0, 0.0, 0.0]}, 'NormalVector': {'point': "
                                            "[0.0, 0.0, 0.0]}, 'Alfa': 0.0}\n"]


def test_replaced_class_members_are_used():
    import subprocess
    import sys

    code = r'''
from kelmora.external import pelvor as P
seen = []
record = P._InstructionList.add_function
def spy(self, name, parameters):
    seen.append(name)
    record(self, name, parameters)
P._InstructionList.add_function = spy
m = P.Model()
n = m.nodes.create(0, 0, 0)
m.lines.create(n, n)
print(seen)
'''
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out == "['Add', 'Add']\n"
