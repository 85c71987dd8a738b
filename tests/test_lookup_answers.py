"""The runtime's class look-ups and what they remember answer as the host's own
look-up does, after a caller changed what they read: bases reassigned while a
class dict is searched, built-in classes in an MRO, the class of a remembered
value assigned, enum's `value` descriptor and EnumDict's helpers replaced. Each
script runs in a fresh interpreter (it changes module state for good) and must
print what the same code gives in plain Python, written beside it."""
import pytest

from fresh import run_python


def run_fresh(code):
    run = run_python(code)
    assert run.returncode == 0, run.stderr
    return run.stdout


# A class-dict key whose __eq__ gives the class other bases while the MRO is
# searched: the MRO being walked is replaced (and freed, unless held).
BASES_CHANGED_WHILE_SEARCHED = """
import warnings; warnings.simplefilter('ignore')
import kelmora.external.struva.object as o

armed = False
class Evil:
    def __hash__(self):
        return hash('_serialize_properties')
    def __eq__(self, other):
        global armed
        if armed and other == '_serialize_properties':
            armed = False
            Sub.__bases__ = (Other,)
        return False

base = o.Layer
for i in range(20):
    base = type('Mid%d' % i, (base,), {})
class Other(o.Layer): pass

Sub = type('Sub', (base,), {Evil(): 1})
m = Sub(1, 'm')
armed = True
print(m._serialize())
print(len(type(m).__mro__))
"""

# A key whose __eq__ raises: the host's look-up then finds nothing (and clears the
# error), it does not go on to the next class.
EQ_RAISES = """
import kelmora.external.struva.object as o

class Boom:
    def __hash__(self):
        return hash('__init__')
    def __eq__(self, other):
        raise RuntimeError('compared')

Sub = type('Sub', (o.Layer,), {Boom(): 1})
try:
    s = Sub(1, 'm')
    print('made', getattr(s, '_object_id', 'no id'))
except Exception as e:
    print(type(e).__name__, e)
"""

# Exception.__init__ (a static built-in class) follows Layer in the MRO: the
# base-constructor call reaches it and goes no further.
BUILTIN_IN_MRO = """
import kelmora.external.struva.object as o

class X(Exception, o.StruvaObject):
    pass

class U(o.Layer, X):
    pass

u = U(1, 'm')
print('object_id set:', hasattr(u, '_object_id'), '| args:', u.args)
"""

# A remembered class attribute whose value's class is assigned afterwards (no
# event is sent): the class given has a __get__.
VALUE_CLASS_ASSIGNED = """
from kelmora.external.struva.object import Orthotropy
import inspect
def make():
    params = list(inspect.signature(Orthotropy.__init__).parameters)[1:]
    return Orthotropy(*([1, "o"] + [None] * (len(params) - 2)))
print("before:", make()._type)
class G:
    def __get__(self, obj, owner=None):
        return "via G.__get__"
Orthotropy._Type.STANDARD.__class__ = G
print("after:", make()._type)
"""

# enum.property.__get__ replaced after a first read of members' values.
ENUM_GET_REPLACED = """
import enum
import kelmora.external.struva.object as o

D = o.LineForceSurface.Direction
class E: object_id = 7
lfs = o.LineForceSurface(1, "x", E(), E(), 1.0, direction=D.Y)
print('before:', lfs._serialize_properties().get('direction'))
_orig_get = enum.property.__get__
def patched_get(self, instance, ownerclass=None):
    if instance is not None and self.name == 'value':
        return ('patched', instance._value_)
    return _orig_get(self, instance, ownerclass)
enum.property.__get__ = patched_get
print('after:', lfs._serialize_properties().get('direction'))
"""

# The value descriptor's own class assigned: its __get__ is another's.
ENUM_DESCRIPTOR_CLASS_ASSIGNED = """
import enum
import kelmora.external.struva.object as o

D = o.LineForceSurface.Direction
class E: object_id = 7
lfs = o.LineForceSurface(1, "x", E(), E(), 1.0, direction=D.Y)
print('before:', lfs._serialize_properties().get('direction'))
class Other(enum.property):
    def __get__(self, instance, ownerclass=None):
        return 'other' if instance is not None else self
enum.Enum.__dict__['value'].__class__ = Other
print('after:', lfs._serialize_properties().get('direction'))
"""

# One of the helpers EnumDict.__setitem__ calls replaced before the import.
ENUM_HELPER_REPLACED = """
import enum
_orig = enum._is_private
enum._is_private = lambda cls_name, name: name == 'TRAPEZOIDAL' or _orig(cls_name, name)

import kelmora.external.struva.object as o
D = o.LineForceSurface.Distribution
print(list(D.__members__), repr(D.__dict__.get('TRAPEZOIDAL')))
"""

# A namespace key whose __eq__ runs while members are stored and makes the
# namespace ignore the next member.
ENUM_STATE_CHANGED_BY_CODE = """
import enum, warnings
warnings.simplefilter('ignore')
orig_prepare = enum.EnumType.__prepare__.__func__

class Trap:
    def __init__(self, ns): self.ns = ns
    def __hash__(self): return hash('UNIFORM')
    def __eq__(self, other):
        if other == 'UNIFORM' and 'TRAPEZOIDAL' not in self.ns._ignore:
            self.ns._ignore.append('TRAPEZOIDAL')
        return False

def prepare(metacls, cls, bases, **kw):
    ns = orig_prepare(metacls, cls, bases, **kw)
    if cls == 'Distribution':
        dict.__setitem__(ns, Trap(ns), None)
    return ns
enum.EnumType.__prepare__ = classmethod(prepare)

import kelmora.external.struva.object as o
D = o.LineForceSurface.Distribution
print(list(D.__members__), repr(D.__dict__.get('TRAPEZOIDAL')))
"""

# A helper's code replaced in place (the module dict sends no event).
ENUM_HELPER_CODE_REPLACED = """
import enum
def private(cls_name, name):
    return name == 'TRAPEZOIDAL'
enum._is_private.__code__ = private.__code__

import kelmora.external.struva.object as o
D = o.LineForceSurface.Distribution
print(list(D.__members__), repr(D.__dict__.get('TRAPEZOIDAL')))
"""

# A built-in that EnumDict.__setitem__ calls, shadowed in the enum module.
ENUM_BUILTIN_SHADOWED = """
import enum
enum.isinstance = lambda value, kind: (kind is enum.nonmember and value == 1) or isinstance(value, kind)
try:
    import kelmora.external.struva.object
except Exception as e:
    print(type(e).__name__, e)
"""


# A remembered entry replaced by a look-up: replacing it runs no code. Here the
# entry that a look-up of `__class__` would replace holds the last reference to
# a def whose default's __del__ re-classes the object looked up and collects its
# old class (the slot is aimed at with the table's own hash).
ENTRY_REPLACED_RUNS_NO_CODE = """
import ctypes, gc, sys
from kelmora.external.struva.object import Layer

OFF = 384  # offsetof(PyTypeObject, tp_version_tag) in 3.14 (used only to aim at one table slot)
def tag(cls):
    getattr(cls, "_no_such_attr_", None)  # the host gives the class a tag
    return ctypes.c_uint.from_address(id(cls) + OFF).value
def slot(v, key):
    return ((v * 2654435761) ^ (id(sys.intern(key)) >> 4)) & 1023

armed = False
victim = None
class Safe(Layer):
    pass
class Deleter:
    def __del__(self):
        global victim
        if armed and victim is not None:
            print("__del__ runs inside the look-up: re-classing the object and collecting its old class")
            victim.__class__ = Safe
            victim = None
            gc.collect()

def make_victim():
    V = type("V", (Layer,), {})
    return V(1, "x")

obj = make_victim()
s = slot(tag(type(obj)), "__class__")

# A class whose remembered `_serialize_properties` lands in the same slot.
for i in range(100000):
    A = type("A%d" % i, (Layer,), {"_serialize_properties": (lambda d: (lambda self, _d=d: {}))(Deleter())})
    if slot(tag(A), "_serialize_properties") == s and slot(tag(A), "__class__") != s:
        break
A(2, "a")._serialize()          # remembers (A's tag, "_serialize_properties") -> A's def
del A._serialize_properties     # the remembered entry now holds the def alone (and its default)
del A
gc.collect()

armed = True
victim = obj
del obj
print(victim._serialize())
"""


# While __bases__ is assigned (a subclass's metaclass mro() runs), the class has
# its new MRO but is not yet a registered subclass of its new base: a change to
# that base gives the class no new tag. The __init__ remembered after Layer is
# freed meanwhile.
BASES_WINDOW = """
import gc
from abc import ABCMeta
import kelmora.external.struva.object as o

class P2(o.StruvaObject):
    def __init__(self, object_id, name):
        print("P2.__init__")
        super().__init__(object_id, name)

class D(o.Layer):
    pass

armed = False
class M(ABCMeta):
    def mro(cls):
        global armed
        if armed:
            armed = False
            D(1, "first")
            del P2.__init__
            gc.collect()
            for i in range(200):
                exec("def f%d(self, a, b): pass" % i)
            d = D(2, "second")
            print("second:", d._object_id, d._name)
        return super().mro()

class Sub(D, metaclass=M):
    pass

armed = True
D.__bases__ = (o.Layer, P2)
print([c.__name__ for c in D.__mro__])
"""

# A failed __bases__ assignment puts the old MRO back under the tag the class
# was given in the window.
BASES_ASSIGNMENT_FAILED = """
from abc import ABCMeta
import kelmora.external.struva.object as o

class D(o.Layer):
    pass

def made(*args):
    try:
        d = D(*args)
        return f"made {d._object_id} {d._name}"
    except TypeError as e:
        return f"TypeError {e}"

armed = False
class M(ABCMeta):
    def mro(cls):
        global armed
        if armed:
            armed = False
            print("window:", made(1, "first"))
            raise RuntimeError("refused")
        return super().mro()

class Sub(D, metaclass=M):
    pass

armed = True
try:
    D.__bases__ = (o.Layer, o.Node)
except RuntimeError as e:
    print(e)
print("after:", made(2, "second"), [c.__name__ for c in D.__mro__])
"""

# After a failed assignment (the class keeps its window tag) the next one's MRO
# takes the memory of the freed window MRO, and a metaclass key's __eq__ runs
# before the class is given a new tag: the same tag, an MRO at the same address,
# and the class that held the remembered __init__ freed with it.
MRO_ADDRESS_REUSED = """
import gc, warnings, weakref; warnings.simplefilter('ignore')
from abc import ABCMeta
import kelmora.external.struva.object as o

stage = None
class Key:
    def __hash__(self): return hash('mro')
    def __eq__(self, other):
        global stage
        if stage == 'interval' and P3 in D.__mro__:
            stage = None
            print('same address as the window MRO:', id(D.__mro__) == window_mro)
            d = D(3, 'third')
            print('third:', d._object_id, d._name)
        type.__setattr__(Meta, 'bump', 0)   # Meta's next look-up of `mro` compares again
        return False

class Meta(ABCMeta):
    vars()[Key()] = 0

class P2(o.StruvaObject):
    def __init__(self, object_id, name):
        print("P2.__init__")
        super().__init__(object_id, name)
class P3(o.StruvaObject):
    pass

class D(o.Layer, metaclass=Meta):
    pass

window_mro = None
class M(Meta):
    def mro(cls):
        global stage, window_mro
        if stage == 'window':
            stage = None
            D(1, "first")                  # remembers P2.__init__ after Layer
            window_mro = id(D.__mro__)
            raise RuntimeError('refused')
        return super().mro()

class Sub(D, metaclass=M):
    pass

def six(x): return (x, x, x, x, x, x)
stage = 'window'
try:
    D.__bases__ = (o.Layer, P2)
except RuntimeError as e:
    gone = weakref.ref(P2)
    del P2
    gc.collect(0)                    # P2 and its __init__ are freed (the free lists are kept)
    print('P2 freed:', gone() is None)
    held = []
    for i in range(10000):           # the window MRO's memory next in line for a tuple of its size
        t = six(i)
        if id(t) == window_mro:
            del t
            break
        held.append(t)
    stage = 'interval'
    D.__bases__ = (o.Layer, P3)
print([c.__name__ for c in D.__mro__])
"""

# A class-dict key whose __eq__ raises (once) while super().__init__ is looked
# up: super() lets the error out, after one comparison.
SUPER_EQ_RAISES = """
import warnings; warnings.simplefilter('ignore')
import kelmora.external.struva.object as o

armed = False
calls = 0
class Key:
    def __hash__(self):
        return hash('__init__')
    def __eq__(self, other):
        global calls, armed
        calls += 1
        if armed:
            armed = False
            raise RuntimeError('compared')
        return False

P = type('P', (o.StruvaObject,), {Key(): 1})
class D(o.Layer, P):
    pass
calls = 0
armed = True
try:
    d = D(1, 'x')
    print('made', d._object_id, '| __eq__ calls:', calls)
except Exception as e:
    print(type(e).__name__, e, '| __eq__ calls:', calls)
"""

# What follows Layer is not ours: bound as super() binds it, and the dicts on
# the way searched at every call, as super() searches them.
BOUND_AS_SUPER_BINDS = """
import warnings; warnings.simplefilter('ignore')
import kelmora.external.struva.object as o
calls = 0
class Key:
    def __hash__(self): return hash('__init__')
    def __eq__(self, other):
        global calls
        calls += 1
        return False
Mid = type('Mid', (o.StruvaObject,), {Key(): 1})
class C:
    def __call__(self, *a): print('C called', a)
class G:
    def __get__(self, obj, owner):
        print('G.__get__', type(obj).__name__, owner.__name__)
        return lambda *a: print('bound got', a)
for init in [lambda self, i, n: print('def', i, n), staticmethod(lambda *a: print('static', a)),
             classmethod(lambda cls, *a: print('classmethod', cls.__name__, a)), C(), G()]:
    P = type('P', (o.StruvaObject,), {'__init__': init})
    D = type('D', (o.Layer, Mid, P), {})
    for i in range(2):
        calls = 0
        D(1, 'x')
        print('  calls', calls)
"""

# Nothing with an __init__ follows Layer (an MRO without object): super()'s own
# attribute is what super().__init__ gives.
NOTHING_FOLLOWS = """
import warnings; warnings.simplefilter('ignore')
from abc import ABCMeta
import kelmora.external.struva.object as o
calls = 0
class Key:
    def __hash__(self): return hash('__init__')
    def __eq__(self, other):
        global calls
        calls += 1
        return False
K = type('K', (), {Key(): 1})
class R(ABCMeta):
    def mro(cls):
        return (cls, o.Layer, K) if cls.__name__ == 'D' else super().mro()
class D(o.Layer, metaclass=R):
    pass
class E(o.Layer):
    pass
for i in range(2):
    calls = 0
    e = E(0, 'e')
    e.__class__ = D
    try:
        o.Layer.__init__(e, 1, 'x')
        print('made', e._object_id)
    except Exception as exc:
        print(type(exc).__name__, exc, '| calls', calls)
"""

# `self` a class derived from Layer (its metaclass derives from Layer too):
# super() searches the MRO of `self` itself and hands the function unbound.
CLASS_AS_SELF = """
from abc import ABCMeta
import kelmora.external.struva.object as o
class M(o.Layer, ABCMeta):
    pass
X = M.__new__(M, 'X', (o.Layer,), {'_serialize_properties': lambda self: {}})
try:
    o.Layer.__init__(X, 1, 'n')
    print('made', X.__dict__.get('_object_id'))
except Exception as e:
    print(type(e).__name__, e)
"""

@pytest.mark.parametrize("code, python_prints", [
    (BASES_CHANGED_WHILE_SEARCHED, "{'Sub': {'object_id': 1, 'name': 'm'}}\n6\n"),
    (EQ_RAISES, "made no id\n"),
    (BUILTIN_IN_MRO, "object_id set: False | args: (1, 'm')\n"),
    (VALUE_CLASS_ASSIGNED, "before: _Type.STANDARD\nafter: via G.__get__\n"),
    (ENUM_GET_REPLACED, "before: 1\nafter: ('patched', 1)\n"),
    (ENUM_DESCRIPTOR_CLASS_ASSIGNED, "before: 1\nafter: other\n"),
    (ENUM_HELPER_REPLACED, "['UNIFORM'] 1\n"),
    (ENUM_STATE_CHANGED_BY_CODE, "['UNIFORM'] 1\n"),
    (ENUM_HELPER_CODE_REPLACED, "['UNIFORM'] 1\n"),
    (ENUM_BUILTIN_SHADOWED, "AttributeError 'int' object has no attribute 'value'\n"),
    (ENTRY_REPLACED_RUNS_NO_CODE, "{'V': {'object_id': 1, 'name': 'x'}}\n"),
    (BASES_WINDOW, "P2.__init__\nsecond: 2 second\n['D', 'Layer', 'P2', 'StruvaObject', 'ABC', 'object']\n"),
    (BASES_ASSIGNMENT_FAILED, "window: TypeError Node.__init__() missing 3 required positional arguments: 'x', 'y', "
                              "and 'z'\nrefused\nafter: made 2 second ['D', 'Layer', 'StruvaObject', 'ABC', 'object']\n"),
    (MRO_ADDRESS_REUSED, "P2.__init__\nP2 freed: True\nsame address as the window MRO: True\nthird: 3 third\n"
                         "['D', 'Layer', 'P3', 'StruvaObject', 'ABC', 'object']\n"),
    (CLASS_AS_SELF, "TypeError StruvaObject.__init__() missing 1 required positional argument: 'name'\n"),
], ids=["bases-changed-while-searched", "eq-raises", "builtin-in-mro", "value-class-assigned", "enum-get-replaced",
        "enum-descriptor-class-assigned", "enum-helper-replaced", "enum-state-changed-by-code",
        "enum-helper-code-replaced", "enum-builtin-shadowed", "entry-replaced-runs-no-code", "bases-window",
        "bases-assignment-failed", "mro-address-reused", "class-as-self"])
def test_answers_as_python_after_a_change(code, python_prints):
    assert run_fresh(code) == python_prints


# The base constructor's look-up searches each class dict once per call, as
# super() does. (How often one dict look-up compares a key of the same hash
# depends on where the str hash puts it: the seed is fixed.)
@pytest.mark.parametrize("code, python_prints", [
    (SUPER_EQ_RAISES, "RuntimeError compared | __eq__ calls: 1\n"),
    (BOUND_AS_SUPER_BINDS, "def 1 x\n  calls 1\n" * 2 + "static (1, 'x')\n  calls 1\n" * 2
                           + "classmethod D (1, 'x')\n  calls 1\n" * 2 + "C called (1, 'x')\n  calls 1\n" * 2
                           + "G.__get__ D D\nbound got (1, 'x')\n  calls 1\n" * 2),
    (NOTHING_FOLLOWS, "TypeError super() argument 1 must be type, not int | calls 1\n" * 2),
], ids=["super-eq-raises-once", "bound-as-super-binds", "nothing-follows"])
def test_class_dicts_searched_as_super_searches_them(code, python_prints, monkeypatch):
    monkeypatch.setenv("PYTHONHASHSEED", "0")
    assert run_fresh(code) == python_prints


# The class name an object form starts with, read as `self.__class__.__name__`.
@pytest.mark.parametrize("setup, python_prints", [
    ("class Sub(o.Layer): pass", "Sub"),
    ("class Sub(o.Layer):\n    __class__ = property(lambda self: int)", "int"),
    ("class Meta(type(o.Layer)):\n    __name__ = property(lambda cls: 'from meta')\n"
     "class Sub(o.Layer, metaclass=Meta): pass", "from meta"),
    ("class Meta(type(o.Layer)):\n    def __getattribute__(cls, name):\n"
     "        return 'computed' if name == '__name__' else super().__getattribute__(name)\n"
     "class Sub(o.Layer, metaclass=Meta): pass", "computed"),
], ids=["plain", "class-property", "meta-name-property", "meta-getattribute"])
def test_the_class_name_is_read_as_python_reads_it(setup, python_prints):
    out = run_fresh("import kelmora.external.struva.object as o\n" + setup + "\n"
                    "print(*o.Layer._serialize(Sub(1, 'm')))\n")
    assert out == python_prints + "\n"



# ----- the base constructor's roads, for the leak check ----------------------

class _Key:
    """A class-dict key that super()'s search of `__init__` compares; raises when armed."""
    armed = False

    def __hash__(self):
        return hash("__init__")

    def __eq__(self, other):
        if _Key.armed:
            _Key.armed = False
            raise RuntimeError("compared")
        return False


def _classes():
    if not _classes.made:
        import warnings
        from abc import ABCMeta
        import kelmora.external.struva.object as o

        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            mid = type("Mid", (o.StruvaObject,), {_Key(): 1})
            last = type("K", (), {_Key(): 1})

        class R(ABCMeta):
            def mro(cls):
                return (cls, o.Layer, last) if cls.__name__ == "Nothing" else super().mro()

        class M(o.Layer, ABCMeta):
            pass

        bound = type("P", (o.StruvaObject,), {"__init__": classmethod(lambda cls, *a: None)})
        _classes.made = {
            "layer": o.Layer,
            "through": type("D", (o.Layer, mid, bound), {}),
            "nothing": R("Nothing", (o.Layer,), {}),
            "plain": type("E", (o.Layer,), {}),
            "class": M.__new__(M, "X", (o.Layer,), {"_serialize_properties": lambda self: {}}),
        }
    return _classes.made


_classes.made = None


def _base_constructor_roads():
    c = _classes()
    c["through"](1, "x")                       # found past a key that may run code: bound, not remembered
    _Key.armed = True
    try:
        c["through"](1, "x")                   # the key's error comes out
    except RuntimeError:
        pass
    e = c["plain"](0, "e")
    e.__class__ = c["nothing"]
    for target in (e, c["class"]):             # nothing follows; a class as `self`
        try:
            c["layer"].__init__(target, 1, "x")
        except TypeError:
            pass


LEAK_CASES = [_base_constructor_roads]
