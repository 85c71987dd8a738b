"""Our functions and classes in the everyday uses Python code puts functions to:
wrapped by decorators, their type named by typing and inspect, abstract classes
called, names read from the built-ins of the module's own globals whatever the
caller runs under. Each answer is the one the same defs give in plain Python."""
import __future__
import annotationlib
import functools
import inspect
import typing

import pytest

from fresh import run_python

import kelmora.external.drivlo as d
import kelmora.external.pelvor as p
import kelmora.external.struva.object as o
import kelmora.external.struva.struva as s


def python_def(f):
    """A def with f's name and annotation texts, in a copy of f's module globals,
    written with postponed evaluation as the modules' text is."""
    ann = f.__annotations__
    params = ", ".join(f"{k}: {v}" for k, v in ann.items() if k != "return")
    returns = f" -> {ann['return']}" if "return" in ann else ""
    ns = dict(f.__globals__)
    exec(compile(f"def {f.__name__}({params}){returns}: pass", "<twin>", "exec",
                 flags=__future__.annotations.compiler_flag, dont_inherit=True), ns)
    return ns[f.__name__]


FUNCTIONS = {
    "method": lambda: o.Layer.__init__,
    "writer": lambda: o.Material._serialize,
    "getter": lambda: o.StruvaObject.object_id.fget,
    "model-method": lambda: s.Model.create_node,
    "pelvor-method": lambda: p.Model.__init__,
    "drivlo-method": lambda: d.DrivloAnalysis.__init__,
}


def wrapped(f):
    @functools.wraps(f)
    def wrapper(*args, **kwargs):
        return f(*args, **kwargs)
    return wrapper


@pytest.mark.parametrize("get", FUNCTIONS.values(), ids=FUNCTIONS.keys())
def test_decorated_functions_keep_their_annotations(get):
    f = get()
    twin = python_def(f)
    assert f.__annotations__, "a function with annotations"
    ours_w, twin_w = wrapped(f), wrapped(twin)
    assert ours_w.__annotations__ == twin_w.__annotations__ == f.__annotations__
    assert typing.get_type_hints(ours_w) == typing.get_type_hints(twin_w)
    for fmt in annotationlib.Format.VALUE, annotationlib.Format.FORWARDREF, annotationlib.Format.STRING:
        for ours_f, twin_f in (f, twin), (ours_w, twin_w):
            assert annotationlib.get_annotations(ours_f, format=fmt) == \
                annotationlib.get_annotations(twin_f, format=fmt), fmt
    assert str(inspect.signature(ours_w)) == str(inspect.signature(f))


@pytest.mark.parametrize("module", [o, s, p, d], ids=lambda m: m.__name__)
def test_the_type_of_our_functions_is_named_as_pythons(module):
    f = next(v for cls in vars(module).values() if isinstance(cls, type) and cls.__module__ == module.__name__
             for v in vars(cls).values() if type(v).__name__ == "function" and not inspect.isfunction(v))
    T = type(f)
    assert (T.__module__, T.__name__, T.__qualname__, repr(T)) == ("builtins", "function", "function",
                                                                   "<class 'function'>")
    assert typing._type_repr(T) == inspect.formatannotation(T) == "function"
    assert f.__module__ == module.__name__
    with pytest.raises(TypeError, match="^cannot create 'function' instances$"):
        T()


def test_an_abstract_class_is_refused_before_an_instance_is_made():
    run = run_python("""
        import abc
        from kelmora.external.struva import object as o
        class Twin(abc.ABC):
            @abc.abstractmethod
            def _serialize_properties(self): ...
        for cls in o.StruvaObject, Twin:
            seen = []
            cls.__del__ = lambda self: seen.append(type(self).__name__)
            try:
                cls(1, "x") if cls is o.StruvaObject else cls()
            except TypeError as e:
                print("TypeError:", str(e).replace(cls.__name__, "C"))
            print("finalised:", seen)
    """)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[:2] == lines[2:]
    assert lines[1] == "finalised: []"


def test_names_are_read_from_the_modules_own_builtins():
    # A caller's eval/exec with built-ins of its own changes nothing for a def:
    # the def reads those of its module, fixed when it was made.
    run = run_python("""
        import builtins, collections, io
        import kelmora.external.struva.struva as s
        from kelmora.external.drivlo import DrivloAnalysis

        class X:
            def _serialize(self):
                return "x"

        m = s.Model()
        m._cross_sections.append(X())
        d = DrivloAnalysis(io.BytesIO(b"abc"))
        yes = dict(vars(builtins), isinstance=lambda o, c: True)
        no = dict(vars(builtins), isinstance=lambda o, c: False)
        for b in {}, yes, no, collections.UserDict(vars(builtins)):
            for code in "m._serialize()['numerical_cross_sections']", "type(d._generate_job_content()).__name__":
                try:
                    print(eval(code, {"__builtins__": b, "m": m, "d": d, "type": type}))
                except BaseException as e:
                    print("raised", type(e).__name__, e)
        print(s.Model.create_node.__builtins__ is vars(builtins))
    """)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "[]\n_JobContent\n" * 4 + "True\n"
