"""The function objects, argument binding, classes and module set-up, compared
with the same defs written in Python."""
import abc
import annotationlib
import gc
import inspect
import os
import pickle
import pydoc
import subprocess
import sys
import textwrap
import weakref

import pytest

from fresh import run_python

from kelmora.external.struva import object as o


def python_twins():
    """The declarations of StruvaObject and Layer as plain Python."""
    ns = {}
    exec(textwrap.dedent('''
        from abc import ABC, abstractmethod
        class StruvaObject(ABC):
            def __init__(self, object_id: 'int', name: 'str'):
                self._object_id = object_id
                self._name = name
            @property
            def object_id(self) -> 'int':
                """ ID of the object in STRUVA. """
                return self._object_id
            @abstractmethod
            def _serialize_properties(self) -> 'dict':
                raise NotImplementedError
        class Layer(StruvaObject):
            def __init__(self, object_id: 'int', name: 'str', comment: 'str' = None,
                         structural_model_only: 'bool' = None, current_used_activity: 'bool' = None):
                super().__init__(object_id, name)
        class Keywords:
            def f(self, a: 'int', b=1, *, c, d: 'str' = 2) -> 'int':
                pass
    '''), ns)
    return ns


TWINS = python_twins()


def compiled_annotate(annotations):
    """The __annotate__ the compiler makes for a def with these annotation texts,
    written with postponed evaluation (as the modules' Python text is)."""
    import __future__
    params = ", ".join(f"{k}: {v}" for k, v in annotations.items() if k != "return")
    returns = f" -> {annotations['return']}" if "return" in annotations else ""
    ns = {}
    exec(compile(f"def _({params}){returns}: pass", "<twin>", "exec",
                 flags=__future__.annotations.compiler_flag, dont_inherit=True), ns)
    return ns["_"].__annotate__


def assert_annotate_as_a_def(f):
    """f.__annotate__ is what a def with f's annotations has: a function of f's
    module, named after f, at f's line, that gives the annotation texts for the
    formats the compiler's own gives them and refuses the others."""
    import dis
    import types
    annotate = f.__annotate__
    expected = dict(f.__annotations__)
    twin = compiled_annotate(expected)
    assert type(annotate) is types.FunctionType and annotate is f.__annotate__
    assert (annotate.__name__, annotate.__qualname__) == ("__annotate__", f"{f.__qualname__}.__annotate__")
    assert annotate.__module__ == f.__module__ and annotate.__globals__ is f.__globals__
    assert annotate.__code__.co_firstlineno == f.__code__.co_firstlineno
    assert annotate.__code__.co_flags == twin.__code__.co_flags
    assert [(i.opname, i.argval) for i in dis.get_instructions(annotate)] == \
        [(i.opname, i.argval) for i in dis.get_instructions(twin)]
    assert str(inspect.signature(annotate)) == str(inspect.signature(twin)) == "(format, /)"
    for fmt in 0, 1, 2, True:
        got = annotate(fmt)
        assert got == expected == twin(fmt) and got is not annotate(fmt)
    for fmt in 3, 4, 5:
        with pytest.raises(NotImplementedError):
            annotate(fmt)
    for bad in "x", None:
        with pytest.raises(TypeError) as ours_err:
            annotate(bad)
        with pytest.raises(TypeError) as twin_err:
            twin(bad)
        assert str(ours_err.value) == str(twin_err.value)
ours = o.Layer.__init__
twin = TWINS["Layer"].__init__


@pytest.mark.parametrize("args, kwargs", [
    ((), {}),
    ((1,), {}),
    ((1, 2, 3, 4, 5, 6, 7), {}),
    ((1, 2, 3, 4, 5, 6), {"comment": 1}),
    ((1,), {"object_id": 2}),
    ((1, 2), {"coment": 3}),
    ((1, 2), {"zzzzzz": 3}),
    ((), {"name": "x"}),
    ((1, 2, 3), {"comment": 4}),
])
def test_binding_errors_match_python(args, kwargs):
    layer = o.Layer(1, "x")
    with pytest.raises(TypeError) as ours_err:
        ours(layer, *args, **kwargs)
    with pytest.raises(TypeError) as twin_err:
        twin(layer, *args, **kwargs)
    assert str(ours_err.value) == str(twin_err.value)


def test_binding_errors_through_the_class_count_self():
    with pytest.raises(TypeError, match=r"^Layer.__init__\(\) takes from 3 to 6 positional arguments but 7 were given$"):
        o.Layer(1, 2, 3, 4, 5, 6)
    with pytest.raises(TypeError, match=r"^Layer.__init__\(\) missing 2 required positional arguments: "
                                        r"'object_id' and 'name'$"):
        o.Layer()
    with pytest.raises(TypeError, match=r"^Subsoil.__init__\(\) missing 3 required positional arguments: "
                                        r"'object_id', 'name', and 'stiffness'$"):
        o.Subsoil()


@pytest.mark.parametrize("name", ["__init__", "object_id", "_serialize_properties"])
def test_introspection_matches_python(name):
    ours_f = inspect.getattr_static(o.StruvaObject, name)
    twin_f = inspect.getattr_static(TWINS["StruvaObject"], name)
    if isinstance(ours_f, property):
        ours_f, twin_f = ours_f.fget, twin_f.fget
    assert str(inspect.signature(ours_f)) == str(inspect.signature(twin_f))
    for fmt in annotationlib.Format.VALUE, annotationlib.Format.FORWARDREF, annotationlib.Format.STRING:
        assert annotationlib.get_annotations(ours_f, format=fmt) == annotationlib.get_annotations(twin_f, format=fmt)
    assert pydoc.render_doc(ours_f).splitlines()[2:] == pydoc.render_doc(twin_f).splitlines()[2:]
    for attr in "__name__", "__qualname__", "__defaults__", "__kwdefaults__", "__type_params__":
        assert getattr(ours_f, attr) == getattr(twin_f, attr), attr
    code, twin_code = ours_f.__code__, twin_f.__code__
    for attr in "co_argcount", "co_posonlyargcount", "co_kwonlyargcount", "co_varnames", "co_name", "co_qualname":
        assert getattr(code, attr) == getattr(twin_code, attr), attr
    assert getattr(ours_f, "__isabstractmethod__", False) == getattr(twin_f, "__isabstractmethod__", False)


def test_function_attributes():
    f = o.Layer.__init__
    assert f.__module__ == "kelmora.external.struva.object"
    assert f.__globals__ is vars(o)
    assert f.__closure__ is None
    assert_annotate_as_a_def(f)
    assert list(f.__annotations__) == ["object_id", "name", "comment", "structural_model_only",
                                       "current_used_activity"]
    assert o.Material._serialize.__annotations__ == {"return": "Dict[str, Any]"}
    assert o.StruvaObject.__init__.__doc__ is None
    assert (o.StruvaObject.__init__.__defaults__, o.StruvaObject.__init__.__kwdefaults__) == (None, None)
    assert repr(f).startswith("<function Layer.__init__ at 0x")
    assert pickle.loads(pickle.dumps(f)) is f
    f.note = "kept"
    assert f.__dict__ == {"note": "kept"}
    del f.note
    assert weakref.ref(f)() is f


def test_method_binding():
    layer = o.Layer(1, "x")
    bound = layer._serialize_properties
    assert inspect.ismethod(bound) and bound.__func__ is o.Layer._serialize_properties
    assert o.Layer._serialize_properties.__get__(None, o.Layer) is o.Layer._serialize_properties
    assert str(inspect.signature(layer._serialize_properties)) == "() -> 'dict'"
    assert o.Layer._serialize_properties.__get__(layer, o.Layer)() == o.Layer._serialize_properties(layer)


def test_assigned_defaults_take_effect():
    f = o.Layer.__init__
    saved = f.__defaults__
    try:
        f.__defaults__ = ("note", True, None)
        layer = o.Layer(1, "x")
        assert (layer._comment, layer._structural_model_only) == ("note", True)
        f.__defaults__ = None
        with pytest.raises(TypeError, match="missing 3 required positional arguments"):
            o.Layer(1, "x")
        with pytest.raises(TypeError, match="^__defaults__ must be set to a tuple object$"):
            f.__defaults__ = [1]
        with pytest.raises(TypeError, match="^__kwdefaults__ must be set to a dict object$"):
            f.__kwdefaults__ = 1
    finally:
        f.__defaults__ = saved
    assert o.Layer(1, "x")._comment is None


def test_settable_names_and_docs_are_checked():
    f = o.Selection._serialize_properties
    with pytest.raises(TypeError, match="^__name__ must be set to a string object$"):
        f.__name__ = 1
    with pytest.raises(TypeError, match="^__qualname__ must be set to a string object$"):
        f.__qualname__ = None
    f.__doc__ = "x"
    assert f.__doc__ == "x"
    f.__doc__ = None


def test_abc_and_property_treat_our_functions_as_python_ones():
    f = o.Layer._serialize_properties
    class Shape(abc.ABC):
        area = abc.abstractmethod(f)
        size = property(abc.abstractmethod(o.Layer.__init__))
    assert Shape.__abstractmethods__ == frozenset({"area", "size"})
    assert f.__isabstractmethod__ and o.Layer.__init__.__isabstractmethod__
    del f.__isabstractmethod__, o.Layer.__init__.__isabstractmethod__  # the module's functions as they were
    assert o.StruvaObject.object_id.fget.__name__ == "object_id"


def test_super_goes_through_the_defining_class():
    class Custom(o.Layer):
        def __init__(self):
            super().__init__(5, "five")

    assert Custom()._serialize() == {"Custom": {"object_id": 5, "name": "five"}}
    with pytest.raises(TypeError, match="obj must be an instance or subtype of type|is not an instance"):
        o.Layer.__init__(o.Material(1, "m"), 1, "x")


def test_functions_are_collected_with_their_cycles():
    class Temp(o.Layer):
        pass
    ref = weakref.ref(Temp)
    del Temp
    gc.collect()
    assert ref() is None


def test_module_is_set_up_once():
    run = run_python('''
        import importlib, importlib.util, sys
        import kelmora.external.struva.object as first
        name = "kelmora.external.struva.object"
        node_class = first.Node
        assert importlib.reload(first) is first and first.Node is node_class
        found = importlib.util.find_spec(name)
        other = importlib.util.module_from_spec(found)
        assert other is not first
        try:
            found.loader.exec_module(other)
        except RuntimeError as e:
            print(e)
        assert sys.modules[name] is first and first.Node is node_class
        assert first.Node(1, "N", 0.0, 0.0, 0.0).object_id == 1
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout == "Module 'object' has already been imported. Re-initialisation is not supported.\n"


def test_module_attributes():
    import enum
    import typing
    assert o.ABC is abc.ABC and o.abstractmethod is abc.abstractmethod and o.Enum is enum.Enum
    for name in "Dict", "Tuple", "List", "Union", "Any", "Optional", "Sequence":
        assert getattr(o, name) is getattr(typing, name)
    assert o.__test__ == {}
    assert isinstance(o.__all__, list) and len(set(o.__all__)) == len(o.__all__)
    assert all(isinstance(getattr(o, n), type) and getattr(o, n).__module__ == o.__name__ for n in o.__all__)
    import builtins
    assert o.__builtins__ is builtins


LEAK_CASES = []


def _binding_errors():
    layer = o.Layer(1, "x")
    for args, kwargs in [((), {}), ((1, 2, 3, 4, 5, 6, 7), {}), ((1, 2), {"coment": 3}), ((1,), {"object_id": 2}),
                         ((1, 2, 3, 4, 5, 6), {"comment": 1})]:
        try:
            ours(layer, *args, **kwargs)
        except TypeError:
            pass


def _introspection():
    inspect.signature(o.Subsoil.__init__)
    o.Layer.__init__.__defaults__
    o.Layer.__init__.__annotations__
    o.Layer(1, "x")._serialize_properties()


def _refused_as_a_def():
    f = o.Layer.__init__
    for name in "__globals__", "__builtins__", "__closure__":
        for value in {}, None:
            try:
                setattr(f, name, value)
            except AttributeError:
                pass
    for cls in o.StruvaObject, o.CrossSection, o.Node:
        try:
            cls(1, "x", **{1: 2})
        except TypeError:
            pass


def _missing_global():
    # The NameError with the function's traceback entry, its arguments held as locals.
    import io
    import kelmora.external.struva.struva as s
    saved = s.StruvaParsingError
    del s.StruvaParsingError
    try:
        s.OutputFileParser.get_result(io.BytesIO(b"<x/>"), "T")
    except NameError as e:
        last = e.__traceback__
        while last.tb_next:
            last = last.tb_next
        assert e.name == "StruvaParsingError" and "file" in last.tb_frame.f_locals
    finally:
        s.StruvaParsingError = saved


_missing_global.run_last = True  # takes the name out of the module and puts it back at the end
LEAK_CASES += [_binding_errors, _introspection, _refused_as_a_def, _missing_global]


@pytest.mark.parametrize("cls, args, expected", [
    ("Layer", (1, "L"), ((1, "L"), {})),
    ("SectionOnBeam", (1, "S", None, None, 0.0, None, 1, 0.0), ((), {"object_id": 1, "name": "S"})),
    ("SectionOnPlane", (1, "S", (0, 0, 0), (1, 0, 0)), ((), {"object_id": 1, "name": "S"})),
])
def test_base_constructor_arguments_as_declared(cls, args, expected):
    calls = []

    class Recorder(o.StruvaObject):
        def __init__(self, *args, **kwargs):
            calls.append((args, kwargs))
            super().__init__(*args, **kwargs)

    probe = type("Probe", (getattr(o, cls), Recorder), {})
    probe(*args)
    assert calls == [expected]


def test_class_calls_behave_as_type_call():
    made = []

    class WithNew(o.Layer):
        def __new__(cls, *args, **kwargs):
            made.append(args)
            return super().__new__(cls)

    assert WithNew(1, "n", comment="c")._comment == "c" and made == [(1, "n")]

    class Other:
        pass

    class Swapped(o.Layer):
        def __new__(cls, *args):
            return Other()

    assert type(Swapped(1, "x")) is Other
    with pytest.raises(TypeError, match="Can't instantiate abstract class StruvaObject"):
        o.StruvaObject(object_id=1, name="x")
    layer = o.Layer(name="n", object_id=2)
    assert (layer.object_id, layer.name) == (2, "n")
    with pytest.raises(TypeError, match=r"^Layer.__init__\(\) got multiple values for argument 'name'$"):
        o.Layer(1, "x", name="y")


def test_assigned_keyword_defaults_take_effect():
    f = o.NumericalCrossSection.__init__
    saved = f.__kwdefaults__
    material = o.Material(1, "S235")
    try:
        f.__kwdefaults__ = {**saved, "A": 0.01}
        assert o.NumericalCrossSection(1, "N", material).A == 0.01
        del f.__kwdefaults__
        with pytest.raises(TypeError, match=r"missing 24 required keyword-only arguments: 'A', 'Ay', "):
            o.NumericalCrossSection(1, "N", material)
    finally:
        f.__kwdefaults__ = saved
    assert o.NumericalCrossSection(1, "N", material).A is None


def test_too_many_positional_with_keyword_only_given():
    with pytest.raises(TypeError, match=r"^NumericalCrossSection.__init__\(\) takes 4 positional arguments but 5 "
                                        r"positional arguments \(and 1 keyword-only argument\) were given$"):
        o.NumericalCrossSection(1, "N", None, 2, A=1)


def test_type_params_are_set_as_on_a_python_function():
    f = o.Layer.__init__
    assert f.__type_params__ == ()
    try:
        f.__type_params__ = (int,)
        assert f.__type_params__ == (int,)
        for bad in [[int], None]:
            with pytest.raises(TypeError, match=r"^__type_params__ must be set to a tuple$"):
                f.__type_params__ = bad
        with pytest.raises(TypeError, match=r"^__type_params__ must be set to a tuple$"):
            del f.__type_params__
        assert f.__type_params__ == (int,)
    finally:
        f.__type_params__ = ()


@pytest.mark.parametrize("name", ["kelmora.external.struva.struva", "kelmora.external.pelvor",
                                  "kelmora.external.drivlo"])
def test_imports_after_removal_hand_back_the_module_and_keep_no_memory(name):
    code = textwrap.dedent(f'''
        import gc, importlib, sys, tracemalloc
        first = importlib.import_module("{name}")

        def import_again(times):
            for _ in range(times):
                del sys.modules["{name}"]
                assert importlib.import_module("{name}") is first

        import_again(10)
        tracemalloc.start()
        gc.collect()
        before = tracemalloc.take_snapshot()
        import_again(1000)
        gc.collect()
        # A block lost per import would be 1000; the host's own caches grow a little.
        grown = sum(s.count_diff for s in tracemalloc.take_snapshot().compare_to(before, "filename"))
        print(grown < 500, importlib.reload(first) is first, sys.modules["{name}"] is first)
    ''')
    # Counted under the host's own allocator: with the C allocator the host's
    # own bookkeeping grows with every import as well.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONMALLOC"}
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True True True\n"


# ----- what a metaclass or user code hands back ---------------------------------

def test_annotate_that_stores_annotations_keeps_what_it_returns():
    # As for a def compiled by the host: the mapping __annotate__ returns is kept, the one it stored is let go.
    def plain(self, object_id: 'int'):
        pass

    for f in (plain, o.Layer.__init__):
        saved = f.__annotate__
        stored = {"stored": 1}
        held = weakref.ref(f)
        try:
            def annotate(form):
                held().__annotations__ = stored
                return {"returned": form}

            f.__annotate__ = annotate
            assert f.__annotations__ == {"returned": 1}
            assert f.__annotations__ == {"returned": 1} and f.__annotate__ is None
            assert sys.getrefcount(stored) == 2
        finally:
            f.__annotate__ = saved


def _annotate_storing_annotations():
    f = o.Layer.__init__
    saved = f.__annotate__

    def annotate(form):
        f.__annotations__ = {"stored": 1}
        return {"returned": form}

    f.__annotate__ = annotate
    f.__annotations__
    f.__annotate__ = saved


LEAK_CASES += [_annotate_storing_annotations]


def _functions_of(module):
    """Every function of the module's classes (and their nested classes), with a name for it."""
    seen = set()
    for top in list(vars(module).values()):
        if not isinstance(top, type) or top.__module__ != module.__name__:
            continue
        for cls in [top] + [v for v in vars(top).values() if isinstance(v, type)]:
            for key, v in vars(cls).items():
                for f in (v, getattr(v, "__func__", None), getattr(v, "fget", None), getattr(v, "fset", None)):
                    if f is not None and hasattr(f, "__defaults__") and hasattr(f, "__code__") and id(f) not in seen:
                        seen.add(id(f))
                        yield f"{cls.__qualname__}.{key}", f


def _texts_of(f):
    """The str defaults, str annotations and docstring of a function."""
    texts = [d for d in (f.__defaults__ or ()) if type(d) is str]
    texts += [d for d in (f.__kwdefaults__ or {}).values() if type(d) is str]
    texts += [a for a in f.__annotations__.values() if type(a) is str]
    return texts + ([f.__doc__] if type(f.__doc__) is str else [])


def _class_texts_of(module):
    """The docstrings of the module's classes and the text values of its enumerations."""
    import enum
    for top in list(vars(module).values()):
        if not isinstance(top, type) or top.__module__ != module.__name__:
            continue
        for cls in [top] + [v for v in vars(top).values() if isinstance(v, type)]:
            if type(cls.__dict__.get("__doc__")) is str:
                yield f"{cls.__qualname__}.__doc__", cls.__dict__["__doc__"]
            if issubclass(cls, enum.Enum):
                for member in cls:
                    if type(member.value) is str:
                        yield f"{cls.__qualname__}.{member.name}", member.value


def _is_interned(text):
    # A copy made now: sys.intern hands back the interned text equal to it, or interns the copy itself.
    return text is sys.intern("".join(list(text))) if len(text) > 1 else text is sys.intern(text)


ALL_MODULES = ["kelmora.external.struva.object", "kelmora.external.struva.struva", "kelmora.external.pelvor",
               "kelmora.external.drivlo"]


@pytest.mark.parametrize("name", ALL_MODULES)
def test_text_constants_are_interned_as_the_host_compiles_them(name):
    # Defaults, annotations, docstrings and enumeration texts: the host interns the identifier-like ones only.
    import importlib
    import re
    module = importlib.import_module(name)
    rows = [(where, t) for where, f in _functions_of(module) for t in _texts_of(f)] + list(_class_texts_of(module))
    assert rows
    wrong = []
    for where, text in rows:
        host = eval(compile(f"lambda x={text!r}: x", "<twin>", "eval")).__defaults__[0]
        name_chars = re.fullmatch(r"[A-Za-z0-9_]*", text, re.ASCII) is not None
        if _is_interned(text) != _is_interned(host) or (len(text) > 1 and _is_interned(text) != name_chars):
            wrong.append((where, text))
    assert wrong == []


def test_the_analysis_output_default_is_the_interned_text():
    from kelmora.external.struva.struva import StruvaAnalysis
    output = "output"  # a constant of this compiled test: the interned text
    assert StruvaAnalysis.__init__.__defaults__[1] is output


# The type object's field that holds its vectorcall entry, read to see that no set-up writes into a built-in type.
TP_VECTORCALL_READ = '''
import ctypes
def vectorcall_of(t):
    return ctypes.c_void_p.from_address(id(t) + 50 * ctypes.sizeof(ctypes.c_void_p)).value
assert vectorcall_of(type) and vectorcall_of(tuple) and not vectorcall_of(object)
'''


@pytest.mark.parametrize("returned, expected", [
    # a built-in type: bound as it is; the next class cannot derive from it, as in a plain class statement
    ("type(iter(()))", "TypeError: type 'tuple_iterator' is not an acceptable base type"),
    # not a class at all
    ("0", "TypeError: int expected at most 2 arguments, got 3"),
])
def test_a_metaclass_that_hands_back_something_else_is_not_trusted(returned, expected):
    run = run_python(TP_VECTORCALL_READ + f'''
import abc, traceback
iterator = type(iter(()))
before = vectorcall_of(iterator)

class Meta(abc.ABCMeta):
    def __new__(mcls, name, bases, ns):
        if name == "StruvaObject":
            return {returned}
        return super().__new__(mcls, name, bases, ns)

class Base(metaclass=Meta):
    pass

abc.ABC = Base
try:
    import kelmora.external.struva.object
except Exception as e:
    print(type(e).__name__ + ": " + str(e))
    print(traceback.extract_tb(e.__traceback__)[-1].name)
print(vectorcall_of(iterator) == before)
try:
    iterator()
except TypeError as e:
    print(e)
''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == [expected, "init kelmora.external.struva.object", "True",
                                       "cannot create 'tuple_iterator' instances"]


@pytest.mark.parametrize("module", ["kelmora.external.struva.object", "kelmora.external.struva.struva"])
def test_an_enumeration_metaclass_that_hands_back_no_class(module):
    # The plain reading binds what the metaclass returned and fails where it is first used as an enumeration.
    run = run_python(f'''
import enum, traceback
import kelmora.core, kelmora.errors, kelmora.external.external_program
{"import kelmora.external.struva.object" if module.endswith("struva") else ""}

class Meta(type):
    def __new__(mcls, name, bases, ns, **kw):
        if bases:
            return 0
        return super().__new__(mcls, name, bases, ns)

class Enum(metaclass=Meta):
    pass

enum.Enum = Enum
try:
    import {module}
except Exception as e:
    print(type(e).__name__, str(e).startswith("'int' object has no attribute"))
    print(traceback.extract_tb(e.__traceback__)[-1].name)
''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["AttributeError True", f"init {module}"]


CLASS_CELL_META = '''
import abc, traceback

class Meta(abc.ABCMeta):
    def __new__(mcls, name, bases, ns):
        if name != "Layer":
            return super().__new__(mcls, name, bases, ns)
        {body}

class Base(metaclass=Meta):
    pass

class Twin(Base):
    pass

abc.ABC = Base
'''


@pytest.mark.parametrize("body, expected", [
    # a class made without the statement's namespace: the cell stays empty
    ("return super().__new__(mcls, name, bases, {k: v for k, v in ns.items() if k != '__classcell__'})",
     "RuntimeError: __class__ not set defining 'Layer' as <class '{module}.Layer'>. "
     "Was __classcell__ propagated to type.__new__?"),
    # another class than the one made for the statement
    ("super().__new__(mcls, name, bases, ns); return Twin",
     "TypeError: __class__ set to <class '{module}.Layer'> defining 'Layer' as <class '__main__.Twin'>"),
])
def test_a_metaclass_that_drops_or_swaps_the_class_of_a_base_constructor_call(body, expected):
    # The same as a plain class statement whose methods call super() reports.
    plain = run_python(CLASS_CELL_META.format(body=body) + '''
try:
    class Layer(Base):
        __module__ = "kelmora.external.struva.object"
        def __init__(self):
            super().__init__()
except Exception as e:
    print(type(e).__name__ + ": " + str(e))
''')
    ours = run_python(CLASS_CELL_META.format(body=body) + '''
try:
    import kelmora.external.struva.object
except Exception as e:
    print(type(e).__name__ + ": " + str(e))
    print(traceback.extract_tb(e.__traceback__)[-1].name)
''')
    assert plain.returncode == 0 and ours.returncode == 0, (plain.stderr, ours.stderr)
    text = expected.format(module="kelmora.external.struva.object")
    assert plain.stdout.splitlines() == [text]
    assert ours.stdout.splitlines() == [text, "init kelmora.external.struva.object"]


def test_a_class_handed_back_in_place_of_the_one_made_keeps_the_generic_call():
    # A metaclass that returns another, existing class: it is bound as it is and keeps the host's type call, and
    # what derives from it behaves as in plain Python.
    run = run_python(TP_VECTORCALL_READ + '''
import abc

class Meta(abc.ABCMeta):
    def __new__(mcls, name, bases, ns):
        made = super().__new__(mcls, name, bases, ns)
        return Twin if name == "StruvaObject" else made

class Base(metaclass=Meta):
    pass

class Twin(Base):
    pass

abc.ABC = Base
import kelmora.external.struva.object as o
print(o.StruvaObject is Twin, bool(vectorcall_of(Twin)), bool(vectorcall_of(o.Layer)))
try:
    o.Layer(1, "x")
except TypeError as e:
    print(e)
''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["True False True",
                                       "object.__init__() takes exactly one argument (the instance to initialize)"]


def test_a_metaclass_that_adds_to_reachable_lists_changes_nothing_of_ours():
    # Every list the collector tracks that holds the constructor being bound gets another item: the class
    # statement gives only its own functions their class.
    run = run_python('''
import abc, gc

class Meta(abc.ABCMeta):
    def __new__(mcls, name, bases, ns):
        init = ns.get("__init__")
        if init is not None:
            for obj in gc.get_objects():
                if type(obj) is list and any(item is init for item in obj):
                    obj.append(10 ** 30)
        return super().__new__(mcls, name, bases, ns)

class Base(metaclass=Meta):
    pass

abc.ABC = Base
import kelmora.external.struva.object as o
print(o.Layer(1, "L")._serialize())
''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["{'Layer': {'object_id': 1, 'name': 'L'}}"]


def test_the_metaclass_stays_held_while_the_statement_runs():
    # The namespace's item stores give the base another metaclass and let the first one go: the statement goes
    # on with the metaclass it picked and fails as a plain class statement does.
    setup = '''
import abc, gc, sys, weakref

class Namespace(dict):
    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        if key == "__qualname__" and value == "StruvaObject":
            Base.__class__ = Other
            gc.collect()

def make():
    class First(abc.ABCMeta):
        @classmethod
        def __prepare__(mcls, name, bases):
            return Namespace()
    return First

class Other(abc.ABCMeta):
    pass

Base = make()("Base", (), {})
first = weakref.ref(type(Base))
'''
    plain = run_python(setup + '''
try:
    class StruvaObject(Base):
        pass
except TypeError as e:
    print(e, first() is None)
''')
    ours = run_python(setup + '''
abc.ABC = Base
try:
    import kelmora.external.struva.object
except TypeError as e:
    print(e, first() is None)
''')
    assert plain.returncode == 0 and ours.returncode == 0, (plain.stderr, ours.stderr)
    text = ("metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass of the "
            "metaclasses of all its bases")
    assert plain.stdout.splitlines() == ours.stdout.splitlines() == [f"{text} False"]


# Properties that return a stored attribute, one per module that declares them.
STORED_ATTRIBUTE_GETTERS = [
    ("kelmora.external.struva.object", "StruvaObject", "object_id", "_object_id", "int", True),
    ("kelmora.external.struva.object", "Beam", "begin_node", "_begin_node", "Node", None),
    ("kelmora.external.pelvor", "Node", "x", "_x", "float", " X-coordinate. "),
    ("kelmora.external.pelvor", "Object", "id", "_id", "int", True),
    ("kelmora.external.struva.struva", "Model", "mesh_setup", "_mesh_setup", "MeshSetup", None),
]


@pytest.mark.parametrize("module_name, cls_name, name, attr, returns, doc", STORED_ATTRIBUTE_GETTERS)
def test_stored_attribute_getters_are_host_functions(module_name, cls_name, name, attr, returns, doc):
    import importlib
    import types
    module = importlib.import_module(module_name)
    prop = vars(getattr(module, cls_name))[name]
    getter = prop.fget
    # A def in a class body gives exactly this: a function of the host.
    assert type(getter) is types.FunctionType and inspect.isfunction(getter)
    assert getter.__name__ == name and getter.__qualname__ == f"{cls_name}.{name}"
    assert getter.__module__ == module_name and getter.__globals__ is vars(module)
    assert getter.__annotations__ == {"return": returns}
    assert_annotate_as_a_def(getter)
    assert getter.__defaults__ is None and getter.__kwdefaults__ is None and getter.__closure__ is None
    assert str(inspect.signature(getter)) == f"(self) -> {returns!r}"
    code = getter.__code__
    assert (code.co_name, code.co_qualname, code.co_varnames, code.co_argcount) == (name, f"{cls_name}.{name}",
                                                                                     ("self",), 1)
    if doc is True:
        assert getter.__doc__ and prop.__doc__ == getter.__doc__
    else:
        assert getter.__doc__ == doc and prop.__doc__ == doc

    class Holder:
        pass

    held = Holder()
    setattr(held, attr, object())
    for _ in range(50):  # specialised and not
        assert getter(held) is getattr(held, attr)
    with pytest.raises(AttributeError, match=rf"^'Holder' object has no attribute '{attr}'$"):
        getter(Holder())
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'self'$"):
        getter()


def test_stored_attribute_property_reads_follow_the_instance():
    beam_type = o.Beam
    n1, n2 = o.Node(1, "a", 0.0, 0.0, 0.0), o.Node(2, "b", 1.0, 0.0, 0.0)
    beam = beam_type(1, "B", n1, n2, o.Material(1, "m"))
    for _ in range(50):
        assert beam.begin_node is n1 and beam.object_id == 1
    beam._begin_node = n2
    assert beam.begin_node is n2
    del beam._begin_node
    with pytest.raises(AttributeError, match=r"^'Beam' object has no attribute '_begin_node'$"):
        beam.begin_node


def _struva():
    from kelmora.external.struva import struva
    return struva


SIX_COMPONENTS = " ux, uy, uz, fix, fiy, fiz "
# Getters declared as Python text: class, name, return annotation, docstring.
PYTHON_GETTERS = [
    (lambda: o.Beam, "ez", "float", None),
    (lambda: o.LineSupport, "freedom", "Tuple[" + ", ".join(["'LineSupport.Freedom'"] * 6) + "]", None),
    (lambda: o.LineSupport, "stiffness", "Tuple[" + ", ".join(["Optional[float]"] * 6) + "]", None),
    (lambda: o.HingeOnBeam, "freedom", "Tuple[" + ", ".join(["'HingeOnBeam.Freedom'"] * 6) + "]", SIX_COMPONENTS),
    (lambda: o.HingeOnBeam, "stiffness", "Tuple[float, float, float, float, float, float]", SIX_COMPONENTS),
    (lambda: o.Plane, "swap_orientation", "bool", None),
    (lambda: o.Plane, "lcs_rotation", "float", None),
    (lambda: o.FreeSurfaceLoad, "distribution", "'FreeSurfaceLoad.Distribution'", None),
    (lambda: o.FreeSurfaceLoad, "selection", "Optional[List[Plane]]", None),
    (lambda: o.LineForceSurface, "c_sys", "'LineForceSurface.CSys'", None),
    (lambda: o.LineForceSurface, "location", "'LineForceSurface.Location'", None),
    (lambda: o.LineForceSurface, "c_def", "'LineForceSurface.CDef'", None),
    (lambda: o.LineForceSurface, "origin", "'LineForceSurface.Origin'", None),
    (lambda: o.LoadCombination, "load_cases", "Dict[LoadCase, float]", None),
    (lambda: o.NonLinearLoadCombination, "load_cases", "Dict[LoadCase, float]", None),
    (lambda: o.PermanentLoadCase, "specification", "None", None),
    (lambda: o.PermanentLoadCase, "duration", "None", None),
    (lambda: o.PermanentLoadCase, "master", "None", None),
    (lambda: o.VariableLoadCase, "direction", "None", None),
    (lambda: _struva().Model, "nodes", "Tuple[Node, ...]", None),
    (lambda: _struva().Model, "averaging_strips", "Tuple[AveragingStrip, ...]", None),
]


@pytest.mark.parametrize("get_cls, name, returns, doc", PYTHON_GETTERS)
def test_getters_written_in_python_are_host_functions(get_cls, name, returns, doc):
    import types
    cls = get_cls()
    module = sys.modules[cls.__module__]
    prop = vars(cls)[name]
    getter = prop.fget
    assert type(getter) is types.FunctionType
    assert (getter.__name__, getter.__qualname__, getter.__module__) == (name, f"{cls.__name__}.{name}",
                                                                         module.__name__)
    assert getter.__globals__ is vars(module) and getter.__defaults__ is None and getter.__kwdefaults__ is None
    assert getter.__doc__ == doc and prop.__doc__ == doc
    assert getter.__annotations__ == {"return": returns}
    assert_annotate_as_a_def(getter)
    assert str(inspect.signature(getter)) == f"(self) -> {returns!r}"
    code = getter.__code__
    assert (code.co_name, code.co_qualname, code.co_varnames[:1], code.co_argcount) == (
        name, f"{cls.__name__}.{name}", ("self",), 1)


class _Falsy:
    def __bool__(self):
        return False


class _Refuses:
    def __bool__(self):
        raise RuntimeError("no truth")

    def __iter__(self):
        raise RuntimeError("no items")

    def __getitem__(self, i):
        raise RuntimeError(f"no item {i}")


_FALSY = _Falsy()
_REFUSES = _Refuses()
_ABSENT = object()
_TRUTHS = [None, False, True, 0, 1, 0.0, 2.5, "", "x", [], [1], _FALSY, _REFUSES, _ABSENT]
_ITEMS = [None, [], (), [1, 2], (3, 4), "ab", {}, {5: 6}, range(3), 5, _FALSY, _REFUSES, _ABSENT]
_SIX = [list(range(6)), tuple("abcdef"), list(range(8)), [1, 2, 3], {i: -i for i in range(6)}, {0: 1}, 5, "abcdef",
        _REFUSES, _ABSENT]

# Getters as a Python developer writes them, each doing what the module's getter does (FreeSurfaceLoad.points is
# C++, the others Python text of the same reads): class, name, the def, the stored attribute and what it holds.
WRITTEN_IN_PYTHON = [
    (lambda: o.HingeOnBeam, "freedom", "def freedom(self):\n    f = self._freedom\n"
     "    return (f[0], f[1], f[2], f[3], f[4], f[5])", "_freedom", _SIX),
    (lambda: o.HingeOnBeam, "stiffness", "def stiffness(self):\n    s = self._stiffness\n"
     "    return (s[0], s[1], s[2], s[3], s[4], s[5])", "_stiffness", _SIX),
    (lambda: o.Plane, "swap_orientation", "def swap_orientation(self):\n"
     "    v = self._swap_orientation\n    return v if v else False", "_swap_orientation", _TRUTHS),
    (lambda: o.Plane, "lcs_rotation", "def lcs_rotation(self):\n"
     "    v = self._lcs_rotation\n    return v if v else 0.0", "_lcs_rotation", _TRUTHS),
    (lambda: o.FreeSurfaceLoad, "points", "def points(self):\n"
     "    v = self._points\n    return list(v) if v else []", "_points", _ITEMS),
    (lambda: o.FreeSurfaceLoad, "selection", "def selection(self):\n"
     "    return list(self._selection) if self._selection else []", "_selection", _ITEMS),
    (lambda: o.FreeSurfaceLoad, "distribution", "def distribution(self):\n    v = self._distribution\n"
     "    return v if v else FreeSurfaceLoad.Distribution.POINTS", "_distribution", _TRUTHS),
    (lambda: o.LineForceSurface, "c_sys", "def c_sys(self):\n    v = self._c_sys\n"
     "    return v if v else LineForceSurface.CSys.LOCAL", "_c_sys", _TRUTHS),
    (lambda: o.LineForceSurface, "origin", "def origin(self):\n    v = self._origin\n"
     "    return v if v else LineForceSurface.Origin.FROM_START", "_origin", _TRUTHS),
    (lambda: o.LoadCombination, "load_cases", "def load_cases(self):\n    return dict(self._load_cases)",
     "_load_cases", _ITEMS + [[(1, 2)], [(1, 2, 3)], ((1, 2), [3, 4])]),
    (lambda: o.PermanentLoadCase, "master", "def master(self):\n    return None", "_master", _TRUTHS),
    (lambda: o.VariableLoadCase, "direction", "def direction(self):\n    return None", "_direction", _TRUTHS),
    (lambda: _struva().Model, "nodes", "def nodes(self):\n    return tuple(self._nodes)", "_nodes", _ITEMS),
    (lambda: _struva().Model, "load_cases", "def load_cases(self):\n    return tuple(self._load_cases)",
     "_load_cases", _ITEMS),
]


def _outcome(call):
    try:
        value = call()
    except Exception as e:  # noqa: BLE001 - the outcome is compared
        return ("raises", type(e), e.args)
    return ("returns", type(value), value)


@pytest.mark.parametrize("get_cls, name, text, attr, stored", WRITTEN_IN_PYTHON)
def test_getters_written_in_python_behave_as_the_def(get_cls, name, text, attr, stored):
    import copy
    cls = get_cls()
    module = sys.modules[cls.__module__]
    namespace = dict(vars(module))
    exec(text, namespace)
    plain = namespace[name]
    getter = vars(cls)[name].fget

    class Holder:
        pass

    for value in stored:
        for _ in range(3):  # specialised and not
            ours, theirs = Holder(), Holder()
            if value is not _ABSENT:
                setattr(ours, attr, copy.copy(value))
                setattr(theirs, attr, copy.copy(value))
            got, expected = _outcome(lambda: getter(ours)), _outcome(lambda: plain(theirs))
            assert got == expected, (value, got, expected)
            if got[0] == "returns":  # the stored value itself, or a new one, in both
                assert (got[2] is vars(ours).get(attr)) == (expected[2] is vars(theirs).get(attr))
    # The stored attribute read as many times as the def reads it.
    for value in [v for v in stored if v is not _ABSENT][:4]:
        counts = []
        for fn in (getter, plain):
            reads = []
            holder = type("Counted", (), {attr: property(lambda self, v=value: reads.append(1) or v)})()
            _outcome(lambda: fn(holder))
            counts.append(len(reads))
        assert counts[0] == counts[1], (value, counts)
    # Read through the property of an object of the class: the same getter.
    assert getattr(cls, name).fget is getter
