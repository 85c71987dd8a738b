"""Pelvor section and result interfaces: section definitions and result requests."""
import pytest

from kelmora.errors import ModelError

BLOCK = {"AnalysisType": 0, "CombinationType": 0, "EnvelopeUID": 0, "LoadCaseId": 1, "LoadCombinationId": 1,
         "LoadLevel": 1, "MinMaxType": 2, "ResultType": 1}


@pytest.fixture
def model(pv):
    return pv.Model()


def functions(record):
    return record["Functions"]


def section_add(name, p, n, end):
    return ("Add", {"Section": {
        "SectionType": 1, "Name": name, "Visible": 0, "P": dict(zip("xyz", p)), "N": dict(zip("xyz", n)),
        "SegmentEndP": dict(zip("xyz", end)), "InAllResultBlocks": 1, "ResultBlock": BLOCK,
        "ForAllResultComponents": 1, "ResultComponent": 0, "DisplayMode": 0, "L": 0, "R": 0, "DiagOnBothSide": 0,
        "DiagInPlane": 0}})


# ----- sections -------------------------------------------------------------------------------

def test_sections_named_and_recorded(pv, model):
    first = model.sections.create((0, 0, 0), (2, 0, 0), (0, 1, 0))
    second = model.sections.create([0.0, 1.0, 0.0, 7], end_point=(2.0, 1.0, 0.0), normal_vector=(0, 1, 0),
                                   name="cut")
    third = model.sections.create((0, 0, 0), (1, 1, 1), (1, 0, 0), name="")
    assert [(s.id, s.name) for s in (first, second, third)] == [(1, "1"), (2, "cut"), (3, "3")]
    assert type(first) is pv.Section and first._interface is model.sections
    assert model.sections._serialize() == {"Functions": [
        section_add("1", (0, 0, 0), (0, 1, 0), (2, 0, 0)),
        section_add("cut", (0.0, 1.0, 0.0), (0, 1, 0), (2.0, 1.0, 0.0)),
        section_add("3", (0, 0, 0), (1, 0, 0), (1, 1, 1))], "Properties": []}
    assert list(functions(model.sections._serialize())[0][1]["Section"]) == [
        "SectionType", "Name", "Visible", "P", "N", "SegmentEndP", "InAllResultBlocks", "ResultBlock",
        "ForAllResultComponents", "ResultComponent", "DisplayMode", "L", "R", "DiagOnBothSide", "DiagInPlane"]
    blocks = [f[1]["Section"]["ResultBlock"] for f in functions(model.sections._serialize())]
    assert blocks[0] is not blocks[1]
    assert model.sections[0] is first and model.sections[0:2] == [first, second] and len(model.sections) == 3
    assert list(model.sections) == [first, second, third] and third in model.sections


@pytest.mark.parametrize("names, message", [
    (["2", None], "Section with name '2' already exists"),
    (["A", "A"], "Section with name 'A' already exists"),
])
def test_section_name_taken(pv, model, names, message):
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name=names[0])
    with pytest.raises(ModelError) as caught:
        model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name=names[1])
    assert str(caught.value) == message
    assert len(model.sections) == 1 and len(functions(model.sections._serialize())) == 1
    assert model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name="a").id == 2


@pytest.mark.parametrize("points, error", [
    (((0, 0), (1, 0, 0), (0, 1, 0)), IndexError),
    (((0, 0, 0), (1, 0, 0), 3), TypeError),
    (((0, 0, 0), None, (0, 1, 0)), TypeError),
])
def test_refused_section_records_nothing(pv, model, points, error):
    with pytest.raises(error):
        model.sections.create(*points)
    assert len(model.sections) == 0 and functions(model.sections._serialize()) == []


def test_section_name_is_keyword_only(pv, model):
    with pytest.raises(TypeError, match=r"takes 4 positional arguments but 5 were given"):
        model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), "name")


# ----- result requests ---------------------------------------------------------------------------

def frame(pv, model):
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(3)]
    lines = [model.lines.create(nodes[i], nodes[i + 1]) for i in range(2)]
    return material, section, nodes, lines


def test_result_interface_holds_the_model_interfaces(pv, model):
    results = model.results
    assert results._nodes is model.nodes and results._node_supports is model.node_supports
    assert results._lines is model.lines and results._sections is model.sections
    assert results._serialize() == {"Forces": {"Functions": [], "Properties": []},
                                    "Displacements": {"Functions": [], "Properties": []},
                                    "Sections": {"Functions": [], "Properties": []}}


def test_nodal_displacements(pv, model):
    _, _, nodes, _ = frame(pv, model)
    assert model.results.nodal_displacements() is None
    model.nodes.create(9.0, 0.0, 0.0)
    model.results.nodal_displacements(None, by_load_case=False)
    model.results.nodal_displacements([])
    model.results.nodal_displacements(iter([nodes[2]]), by_load_case=0)
    by_case, by_combination = "NodalDisplacementByLoadCaseId", "NodalDisplacementByLoadCombinationId"
    assert functions(model.results._serialize()["Displacements"]) == [
        (by_case, {"NodeId": 1}), (by_case, {"NodeId": 2}), (by_case, {"NodeId": 3}),
        (by_combination, {"NodeId": 1}), (by_combination, {"NodeId": 2}), (by_combination, {"NodeId": 3}),
        (by_combination, {"NodeId": 4}), (by_combination, {"NodeId": 3})]
    assert functions(model.results._serialize()["Forces"]) == []


def test_forces_share_one_list(pv, model):
    material, section, nodes, lines = frame(pv, model)
    assert model.results.line_forces() is None
    assert functions(model.results._serialize()["Forces"]) == []
    members = [line.define_as_beam(material, section) for line in reversed(lines)]
    model.node_supports.create_relative_to_member(nodes[0])
    model.node_supports.create_relative_to_member(nodes[2])
    model.results.line_forces()
    model.results.nodal_support_forces(by_load_case=False)
    model.results.line_forces([members[1]], by_load_case=False)
    model.results.nodal_support_forces([model.node_supports[1]])
    assert functions(model.results._serialize()["Forces"]) == [
        ("LineForcesByLoadCaseId", {"LineId": 2}), ("LineForcesByLoadCaseId", {"LineId": 1}),
        ("NodalSupportForceByLoadCombinationId", {"NodalSupportId": 1}),
        ("NodalSupportForceByLoadCombinationId", {"NodalSupportId": 2}),
        ("LineForcesByLoadCombinationId", {"LineId": 1}),
        ("NodalSupportForceByLoadCaseId", {"NodalSupportId": 2})]


def test_request_stops_at_an_object_without_id(pv, model):
    _, _, nodes, _ = frame(pv, model)
    with pytest.raises(AttributeError):
        model.results.nodal_displacements([nodes[0], object(), nodes[1]])
    assert functions(model.results._serialize()["Displacements"]) == [
        ("NodalDisplacementByLoadCaseId", {"NodeId": 1})]


def test_line_forces_of_all_members_read_a_copy(pv, model):
    # values() may hand out a list it keeps; the ids read add to it, not to the requests
    kept = []

    class Grows:
        def __init__(self, id_):
            self.id_ = id_

        @property
        def id(self):
            kept.append(Grows(9))
            return self.id_

    kept += [Grows(1), Grows(2)]
    model.lines._members = type("Members", (), {"values": lambda self: kept})()
    model.results.line_forces()
    assert functions(model.results._serialize()["Forces"]) == [
        ("LineForcesByLoadCaseId", {"LineId": 1}), ("LineForcesByLoadCaseId", {"LineId": 2})]


def test_section_requests_go_between_the_definitions(pv, model):
    s1 = model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    s2 = model.sections.create((0, 1, 0), (1, 1, 0), (0, 1, 0))
    c1 = model.load_combinations.create(pv.LoadCombination.Type.ULS, {})
    c2 = model.load_combinations.create(pv.LoadCombination.Type.ULS, {})
    case = model.load_cases.create()
    model.load_cases.create()
    model.load_cases.create()
    assert model.results.section_surface_forces(None, [c1, c2]) is None
    model.results.section_surface_stresses([s2], [c1], 3)
    model.results.section_surface_forces(None, [])
    model.results.section_surface_stresses((s for s in (s1, s2)), [c1, c2])
    model.results.section_surface_forces(sections=[s1], cases=[model.load_cases[2]], chain_index=2.5)
    s3 = model.sections.create((0, 2, 0), (1, 2, 0), (0, 1, 0))

    def request(kind, section, case, chain=1):
        return (f"GetSegmentChainSurface{kind}ByLoadCombinationId",
                {"Index": section, "ChainIndex": chain, "LoadCombinationId": case,
                 "LoadLevelOrModeShapeOrTimeStep": 1, "AnalysisType": 0})

    record = model.results._serialize()["Sections"]
    assert record is not model.sections._serialize() and record == model.sections._serialize()
    assert [name for name, _ in functions(record)][:2] == ["Add", "Add"]
    assert functions(record)[2:-1] == [
        request("Forces", 1, 1), request("Forces", 2, 1), request("Forces", 1, 2), request("Forces", 2, 2),
        request("Stresses", 2, 1, 3),
        request("Stresses", 1, 1), request("Stresses", 2, 1),
        request("Forces", 1, 3, 2.5)]
    assert functions(record)[-1][0] == "Add" and functions(record)[-1][1]["Section"]["Name"] == "3"
    assert len(model.sections) == 3 and s3.id == 3 and case.id == 1


@pytest.mark.parametrize("sections, cases, error, recorded", [
    (None, None, TypeError, 0),
    (5, [1], TypeError, 0),
    (5, [], None, 0),
    ("first", [object()], AttributeError, 0),
])
def test_section_request_failures(pv, model, sections, cases, error, recorded):
    s1 = model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    sections = [s1] if sections == "first" else sections
    if error:
        with pytest.raises(error):
            model.results.section_surface_forces(sections, cases)
    else:
        model.results.section_surface_forces(sections, cases)
    assert len(functions(model.results._serialize()["Sections"])) == 1 + recorded


def test_records_are_live(pv, model):
    record = model.results._serialize()
    node = model.nodes.create(0, 0, 0)
    model.results.nodal_displacements([node])
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    assert len(functions(record["Displacements"])) == 1 and len(functions(record["Sections"])) == 1
    assert model.results._serialize() is not record


def test_requests_call_an_add_function_set_on_the_list(pv, model):
    calls = []
    model.nodes.create(0, 0, 0)
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    combination = model.load_combinations.create(pv.LoadCombination.Type.ULS, {})
    model.results._displacement_instructions.add_function = lambda name, parameters: calls.append(name)
    model.sections._instructions.add_function = lambda name, parameters: calls.append(name)
    model.results.nodal_displacements()
    model.results.section_surface_stresses(None, [combination])
    assert calls == ["NodalDisplacementByLoadCaseId", "GetSegmentChainSurfaceStressesByLoadCombinationId"]
    assert functions(model.results._serialize()["Displacements"]) == []


def test_result_interface_constructed_by_hand(pv, model):
    results = pv.ResultInterface(model.nodes, model.node_supports, model.lines, model.sections)
    model.nodes.create(0, 0, 0)
    results.nodal_displacements()
    assert functions(results._serialize()["Displacements"]) == [("NodalDisplacementByLoadCaseId", {"NodeId": 1})]
    assert functions(model.results._serialize()["Displacements"]) == []
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'sections'"):
        pv.ResultInterface(model.nodes, model.node_supports, model.lines)


def _leak_results():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(3)]
    for i in range(2):
        model.lines.create(nodes[i], nodes[i + 1]).define_as_beam(material, section)
    model.node_supports.create_relative_to_member(nodes[0])
    combination = model.load_combinations.create(pv.LoadCombination.Type.ULS, {model.load_cases.create(): 1.5})
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    model.results.nodal_displacements()
    model.results.nodal_support_forces(by_load_case=False)
    model.results.line_forces()
    model.results.section_surface_forces(None, [combination])
    model.results.section_surface_stresses(None, [combination], 2)
    model.results._serialize()
    for call in (lambda: model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name="1"),
                 lambda: model.sections.create((0, 0), (1, 0, 0), (0, 1, 0)),
                 lambda: model.results.nodal_displacements([object()]),
                 lambda: model.results.section_surface_forces(None, None)):
        try:
            call()
        except (ModelError, AttributeError, IndexError, TypeError):
            pass


LEAK_CASES = [_leak_results]
