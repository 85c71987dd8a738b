"""The source positions each code object the modules make carries: its location
table (`co_linetable`) and `co_positions()` are those of the code compiled from
its own text, where the code is made from a shape shared by several functions
(getters of one shape, the stored-attribute getter, the `__annotate__` of defs
and of the enumerations' bodies) whose placeholders differ in length from the
function's own names and texts. Each against `compile()` of the text, placed at
the code's first line."""
import __future__
import dis
import enum
import textwrap
import traceback

import pytest

from test_class_statements import ENUMS
from test_import_cost import GETTER_TEXTS

import kelmora.external.drivlo as d
import kelmora.external.pelvor as p
import kelmora.external.struva.object as o
import kelmora.external.struva.struva as s

MODULES = (o, s, p, d)


def compiled(text, code, name=None, flags=0):
    """The code named `name` (else the first) that `text` compiles to, the text
    starting at `code`'s first line of `code`'s file."""
    module = compile("\n" * (code.co_firstlineno - 1) + text, code.co_filename, "exec", flags=flags,
                     dont_inherit=True)

    def find(c):
        for k in c.co_consts:
            if hasattr(k, "co_code"):
                if name is None or k.co_name == name:
                    return k
                if found := find(k):
                    return found
        return None

    return find(module)


def assert_placed_as(made, here):
    assert here is not None and made.co_code == here.co_code
    assert list(made.co_positions()) == list(here.co_positions())
    assert made.co_linetable == here.co_linetable


# Getters: each shape written in Python, one of the struva module, and the getter
# that returns a stored attribute (one code for all, with their own names).
GETTERS = [(o, cls, name, text) for cls, name, text in GETTER_TEXTS] + [
    (s, "Model", "nodes", "def nodes(self):\n    return tuple(self._nodes)\n"),
    (o, "Beam", "end_node", "def end_node(self): return self._end_node\n"),
    (p, "Node", "x", "def x(self): return self._x\n"),
    (p, "Object", "id", "def id(self): return self._id\n"),
    (o, "StruvaObject", "object_id", "def object_id(self): return self._object_id\n"),
]


@pytest.mark.parametrize("module, cls, name, text", GETTERS, ids=[f"{c}.{n}" for _, c, n, _ in GETTERS])
def test_a_getter_is_placed_as_its_own_text(module, cls, name, text):
    made = vars(getattr(module, cls))[name].fget.__code__
    assert_placed_as(made, compiled(text, made))


def functions():
    """Every function of the four modules' classes: methods, constructors, getters,
    class and static methods, each once."""
    seen = {}

    def walk(cls):
        for v in list(vars(cls).values()):
            if isinstance(v, type) and v.__qualname__ == f"{cls.__qualname__}.{v.__name__}":
                walk(v)
                continue
            for f in (v, getattr(v, "fget", None), getattr(v, "__func__", None)):
                if hasattr(f, "__code__") and hasattr(f, "__annotate__"):
                    seen.setdefault(f"{f.__module__}.{f.__qualname__}", f)

    for m in MODULES:
        for v in list(vars(m).values()):
            if isinstance(v, type) and v.__module__ == m.__name__:
                walk(v)
    return seen


FUNCTIONS = {q: f for q, f in functions().items() if f.__annotate__ is not None}


def test_every_kind_of_function_is_in_the_table():
    # The runtime's functions and the host's (the getters), constructors, methods,
    # getters, class and static methods.
    assert len(FUNCTIONS) > 500 and len({type(f) for f in FUNCTIONS.values()}) >= 2
    names = {q.rsplit(".", 1)[1] for q in FUNCTIONS}
    assert {"__init__", "_serialize", "object_id", "get_result", "create_node"} <= names


@pytest.mark.parametrize("f", FUNCTIONS.values(), ids=FUNCTIONS.keys())
def test_a_functions_annotate_is_placed_as_its_def(f):
    # The def as the modules' text writes it, with postponed evaluation: each
    # parameter annotated with its text, then the return.
    annotate = f.__annotate__
    ann = f.__annotations__
    params = ", ".join(f"{k}: {v}" for k, v in ann.items() if k != "return")
    returns = f" -> {ann['return']}" if "return" in ann else ""
    here = compiled(f"def _({params}){returns}: pass", annotate.__code__, "__annotate__",
                    __future__.annotations.compiler_flag)
    assert_placed_as(annotate.__code__, here)


def enum_text(cls):
    """The enumeration's class statement as the host would run it (its docstring,
    then each member annotated with the same text), in its class when nested."""
    body = [repr(cls.__doc__)] if cls.__dict__.get("__doc__") is not None else []
    body += [f"{name}: {text!r} = {cls[name].value!r}" for name, text in cls.__annotations__.items()]
    text = f"class {cls.__name__}(Enum):\n" + textwrap.indent("\n".join(body), "    ") + "\n"
    outer, _, _ = cls.__qualname__.rpartition(".")
    for part in reversed(outer.split(".") if outer else []):
        text = f"class {part}:\n" + textwrap.indent(text, "    ")
    return text, outer.count(".") + 1 if outer else 0


@pytest.mark.parametrize("cls", ENUMS, ids=[f"{c.__module__.rsplit('.', 1)[1]}.{c.__qualname__}" for c in ENUMS])
def test_an_enumerations_annotate_is_placed_as_its_body(cls):
    made = cls.__annotate__.__code__
    text, depth = enum_text(cls)
    # The enumeration's own class line at the code's first line.
    module = compile("\n" * (made.co_firstlineno - 1 - depth) + text, made.co_filename, "exec", dont_inherit=True)
    ns = {"Enum": enum.Enum, "__name__": cls.__module__}
    exec(module, ns)
    twin = ns[cls.__qualname__.split(".")[0]]
    for part in cls.__qualname__.split(".")[1:]:
        twin = vars(twin)[part]
    assert_placed_as(made, twin.__annotate__.__code__)


def test_a_getters_traceback_and_instructions_show_its_own_columns():
    # A getter whose attribute is missing: the entry of its frame, and `dis`,
    # place the read where the getter's own text has it.
    f = o.Plane.swap_orientation.fget
    text = "def swap_orientation(self):\n    return self._swap_orientation or False\n"
    ns = {}
    exec(compile("\n" * (f.__code__.co_firstlineno - 1) + text, f.__code__.co_filename, "exec", dont_inherit=True),
         ns)
    twin = ns["swap_orientation"]
    entries = []
    for g in f, twin:
        with pytest.raises(AttributeError) as e:
            g(object())
        last = traceback.extract_tb(e.value.__traceback__)[-1]
        entries.append((last.name, last.filename, last.lineno, last.end_lineno, last.colno, last.end_colno))
    assert entries[0] == entries[1]
    assert entries[0][4:] == (11, 33)
    assert [(i.opname, i.positions) for i in dis.get_instructions(f)] == \
        [(i.opname, i.positions) for i in dis.get_instructions(twin)]
    out = []
    for g in f, twin:
        lines = []
        dis.dis(g, show_positions=True, file=type("W", (), {"write": lambda self, t: lines.append(t)})())
        out.append("".join(lines))
    assert out[0] == out[1] and ":11-" in out[0]
