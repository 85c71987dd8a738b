"""Pelvor's short cuts answer as the same code in plain Python after a caller changed
what they were derived from: classes the host can no longer give version tags, a
metaclass assigned to a class, and changes made by code that a call runs while it
reads its arguments. Each case runs twice in fresh interpreters, once with the
extension module and once with its plain-Python twin (bench/pelvor_plain.py), and
both must print the same."""
import os
import subprocess
import sys
import textwrap

import pytest

HERE = os.path.dirname(__file__)
PLAIN = os.path.join(HERE, "..", "bench", "pelvor_plain.py")

IMPORT = {
    "ours": "from kelmora.external import pelvor as pv\n",
    "plain": textwrap.dedent(f"""
        import importlib.util, sys
        sys.path.insert(0, {os.path.dirname(os.path.abspath(PLAIN))!r})  # what the twin imports beside it
        spec = importlib.util.spec_from_file_location("pelvor_plain", {os.path.abspath(PLAIN)!r})
        pv = importlib.util.module_from_spec(spec); spec.loader.exec_module(pv)
        del sys.path[0]
        """),
}

BEAM = """
m = pv.Model()
mat = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
cs = m.cross_sections.create_rectangular(0.3, 0.3, name="c")
a = m.nodes.create(0.0, 0.0, 0.0); b = m.nodes.create(0.0, 0.0, 3.0)
line = m.lines.create(a, b); mem = line.define_as_beam(mat, cs)

def outcome(call):
    try:
        return repr(call())
    except Exception as exc:
        return f"{type(exc).__name__}: {exc}"

def functions(interface):
    return interface._serialize()["Functions"]
"""

# abc.ABC changed (and looked up) more often than the host gives a class new version
# tags: it and every class derived from it keep version tag 0 and no type watcher hears
# of their changes.
TAGS_SPENT = """
import abc
for i in range(1200):
    abc.ABC.changed = i
    abc.ABC.changed
"""

CALLING_META = """
import abc
called = []
class Meta(abc.ABCMeta):
    def __call__(cls, *args, **kwargs):
        called.append((cls.__name__, args))
        return super().__call__(*args, **kwargs)
"""


def run(before, code):
    outs = []
    for kind in ("ours", "plain"):
        script = textwrap.dedent(before) + IMPORT[kind] + textwrap.dedent(BEAM) + textwrap.dedent(code)
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, cwd=HERE)
        assert done.returncode == 0, done.stderr
        outs.append(done.stdout)
    return outs


# The module's point class rebound to one of the caller's.
POINT_CLASS_REBOUND = """
        class P3:
            def __init__(self, x, y, z):
                self.x, self.y, self.z = x, y, z
            @classmethod
            def from_tuple(cls, t):
                return cls(*t)
            def serialize(self):
                return ("P3", self.x, self.y, self.z)
        pv._Point3D = P3
"""

CASES = {
    # ----- classes the host gives no version tag
    "no tag: Node.__init__ replaced": (TAGS_SPENT, """
        init = pv.Node.__init__
        seen = []
        def replaced(self, *args):
            seen.append(args)
            init(self, *args)
        pv.Node.__init__ = replaced
        n = m.nodes.create(1.0, 2.0, 3.0)
        print(seen, n.id, functions(m.nodes)[-1])
        """),
    "no tag: add_function replaced": (TAGS_SPENT, """
        pv._InstructionList.add_function = lambda self, name, parameters: print("recorded", name)
        m.nodes.create(1.0, 2.0, 3.0)
        m.line_supports.create_on_member(mem, 1, 2, 3)
        print(len(functions(m.nodes)), len(functions(m.line_supports)))
        """),
    "no tag: Member.__init__ replaced": (TAGS_SPENT, """
        pv.Member.__init__ = lambda self, line, type_: print("member of", line.id, type_.name)
        other = m.lines.create(b, a)
        print(outcome(lambda: type(other.define_as_beam(mat, cs)).__name__))
        """),
    # Where an interface's instructions go, remembered while a key of its class's
    # mapping changes the class (its tag is then 0, and stays 0 once the class has
    # used up its tags): a class property added later is where they go.
    "no tag: the instruction list remembered while the class changed": ("", """
        import warnings; warnings.simplefilter("ignore")
        H = hash('_instructions')
        state = {'armed': False}
        class K:
            def __hash__(self): return H
            def __eq__(self, other):
                if state['armed']:
                    state['armed'] = False
                    NL.tock = 1
                return False
        class NL(pv.LoadInterface):
            vars()[K()] = 0
        class Mem:
            @property
            def id(self):
                NL.tick = 1
                state['armed'] = True
                return 7
        m2 = pv.Model()
        lc = m2.load_cases.create()
        loads = NL()
        loads.create_beam_self_weight(lc, Mem())
        for i in range(1100):
            NL.spin = i
            NL.spin
        other = pv._InstructionList()
        NL._instructions = property(lambda self: other)
        loads.create_domain_self_weight(lc, Mem())
        print(other._functions, len(loads.__dict__['_instructions']._functions))
        """),
    # ----- a metaclass assigned to a class (no watcher hears of it)
    "metaclass assigned: Node": (CALLING_META, """
        pv.Node.__class__ = Meta
        n = m.nodes.create(1.0, 2.0, 3.0)
        print(called, n.id)
        """),
    "metaclass assigned: Member": (CALLING_META, """
        pv.Member.__class__ = Meta
        other = m.lines.create(b, a)
        other.define_as_beam(mat, cs)
        print([(name, len(args)) for name, args in called])
        """),
    "metaclass assigned: NodeSupport": (CALLING_META, """
        pv.NodeSupport.__class__ = Meta
        print(outcome(lambda: m.node_supports.create_relative_to_member(a).id), [n for n, _ in called])
        """),
    # ----- a property or class method given another function in place (no class changes)
    "Object.id re-initialised": ("", """
        pv.Object.__dict__["id"].__init__(lambda self: ("other", self._id))
        m.lines.create(a, b)
        print(functions(m.lines)[-1][1]["StartNode"], outcome(lambda: m.node_supports.create_relative_to_member(a).id))
        print(functions(m.node_supports)[-1][1]["NodeId"], functions(m.node_supports)[-1][1]["BeamId"])
        """),
    "CrossSection.name re-initialised": ("", """
        pv.CrossSection.__dict__["name"].__init__(lambda self: "renamed")
        print(outcome(lambda: m.cross_sections.create_rectangular(0.3, 0.3, name="renamed").id))
        """),
    "_Point3D.from_tuple re-initialised": ("", """
        pv._Point3D.__dict__["from_tuple"].__init__(lambda cls, t: cls(9, 9, 9))
        m.lines.create(a, b, pv.CircleArc((1, 2, 3), (0, 0, 1), 1.0))
        print(functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "Object.id's getter given other code": ("", """
        pv.Object.__dict__["id"].fget.__code__ = (lambda self: ("code", self._id)).__code__
        m.lines.create(a, b)
        print(functions(m.lines)[-1][1]["StartNode"])
        """),
    "CrossSection.name's getter given other code": ("", """
        pv.CrossSection.__dict__["name"].fget.__code__ = (lambda self: "renamed").__code__
        print(outcome(lambda: m.cross_sections.create_rectangular(0.3, 0.3, name="renamed").id))
        """),
    # ----- decisions taken before code a call runs, taken again after it
    "lines.create: start_node.id gives the arc its own _serialize": ("", """
        arc = pv.CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 1.0)
        class Start:
            @property
            def id(self):
                arc._serialize = lambda: {"own": 1}
                return 7
        m.lines.create(Start(), a, arc)
        print(functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "lines.create: start_node.id replaces CircleArc._serialize": ("", """
        class Start:
            @property
            def id(self):
                pv.CircleArc._serialize = lambda self: {"class": 1}
                return 7
        m.lines.create(Start(), a)
        m.lines.create(a, b, pv.CircleArc((0, 0, 0), (0, 0, 1), 2.0))
        print([f[1]["GeomData"]["CircleArc"] for f in functions(m.lines)[-2:]])
        """),
    "recording: reading _instructions replaces add_function": ("", """
        nodes = m.nodes
        kept = nodes._instructions
        seen, armed = [], []
        class Key:
            def __hash__(self):
                return hash("_instructions")
            def __eq__(self, other):
                if armed and not seen:
                    seen.append("eq")
                    pv._InstructionList.add_function = lambda self, name, parameters: seen.append(name)
                return False
        d = nodes.__dict__
        del d["_instructions"]; d[Key()] = 0; d["_instructions"] = kept
        armed.append(1)
        nodes.create(1.0, 2.0, 3.0)
        nodes.create(4.0, 5.0, 6.0)
        print(seen, len(kept._functions))
        """),
    "recording: result requests while a node's id replaces add_function": ("", """
        seen = []
        class Odd:
            @property
            def id(self):
                pv._InstructionList.add_function = lambda self, name, parameters: seen.append(parameters)
                return 99
        m.results.nodal_displacements([a, Odd(), b])
        print(seen, len(m.results._displacement_instructions._functions))
        """),
    "creations: the class read before the object count": ("", """
        class Other:
            def __init__(self, *args):
                self.args = args
        armed = []
        class Key:
            def __hash__(self):
                return hash("_objects")
            def __eq__(self, other):
                if armed:
                    armed.clear()
                    pv.Node = Other
                return False
        d = m.nodes.__dict__
        kept = d.pop("_objects"); d[Key()] = 0; d["_objects"] = kept
        armed.append(1)
        print(type(m.nodes.create(1.0, 2.0, 3.0)).__name__, type(m.nodes.create(1.0, 2.0, 3.0)).__name__)
        """),
    "creations: appended to the object list as it is after the constructor ran": ("", """
        class Support:
            def __init__(self, id_):
                self.id_ = id_
                m.node_supports._objects = ["fresh"]
        pv.NodeSupport = Support
        m.node_supports.create_relative_to_member(a)
        print([type(o).__name__ for o in m.node_supports._objects], len(functions(m.node_supports)))
        """),
    "lines.create: start_node.id makes the arc false": ("", """
        class Falsy(pv.CircleArc):
            def __bool__(self):
                return False
        arc = pv.CircleArc((1, 2, 3), (0, 0, 1), 1.0)
        class Start:
            @property
            def id(self):
                arc.__class__ = Falsy
                return 7
        m.lines.create(Start(), a, arc)
        print(functions(m.lines)[-1][1]["GeomType"], functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "lines.create: reading the arc's center rebinds _Point3D": ("", """
        class P2:
            def __init__(self, *args):
                self.args = args
            @classmethod
            def from_tuple(cls, t):
                return cls(*t)
            def serialize(self):
                return ("P2", self.args)
        armed = []
        class Key:
            def __hash__(self):
                return hash("center")
            def __eq__(self, other):
                if armed:
                    armed.clear()
                    pv._Point3D = P2
                return False
        arc = pv.CircleArc((1, 2, 3), (0, 0, 1), 1.0)
        d = arc.__dict__
        kept = d.pop("center"); d[Key()] = 0; d["center"] = kept
        armed.append(1)
        m.lines.create(a, b, arc)
        print(functions(m.lines)[-1][1]["GeomData"])
        """),
    "lines.create: _Point3D rebound": ("", POINT_CLASS_REBOUND + """
        m.lines.create(a, b)
        m.lines.create(a, b, pv.CircleArc((1, 2, 3), (0, 0, 1), 1.0))
        print([f[1]["GeomData"] for f in functions(m.lines)[-2:]])
        print(functions(m.lines)[-1][1]["GeomData"])
        print(outcome(lambda: functions(m.domains)))
        """),
    "references: each point read as the record's display reads it": ("", """
        reads = []
        class Part:
            def __init__(self, *points):
                self.points = points
            def __getattr__(self, name):
                reads.append(name)
                return self.points[int(name[-1]) - 1]
        class Data(pv._ReferenceData):
            @property
            def vector(self):
                reads.append("vector")
                return Part((1, 2, 3), (4, 5, 6))
            @vector.setter
            def vector(self, value):
                pass
        data = Data()
        print(data.serialize()["Vector"], reads)
        """),
    "records: _Point3D rebound, zero points made by the new class": ("", POINT_CLASS_REBOUND + """
        other = m.lines.create(b, a)
        other.define_as_beam(mat, cs)
        print(functions(m.lines)[-2][1]["GeomData"]["EllipseArc"], functions(m.lines)[-1][1]["StartEccentricity"])
        m.domains.create([line], surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=mat)
        print(functions(m.domains)[-1][1]["SurfaceAttr"]["Resistance"])
        """),
    "create_on_member: Member._Type.BEAM rebound after a first call": ("", """
        print(outcome(lambda: m.line_supports.create_on_member(mem, 1, 2, 3).id))
        type.__setattr__(pv.Member._Type, "BEAM", pv.Member._Type.RIB)
        print(outcome(lambda: m.line_supports.create_on_member(mem, 1, 2, 3).id))
        print(outcome(lambda: m.node_supports.create_relative_to_member(a).id))
        """),
    "define_as_beam: the line's id, read by Member, gives Member a read-only _line": ("", """
        reads = []
        class Line:
            def __init__(self, line):
                self.line = line
            @property
            def id(self):
                reads.append(1)
                if len(reads) == 2:
                    pv.Member._line = property(lambda self: "read-only")
                return self.line.id
        other = m.lines.create(b, a)
        print(outcome(lambda: m.lines.define_as_beam(Line(other), mat, cs)), len(reads))
        """),
    "point records: an item read replaces _Point3D.serialize": ("", """
        class P:
            def __getitem__(self, i):
                if i == 2:
                    pv._Point3D.serialize = lambda self: {"serialized": (self.x, self.y, self.z)}
                return float(i)
        d = m.domains.create([line], surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=mat)
        d.set_eccentricity(pv.Domain.EccentricityType.ONE_WAY, ecc_1=1, ecc_2=2, p1=P(), p2=(4, 5, 6))
        print(functions(m.domains)[-1])
        """),
    "names: an earlier object's name replaces CrossSection.name": ("", """
        class Hostile:
            @property
            def name(self):
                pv.CrossSection.name = property(lambda self: "X")
                return "h"
        m.cross_sections._objects.insert(0, Hostile())
        print(outcome(lambda: m.cross_sections.create_rectangular(0.1, 0.1, name="X").id))
        """),
    "property replaced by a subclass before the import: ids read through it": ("""
        import builtins
        class Plus(property):
            def __get__(self, obj, cls=None):
                v = super().__get__(obj, cls)
                return v + 100 if obj is not None and type(obj).__name__ == "Node" and type(v) is int else v
        builtins.property = Plus
        """, """
        m.lines.create(a, b)
        print(a.id, functions(m.lines)[-1][1]["StartNode"])
        """),
    "lines.create: an id rebinds CircleArc before the default arc is written": ("", """
        class Other:
            def __init__(self, *args):
                pass
            def _serialize(self):
                return "other"
        class N:
            def __init__(self, node):
                self.node = node
            @property
            def id(self):
                pv.CircleArc = Other
                return self.node.id
        m.lines.create(N(a), b)
        print(functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "lines.create: the arc's own attributes searched once, after the ids": ("", """
        log = []
        class K(str):
            def __hash__(self):
                return hash("_serialize")
            def __eq__(self, other):
                log.append("eq")
                return str.__eq__(self, other)
        class N:
            def __init__(self, node):
                self.node = node
            @property
            def id(self):
                log.append("id")
                return self.node.id
        arc = pv.CircleArc((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), 0.5)
        arc.__dict__[K("zz")] = 1
        m.lines.create(N(a), N(b), arc)
        # The first three: how often the host itself compares keys later depends on the hash seed.
        print(log[:3], functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    # A statement that passes its parameters in the call reads its instruction list
    # and add_function first: what reading the parameters rebinds comes too late.
    "recording: the instruction list read before the parameters that rebind it": ("", """
        class Rebinds:
            def __init__(self, obj, interface, value=None):
                self.obj, self.interface, self.value = obj, interface, value
            @property
            def id(self):
                self.interface._instructions = type(self.interface._instructions)()
                return self.obj.id
            @property
            def value(self):
                self.interface._instructions = type(self.interface._instructions)()
                return self._value
            @value.setter
            def value(self, v):
                self._value = v
        case = m.load_cases.create("LC")
        vector = m.references.create_vector((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))
        calls = [
            ("split_by_number", m.lines, lambda: m.lines.split_by_number(Rebinds(line, m.lines), 3)),
            ("set_reference", m.lines, lambda: m.lines._set_reference(Rebinds(line, m.lines), vector)),
            ("beam self weight", m.loads, lambda: m.loads.create_beam_self_weight(case, Rebinds(mem, m.loads))),
            ("catalog", m.materials, lambda: m.materials.add_from_catalog(
                "S355", Rebinds(None, m.materials, pv.Material.DesignCode.EURO_CODE.value))),
        ]
        for what, interface, call in calls:
            kept = interface._instructions
            result = outcome(call)
            print(what, result if "Error" in result else "", len(kept._functions), len(interface._instructions._functions),
                  len(kept._properties))
        """),
    # Where an interface's instructions go is remembered between calls: each change to
    # what that was read from is seen by the next call.
    "recording: the interface's instruction list rebound between calls": ("", """
        m.nodes.create(1.0, 0.0, 0.0); m.nodes.create(2.0, 0.0, 0.0)
        kept = m.nodes._instructions
        m.nodes._instructions = type(kept)()
        m.nodes.create(3.0, 0.0, 0.0)
        print(len(kept._functions), functions(m.nodes))
        """),
    "recording: the instruction list's functions rebound, then its mapping replaced": ("", """
        m.nodes.create(1.0, 0.0, 0.0); m.nodes.create(2.0, 0.0, 0.0)
        lst = m.nodes._instructions
        old = lst._functions
        lst._functions = []
        m.nodes.create(3.0, 0.0, 0.0)
        mapping = {"_functions": ["kept"], "_properties": []}
        lst.__dict__ = mapping
        m.nodes.create(4.0, 0.0, 0.0)
        print(len(old), lst._functions, mapping["_functions"][:1])
        """),
    "recording: add_function set on the list, on its class, and the interface's class swapped": ("", """
        m.nodes.create(1.0, 0.0, 0.0); m.nodes.create(2.0, 0.0, 0.0)
        lst = m.nodes._instructions
        seen = []
        lst.add_function = lambda name, parameters: seen.append(("own", name))
        m.nodes.create(3.0, 0.0, 0.0)
        del lst.add_function
        m.nodes.create(4.0, 0.0, 0.0)
        cls = type(lst)
        original = cls.add_function
        cls.add_function = lambda self, name, parameters: seen.append(("class", name))
        m.nodes.create(5.0, 0.0, 0.0)
        cls.add_function = original
        m.nodes.create(6.0, 0.0, 0.0)
        class Other(type(m.nodes)):
            @property
            def _instructions(self):
                seen.append("property")
                return lst
        m.nodes.__class__ = Other
        m.nodes.create(7.0, 0.0, 0.0)
        print(seen, len(lst._functions))
        """),
    "recording: result requests while ids rebind the list, its functions and its mapping": ("", """
        m.results.nodal_displacements([a, b])
        lst = m.results._displacement_instructions
        firsts = [lst._functions]
        class Id:
            def __init__(self, n, change):
                self.n, self.change = n, change
            @property
            def id(self):
                self.change()
                return self.n
        def functions_rebound():
            lst._functions = []
            firsts.append(lst._functions)
        def mapping_replaced():
            lst.__dict__ = {"_functions": ["mapping"], "_properties": []}
        def list_rebound():
            m.results._displacement_instructions = type(lst)()
        m.results.nodal_displacements([a, Id(7, functions_rebound), b, Id(8, mapping_replaced), b,
                                       Id(9, list_rebound), a, b])
        print([len(f) for f in firsts], lst._functions, functions(m.results._displacement_instructions)
              if hasattr(m.results._displacement_instructions, "_serialize") else None,
              m.results._displacement_instructions._functions)
        """),
    "recording: a key of another kind in the interface's mapping": ("", """
        m.nodes.create(1.0, 0.0, 0.0); m.nodes.create(2.0, 0.0, 0.0)
        compared = []
        class Key(str):
            def __hash__(self):
                return str.__hash__(self)
            def __eq__(self, other):
                compared.append(str(other))
                return str.__eq__(self, other)
        m.nodes.__dict__[Key("_instructions")] = m.nodes.__dict__.pop("_instructions")
        m.nodes.create(3.0, 0.0, 0.0)
        print(sorted(set(compared)), len(functions(m.nodes)))
        """),
    # ----- the order of reads a statement makes
    "lines.create: start_node.id replaces CircleArc.__init__ after the default arc was made": ("", """
        log = []
        def replaced(self, center, normal_vector, alpha):
            log.append("replaced")
            self.center, self.normal_vector, self.alpha = (7, 7, 7), (8, 8, 8), 9.0
        class Start:
            @property
            def id(self):
                pv.CircleArc.__init__ = replaced
                return a.id
        m.lines.create(Start(), b)
        m.lines.create(a, b)
        print(log, [f[1]["GeomData"]["CircleArc"] for f in functions(m.lines)[-2:]])
        """),
    "no tag: start_node.id replaces CircleArc.__init__ after the default arc was made": (TAGS_SPENT, """
        log = []
        def replaced(self, center, normal_vector, alpha):
            log.append("replaced")
            self.center, self.normal_vector, self.alpha = (7, 7, 7), (8, 8, 8), 9.0
        class Start:
            @property
            def id(self):
                pv.CircleArc.__init__ = replaced
                return a.id
        m.lines.create(Start(), b)
        print(log, functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "lines.create: start_node.id replaces CircleArc._serialize, which sees the default arc": ("", """
        class Start:
            @property
            def id(self):
                pv.CircleArc._serialize = lambda self: (type(self).__name__, sorted(vars(self).items()),
                                                        self.center is self.normal_vector)
                return a.id
        m.lines.create(Start(), b)
        print(functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "Member: super().__init__ bound before line.id, which replaces Object.__init__": ("", """
        def replaced(self, id_):
            self._id = ("replaced", id_)
        class L:
            @property
            def id(self):
                pv.Object.__init__ = replaced
                return 5
        print(pv.Member(L(), pv.Member._Type.BEAM).id, pv.Member(L(), pv.Member._Type.RIB).id)
        """),
    "CircleArc._serialize: _Point3D read before the arc's center": ("", POINT_CLASS_REBOUND.replace("pv._Point3D = P3", "") + """
        class Arc(pv.CircleArc):
            @property
            def center(self):
                pv._Point3D = P3
                return (1, 2, 3)
            @center.setter
            def center(self, value):
                pass
        arc = Arc((0, 0, 0), (0, 0, 1), 1.0)
        print(arc._serialize())
        print(arc._serialize())
        """),
    "lines.create: the arc's center rebinds _Point3D while it is serialised": ("", POINT_CLASS_REBOUND.replace("pv._Point3D = P3", "") + """
        class Arc(pv.CircleArc):
            @property
            def center(self):
                pv._Point3D = P3
                return (1, 2, 3)
            @center.setter
            def center(self, value):
                pass
        m.lines.create(a, b, Arc((0, 0, 0), (0, 0, 1), 1.0))
        print(functions(m.lines)[-1][1]["GeomData"]["CircleArc"])
        """),
    "set_eccentricity: _Point3D read before the point's truth": ("", POINT_CLASS_REBOUND.replace("pv._Point3D = P3", "") + """
        class P(tuple):
            def __bool__(self):
                pv._Point3D = P3
                return True
        d = m.domains.create([line], surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=mat)
        d.set_eccentricity(pv.Domain.EccentricityType.TWO_WAY, ecc_1=1, ecc_2=2, ecc_3=3, p1=P((1, 2, 3)),
                           p2=(4, 5, 6), p3=(7, 8, 9))
        print(functions(m.domains)[-1][1]["DomainExcentricity"])
        """),
    "set_eccentricity: a false point rebinds _Point3D, the zero point made by the old class": ("", POINT_CLASS_REBOUND.replace("pv._Point3D = P3", "") + """
        class P(tuple):
            def __bool__(self):
                pv._Point3D = P3
                return False
        d = m.domains.create([line], surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=mat)
        d.set_eccentricity(pv.Domain.EccentricityType.ONE_WAY, ecc_1=1, ecc_2=2, p1=P((1, 2, 3)), p2=P((4, 5, 6)))
        print(functions(m.domains)[-1][1]["DomainExcentricity"])
        """),
    "set_eccentricity: every membership test made before a missing value is refused": ("", """
        log = []
        class Kind:
            name = "KIND"
            value = 9
            def __eq__(self, other):
                log.append(other.name)
                return other.name in ("CONSTANT", "TWO_WAY")
            __hash__ = object.__hash__
        d = m.domains.create([line], surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=mat)
        for kwargs in ({}, {"ecc_1": 1}, {"ecc_1": 1, "ecc_2": 2, "p1": (1, 2, 3), "p2": (4, 5, 6), "ecc_3": 3,
                                         "p3": (7, 8, 9)}):
            log.clear()
            print(outcome(lambda: d.set_eccentricity(Kind(), **kwargs)), log)
        print(functions(m.domains)[-1][1]["DomainExcentricity"])
        """),
    "node supports: a member's line read for each end node, its type for each test": ("", """
        log = []
        class Custom:
            def __init__(self, line, kind):
                self.line, self.kind, self.id = line, kind, 77
            @property
            def _line(self):
                log.append("_line")
                return self.line
            @property
            def _type(self):
                log.append("_type")
                return self.kind
        c = m.nodes.create(5.0, 0.0, 0.0); d = m.nodes.create(6.0, 0.0, 0.0)
        m.lines._members[99] = Custom(m.lines.create(c, d), pv.Member._Type.RIB)
        print(outcome(lambda: m.node_supports.create_relative_to_member(c).id), log)
        log.clear()
        print(outcome(lambda: m.line_supports.create_on_member(m.lines._members[99], 1, 2, 3).id), log)
        print(functions(m.node_supports)[-1][1]["BeamId"])
        """),
    "node supports: the interface's members read again for the member found": ("", """
        reads = []
        class Interface(type(m.node_supports)):
            @property
            def _lines(self):
                reads.append(len(m.lines._members))
                return self.__dict__["_lines"]
        nodes = [m.nodes.create(float(i), 1.0, 0.0) for i in range(6)]
        for i in range(5):
            m.lines.create(nodes[i], nodes[i + 1]).define_as_beam(mat, cs)
        m.node_supports.__class__ = Interface
        for _ in range(40):
            m.node_supports.create_relative_to_member(a)
        print(len(reads), sorted(set(reads)))
        """),
    "node supports: reading the lines again replaces the members mapping": ("", """
        nodes = [m.nodes.create(float(i), 1.0, 0.0) for i in range(6)]
        for i in range(5):
            m.lines.create(nodes[i], nodes[i + 1]).define_as_beam(mat, cs)
        count = [0]
        class Interface(type(m.node_supports)):
            @property
            def _lines(self):
                count[0] += 1
                lines = self.__dict__["_lines"]
                if count[0] > 60 and count[0] % 2 == 0:
                    lines._members = dict(reversed(list(lines._members.items())))
                return lines
        found = []
        for _ in range(40):
            found.append(m.node_supports._find_node_member(nodes[0]).id)
        m.node_supports.__class__ = Interface
        for _ in range(40):
            found.append(outcome(lambda: m.node_supports._find_node_member(nodes[0]).id))
        print(found)
        """),
    "Model: each interface class read before the interfaces passed to it": ("", """
        class Other:
            def __init__(self, *args):
                self.args = args
        class M(pv.Model):
            @property
            def _lines(self):
                pv.NodeSupportInterface = Other
                return self.__dict__["_lines"]
            @_lines.setter
            def _lines(self, value):
                self.__dict__["_lines"] = value
            @property
            def _nodes(self):
                pv.ResultInterface = Other
                return self.__dict__["_nodes"]
            @_nodes.setter
            def _nodes(self, value):
                self.__dict__["_nodes"] = value
        model = M()
        print(type(model.node_supports).__name__, type(model.results).__name__)
        model = M()
        print(type(model.node_supports).__name__, type(model.results).__name__)
        """),
    "calculations: the instruction list's add_function read before the value": ("", """
        calc = m._calculations
        class Calc(type(calc)):
            @property
            def instructions(self):
                import types
                value = types.SimpleNamespace(value="stub")
                pv._Calculation = types.SimpleNamespace(UserInteraction=types.SimpleNamespace(AUTO_CORRECT=value))
                return self.__dict__["instructions"]
        calc.__class__ = Calc
        print(outcome(lambda: calc.create_linear_analysis()), calc._serialize())
        """),
    "analysis: the model and the report template read by each expression that names them": ("", """
        import io
        reads = []
        class Analysis(pv.PelvorAnalysis):
            @property
            def _model(self):
                reads.append("_model")
                return self.__dict__["_model"]
            @_model.setter
            def _model(self, value):
                self.__dict__["_model"] = value
            @property
            def _report_template(self):
                reads.append("_report_template")
                return self.__dict__["_report_template"]
            @_report_template.setter
            def _report_template(self, value):
                self.__dict__["_report_template"] = value
        m.load_cases.create("LC")
        for template in (None, io.BytesIO(b"report")):
            reads.clear()
            content = Analysis(m, report_template=template)._generate_job_content()
            print(reads, type(content).__name__)
        """),
    "analysis: _get_file_body read before the result content": ("", """
        import io
        seen = []
        class Analysis(pv.PelvorAnalysis):
            def _get_result_content(self):
                pv._get_file_body = lambda entry: seen.append(entry) or io.BytesIO(b"replaced")
                return {"ModelFile": None, "ResultFile": None}
        analysis = Analysis(m, return_model=True)
        print(outcome(lambda: analysis.get_model_file()), seen)
        print(outcome(lambda: analysis.get_result_file().getvalue()), seen)
        """),
    # ----- a class the short cuts keep, removed from the module while it is set up: the import
    # succeeds, as the module's text runs on, and the creation methods look the class up
    "Section removed during the set-up": ("""
        import abc, sys
        new = abc.ABCMeta.__new__
        def removing(mcls, name, bases, ns, **kwargs):
            if name == "SectionInterface":  # made after Section, the last class the short cuts keep
                module = sys.modules.get(ns["__module__"])
                del (vars(module) if module else sys._getframe(1).f_globals)["Section"]
            return new(mcls, name, bases, ns, **kwargs)
        abc.ABCMeta.__new__ = removing
        """, """
        print(outcome(lambda: m.sections.create((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 0.0, 1.0)).id))
        print(outcome(lambda: m.node_supports.create_relative_to_member(a).id), functions(m.nodes)[-1])
        print(outcome(lambda: m.load_cases.create("Live").name), "Section" in vars(pv))
        """),
}


@pytest.mark.parametrize("name", list(CASES))
def test_same_as_plain_python(name):
    before, code = CASES[name]
    ours, plain = run(before, code)
    assert ours == plain
