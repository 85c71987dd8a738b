"""The object module's bodies read, test and decide as the same classes written in
plain Python: a plane edge is a pair exactly when isinstance(edge, tuple) says so
(a claimed `__class__` included) and its items are read by subscript, and the line
support writers iterate the stiffness that they read. Each case runs in a fresh
interpreter, once against the extension module and once against a plain-Python
twin of the classes it touches, and both must print the same."""
import textwrap

import pytest

from fresh import run_python

# The classes under test, written out in plain Python: only what the cases reach.
TWIN = '''
class Twin:
    class HingeOnPlane:
        def __init__(self, object_id, name, edge, *rest):
            self._object_id, self._name = object_id, name
            Twin.check(edge)
            self._edge = edge

        @property
        def plane(self):
            return Twin.plane_of(self._edge)

        def _serialize_properties(self):
            return {"edge": Twin.written(self._edge)}

    class LineSupportSurface(HingeOnPlane):
        pass

    class LineMomentOnPlane(HingeOnPlane):
        def __init__(self, object_id, name, edge, *rest):
            self._object_id, self._name = object_id, name
            if isinstance(edge, tuple):
                Twin.counted(edge)
            self._edge = edge

        def _serialize_properties(self):
            return {"edge": Twin.written(self._edge, list)}

    class LineForceSurface(LineMomentOnPlane):
        def __init__(self, object_id, name, edge, *rest):
            self._object_id, self._name = object_id, name
            if isinstance(edge, tuple):
                if edge[0]._corner_nodes:
                    Twin.counted(edge)
            self._edge = edge

    @staticmethod
    def check(edge):
        if isinstance(edge, tuple):
            Twin.numbers(edge)

    @staticmethod
    def numbers(edge):
        plane = edge[0]
        n = edge[1]
        if not 0 < n <= len(plane.corner_nodes):
            raise ValueError(f"edge must be between 1 and number of edges on plane ({len(plane.corner_nodes)}).")

    # The line loads count the corner nodes once, and name that count.
    @staticmethod
    def counted(edge):
        plane, n = edge[0], edge[1]
        count = len(plane.corner_nodes)
        if not 0 < n <= count:
            raise ValueError(f"edge must be between 1 and number of edges on plane ({count}).")

    @staticmethod
    def plane_of(edge):
        if isinstance(edge, tuple):
            return edge[0]
        return edge.plane

    @staticmethod
    def written(edge, kind=tuple):
        if isinstance(edge, tuple):
            return kind((edge[0].object_id, edge[1]))
        return edge.object_id

M = Twin
'''

OURS = "import kelmora.external.struva.object as M\n"

# What every edge case shares: a plane stand-in that logs the reads of its corner nodes,
# and a runner that builds each class on the edge, reads its plane and writes it.
EDGES = '''
log = []

class Pl:
    object_id = 3
    def __init__(self, corners=4):
        self._corner_nodes = list(range(corners))
    @property
    def corner_nodes(self):
        log.append("corner_nodes")
        return list(self._corner_nodes)
    def __repr__(self):
        return "Pl"

class LoadCase:
    object_id = 1

def outcome(call):
    try:
        return repr(call())
    except Exception as e:
        return f"{type(e).__name__}: {e}"

def run(edge):
    for cls in (M.HingeOnPlane, M.LineSupportSurface, M.LineMomentOnPlane, M.LineForceSurface):
        log.clear()
        made = []
        args = (1, "h", edge, LoadCase(), 1.5) if cls in (M.LineMomentOnPlane, M.LineForceSurface) else (1, "h", edge)
        print(cls.__name__, "made:", outcome(lambda: made.append(cls(*args))), log)
        if made:
            log.clear()
            print("  plane:", outcome(lambda: made[0].plane), log)
            log.clear()
            print("  edge:", outcome(lambda: made[0]._serialize_properties()["edge"]), log)
'''

# An edge that claims to be a tuple (through __class__) of a plane and an edge number.
CLAIMED_PAIR = '''
        class Pair:
            __class__ = property(lambda self: (log.append("__class__"), tuple)[1])
            plane = "internal-edge plane"
            object_id = 99
            def __getitem__(self, i):
                log.append(f"[{i}]")
                return (Pl(), %d)[i]
        run(Pair())
        '''

EDGE_CASES = {
    "claimed tuple, number out of range": CLAIMED_PAIR % 9,
    "claimed tuple, number in range": CLAIMED_PAIR % 2,
    "claimed tuple on a plane without corner nodes": '''
        class Pair:
            __class__ = property(lambda self: tuple)
            object_id = 99
            def __getitem__(self, i):
                log.append(f"[{i}]")
                return (Pl(0), 1)[i]
        run(Pair())
        ''',
    "claimed tuple that is a mapping": '''
        class Pair(dict):
            __class__ = property(lambda self: tuple)
        run(Pair({0: Pl(), 1: 4}))
        run(Pair({0: Pl(), 1: 5}))
        ''',
    "claimed tuple with one item": '''
        class Pair(list):
            __class__ = property(lambda self: tuple)
        run(Pair([Pl()]))
        ''',
    "tuple subclass reading its items its own way": '''
        class Pair(tuple):
            def __getitem__(self, i):
                log.append(f"[{i}]")
                return (Pl(), 1 + tuple.__getitem__(self, i))[i]
        run(Pair((Pl(), 4)))
        run(Pair((Pl(), 2)))
        ''',
    "internal edge whose __class__ fails": '''
        class Edge:
            plane = "internal-edge plane"
            object_id = 5
            @property
            def __class__(self):
                log.append("__class__")
                raise AttributeError("no class")
        run(Edge())
        class Failing:
            plane = "internal-edge plane"
            object_id = 5
            @property
            def __class__(self):
                raise RuntimeError("class read")
        run(Failing())
        ''',
    "plain tuple and list": '''
        run((Pl(), 4))
        run((Pl(), 0))
        run([Pl(), 2])
        ''',
}


def outputs(case):
    body = EDGES + textwrap.dedent(case)
    printed = []
    for head in (OURS, TWIN):
        run = run_python(head + body)
        assert run.returncode == 0, run.stderr
        printed.append(run.stdout)
    return printed


@pytest.mark.parametrize("case", list(EDGE_CASES), ids=list(EDGE_CASES))
def test_plane_edges_read_as_python(case):
    ours, twin = outputs(EDGE_CASES[case])
    assert ours == twin
    assert ours.count("made:") == 4 * EDGE_CASES[case].count("run(")


# The line support writers: `any(s is not None for s in stiffness)` over what the
# property returned, iterated once and only as far as the first stiffness given.
STIFFNESS = '''
import kelmora.external.struva.object as M
log = []
class B:
    object_id = 7
class Pl:
    object_id = 3
    corner_nodes = [1, 2, 3, 4]
class Seq:
    """Its iteration differs from its indexing."""
    def __len__(self):
        log.append("len")
        return 6
    def __getitem__(self, i):
        log.append(f"[{i}]")
        if i >= 6:
            raise IndexError(i)
        return None
    def __iter__(self):
        log.append("iter")
        return Items([None, None, 5.0, None, None, None])
class Items:
    def __init__(self, items):
        self.items = iter(items)
    def __next__(self):
        item = next(self.items)
        log.append(f"next {item}")
        return item
class Broken:
    def __iter__(self):
        raise KeyError("no items")
cases = {
    "generator": lambda: (v for v in [None, 1.0]),
    "set": lambda: {None, 3.0},
    "dict": lambda: {"k": None},
    "empty dict": lambda: {},
    "Seq": Seq,
    "None items": lambda: iter([None] * 6),
    "not iterable": lambda: 5,
    "broken": Broken,
}
for base, args in ((M.LineSupportLine, (1, "ls", B())), (M.LineSupportSurface, (1, "ls", (Pl(), 2)))):
    for name, make in cases.items():
        class Mine(base):
            @property
            def stiffness(self, make=make):
                log.append("stiffness")
                return make()
        log.clear()
        try:
            out = Mine(*args)._serialize()["Mine"]
            print(base.__name__, name, "->", "stiffness" in out, type(out.get("stiffness")).__name__, log)
        except Exception as e:
            print(base.__name__, name, "raised", type(e).__name__, e, log)
'''

STIFFNESS_LINES = [
    "generator -> True generator ['stiffness']",
    "set -> True set ['stiffness']",
    "dict -> True dict ['stiffness']",
    "empty dict -> False NoneType ['stiffness']",
    "Seq -> True Seq ['stiffness', 'iter', 'next None', 'next None', 'next 5.0']",
    "None items -> False NoneType ['stiffness']",
    "not iterable raised TypeError 'int' object is not iterable ['stiffness']",
    "broken raised KeyError 'no items' ['stiffness']",
]


def test_line_support_writers_iterate_the_stiffness_they_read():
    run = run_python(STIFFNESS)
    assert run.returncode == 0, run.stderr
    expected = [f"{cls} {line}" for cls in ("LineSupportLine", "LineSupportSurface") for line in STIFFNESS_LINES]
    assert run.stdout.splitlines() == expected


# Names that the Python text reads as module globals are read there at each call,
# so a module global rebound by the caller is the one used.
GLOBALS = '''
import kelmora.external.struva.object as M
Thermal = M.ThermalSurfaceLoad
class Ref:
    object_id = 1
class Mine:
    class Distribution:
        CONSTANT = "constant of mine"
        LINEAR = "linear of mine"
def made(**deltas):
    try:
        return Thermal(1, "t", Ref(), Ref(), **deltas)._distribution
    except Exception as e:
        return f"{type(e).__name__}: {e}"
print(made(delta=1.0) is Thermal.Distribution.CONSTANT, made(top_delta=1.0, bottom_delta=2.0).name)
M.ThermalSurfaceLoad = Mine
print(made(delta=1.0), "|", made(top_delta=1.0, bottom_delta=2.0), "|", made(top_delta=1.0))
M.ThermalSurfaceLoad = object()
print(made(delta=0))
M.ThermalSurfaceLoad = Thermal
print(made(delta=0).name)
'''


def test_module_globals_read_at_each_call():
    run = run_python(GLOBALS)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "True LINEAR",
        "constant of mine | linear of mine | ValueError: top_delta and bottom_delta must be defined if delta = None",
        "AttributeError: 'object' object has no attribute 'Distribution'",
        "CONSTANT",
    ]
