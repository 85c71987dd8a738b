"""Reference checks of large models, lists changed from outside, refused creations taken back, and keyword
defaults replaced on a creation method."""
import random

import pytest

from model_world import MATERIAL
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

PS = o.PointSupport
NODE = "Node not defined in current model"


def support(m, node):
    return m.create_point_support(None, node, PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6, PS.CSys.GLOBAL)


def accepted(m, node):
    try:
        support(m, node)
    except ValueError as refused:
        assert str(refused) == NODE
        return False
    return True


def test_many_nodes_in_any_order():
    m, other = struva.Model(), struva.Model()
    nodes = [m.create_node(f"N{i}", float(i), 0.0, 0.0) for i in range(3000)]
    strangers = [other.create_node(f"N{i}", float(i), 0.0, 0.0) for i in range(300)]
    picks = random.Random(7).sample(nodes + strangers, 1200)
    assert [accepted(m, n) for n in picks] == [n in nodes for n in picks]
    assert len(m.point_supports) == sum(n in nodes for n in picks)


def test_changes_from_outside():
    m = struva.Model()
    nodes = [m.create_node(None, 0.0, 0.0, float(i)) for i in range(500)]
    gone = m._nodes[100:200]
    del m._nodes[100:200]
    assert not any(accepted(m, n) for n in gone[::7])
    assert all(accepted(m, n) for n in nodes[:100:9] + nodes[200::9])
    m._nodes.insert(0, gone[0])      # every position moves by one
    assert accepted(m, gone[0]) and accepted(m, nodes[0]) and accepted(m, nodes[-1])
    m._nodes[1] = gone[1]            # same length, one item replaced in place
    assert accepted(m, gone[1]) and not accepted(m, nodes[0])
    m._nodes = list(reversed(m._nodes))  # another list object
    assert accepted(m, nodes[-1]) and accepted(m, gone[1])
    m._nodes.clear()
    assert not accepted(m, nodes[-1])
    created = m.create_node("again", 0.0, 0.0, 0.0)
    assert created.object_id == 1 and accepted(m, created) and not accepted(m, nodes[5])


class Twin:
    """Equal to every object: the host's containment test finds it in any list that is not empty."""

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


def test_equality_of_its_own_is_left_to_the_host():
    m = struva.Model()
    m.create_node("N", 0.0, 0.0, 0.0)
    assert accepted(m, Twin())
    m._nodes.append(Twin())
    assert accepted(m, m.create_node("M", 1.0, 0.0, 0.0))


class Logged(o.Node):
    """A node whose equality is code of its own: it logs every comparison."""

    log = []

    def __eq__(self, other):
        Logged.log.append((self.name, getattr(other, "name", other)))
        return NotImplemented

    __hash__ = o.Node.__hash__


def logged_eq(self, other):
    Logged.log.append((self.name, getattr(other, "name", other)))
    return NotImplemented


def own_eq_first(m, nodes, mp):
    m._nodes[0] = Logged(1, "own", 0.0, 0.0, 0.0)  # same length: replaced in place


def own_eq_in_the_middle(m, nodes, mp):
    m._nodes[5] = Logged(1, "own", 0.0, 0.0, 0.0)


def class_assigned(m, nodes, mp):
    nodes[3].__class__ = Logged


def class_given_eq(m, nodes, mp):
    mp.setattr(o.Node, "__eq__", logged_eq, raising=False)


def swapped(m, nodes, mp):
    m._nodes[2], m._nodes[8] = m._nodes[8], m._nodes[2]  # same items, other places
    m._nodes[4].__class__ = Logged


def last_replaced_by_its_twin(m, nodes, mp):
    m._nodes[-1] = Logged(1, "own", 0.0, 0.0, 0.0)


@pytest.mark.parametrize("change", [own_eq_first, own_eq_in_the_middle, class_assigned, class_given_eq, swapped,
                                    last_replaced_by_its_twin])
@pytest.mark.parametrize("warm", [0, 1, 6])
@pytest.mark.parametrize("size", [12, 700])  # scanned, and indexed
def test_reference_checks_call_what_the_host_scan_calls(monkeypatch, change, warm, size):
    # The same checks once through the model and once as `node in list` in Python:
    # the same answers and the same equality calls, in the same order.
    m = struva.Model()
    nodes = [m.create_node(f"N{i}", float(i), 0.0, 0.0) for i in range(size)]
    for n in nodes[:warm] + nodes[-warm:]:
        accepted(m, n)
    with monkeypatch.context() as mp:
        change(m, nodes, mp)
        for probe in (nodes[9], nodes[1], nodes[-2], nodes[-1], struva.Model().create_node("x", 0.0, 0.0, 0.0)):
            Logged.log = []
            ours = accepted(m, probe)
            ours_log, Logged.log = Logged.log, []
            plain = probe in m._nodes
            assert (ours, ours_log) == (plain, Logged.log)
            if ours:
                m._point_supports.pop()


def test_refused_circular_planes_leave_the_nodes_as_they_were():
    m = struva.Model()
    nodes = []
    for i in range(400):
        nodes.append(m.create_node(f"C{i}", float(i), 0.0, 0.0))
        if i % 3 == 0:
            with pytest.raises(ValueError):
                m.create_circular_plane(nodes[-1], 1.0, 0.2, material=MATERIAL, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
    assert m.nodes == tuple(nodes)
    assert all(accepted(m, n) for n in nodes)
    assert [n.object_id for n in m.nodes] == list(range(1, 401))


def test_replaced_keyword_defaults(monkeypatch):
    method = struva.Model.create_point_support_on_beam
    m = struva.Model()
    n1, n2 = m.create_node("a", 0.0, 0.0, 0.0), m.create_node("b", 1.0, 0.0, 0.0)
    beam = m.create_beam(n1, n2, m.create_rectangular_cross_section("R", MATERIAL, 0.1, 0.2))
    defaults = dict(method.__kwdefaults__)
    # Equal names that are not the interned ones, in another order, with one key the method does not take.
    replaced = {"".join(["default", "_size"]): 0.5, "unknown": 1}
    replaced.update((k, v) for k, v in reversed(defaults.items()) if k not in ("name", "default_size"))
    replaced["".join(["na", "me"])] = "given"
    monkeypatch.setattr(method, "__kwdefaults__", replaced)
    made = m.create_point_support_on_beam(beam)
    assert (made.name, made._serialize()["PointSupportLine"]["default_size"]) == ("given", 0.5)
    del replaced["c_sys"]
    with pytest.raises(TypeError, match=r"missing 1 required keyword-only argument: 'c_sys'"):
        m.create_point_support_on_beam(beam)
    assert m.create_point_support_on_beam(beam, c_sys=None).object_id == 2


def small_model_changed_from_outside():
    m = struva.Model()
    nodes = [m.create_node(f"N{i}", 0.0, 0.0, float(i)) for i in range(20)]
    del m._nodes[5:10]
    m._nodes.insert(0, nodes[7])
    for n in nodes:
        accepted(m, n)
    try:
        m.create_circular_plane(nodes[0], 1.0, 0.2, material=MATERIAL, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
    except ValueError:
        pass


LEAK_CASES = [small_model_changed_from_outside]


class GrowsLayers:
    """A value whose comparison adds a layer to the model it is tested against."""

    def __init__(self, m):
        self.m = m

    def __eq__(self, other):
        self.m._layers[f"grown{len(self.m._layers)}"] = other
        return False

    __hash__ = object.__hash__


def test_layer_check_walks_the_layer_mapping_as_it_changes():
    def run(check):
        m = struva.Model()
        m.create_layer("a")
        m.create_layer("b")
        try:
            return ("ok", check(m, GrowsLayers(m)))
        except RuntimeError as e:
            return ("raised", str(e))

    def ours(m, layer):
        n1, n2 = m.create_node("a", 0.0, 0.0, 0.0), m.create_node("b", 1.0, 0.0, 0.0)
        cs = m.create_rectangular_cross_section("R", MATERIAL, 0.1, 0.2)
        return m.create_beam(n1, n2, cs, layer=layer) is not None

    assert run(ours) == run(lambda m, layer: layer in m._layers.values()) == (
        "raised", "dictionary changed size during iteration")
