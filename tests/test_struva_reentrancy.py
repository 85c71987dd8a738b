"""The struva model module while user code runs in the middle of its work: callbacks
that reach, through the collector, the containers it is working with, read them
and change them. Every answer is the one that the same steps written in Python give;
none of them may read freed memory or a half-made container (the whole suite also
runs under AddressSanitizer)."""

import gc
import json
import types
import weakref
import xml.etree.ElementTree as ET

import pytest

from hostile import walk
from kelmora import _local
from kelmora.geometry import Vector
from kelmora.external.struva import object as o
from kelmora.external.struva import struva
from kelmora.external.struva.struva import Model, OutputFileParser

NS = _local.STRUVA_XML_NS
MATERIAL = o.Material(1, "C30/37")


def outcome(call):
    """What a call gives: ("ok", result) or ("raised", type, text)."""
    try:
        return ("ok", call())
    except Exception as e:  # noqa: BLE001 - any outcome is compared
        return ("raised", type(e), str(e))


# ----- the model document ---------------------------------------------------------------------

def encoder_road(model):
    """The document as the encoder itself makes it: the module's `json` replaced by
    another module with the same dumps and loads."""
    twin = types.ModuleType("json")
    twin.dumps, twin.loads = json.dumps, json.loads
    saved = struva.json
    struva.json = twin
    try:
        return outcome(model._serialize)
    finally:
        struva.json = saved


def holders(obj, kind):
    """The lists or dicts that hold obj; not the encoder's own markers (keyed by ids)."""
    return [r for r in gc.get_referrers(obj) if type(r) is kind and not (kind is dict and any(type(k) is int for k in r))]


class Clears:
    """A model object whose _serialize() empties every dict or list that holds it."""

    def __init__(self, kind, value=1):
        self.kind, self.value = kind, value

    def _serialize(self):
        for r in holders(self, self.kind):
            r.clear()
        return self.value


class Adds:
    """A model object whose _serialize() adds items to every dict or list that holds it."""

    def __init__(self, value=2):
        self.value = value

    def _serialize(self):
        for r in holders(self, dict):
            r["added" + str(len(r))] = "late"
        for r in holders(self, list):
            r.append("late")
        return self.value


class Reads:
    """A model object whose _serialize() reads every container the collector knows."""

    def _serialize(self):
        walk()
        return {"seen": [1.5, {"deep": (1, 2)}]}


class Returns:
    """A model object whose _serialize() returns a new container holding `make()`."""

    def __init__(self, make):
        self.make = make

    def _serialize(self):
        return self.make()


def key(n):
    return "k" + "ey" + str(n)  # a text made at run time, held by nobody else


FORMS = {
    # the mapping that a _serialize() just returned, emptied while its first value is made
    "dict cleared": lambda: Returns(lambda: {key(1): Clears(dict), key(2): Clears(dict)}),
    "dict cleared at the end": lambda: Returns(lambda: {key(1): 5, key(2): Clears(dict)}),
    "list cleared": lambda: Returns(lambda: [Clears(list), Clears(list), 3]),
    "nested dict cleared": lambda: Returns(lambda: {key(1): [{key(2): Clears(dict), key(3): 4}], key(4): 5}),
    "dict grows": lambda: Returns(lambda: {key(1): Adds(), key(2): 7}),
    "list grows": lambda: Returns(lambda: [Adds(), 8]),
    "reader": lambda: Returns(lambda: {key(1): Reads(), key(2): [Reads(), (Reads(), 9)]}),
    "deep reader": lambda: Returns(lambda: [[[{key(1): Reads()}]]]),
}


@pytest.mark.parametrize("form", FORMS, ids=list(FORMS))
def test_document_while_serialize_methods_change_what_holds_them(form):
    m = Model()
    m._nodes.append(FORMS[form]())
    ours = outcome(m._serialize)
    m = Model()
    m._nodes.append(FORMS[form]())
    assert ours == encoder_road(m)


def test_document_of_a_mapping_emptied_by_its_own_values():
    m = Model()

    class Inner:
        def _serialize(self):
            for r in gc.get_referrers(self):
                if type(r) is dict and key(1) in r:
                    r.clear()
            return 1

    class Outer:
        def _serialize(self):
            return {key(1): Inner(), key(2): Inner()}

    m._nodes.append(Outer())
    nodes = m._serialize()["nodes"]
    assert nodes == [{"key1": 1}]
    assert [type(k) for k in nodes[0]] == [str]


def test_document_leaves_what_serialize_returned_unchanged():
    kept = {}

    class Keeps:
        def _serialize(self):
            form = {"a": Returns(lambda: {"b": float("inf"), "c": (1, 2)}), "d": [Returns(lambda: 3)]}
            kept["form"] = [form]  # held only by a list the collector can show
            return form

    m = Model()
    m._nodes.append(Keeps())
    doc = m._serialize()
    assert doc["nodes"] == [{"a": {"b": float("inf"), "c": [1, 2]}, "d": [3]}]
    form = kept["form"][0]
    assert type(form["a"]) is Returns and type(form["d"][0]) is Returns


# ----- the output reader ------------------------------------------------------------------------

_MARKERS = []  # weak references to every Marker made


class Marker:
    """A cell value that the collector tracks, so that the row mapping is found through it."""

    def __init__(self, text):
        self.text = text
        _MARKERS.append(weakref.ref(self))

    def __eq__(self, other):
        return type(other) is Marker and other.text == self.text

    __hash__ = None

    def __repr__(self):
        return f"Marker({self.text!r})"


class Cell:
    def __init__(self, tag, **attrib):
        self.tag, self.attrib = tag, attrib

    def get(self, name, default=None):
        return self.attrib.get(name, default)


class Element:
    """An element as the reader walks it: find, findall and its cells."""

    def __init__(self, head, rows):
        self.head, self.rows = head, rows

    def find(self, path, namespaces=None):
        return self.head

    def findall(self, path, namespaces=None):
        return self.rows


def element(columns=("Name", "Rz"), rows=(("S1", "1.5"), ("S2", "-2"))):
    head = [Cell(f"{{{NS}}}h{i}", t=c) for i, c in enumerate(columns)]
    body = [[Cell(f"{{{NS}}}p{i}", v=Marker(v)) for i, v in enumerate(r)] for r in rows]
    return Element(head, body)


def plain_result_element_to_dict(cls, element, cast):
    """The row building written in Python, step for step."""
    header = element.find("struva:h", cls._NS)
    headers = {}
    for child in header:
        title = child.get("t")
        headers[cls._tag_without_ns(child).replace("h", "p")] = title
    result = {}
    for child in header:
        result[cast(str, child.get("t"))] = []
    for row in element.findall("struva:row", cls._NS):
        row_dict = {k: None for k in headers}
        for child in row:
            row_dict[cls._tag_without_ns(child)] = child.get("v")
        for k, value in row_dict.items():
            result[cast(str, headers[k])].append(value)
    return result


def row_dicts():
    """The small mappings that hold a Marker, found through the collector."""
    _MARKERS[:] = [w for w in _MARKERS if w() is not None]
    markers = [m for m in (w() for w in _MARKERS) if m is not None]
    return [r for r in gc.get_referrers(*markers)
            if type(r) is dict and any(type(v) is Marker for v in r.values()) and len(r) <= 3]


def emptying_cast(at, read=True):
    calls = []

    def cast(kind, value):
        calls.append(value)
        if len(calls) == at:
            for r in row_dicts():
                r.clear()
            if read:
                walk()
        return value
    return cast


def growing_cast(at):
    calls = []

    def cast(kind, value):
        calls.append(value)
        if len(calls) == at:
            for r in row_dicts():
                r["p9"] = Marker("late")
                del r["p9"]
                r.pop(next(iter(r)))
                r["p0"] = Marker("back")
        return value
    return cast


def run_ours(el, cast, monkeypatch):
    with monkeypatch.context() as mp:
        mp.setattr(struva, "cast", cast)
        return outcome(lambda: OutputFileParser._result_element_to_dict(el))


@pytest.mark.parametrize("make_cast", [emptying_cast, growing_cast])
@pytest.mark.parametrize("at", range(1, 9))
def test_row_building_when_cast_changes_the_row(monkeypatch, make_cast, at):
    ours = run_ours(element(), make_cast(at), monkeypatch)
    plain = outcome(lambda: plain_result_element_to_dict(OutputFileParser, element(), make_cast(at)))
    assert ours == plain


def test_a_row_emptied_while_its_values_are_added(monkeypatch):
    # The two header casts come first, then one per value of each row.
    ours = run_ours(element(), emptying_cast(3), monkeypatch)
    assert ours == ("raised", RuntimeError, "dictionary changed size during iteration")


class Key:
    """A column key whose hash runs code: at the n-th hash it empties every dict holding a Key."""

    count = 0
    at = None

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return type(other) is Key and other.text == self.text

    def __hash__(self):
        Key.count += 1
        if Key.count == Key.at:
            for r in gc.get_objects():
                if type(r) is dict and any(type(k) is Key for k in r):
                    r.clear()
            walk()
        return hash(self.text)

    def replace(self, old, new):
        return Key(self.text.replace(old, new))

    def __repr__(self):
        return f"Key({self.text!r})"


class KeyedParser(OutputFileParser):
    @staticmethod
    def _tag_without_ns(elem):
        return Key(elem.tag.rpartition("}")[2])


@pytest.mark.parametrize("at", range(1, 16))
def test_row_building_when_a_key_empties_the_mappings(at):
    def run(call):
        Key.count, Key.at = 0, at
        try:
            return outcome(call)
        finally:
            Key.at = None

    def cast(kind, value):
        return value

    ours = run(lambda: KeyedParser._result_element_to_dict(element()))
    plain = run(lambda: plain_result_element_to_dict(KeyedParser, element(), cast))
    assert ours == plain


def test_reader_of_a_parsed_element_with_a_reading_cast(monkeypatch):
    # The element is parsed whole: a walk through the collector in the middle of
    # the host's own incremental parse can crash plain Python too.
    root = ET.fromstring(f'<s:result xmlns:s="{NS}" h="R"><s:h><s:h0 t="Name"/><s:h1 t="Rz"/></s:h>'
                         f'<s:row><s:p0 v="S1"/><s:p1 v="1.5"/></s:row><s:row><s:p1 v="2"/></s:row></s:result>')

    def cast(kind, value):
        walk()
        return value

    monkeypatch.setattr(struva, "cast", cast)
    assert OutputFileParser._result_element_to_dict(root) == {"Name": ["S1", None], "Rz": ["1.5", "2"]}


class Value:
    """A row value made afresh at each read: the row mapping is its only holder."""

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return type(other) is Value and other.text == self.text

    __hash__ = None

    def __repr__(self):
        return f"Value({self.text!r})"


class FreshCell(Cell):
    def get(self, name, default=None):
        got = self.attrib.get(name, default)
        return Value(got) if name == "v" and got is not None else got


class DroppingKey:
    """A column key whose release, once armed, pops the first key of every row mapping."""

    armed = False

    def __init__(self, text):
        self.text = text

    def __eq__(self, other):
        return type(other) is DroppingKey and other.text == self.text

    def __hash__(self):
        return hash(self.text)

    def replace(self, old, new):
        return DroppingKey(self.text.replace(old, new))

    def __repr__(self):
        return f"DroppingKey({self.text!r})"

    def __del__(self):
        if DroppingKey.armed:
            DroppingKey.armed = False
            for r in fresh_row_dicts():
                r.pop(next(iter(r)))


def fresh_row_dicts():
    return [r for r in gc.get_objects() if type(r) is dict and any(type(v) is Value for v in r.values())]


class DroppingParser(OutputFileParser):
    @staticmethod
    def _tag_without_ns(elem):
        return DroppingKey(elem.tag.rpartition("}")[2])


def detaching_cast(at):
    """At its at-th call: takes the current row's first key out of the row mapping and
    the header mapping (the walk over the row then holds it alone), puts another key
    in its place at the end, and arms that key's release."""
    calls = []

    def cast(kind, value):
        calls.append(value)
        if len(calls) == at:
            for r in fresh_row_dicts():
                first = next(iter(r))
                r.pop(first)
                r[DroppingKey("q")] = None
                for h in gc.get_referrers(first):
                    if type(h) is dict and first in h and h is not r:
                        h.pop(first)
                del first
                DroppingKey.armed = True
        return value
    return cast


@pytest.mark.parametrize("at", range(1, 8))
def test_row_walk_holds_the_next_item_before_it_lets_the_last_key_go(monkeypatch, at):
    # The released key takes the next entry (and its value, held by nobody else)
    # out of the row mapping: Python holds both, and refuses the next step.
    def el():
        head = [Cell(f"{{{NS}}}h{i}", t=c) for i, c in enumerate(("A", "B", "C"))]
        rows = [[FreshCell(f"{{{NS}}}p{i}", v=f"{r}{i}") for i in range(3)] for r in range(2)]
        return Element(head, rows)

    def run(call):
        try:
            return outcome(call)
        finally:
            DroppingKey.armed = False
            gc.collect()

    ours = run(lambda: run_ours_with(DroppingParser, el(), detaching_cast(at), monkeypatch))
    plain = run(lambda: plain_result_element_to_dict(DroppingParser, el(), detaching_cast(at)))
    assert ours == plain


def run_ours_with(cls, el, cast, monkeypatch):
    with monkeypatch.context() as mp:
        mp.setattr(struva, "cast", cast)
        return cls._result_element_to_dict(el)


def module_cast(kind, value):
    """`cast` as the Python text calls it: read from the module at every use."""
    return struva.cast(kind, value)


def rebinding_cast(at):
    """A cast that, at its at-th call, puts another cast in its own place."""
    calls = []

    def other(kind, value):
        return f"<{value}>"

    def cast(kind, value):
        calls.append(value)
        if len(calls) == at:
            struva.cast = other
        return value
    return cast


class Renaming(OutputFileParser):
    """A reader whose step, at its at-th call, puts another step in its place."""

    at = 0
    count = 0

    @staticmethod
    def _tag_without_ns(elem):
        Renaming.count += 1
        if Renaming.count == Renaming.at:
            Renaming._tag_without_ns = staticmethod(lambda e: "p0")
        return elem.tag.rpartition("}")[2]


@pytest.mark.parametrize("at", range(1, 10))
@pytest.mark.parametrize("change", ["cast", "step"])
def test_reader_steps_are_read_again_at_every_use(monkeypatch, change, at):
    def run(call):
        with monkeypatch.context() as mp:
            if change == "cast":
                mp.setattr(struva, "cast", rebinding_cast(at))
            else:
                mp.setattr(Renaming, "_tag_without_ns", Renaming.__dict__["_tag_without_ns"])
                Renaming.count, Renaming.at = 0, at
            return outcome(call)

    cls = Renaming if change == "step" else OutputFileParser
    ours = run(lambda: cls._result_element_to_dict(element(("A", "B"), (("1", "2"), ("3", "4")))))
    plain = run(lambda: plain_result_element_to_dict(cls, element(("A", "B"), (("1", "2"), ("3", "4"))),
                                                     module_cast))
    assert ours == plain


def test_typing_cast_with_other_code_is_called(monkeypatch):
    import typing

    def shouting(typ, val):
        return val.upper() if isinstance(val, str) else val

    assert struva.cast is typing.cast
    monkeypatch.setattr(typing.cast, "__code__", shouting.__code__)
    got = OutputFileParser._result_element_to_dict(element(("a", "b"), ()))
    assert got == {"A": [], "B": []}
    monkeypatch.undo()
    assert OutputFileParser._result_element_to_dict(element(("a", "b"), ())) == {"a": [], "b": []}


class Parts(str):
    """A tag whose rpartition gives a mapping: the local name is read as `[2]` reads it."""

    def rpartition(self, sep):
        return {2: str.rpartition(self, sep)[2].upper()}


def test_local_name_is_read_by_subscription():
    elem = ET.Element("x")
    elem.tag = Parts(f"{{{NS}}}table")
    assert OutputFileParser._tag_without_ns(elem) == "TABLE"


# ----- the circular plane ---------------------------------------------------------------------

class Axis:
    """An axis given as any object with x, y and z; reading them reads every container."""

    def __init__(self, x, y, z):
        self._v = Vector(x, y, z)

    def cross(self, other):
        return self._v.cross(other)

    def _read(self, name):
        walk()
        return getattr(self._v, name)

    x = property(lambda self: self._read("x"))
    y = property(lambda self: self._read("y"))
    z = property(lambda self: self._read("z"))


class Number(float):
    """A coordinate whose sum with another reads every container."""

    def __add__(self, other):
        walk()
        return Number(float(self) + other)

    __radd__ = __add__


def test_circular_plane_with_an_axis_that_runs_code():
    m = Model()
    centre = m.create_node("C", Number(1.0), Number(2.0), Number(3.0))
    plane = m.create_circular_plane(centre, 2.0, 0.2, material=MATERIAL, axis=Axis(0, 0, 1))
    assert plane._axis == (1.0, 2.0, 4.0)
    assert [type(v) for v in plane._axis] == [Number] * 3
    vertex = m.nodes[-1]
    assert (vertex.name, vertex.x, vertex.y, vertex.z) == ("C_vertex", 1.0, 3.0, 3.0)


def test_circular_plane_whose_axis_fails_midway():
    class Broken(Axis):
        z = property(lambda self: 1 / 0)

    m = Model()
    centre = m.create_node("C", 1.0, 2.0, 3.0)
    with pytest.raises(ZeroDivisionError):
        m.create_circular_plane(centre, 2.0, 0.2, material=MATERIAL, axis=Broken(0, 0, 1))
    assert m.nodes == (centre,) and m.planes == ()
    walk()


# ----- reference counts ------------------------------------------------------------------------

# Each heap walk costs a pass over every object of the leak check's process, so
# these cases leave out the readers (reading takes no reference that could
# leak) and run fewer rounds.

def _leak_document():
    for name, form in FORMS.items():
        if "reader" not in name:
            m = Model()
            m._nodes.append(form())
            m._serialize()


_leak_document.rounds = 40


def _leak_reader():
    saved = struva.cast
    try:
        for make in (lambda at: emptying_cast(at, read=False), growing_cast):
            for at in (1, 3, 5):
                struva.cast = make(at)
                try:
                    OutputFileParser._result_element_to_dict(element())
                except RuntimeError:
                    pass
    finally:
        struva.cast = saved


_leak_reader.rounds = 40


class QuietAxis(Axis):
    """The same axis, without the reading."""

    def _read(self, name):
        return getattr(self._v, name)


class BrokenAxis(QuietAxis):
    z = property(lambda self: 1 / 0)


def _leak_circular_plane():
    m = Model()
    centre = m.create_node("C", 1.0, 2.0, 3.0)
    m.create_circular_plane(centre, 2.0, 0.2, material=MATERIAL, axis=QuietAxis(0, 0, 1))
    try:
        m.create_circular_plane(centre, 2.0, 0.2, material=MATERIAL, axis=BrokenAxis(0, 0, 1))
    except ZeroDivisionError:
        pass


LEAK_CASES = [_leak_document, _leak_reader, _leak_circular_plane]
