"""Calling a class after it, or a class of its MRO, was changed answers as
type.__call__ answers for the same change of a plain class: from the very first
call, whatever that call passes (a keyword that is not a text is refused by
the host before any code of the class runs when the class has its own call
entry). The entry leaves at the change and comes back once a call finds the
class fits again. Each change runs in a fresh interpreter, on pelvor's
NodeSupport (its __init__ is its base Object's) beside the plain twin."""
import abc
import ctypes

import pytest

from fresh import run_python
from twins import BENCH

import kelmora.external.pelvor as p

PY_TP_ALLOC, PY_TP_VECTORCALL = 47, 82
_get_slot = ctypes.pythonapi.PyType_GetSlot
_get_slot.restype = ctypes.c_void_p
_get_slot.argtypes = [ctypes.py_object, ctypes.c_int]


def entry(cls):
    """The class's own call entry (None when calls take the host's road)."""
    return _get_slot(cls, PY_TP_VECTORCALL)


SCRIPT = f"""
import abc, ctypes, sys
sys.path.insert(0, {str(BENCH)!r})
import kelmora.external.pelvor as ours
import pelvor_plain as plain
_get = ctypes.pythonapi.PyType_GetSlot
_get.restype = ctypes.c_void_p
_get.argtypes = [ctypes.py_object, ctypes.c_int]

def outcome(cls, args, kwargs):
    try:
        made = cls(*args, **kwargs)
        return "made" if type(made) is cls and made.id == 1 else repr(made)
    except Exception as e:
        return f"{{type(e).__name__}}: {{e}}"

def change(T, B):
CHANGE

was = _get(ours.NodeSupport, {PY_TP_VECTORCALL})
assert was
for m in ours, plain:
    change(m.NodeSupport, m.Object)
print(_get(ours.NodeSupport, {PY_TP_VECTORCALL}) is None)
for m in ours, plain:
    print(outcome(m.NodeSupport, FIRST_ARGS, FIRST_KWARGS))
outcome(ours.NodeSupport, (1,), {{}})
print(_get(ours.NodeSupport, {PY_TP_VECTORCALL}) == was)
"""

# change: (code run on the class T and its base B, whether the entry leaves at
# once, whether it is back after a call that makes an instance)
CHANGES = {
    "made abstract": ('T.__abstractmethods__ = frozenset({"x"})', True, False),
    "made abstract through its base": (
        'B.x = abc.abstractmethod(lambda self: None)\n'
        'B.__abstractmethods__ = frozenset({"x"})\n'
        "abc.update_abstractmethods(T)",
        True,
        False,
    ),
    "base made abstract": ('B.__abstractmethods__ = frozenset({"x"})', True, True),
    "made abstract, then no longer": (
        'T.__abstractmethods__ = frozenset({"x"})\nT.__abstractmethods__ = frozenset()',
        True,
        True,
    ),
    "abstract methods deleted": ('T.__abstractmethods__ = frozenset({"x"})\ndel T.__abstractmethods__', True, True),
    "__init__ assigned": ("T.__init__ = lambda self, id_: setattr(self, '_id', id_)", True, False),
    "object's __init__ assigned": ("T.__init__ = object.__init__", True, False),
    "__init__ assigned on the base": ("B.__init__ = object.__init__", True, False),
    "__init__ deleted on the base": ("del B.__init__", True, False),
    "__new__ assigned": ("T.__new__ = staticmethod(lambda cls, *a, **k: object.__new__(cls))", True, False),
    "__new__ assigned on the base": ("B.__new__ = staticmethod(lambda cls, *a, **k: object.__new__(cls))", True, False),
    "class further up the MRO changed": ("T.__mro__[-2].y = 1", True, True),
    "__bases__ assigned": ("class Between(B): pass\nT.__bases__ = (Between,)", True, True),
    "__bases__ assigned, __init__ then object's": (
        "class Between(B): __init__ = object.__init__\nT.__bases__ = (Between,)",
        True,
        False,
    ),
    # The host reads a class's entry only while its metaclass calls as type does:
    # the entry stays, unread.
    "metaclass given __call__": ("type(T).__call__ = lambda cls, *a, **k: 'meta'", False, True),
    "class given another metaclass": (
        "class Meta(type(T)):\n    def __call__(cls, *a, **k): return 'meta'\nT.__class__ = Meta",
        False,
        True,
    ),
}

FIRST_CALLS = {
    "keyword not a text": ((), {1: 2}),
    "wrong number of arguments": ((1, 2), {}),
    "correct": ((1,), {}),
}


@pytest.mark.parametrize("call", FIRST_CALLS.values(), ids=FIRST_CALLS.keys())
@pytest.mark.parametrize("change, off_at_once, back", CHANGES.values(), ids=CHANGES.keys())
def test_first_call_after_a_change_answers_as_type_call(change, off_at_once, back, call):
    args, kwargs = call
    code = SCRIPT.replace("CHANGE", "\n".join("    " + line for line in change.splitlines()))
    run = run_python(code.replace("FIRST_ARGS", repr(args)).replace("FIRST_KWARGS", repr(kwargs)))
    assert run.returncode == 0, run.stderr
    off, ours, plain, again = run.stdout.splitlines()
    assert ours == plain
    assert (off, again) == (str(off_at_once), str(back))


# Changes in turn to a class whose metaclass is type (the host specializes its
# calls: an __init__ of Python gets instances made in place), each followed by
# one first call and then the same call site run over and over with every kind
# of call: (change, whether the class fits after it).
STEPS = [
    ('C.__abstractmethods__ = frozenset({"x"})', False),
    ("C.__abstractmethods__ = frozenset()", True),
    ("C.__init__ = lambda self, object_id, name: None", False),
    ("C.__init__ = own", True),
    ("C.__init__ = object.__init__", False),
    ("del C.__init__", False),
    ("C.__init__ = own", True),
]


@pytest.mark.parametrize("first", FIRST_CALLS.values(), ids=FIRST_CALLS.keys())
def test_changes_in_turn_to_a_class_of_type(first):
    run = run_python(f"""
        import ctypes, sys
        sys.path.insert(0, {str(BENCH)!r})
        import kelmora.external.struva.object as ours
        import plain
        _get = ctypes.pythonapi.PyType_GetSlot
        _get.restype = ctypes.c_void_p
        _get.argtypes = [ctypes.py_object, ctypes.c_int]
        CALLS = {list(FIRST_CALLS.values())!r}

        def outcome(cls, args, kwargs):
            try:
                return "made" if type(cls(*args, **kwargs)) is cls else "other"
            except Exception as e:
                return f"{{type(e).__name__}}: {{e}}"

        def calls(cls):
            seen = [outcome(cls, *{first!r})]
            for _ in range(20):
                for args, kwargs in CALLS:
                    seen.append(outcome(cls, args, kwargs))
            return seen

        was = _get(ours.Material, {PY_TP_VECTORCALL})
        owns = {{m: m.Material.__init__ for m in (ours, plain)}}
        for change in {[change for change, _ in STEPS]!r}:
            seen = []
            for m in ours, plain:
                C, own = m.Material, owns[m]
                exec(change)
                if m is ours:
                    off = _get(C, {PY_TP_VECTORCALL}) is None
                seen.append(calls(C))
            print(off, seen[0] == seen[1], _get(ours.Material, {PY_TP_VECTORCALL}) == was, seen[0][0])
    """)
    assert run.returncode == 0, run.stderr
    lines = [line.split(" ", 3) for line in run.stdout.splitlines()]
    assert [tuple(line[:3]) for line in lines] == [("True", "True", str(fits)) for _, fits in STEPS]
    assert lines[0][3].startswith("TypeError: Can't instantiate abstract class Material" if first != ((1,), {}) else "")


def test_entry_taken_off_and_put_back_is_the_fast_road_again():
    # The entry the class gets back is its call entry of before (the host calls
    # the class through it, not through type.__call__); a class made from it
    # meanwhile is allocated as any class of a class statement.
    run = run_python(f"""
        import ctypes, sys
        import kelmora.external.pelvor as p
        _get = ctypes.pythonapi.PyType_GetSlot
        _get.restype = ctypes.c_void_p
        _get.argtypes = [ctypes.py_object, ctypes.c_int]
        T = p.NodeSupport
        fast, alloc = _get(T, {PY_TP_VECTORCALL}), _get(T, {PY_TP_ALLOC})
        class Plain: pass
        T.__abstractmethods__ = frozenset({{"x"}})
        class Sub(T): pass
        print(_get(Sub, {PY_TP_ALLOC}) == _get(Plain, {PY_TP_ALLOC}) == alloc, _get(Sub, {PY_TP_VECTORCALL}))
        T.__abstractmethods__ = frozenset()
        print(_get(T, {PY_TP_VECTORCALL}))
        first = T(1)
        print(_get(T, {PY_TP_VECTORCALL}) == fast, _get(T, {PY_TP_ALLOC}) == alloc)
        print(all(T(i).id == i for i in range(1000)), type(first) is T, Sub(2).id)
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["True None", "None", "True True", "True True 2"]


def test_no_entry_without_a_type_watcher():
    # With every type watcher of the host taken before the modules load, their
    # classes are called through type.__call__ alone, and answer the same.
    run = run_python(f"""
        import ctypes
        hook = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)(lambda tp: 0)
        taken = 0
        try:
            while True:
                ctypes.pythonapi.PyType_AddWatcher(hook)
                taken += 1
        except RuntimeError:
            pass
        import kelmora.external.pelvor as p
        _get = ctypes.pythonapi.PyType_GetSlot
        _get.restype = ctypes.c_void_p
        _get.argtypes = [ctypes.py_object, ctypes.c_int]
        print(taken > 0, _get(p.NodeSupport, {PY_TP_VECTORCALL}), _get(p.Node, {PY_TP_VECTORCALL}), p.NodeSupport(3).id)
        p.NodeSupport.__abstractmethods__ = frozenset({{"x"}})
        try:
            p.NodeSupport(**{{1: 2}})
        except TypeError as e:
            print(e)
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [
        "True None None 3",
        "Can't instantiate abstract class NodeSupport without an implementation for abstract method 'x'",
    ]


def test_classes_of_the_modules_have_their_entry_as_made():
    assert entry(p.NodeSupport) and entry(p.Node) and entry(p.Object)
    assert entry(p.ReferenceInterface)
    assert entry(abc.ABC) is None


def _leak_changed_and_called():
    T = p.NodeSupport
    T.__abstractmethods__ = frozenset({"x"})
    try:
        T(**{1: 2})
    except TypeError:
        pass
    T.__abstractmethods__ = frozenset()
    T(1)


# Each change spends one of the class's version tags (of which the host gives a
# class only so many): run after the others.
_leak_changed_and_called.run_last = True
LEAK_CASES = [_leak_changed_and_called]
