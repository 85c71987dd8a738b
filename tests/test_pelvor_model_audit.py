"""Pelvor model road: the member search over the current end nodes, the member type
tests, how the analysis job reads its two options and the worker's result items, and
the order in which the job's calls look up the platform names."""
import io
import types

import pytest

from kelmora.errors import ModelError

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


class Flag:
    """An option whose truth is counted."""

    def __init__(self, value, counts, key):
        self.value, self.counts, self.key = value, counts, key

    def __bool__(self):
        self.counts[self.key] += 1
        return self.value


class Recorder:
    def __init__(self, **members):
        self.members = members


@pytest.mark.parametrize("results, model_file, command, counts", [
    (True, True, "RunReturnModel", (1, 1)),
    (True, False, "Run", (2, 2)),
    (False, True, "CreateModel", (3, 1)),
    (False, False, None, (3, 1)),
])
def test_command_tests_the_options_as_and_does(pv, monkeypatch, results, model_file, command, counts):
    monkeypatch.setattr(pv, "_JobContent", Recorder)
    seen = {"results": 0, "model": 0}
    analysis = pv.PelvorAnalysis(pv.Model(), return_results=Flag(results, seen, "results"),
                                 return_model=Flag(model_file, seen, "model"))
    if command is None:
        with pytest.raises(ValueError) as refused:
            analysis._generate_job_content()
        assert refused.value.args == ("At least one of 'return_results' or 'return_model' should be True.",)
    else:
        assert analysis._generate_job_content().members["command"] == command
    assert (seen["results"], seen["model"]) == counts


@pytest.mark.parametrize("template, called", [(None, "first"), (io.BytesIO(b"t"), "second")])
def test_job_content_class_looked_up_as_the_call_reads(pv, monkeypatch, template, called):
    # Without a template the call's own argument makes the model record, so the class
    # is looked up before; with one, the record is made first and the call comes after.
    monkeypatch.setattr(pv, "_JobContent", lambda **members: "first")
    model = pv.Model()
    serialize = model._serialize

    def serialize_and_replace():
        monkeypatch.setattr(pv, "_JobContent", lambda **members: "second")
        return serialize()

    model._serialize = serialize_and_replace
    assert pv.PelvorAnalysis(model, report_template=template)._generate_job_content() == called


def test_file_class_looked_up_before_the_body_is_read(pv, monkeypatch):
    read = []

    class Body:
        def getvalue(self):
            read.append(1)
            return b"data"

    job = pv.PelvorAnalysis(pv.Model(), return_model=True)
    job._get_result_content = lambda: {"ModelFile": "entry"}
    monkeypatch.setattr(pv, "_get_file_body", lambda entry: Body())
    monkeypatch.setattr(pv, "File", object())
    with pytest.raises(AttributeError, match="from_data"):
        job.get_model_file(as_file=True)
    assert read == []
    monkeypatch.setattr(pv, "File", types.SimpleNamespace(from_data=lambda data: ("file", data)))
    assert job.get_model_file(as_file=True) == ("file", b"data") and read == [1]


class Items:
    """A result mapping as far as get_results reads it."""

    def __init__(self, *pairs):
        self.pairs = pairs

    def items(self):
        return list(self.pairs)


@pytest.mark.parametrize("pairs, expected", [
    ((["A", 1], ("ModelFile", 2), "BC"), {"A": 1, "B": "C"}),
    ((("A", 1, 2),), (ValueError, "too many values to unpack (expected 2, got 3)")),
    ((["A"],), (ValueError, "not enough values to unpack (expected 2, got 1)")),
    ((5,), (TypeError, "cannot unpack non-iterable int object")),
])
def test_results_unpack_each_item_as_a_loop_does(pv, pairs, expected):
    job = pv.PelvorAnalysis(pv.Model())
    job._get_result_content = lambda: Items(*pairs)
    if isinstance(expected, dict):
        assert job.get_results() == expected
    else:
        with pytest.raises(expected[0]) as refused:
            job.get_results()
        assert str(refused.value) == expected[1]


def _leak_results_of_pairs():
    import kelmora.external.pelvor as pv
    job = pv.PelvorAnalysis(pv.Model())
    for pairs in ((["A", 1], "BC"), (("A", 1, 2),), ([],)):
        job._get_result_content = lambda: Items(*pairs)
        try:
            job.get_results()
        except ValueError:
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


LEAK_CASES = [_leak_reassigned_search, _leak_results_of_pairs]
