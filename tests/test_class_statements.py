"""What a class statement gives a class besides its members, for every class of
the four modules: `__firstlineno__`, `__static_attributes__` (the names its own
methods store on `self`, as the plain twins in bench/ have them), and for the
enumerations the `__annotate__` their body gets: the one the compiler makes for a
body that annotates every member (pelvor's and struva's), none for a body that
binds `__annotations__` as a dict (the object module's). Each is compared with
what the host makes of the same class statement."""
import annotationlib
import dis
import enum
import inspect
import sys
import textwrap
import types

import pytest

from fresh import run_python
from twins import BENCH, as_twin, bench_module

import kelmora.external.drivlo as d
import kelmora.external.pelvor as p
import kelmora.external.struva.object as o
import kelmora.external.struva.struva as s

# Each module with the plain twins that hold its classes.
TWINS = {o: ["plain", "plain_structure", "plain_loads"], s: ["struva_model_twin", "road_twin"],
         p: ["pelvor_plain"], d: ["drivlo_twin"]}


def classes_of(module):
    """Every class the module's set-up makes, nested ones after their class."""
    found = []

    def walk(cls):
        found.append(cls)
        for v in list(vars(cls).values()):
            if isinstance(v, type) and v.__qualname__ == f"{cls.__qualname__}.{v.__name__}":
                walk(v)

    for v in list(vars(module).values()):
        if isinstance(v, type) and v.__module__ == module.__name__ and "." not in v.__qualname__:
            walk(v)
    return found


CLASSES = [(m, c) for m in TWINS for c in classes_of(m)]
ENUMS = [c for _, c in CLASSES if isinstance(c, enum.EnumType)]
# The object module's enumerations bind `__annotations__` as a dict; the others annotate each member.
DICT_ENUMS = [c for c in ENUMS if c.__module__ == o.__name__]
WRITTEN_ENUMS = [c for c in ENUMS if c.__module__ != o.__name__]


def _id(cls):
    return f"{cls.__module__.rsplit('.', 1)[1]}.{cls.__qualname__}"


def twin_class(module, qualname):
    """The class of that qualified name in one of the module's twins, when one has its own."""
    for name in TWINS[module]:
        twin = bench_module(name)
        found = twin
        for part in qualname.split("."):
            found = vars(found).get(part) if isinstance(found, type) else getattr(found, part, None)
        if isinstance(found, type) and found.__module__ == name:
            return found
    return None


def test_every_class_is_found():
    assert [len([c for m, c in CLASSES if m is module]) for module in TWINS] == [157, 5, 60, 1]
    assert len(ENUMS) == 115 and len(DICT_ENUMS) == 94
    # Only enumerations may lack a twin of their own (some twins take the module's).
    assert [_id(c) for m, c in CLASSES if not isinstance(c, enum.EnumType) and twin_class(m, c.__qualname__) is None] \
        == []


@pytest.mark.parametrize("module, cls", CLASSES, ids=[_id(c) for _, c in CLASSES])
def test_static_attributes_and_first_line_as_the_class_statement_gives(module, cls):
    twin = twin_class(module, cls.__qualname__)
    own = vars(cls)
    assert type(own["__static_attributes__"]) is tuple and type(own["__firstlineno__"]) is int
    expected = twin.__static_attributes__ if twin else ()
    assert own["__static_attributes__"] == expected
    # As the body lays them out: after __qualname__, and at the end of the body.
    keys = list(own)
    assert keys.index("__firstlineno__") < keys.index("__static_attributes__")
    if not isinstance(cls, enum.EnumType):
        assert keys.index("__module__") < keys.index("__firstlineno__")
        assert [k for k in keys[keys.index("__static_attributes__") + 1:]
                if k not in ("__dict__", "__weakref__", "__doc__", "__abstractmethods__", "_abc_impl")] == []


def python_enum(cls):
    """The enumeration's class statement run by the host: its docstring, then each
    member annotated with the same text, without postponed evaluation."""
    body = []
    if cls.__dict__.get("__doc__") is not None:
        body.append(repr(cls.__doc__))
    for name, text in cls.__annotate__(annotationlib.Format.VALUE).items():
        body.append(f"{name}: {text!r} = {cls[name].value!r}")
    text = f"class {cls.__name__}(Enum):\n" + textwrap.indent("\n".join(body), "    ") + "\n"
    outer, _, _ = cls.__qualname__.rpartition(".")
    if outer:
        text = f"class {outer}:\n" + textwrap.indent(text, "    ")
    ns = {"Enum": enum.Enum, "__name__": cls.__module__}
    exec(compile(text, "<twin>", "exec", dont_inherit=True), ns)
    return getattr(ns[outer], cls.__name__) if outer else ns[cls.__name__]


def instructions(f):
    return [(i.opname, i.argval) for i in dis.get_instructions(f)]


@pytest.mark.parametrize("cls", WRITTEN_ENUMS, ids=[_id(c) for c in WRITTEN_ENUMS])
def test_enumeration_annotate_as_its_body_gives(cls):
    twin = python_enum(cls)
    # The namespace as the body leaves it, with no __annotations__; the first read of them caches what
    # __annotate__ gives (an earlier test may have read them already).
    assert "__annotations__" not in vars(cls)
    assert [k for k in vars(cls) if k != "__annotations_cache__"] == list(vars(twin))
    assert cls.__annotations__ is cls.__annotations__ and twin.__annotations__ == cls.__annotations__
    assert list(vars(cls)) == list(vars(twin)) and list(vars(cls))[-1] == "__annotations_cache__"
    ours, theirs = cls.__annotate__, twin.__annotate__
    assert type(ours) is types.FunctionType and ours is cls.__annotate__
    assert (ours.__name__, ours.__qualname__, ours.__module__) == \
        (theirs.__name__, theirs.__qualname__, theirs.__module__) == \
        ("__annotate__", f"{cls.__qualname__}.__annotate__", cls.__module__)
    assert ours.__globals__ is vars(sys.modules[cls.__module__])
    assert ours.__code__.co_firstlineno == cls.__firstlineno__
    assert ours.__code__.co_freevars == theirs.__code__.co_freevars == ("__classdict__",)
    assert ours.__code__.co_flags == theirs.__code__.co_flags
    assert instructions(ours) == instructions(theirs)
    assert str(inspect.signature(ours)) == str(inspect.signature(theirs)) == "(format, /)"
    # The body's cell, filled with the class dict by type.__new__.
    assert type(ours.__closure__[0].cell_contents) is dict
    assert ours.__closure__[0].cell_contents.keys() == vars(cls).keys()
    for fmt in 1, 2:
        assert ours(fmt) == theirs(fmt) == cls.__annotations__ and ours(fmt) is not ours(fmt)
    for fmt in 3, 4:
        with pytest.raises(NotImplementedError):
            ours(fmt)
        with pytest.raises(NotImplementedError):
            theirs(fmt)
    for fmt in annotationlib.Format.VALUE, annotationlib.Format.FORWARDREF, annotationlib.Format.STRING:
        assert annotationlib.get_annotations(cls, format=fmt) == annotationlib.get_annotations(twin, format=fmt)
    assert annotationlib.call_annotate_function(ours, annotationlib.Format.STRING, owner=cls) == \
        annotationlib.call_annotate_function(theirs, annotationlib.Format.STRING, owner=twin)
    assert cls.__annotations__ == twin.__annotations__
    assert list(twin.__members__) == list(cls.__members__)


# Every enumeration of the object module beside the host's class statement of its body (docstring, the
# annotation texts bound as a dict, the members), in a fresh interpreter: before anything reads `__annotate__`
# neither class holds `__annotate_func__`; the first read stores None there, as the host's type getter does.
DICT_ENUMS_AS_STATEMENTS = r"""
import annotationlib, enum, textwrap
import kelmora.external.struva.object as o

def enumerations(cls):
    for v in list(vars(cls).values()):
        if isinstance(v, type) and v.__qualname__ == f"{cls.__qualname__}.{v.__name__}":
            if isinstance(v, enum.EnumType):
                yield v
            yield from enumerations(v)

def statement(e):
    body = [repr(e.__dict__["__doc__"])] if e.__dict__.get("__doc__") is not None else []
    body.append(f"__annotations__ = {dict(e.__dict__['__annotations__'])!r}")
    body += [f"{name} = {member.value!r}" for name, member in e.__members__.items()]
    outer, _, name = e.__qualname__.rpartition(".")
    text = f"class {outer}:\n    class {name}(Enum):\n" + textwrap.indent("\n".join(body), "        ") + "\n"
    ns = {"Enum": enum.Enum, "__name__": e.__module__}
    exec(compile(text, "<statement>", "exec", dont_inherit=True), ns)
    return getattr(ns[outer], name)

def shown(e):
    unread = (list(vars(e)), "__annotate_func__" in vars(e))
    annotate = e.__annotate__
    read = (list(vars(e)), vars(e)["__annotate_func__"], e.__annotations__ is vars(e)["__annotations__"])
    formats = [annotationlib.get_annotations(e, format=f) for f in (annotationlib.Format.VALUE,
               annotationlib.Format.FORWARDREF, annotationlib.Format.STRING)]
    return (unread, annotate, read, list(e.__annotations__.items()), e.__static_attributes__,
            type(e.__firstlineno__), formats, list(e.__members__))

found = [e for v in list(vars(o).values()) if isinstance(v, type) and v.__module__ == o.__name__
         for e in enumerations(v)]
for i, e in enumerate(found):
    ours, host = shown(e), shown(statement(e))
    if i == 0:
        print(len(found), ours[:2])
    if ours != host:
        print(e.__qualname__, ours, host)
"""


def test_object_enumerations_are_their_class_statements():
    r = run_python(DICT_ENUMS_AS_STATEMENTS)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert lines[1:] == []
    assert lines[0].startswith("94 (([") and lines[0].endswith("], False), None)")


OBJECT_ENUM_ANNOTATE = """
import kelmora.external.struva.object as o
for E in (o.NonLinearFunction.Type, o.PointLoad.CDef, o.Subsoil.C1z, o.LineSupport.Freedom):
    before = "__annotate_func__" in vars(E)
    print(E.__qualname__, before, E.__annotate__, list(E.__annotations__)[:2])
"""


@pytest.mark.parametrize("road", ["ours", "plain twin"])
def test_object_enumerations_have_no_annotate(road):
    prelude = as_twin(o.__name__, "plain", "plain_loads", "plain_structure") if road == "plain twin" else ""
    r = run_python(prelude + OBJECT_ENUM_ANNOTATE)
    assert r.returncode == 0, r.stderr
    assert r.stdout == textwrap.dedent("""\
        NonLinearFunction.Type False None ['TRANSLATION', 'ROTATION']
        PointLoad.CDef False None ['ABSOLUTE', 'RELATIVE']
        Subsoil.C1z False None ['FLEXIBLE', 'NONLINEAR_FUNCTION']
        LineSupport.Freedom False None ['FREE', 'RIGID']
    """)


# The scripts of the cases, run in a fresh interpreter against the modules and against plain Python.
PLAIN_ENUMS = '''
from enum import Enum
class CalcSetting(Enum):
    """Enumeration of calculation settings:"""
''' + "".join(f"    {m.name}: \"'CalcSetting'\" = {m.value!r}\n" for m in s.CalcSetting) + '''
class ResultType(Enum):
    """Enumeration of result types:"""
''' + "".join(f"    {m.name}: \"'ResultType'\" = {m.value!r}\n" for m in s.ResultType)

ENUM_ANNOTATE = '''
import annotationlib
{imports}
for E in (CalcSetting, ResultType):
    f = E.__annotate__
    print(E.__name__, type(f).__name__)
    print(" call_annotate_function:", annotationlib.call_annotate_function(f, annotationlib.Format.VALUE))
'''

STATIC_ATTRIBUTES = '''
import sys
sys.path.insert(0, {bench!r})
{imports}
for cls in Subsoil, HingeOnPlane, Beam, Subsoil.C1z:
    print(cls.__qualname__, cls.__static_attributes__, "__firstlineno__" in vars(cls))
'''

CASES = {
    "enum_annotate": (ENUM_ANNOTATE.format(imports="from kelmora.external.struva.struva import CalcSetting, ResultType"),
                      ENUM_ANNOTATE.format(imports=PLAIN_ENUMS)),
    "static_attributes": (
        STATIC_ATTRIBUTES.format(bench=str(BENCH), imports="from kelmora.external.struva.object import "
                                                           "Subsoil, HingeOnPlane, Beam"),
        STATIC_ATTRIBUTES.format(bench=str(BENCH), imports="from plain import Subsoil, Beam\n"
                                                           "from plain_structure import HingeOnPlane")),
}


@pytest.mark.parametrize("ours, python", CASES.values(), ids=CASES.keys())
def test_case_prints_what_python_prints(ours, python):
    got, expected = run_python(ours), run_python(python)
    assert got.returncode == 0 and expected.returncode == 0, got.stderr + expected.stderr
    assert got.stdout == expected.stdout and got.stdout.count("\n") >= 4
