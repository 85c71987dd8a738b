"""Pelvor node and line support interfaces."""
import enum
import types

import pytest

from kelmora.errors import ModelError
from pelvor_shared import functions

AXES = ("x", "y", "z", "xx", "yy", "zz")


@pytest.fixture
def model(pv):
    return pv.Model()


def frame(pv, model, count=2):
    """A chain of `count` beams along x; returns nodes, lines and members."""
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(count + 1)]
    lines = [model.lines.create(nodes[i], nodes[i + 1]) for i in range(count)]
    members = [line.define_as_beam(material, section) for line in lines]
    return nodes, lines, members


def nodal(node_id, beam_id, stiffness=(0.0,) * 6, nonlinearity=(0,) * 6, resistance=(0.0,) * 6):
    return ("AddNodalBeamRelative", {
        "Stiffnesses": dict(zip(AXES, stiffness)), "NonLinearity": dict(zip(AXES, nonlinearity)),
        "Resistances": dict(zip(AXES, resistance)), "NodeId": node_id, "BeamId": beam_id})


# ----- node supports ---------------------------------------------------------------

def test_node_support_with_defaults(pv, model):
    nodes, lines, _ = frame(pv, model)
    support = model.node_supports.create_relative_to_member(nodes[0])
    assert type(support) is pv.NodeSupport and support.id == 1
    assert model.node_supports._serialize() == {"Functions": [nodal(1, 1)], "Properties": []}
    record = functions(model.node_supports)[0][1]
    assert [type(v) for v in record["NonLinearity"].values()] == [int] * 6
    assert [type(v) for v in [*record["Stiffnesses"].values(), *record["Resistances"].values()]] == [float] * 12


def test_node_support_with_every_value(pv, model):
    nodes, _, _ = frame(pv, model)
    NL = pv.LineSupport.NonLinearity
    values = {f"stiffness_{a}": i + 1 for i, a in enumerate(AXES)}
    values |= {f"resistance_{a}": (i + 1) / 10 for i, a in enumerate(AXES)}
    values |= {f"non_linearity_{a}": m for a, m in zip(AXES, [NL.TENSION_ONLY, NL.COMPRESSION_ONLY] * 3)}
    model.node_supports.create_relative_to_member(node=nodes[2], **values)
    assert functions(model.node_supports) == [
        nodal(3, 2, (1, 2, 3, 4, 5, 6), (1, 2) * 3, (0.1, 0.2, 0.3, 0.4, 0.5, 0.6))]


def test_node_supports_are_numbered_and_held(pv, model):
    nodes, _, _ = frame(pv, model)
    first = model.node_supports.create_relative_to_member(nodes[0])
    with pytest.raises(ModelError):
        model.node_supports.create_relative_to_member(nodes[1])
    second = model.node_supports.create_relative_to_member(nodes[0], stiffness_z=1e10)
    third = model.node_supports.create_relative_to_member(nodes[2])
    assert [s.id for s in (first, second, third)] == [1, 2, 3]
    assert len(model.node_supports) == 3 and list(model.node_supports) == [first, second, third]
    assert model.node_supports[0] is first and model.node_supports[-1] is third
    assert model.node_supports[1:] == [second, third] and second in model.node_supports
    assert [f[1]["NodeId"] for f in functions(model.node_supports)] == [1, 1, 3]
    assert [f[1]["BeamId"] for f in functions(model.node_supports)] == [1, 1, 2]


@pytest.mark.parametrize("case, message", [
    ("no members", "node is not part of a member (line)"),
    ("line only", "node is not part of a member (line)"),
    ("same place", "node is not part of a member (line)"),
    ("joint", "cannot create a nodal support on a node that is part of 2 or more members"),
    ("closed line", "cannot create a nodal support on a node that is part of 2 or more members"),
])
def test_node_support_search_refusals(pv, model, case, message):
    if case == "no members":
        node = model.nodes.create(0.0, 0.0, 0.0)
    elif case == "line only":
        node = model.nodes.create(0.0, 0.0, 0.0)
        model.lines.create(node, model.nodes.create(1.0, 0.0, 0.0))
    elif case == "same place":
        frame(pv, model)
        node = model.nodes.create(0.0, 0.0, 0.0)
    elif case == "joint":
        node = frame(pv, model)[0][1]
    else:
        nodes, _, _ = frame(pv, model, 1)
        material, section = model.materials[0], model.cross_sections[0]
        model.lines.create(nodes[0], nodes[0]).define_as_beam(material, section)
        node = nodes[0]
    with pytest.raises(ModelError) as caught:
        model.node_supports.create_relative_to_member(node, stiffness_x=1.0)
    assert str(caught.value) == message
    assert len(model.node_supports) == 0 and functions(model.node_supports) == []


@pytest.mark.parametrize("first_searches", [1, 20])  # member by member, then from the index
def test_find_node_member(pv, model, first_searches):
    nodes, lines, members = frame(pv, model, 3)
    for _ in range(first_searches):
        assert model.node_supports._find_node_member(nodes[0]) is members[0]
    assert model.node_supports._find_node_member(nodes[3]) is members[2]
    # A line defined again keeps its place, with its new member.
    again = lines[0].define_as_beam(model.materials[0], model.cross_sections[0])
    assert model.node_supports._find_node_member(nodes[0]) is again


@pytest.mark.parametrize("first_searches", [1, 20])
def test_find_node_member_follows_the_mapping(pv, model, first_searches):
    nodes, lines, members = frame(pv, model, 3)
    search = model.node_supports._find_node_member
    for _ in range(first_searches):
        assert search(nodes[3]) is members[2]
    rib = pv.Member(lines[2], pv.Member._Type.RIB)
    model.lines._members[lines[2].id] = rib
    assert search(nodes[3]) is rib
    del model.lines._members[lines[2].id]
    with pytest.raises(ModelError, match=r"^node is not part of a member \(line\)$"):
        search(nodes[3])
    model.lines._members.clear()
    with pytest.raises(ModelError):
        search(nodes[0])
    model.lines._members.update({1: members[0], 2: members[1]})
    assert search(nodes[0]) is members[0]
    with pytest.raises(ModelError, match="2 or more members"):
        search(nodes[1])


def test_find_node_member_by_equality(pv, model):
    class Alike:
        """Equal to every node at the same x."""
        def __init__(self, x):
            self.x = x

        def __eq__(self, other):
            return getattr(other, "x", None) == self.x

        __hash__ = None

    nodes, _, members = frame(pv, model, 2)
    assert model.node_supports._find_node_member(Alike(0.0)) is members[0]
    with pytest.raises(ModelError, match="2 or more members"):
        model.node_supports._find_node_member(Alike(1.0))
    model.lines._members = list(model.lines._members.items())  # no mapping: the host's error
    with pytest.raises(AttributeError):
        model.node_supports._find_node_member(nodes[0])


@pytest.mark.parametrize("change, found", [
    ("clear", IndexError),  # the search reads the members, then takes the found one from the emptied list
    ("append", 1),  # the member added while the list is read is read too
])
def test_find_node_member_over_a_list_changed_while_read(pv, model, change, found):
    nodes, lines, _ = frame(pv, model, 3)
    handed_out = []

    class Beam:
        def __init__(self, line, act=lambda: None):
            self.line, self.act = line, act

        @property
        def _line(self):
            self.act()
            return self.line

    later = Beam(lines[2])
    # The first member's line is read for each of its two end nodes: the member is added once.
    add_once = lambda: later in handed_out or handed_out.append(later)  # noqa: E731
    handed_out += [Beam(lines[0], handed_out.clear if change == "clear" else add_once), Beam(lines[1])]
    model.lines._members = types.SimpleNamespace(values=lambda: handed_out)
    if found is IndexError:
        with pytest.raises(IndexError):
            model.node_supports._find_node_member(nodes[0])
    else:
        assert model.node_supports._find_node_member(nodes[3]) is later


def test_find_node_member_of_members_made_elsewhere(pv, model):
    class Beam:
        """A member whose line is chosen when it is read."""
        def __init__(self, lines):
            self.lines = lines

        @property
        def _line(self):
            return self.lines[0]

    nodes, lines, _ = frame(pv, model, 2)
    beam = Beam([lines[0]])
    model.lines._members.clear()
    model.lines._members[1] = beam
    assert model.node_supports._find_node_member(nodes[0]) is beam
    beam.lines[0] = lines[1]
    assert model.node_supports._find_node_member(nodes[2]) is beam
    with pytest.raises(ModelError, match=r"member \(line\)"):
        model.node_supports._find_node_member(nodes[0])


NOT_PART = "node is not part of a member (line)"
TWO_MEMBERS = "cannot create a nodal support on a node that is part of 2 or more members"


def beams(pv, model, pairs):
    """Nodes 0..3 and one beam per (start, end) pair of node positions."""
    material = model.materials.add_from_catalog("C12/15", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.1, 0.1)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    lines = [model.lines.create(nodes[a], nodes[b]) for a, b in pairs]
    return nodes, lines, [line.define_as_beam(material, section) for line in lines]


def outcome(search, node):
    try:
        return search(node)
    except ModelError as e:
        return e.args
    except AttributeError:
        return AttributeError


# Each change is made after a first search; the next searches see the current attributes.
@pytest.mark.parametrize("change, answers", [
    ("nothing", {0: 0, 1: 0, 2: 1, 3: 1}),
    ("end node", {0: 0, 1: (NOT_PART,), 2: (TWO_MEMBERS,), 3: 1}),
    ("start node by the mapping", {0: (NOT_PART,), 1: 0, 2: 1, 3: (TWO_MEMBERS,)}),
    ("line of the member", {0: (TWO_MEMBERS,), 1: (TWO_MEMBERS,), 2: (NOT_PART,), 3: (NOT_PART,)}),
    ("deleted start node", {0: AttributeError, 1: AttributeError}),
    ("line attributes replaced", {0: (NOT_PART,), 1: 0, 2: 1, 3: (TWO_MEMBERS,)}),
    ("member attributes replaced", {0: (TWO_MEMBERS,), 1: (TWO_MEMBERS,), 2: (NOT_PART,), 3: (NOT_PART,)}),
    ("unrelated attribute", {0: 0, 1: 0, 2: 1, 3: 1}),
])
# Few first searches go member by member; after many, the search answers from its index.
@pytest.mark.parametrize("first_searches", [1, 12])
def test_member_search_reads_the_current_end_nodes(pv, change, answers, first_searches):
    model = pv.Model()
    nodes, lines, members = beams(pv, model, [(0, 1), (2, 3)])
    search = model.node_supports._find_node_member
    for _ in range(first_searches):
        assert search(nodes[1]) is members[0]
    if change == "end node":
        lines[0]._node2 = nodes[2]
    elif change == "start node by the mapping":
        vars(lines[0]).update(_node1=nodes[3])
    elif change == "line of the member":
        members[1]._line = lines[0]
    elif change == "line attributes replaced":
        lines[0].__dict__ = {**vars(lines[0]), "_node1": nodes[3]}
    elif change == "member attributes replaced":
        members[1].__dict__ = {**vars(members[1]), "_line": lines[0]}
    elif change == "deleted start node":
        del lines[0]._node1
    elif change == "unrelated attribute":
        lines[0].colour = "red"
    got = {n: outcome(search, nodes[n]) for n in answers}
    assert got == {n: members[a] if type(a) is int else a for n, a in answers.items()}


def test_support_follows_a_reassigned_node(pv):
    model = pv.Model()
    nodes, lines, members = beams(pv, model, [(0, 1), (2, 3)])
    model.node_supports.create_relative_to_member(nodes[1])
    lines[1]._node1 = nodes[1]
    with pytest.raises(ModelError) as refused:
        model.node_supports.create_relative_to_member(nodes[1])
    assert refused.value.args == (TWO_MEMBERS,)
    lines[1]._node1 = nodes[2]
    support = model.node_supports.create_relative_to_member(nodes[1])
    assert support.id == 2 and len(model.node_supports._serialize()["Functions"]) == 2


def test_node_support_sees_members_defined_later(pv, model):
    node = model.nodes.create(0.0, 0.0, 0.0)
    line = model.lines.create(node, model.nodes.create(0.0, 0.0, 3.0))
    with pytest.raises(ModelError):
        model.node_supports.create_relative_to_member(node)
    line.define_as_beam(model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE),
                        model.cross_sections.create_rectangular(0.1, 0.1))
    assert model.node_supports.create_relative_to_member(node).id == 1


def test_node_support_on_a_rib(pv, model):
    nodes, lines, _ = frame(pv, model, 1)
    model.lines._members[lines[0].id] = pv.Member(lines[0], pv.Member._Type.RIB)
    assert model.node_supports.create_relative_to_member(nodes[1]).id == 1
    assert functions(model.node_supports) == [nodal(2, 1)]


def test_node_support_on_a_member_of_another_kind(pv, model):
    class Kind:
        pass
    nodes, lines, _ = frame(pv, model, 1)
    model.lines._members[lines[0].id] = pv.Member(lines[0], Kind())
    with pytest.raises(ModelError) as caught:
        model.node_supports.create_relative_to_member(nodes[1])
    assert str(caught.value) == "node is not part of a member of one of following types: (beam, rib)"
    assert functions(model.node_supports) == []


def test_node_support_non_linearity_without_value(pv, model):
    nodes, _, _ = frame(pv, model)
    with pytest.raises(AttributeError):
        model.node_supports.create_relative_to_member(nodes[0], non_linearity_zz=0)
    assert functions(model.node_supports) == [] and len(model.node_supports) == 0


def test_node_support_keywords_only(pv, model):
    nodes, _, _ = frame(pv, model)
    with pytest.raises(TypeError, match=r"takes 2 positional arguments but 3 were given"):
        model.node_supports.create_relative_to_member(nodes[0], 1.0)
    with pytest.raises(TypeError, match="unexpected keyword argument 'stiffness_q'"):
        model.node_supports.create_relative_to_member(nodes[0], stiffness_q=1.0)


def test_node_support_interface_holds_the_model_lines(pv, model):
    assert model.node_supports._lines is model.lines
    interface = pv.NodeSupportInterface(model.lines)
    assert interface._lines is model.lines and len(interface) == 0 and interface._serialize() == {
        "Functions": [], "Properties": []}


# ----- line supports -------------------------------------------------------------------

def elastic(beam, k, nonlinearity=(0, 0, 0), resistance=(0.0, 0.0, 0.0)):
    return ("AddBeamElasticFoundation", {
        "BeamId": beam, "StiffnessesXYZ": dict(zip("xyz", k)), "NonLinearityXYZ": dict(zip("xyz", nonlinearity)),
        "ResistancesXYZ": dict(zip("xyz", resistance))})


def test_line_support_with_defaults(pv, model):
    _, _, members = frame(pv, model)
    support = model.line_supports.create_on_member(members[1], 1e3, 2e3, 3)
    assert type(support) is pv.LineSupport and support.id == 1
    assert model.line_supports._serialize() == {"Functions": [elastic(2, (1e3, 2e3, 3))], "Properties": []}
    record = functions(model.line_supports)[0][1]
    assert [type(v) for v in record["NonLinearityXYZ"].values()] == [int] * 3
    assert [type(v) for v in record["ResistancesXYZ"].values()] == [float] * 3


def test_line_support_with_every_value(pv, model):
    _, _, members = frame(pv, model)
    NL = pv.LineSupport.NonLinearity
    model.line_supports.create_on_member(
        k_z=3, k_y=2, k_x=1, member=members[0], non_linearity_x=NL.COMPRESSION_ONLY,
        non_linearity_y=NL.TENSION_ONLY, non_linearity_z=NL.LINEAR, resistance_fx=4, resistance_fy=5.0,
        resistance_fz=6)
    assert functions(model.line_supports) == [elastic(1, (1, 2, 3), (2, 1, 0), (4, 5.0, 6))]


def test_options_read_value_as_the_enumeration_gives_it(pv, model):
    class Read(enum.Enum):
        """Members whose `value` this class's own attribute look-up answers."""
        ONE = 1

        def __getattribute__(self, name):
            return "own" if name == "value" else super().__getattribute__(name)

    nodes, _, members = frame(pv, model)
    model.line_supports.create_on_member(members[0], 1, 1, 1, non_linearity_y=Read.ONE)
    model.node_supports.create_relative_to_member(nodes[0], non_linearity_zz=Read.ONE)
    assert functions(model.line_supports)[0][1]["NonLinearityXYZ"] == {"x": 0, "y": "own", "z": 0}
    assert functions(model.node_supports)[0][1]["NonLinearity"]["zz"] == "own"


def test_line_supports_numbered_apart_from_node_supports(pv, model):
    nodes, _, members = frame(pv, model)
    model.node_supports.create_relative_to_member(nodes[0])
    model.node_supports.create_relative_to_member(nodes[2])
    first = model.line_supports.create_on_member(members[0], 1, 1, 1)
    rib = pv.Member(members[0]._line, pv.Member._Type.RIB)
    with pytest.raises(ModelError) as caught:
        model.line_supports.create_on_member(rib, 1, 1, 1)
    assert str(caught.value) == "member must be of type 'beam'"
    second = model.line_supports.create_on_member(members[0], 2, 2, 2)
    assert (first.id, second.id) == (1, 2)
    assert list(model.line_supports) == [first, second] and model.line_supports[0] is first
    assert len(model.line_supports) == 2 and len(functions(model.line_supports)) == 2


@pytest.mark.parametrize("member, options, error", [
    (object(), {}, AttributeError),
    ("beam", {"non_linearity_y": 1}, AttributeError),
])
def test_refused_line_support_records_nothing(pv, model, member, options, error):
    _, _, members = frame(pv, model)
    with pytest.raises(error):
        model.line_supports.create_on_member(members[0] if member == "beam" else member, 1, 1, 1, **options)
    assert len(model.line_supports) == 0 and functions(model.line_supports) == []


def test_line_support_stiffnesses_are_required(pv, model):
    _, _, members = frame(pv, model)
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'k_z'"):
        model.line_supports.create_on_member(members[0], 1, 1)
    with pytest.raises(TypeError, match=r"takes 5 positional arguments but 6 were given"):
        model.line_supports.create_on_member(members[0], 1, 1, 1, pv.LineSupport.NonLinearity.LINEAR)


class SaysEqualByNe:
    """A type value that `!=` finds equal to everything while `==` finds it equal to nothing."""

    def __eq__(self, other):
        return False

    def __ne__(self, other):
        return False

    __hash__ = object.__hash__


def test_member_types_are_tested_with_ne(pv):
    model = pv.Model()
    nodes, _, members = beams(pv, model, [(0, 1)])
    members[0]._type = SaysEqualByNe()
    assert model.node_supports.create_relative_to_member(nodes[0]).id == 1
    stub = types.SimpleNamespace(_type=SaysEqualByNe(), id=7)
    assert model.line_supports.create_on_member(stub, 1, 2, 3).id == 1
    assert model.line_supports._serialize()["Functions"][0][1]["BeamId"] == 7


def _leak_supports():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(3)]
    members = [model.lines.create(nodes[i], nodes[i + 1]).define_as_beam(material, section) for i in range(2)]
    model.node_supports.create_relative_to_member(nodes[0], stiffness_x=1.0)
    model.line_supports.create_on_member(members[1], 1.0, 2.0, 3.0, resistance_fz=1.0)
    for call in (lambda: model.node_supports.create_relative_to_member(nodes[1]),
                 lambda: model.node_supports.create_relative_to_member(model.nodes.create(9, 9, 9)),
                 lambda: model.node_supports.create_relative_to_member(nodes[2], non_linearity_x=0),
                 lambda: model.line_supports.create_on_member(pv.Member(members[0]._line, pv.Member._Type.RIB),
                                                              1, 1, 1)):
        try:
            call()
        except (ModelError, AttributeError):
            pass


def _leak_changing_values():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    nodes, lines, members = frame(pv, model, 2)
    handed_out = []
    handed_out += [types.SimpleNamespace(_line=lines[0]), members[1]]
    model.lines._members = types.SimpleNamespace(values=lambda: handed_out)
    model.node_supports._find_node_member(nodes[0])

    class Clears:
        @property
        def _line(self):
            handed_out.clear()
            return lines[0]

    handed_out[:] = [Clears(), members[1]]
    try:
        model.node_supports._find_node_member(nodes[0])
    except IndexError:
        pass


def _leak_reassigned_search():
    import kelmora.external.pelvor as pv
    model = pv.Model()
    nodes, lines, _ = beams(pv, model, [(0, 1), (2, 3)])
    model.node_supports.create_relative_to_member(nodes[1])
    lines[0]._node2 = nodes[2]
    try:
        model.node_supports.create_relative_to_member(nodes[2])
    except ModelError:
        pass


LEAK_CASES = [_leak_supports, _leak_changing_values, _leak_reassigned_search]
