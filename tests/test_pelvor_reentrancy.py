"""Pelvor calls while code they run changes or reads what they hold, and classes or standard
names that are not what the module expects: each answers as the plain statements would,
and nothing is read after it was freed. Each case runs in a fresh process, where the
module is as set up (its short cuts and the member index taken)."""
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(__file__)

BEAM = """
from kelmora.external import pelvor as pv
m = pv.Model()
mat = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
cs = m.cross_sections.create_rectangular(0.3, 0.3, name="c")
a = m.nodes.create(0.0, 0.0, 0.0); b = m.nodes.create(0.0, 0.0, 3.0)
line = m.lines.create(a, b); mem = line.define_as_beam(mat, cs)
ns = m.node_supports
# searched often enough for the members mapping to be indexed at the next search
for _ in range(4):
    ns._find_node_member(a)

def outcome(call):
    try:
        return repr(call())
    except Exception as exc:
        return f"{type(exc).__name__}: {exc}"
"""


def run(code, before=""):
    """Runs `before`, then the code, in a fresh interpreter; returns its output."""
    script = textwrap.dedent(before) + textwrap.dedent(code)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, cwd=HERE)
    assert done.returncode == 0, done.stderr
    return done.stdout


# ----- the member index -----------------------------------------------------------------

@pytest.mark.parametrize("case, expected", [
    # a dict that is both a members mapping and a member's attribute mapping: changing the
    # member's line through it starts every index anew
    ("""
     ns._find_node_member(a)
     A = mem.__dict__; D1 = m.lines._members
     m.lines._members = A
     print(outcome(lambda: ns._find_node_member(a)))
     m.lines._members = D1
     keep = line.__dict__
     m.lines._objects.clear(); del line
     mem._line = None
     print(outcome(lambda: ns._find_node_member(a)))
     """, "AttributeError: 'int' object has no attribute '_line'\n"
          "AttributeError: 'NoneType' object has no attribute '_node1'\n"),
    # the same dict as the attribute mapping of a line read into the index
    ("""
     ns._find_node_member(a)
     D1 = m.lines._members
     m.lines._members = line.__dict__
     print(outcome(lambda: ns._find_node_member(a)))
     m.lines._members = D1
     other = m.nodes.create(1.0, 0.0, 0.0)
     line._node1 = other
     print(outcome(lambda: ns._find_node_member(a)))
     print(outcome(lambda: ns._find_node_member(other)) == repr(mem))
     """, "AttributeError: 'int' object has no attribute '_line'\n"
          "ModelError: node is not part of a member (line)\nTrue\n"),
    # a key of a line's attribute mapping that runs code while `_node1` is looked up: the
    # member is given another line with the same ends, and the line read is freed (its
    # attribute mapping lives on): the index drops what it read
    ("""
     twin = m.lines.create(a, b)
     class Key:
         fired = True  # armed once in place
         def __hash__(self):
             return hash("_node1")
         def __eq__(self, other):
             if not Key.fired:
                 Key.fired = True
                 mem._line = twin
             return NotImplemented
     keep = line.__dict__
     del keep["_node1"]; keep[Key()] = 0; keep["_node1"] = a  # met first by the look-up
     Key.fired = False
     m.lines._objects.clear(); del line
     print(outcome(lambda: ns._find_node_member(a)) == repr(mem), Key.fired)
     print(outcome(lambda: ns._find_node_member(b)) == repr(mem))
     """, "True True\nTrue\n"),
    # one reading per search: a member's line is read once for each end node, as the
    # statements read it, and a mapping that grows while it is read is refused as
    # iterating its values refuses it
    ("""
     reads = []
     class Counted:
         def __init__(self, line):
             self.line = line
         @property
         def _line(self):
             reads.append(1)
             return self.line
     c = m.nodes.create(0.0, 0.0, 6.0)
     m.lines._members[50] = Counted(m.lines.create(b, c))
     print(outcome(lambda: type(ns._find_node_member(c)).__name__), len(reads))
     class Adds:
         @property
         def _line(self):
             m.lines._members[len(m.lines._members) + 100] = mem
             return m.lines.create(c, a)
     m.lines._members[60] = Adds()
     print(outcome(lambda: ns._find_node_member(c)), len(reads))
     """, "'Counted' 2\nRuntimeError: dictionary changed size during iteration 4\n"),
    # a key object equal to "_node1" (same hash, equal) changes the line's start node
    # through the line's attribute mapping: the index starts anew, the old node freed
    ("""
     class N: pass
     class Key:
         def __hash__(self): return hash("_node1")
         def __eq__(self, other): return other == "_node1"
     k = Key(); d = line.__dict__; del d["_node1"]; d[k] = N()
     for _ in range(6): ns._find_node_member(b)
     d[k] = N()
     print(ns._find_node_member(line._node1) is mem)
     """, "True\n"),
    # a text subclass equal to "_line" gives the member another line through its mapping
    ("""
     class Text(str):
         __hash__ = str.__hash__
     other = m.nodes.create(5.0, 0.0, 0.0)
     for _ in range(6): ns._find_node_member(b)
     mem.__dict__[Text("_line")] = m.lines.create(other, b)
     del line
     import gc; gc.collect()
     print(outcome(lambda: ns._find_node_member(other) is mem), outcome(lambda: ns._find_node_member(a)))
     """, "True ModelError: node is not part of a member (line)\n"),
    # a search from code that reading the index runs goes member by member
    ("""
     class Reentering:
         inner = True
         @property
         def _line(self):
             if Reentering.inner:
                 Reentering.inner = False
                 print("inner", outcome(lambda: ns._find_node_member(b)))
             return line
     m.lines._members[99] = Reentering()
     print(outcome(lambda: ns._find_node_member(a)))
     """, "inner ModelError: cannot create a nodal support on a node that is part of 2 or more members\n"
          "ModelError: cannot create a nodal support on a node that is part of 2 or more members\n"),
])
def test_member_index_when_what_it_read_changes(case, expected):
    assert run(case, BEAM) == expected


# ----- classes and standard names that are not what the module expects -------------------

def test_standard_enum_replaced_before_the_first_value_read():
    out = run("""
        import enum
        enum.Enum = 0
        print(outcome(lambda: pv.Model().load_cases.create().name))
        NL = pv.LineSupport.NonLinearity
        print(outcome(lambda: ns.create_relative_to_member(a, non_linearity_y=NL.TENSION_ONLY).id))
        print(m.node_supports._serialize()["Functions"][0][1]["NonLinearity"])
        """, BEAM)
    assert out == "'1'\n1\n{'x': 0, 'y': 1, 'z': 0, 'xx': 0, 'yy': 0, 'zz': 0}\n"


META = """
import abc
def recording(made):
    # a class of the user's that keeps what it was called with (and the nested enumerations)
    return type(made.__name__, (), {**{k: v for k, v in vars(made).items() if isinstance(v, type)},
                                    "__init__": lambda self, *a: setattr(self, "made", a),
                                    "id": property(lambda self: self.made[0])})
class Meta(abc.ABCMeta):
    def __new__(mcls, name, bases, ns, **kw):
        made = super().__new__(mcls, name, bases, ns, **kw)
        return MADE[name](made) if name in MADE else made
    def __call__(cls, *args, **kwargs):
        if cls.__name__ in CALLED:
            return ("called", args)
        return super().__call__(*args, **kwargs)
"""


@pytest.mark.parametrize("made, called, code, expected", [
    # a built-in type in place of a handle class: refused as calling it refuses
    ("{'NodeSupport': lambda made: type(iter(()))}", "()",
     "print(outcome(lambda: ns.create_relative_to_member(a)), len(ns._serialize()['Functions']))",
     "TypeError: cannot create 'tuple_iterator' instances 1\n"),
    # another class of the user's (in place of a class without a constructor of its own):
    # constructed by calling it
    ("{'Load': recording, 'LineSupport': recording}", "()",
     "print(m.loads.create_beam_self_weight(m.load_cases.create(), mem).made, "
     "m.line_supports.create_on_member(mem, 1, 2, 3).made)",
     "(1,) (1,)\n"),
    # classes whose metaclass calls them its own way
    ("{}", "{'LoadCase'}",
     "print(m.load_cases.create('live'), m.load_cases._serialize()['Functions'][0][1]['Name'])",
     "('called', (1, 'live')) live\n"),
])
def test_classes_a_metaclass_made_otherwise(made, called, code, expected):
    made = f"MADE = {made}\nCALLED = {called}\nabc.ABC = Meta('ABC', (), {{'__slots__': ()}})\n"
    assert run(code, META + made + BEAM) == expected


# ----- hostile arguments ----------------------------------------------------------------

def test_every_call_with_arguments_that_strike_through_the_collector():
    out = run("""
        import runpy
        runpy.run_path("pelvor_hostile_calls.py", run_name="__main__")
        """)
    lines = out.splitlines()
    assert lines[-1] == "done"
    refused = [line for line in lines[:-1] if not line.endswith(" ok")]
    assert refused == [
        "lines.define_as_beam 4 ModelError",
        "node_supports._find_node_member -1 ModelError",
        "node_supports._find_node_member 0 ModelError",
        "load_combinations.create 1 RuntimeError",
        "beam and search -1 ModelError",
        "beam and search 0 ValueError",
        "beam and search 1 ModelError",
        "PelvorAnalysis 3 AttributeError",
    ]
    assert len(lines) > 150


def _leak_member_index_changed_while_read():
    from kelmora.external import pelvor as pv
    m = pv.Model()
    mat = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    cs = m.cross_sections.create_rectangular(0.3, 0.3, name="c")
    a, b = m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(0.0, 0.0, 3.0)
    line = m.lines.create(a, b)
    mem = line.define_as_beam(mat, cs)
    twin = m.lines.create(a, b)
    ns = m.node_supports
    for _ in range(5):  # the last one indexes the members mapping
        ns._find_node_member(a)
    members = m.lines._members
    m.lines._members = mem.__dict__
    pytest.raises(AttributeError, ns._find_node_member, a)
    m.lines._members = members

    class Key:
        fired = True

        def __hash__(self):
            return hash("_node1")

        def __eq__(self, other):
            if not Key.fired:
                Key.fired = True
                mem._line = twin
            return NotImplemented

    keep = line.__dict__
    del keep["_node1"]
    keep[Key()] = 0
    keep["_node1"] = a
    Key.fired = False
    m.lines._objects.clear()
    del line
    assert ns._find_node_member(b) is mem
    mem._line = None
    pytest.raises(AttributeError, ns._find_node_member, a)


def _leak_member_index_with_key_objects():
    from kelmora.external import pelvor as pv
    m = pv.Model()
    mat = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    cs = m.cross_sections.create_rectangular(0.3, 0.3, name="c")
    a, b = m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(0.0, 0.0, 3.0)
    line = m.lines.create(a, b)
    mem = line.define_as_beam(mat, cs)
    ns = m.node_supports

    class Key:
        def __hash__(self):
            return hash("_node1")

        def __eq__(self, other):
            return other == "_node1"

    d = line.__dict__
    del d["_node1"]
    d[Key()] = a
    for _ in range(6):  # indexed, then answered from the index
        assert ns._find_node_member(b) is mem
    d[Key()] = pv.Node(9, 0.0, 0.0, 0.0)
    assert ns._find_node_member(line._node1) is mem
    pytest.raises(pv.ModelError, ns._find_node_member, a)


LEAK_CASES = [_leak_member_index_changed_while_read, _leak_member_index_with_key_objects]
