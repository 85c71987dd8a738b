"""Our functions and classes in the everyday uses Python code puts functions to:
wrapped by decorators, their type named by typing and inspect, their attributes
set and deleted, abstract classes called, names read from the built-ins of the
module's own globals whatever the caller runs under, and missing. Each answer
is the one the same defs give in plain Python."""
import __future__
import annotationlib
import functools
import inspect
import textwrap
import typing

import pytest

from fresh import run_python
from twins import BENCH

import kelmora.external.drivlo as d
import kelmora.external.pelvor as p
import kelmora.external.struva.object as o
import kelmora.external.struva.struva as s


def def_text(f):
    """The text of a def with f's name and annotation texts (its body `pass`)."""
    ann = f.__annotations__
    params = ", ".join(f"{k}: {v}" for k, v in ann.items() if k != "return")
    returns = f" -> {ann['return']}" if "return" in ann else ""
    return f"def {f.__name__}({params}){returns}: pass"


def python_def(f):
    """The def of def_text(f) in a copy of f's module globals, written with
    postponed evaluation as the modules' text is."""
    ns = dict(f.__globals__)
    exec(compile(def_text(f), "<twin>", "exec", flags=__future__.annotations.compiler_flag, dont_inherit=True), ns)
    return ns[f.__name__]


# The functions compared with defs, as the expressions that reach them.
FUNCTIONS = {
    "method": "o.Layer.__init__",
    "writer": "o.Material._serialize",
    "getter": "o.StruvaObject.object_id.fget",
    "model-method": "s.Model.create_node",
    "pelvor-method": "p.Model.__init__",
    "drivlo-method": "d.DrivloAnalysis.__init__",
}
IMPORTS = """
import kelmora.external.drivlo as d
import kelmora.external.pelvor as p
import kelmora.external.struva.object as o
import kelmora.external.struva.struva as s
"""


def each_function_and_its_def(code):
    """Runs `code`, the body of a function of `f` that returns a text, in a fresh
    interpreter for each function of FUNCTIONS and for a def with the same name
    and annotations, each untouched before; the texts for the functions and the
    texts for the defs, by the names of FUNCTIONS."""
    twins = {name: (def_text(eval(expr)), eval(expr).__name__) for name, expr in FUNCTIONS.items()}
    run = run_python(IMPORTS + f"""
import __future__, annotationlib, functools
def each(f):
{textwrap.indent(textwrap.dedent(code), "    ")}
for name, expr in {FUNCTIONS!r}.items():
    text, def_name = {twins!r}[name]
    ns = {{}}
    exec(compile(text, "<twin>", "exec", flags=__future__.annotations.compiler_flag, dont_inherit=True), ns)
    print(name, "|", each(eval(expr)), "|", each(ns[def_name]))
""")
    assert run.returncode == 0, run.stderr
    rows = [line.split(" | ") for line in run.stdout.splitlines()]
    assert [row[0] for row in rows] == list(FUNCTIONS)
    return {row[0]: row[1] for row in rows}, {row[0]: row[2] for row in rows}


def wrapped(f):
    @functools.wraps(f)
    def wrapper(*args, **kwargs):
        return f(*args, **kwargs)
    return wrapper


@pytest.mark.parametrize("expr", FUNCTIONS.values(), ids=FUNCTIONS.keys())
def test_decorated_functions_keep_their_annotations(expr):
    f = eval(expr)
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


# __annotate__ rebound, directly or by functools.update_wrapper, before or
# after __annotations__ was read: None leaves the annotations read so far, and
# none when they were not read yet.
ANNOTATE_CHANGES = {
    "None before the annotations are read": """
        f.__annotate__ = None
        return repr((f.__annotations__, annotationlib.get_annotations(f, format=annotationlib.Format.STRING)))
    """,
    "None after they are read": """
        f.__annotations__
        f.__annotate__ = None
        return repr(f.__annotations__)
    """,
    "update_wrapper": """
        def plain(a, b): pass
        functools.update_wrapper(f, plain)
        return repr((f.__annotations__, f.__annotate__, f.__name__, f.__wrapped__ is plain))
    """,
    "a callable, then None": """
        f.__annotate__ = lambda format: {"x": "int"}
        first = dict(f.__annotations__)
        f.__annotate__ = None
        return repr((first, f.__annotations__))
    """,
    "annotations set to None": """
        f.__annotations__ = None
        return repr((f.__annotations__, f.__annotate__))
    """,
}


@pytest.mark.parametrize("code", ANNOTATE_CHANGES.values(), ids=ANNOTATE_CHANGES.keys())
def test_rebound_annotate_leaves_the_annotations_of_a_def(code):
    ours, plain = each_function_and_its_def(code)
    assert ours == plain


# Each attribute a def has (its __code__ aside: ours cannot be assigned), set
# to each value, then deleted: the same value read back, or the same error.
ATTRIBUTE_WRITES = {
    "__globals__": "{}",
    "__builtins__": "{}",
    "__closure__": "None, ()",
    "__defaults__": "None, (), 1, [1]",
    "__kwdefaults__": "None, {}, 1",
    "__name__": "'n', 1, None",
    "__qualname__": "'n', 1, None",
    "__doc__": "'d', 1, None",
    "__dict__": "{}, 1, None",
    "__module__": "'m', 1, None",
    "__type_params__": "(), 1, None, [1]",
    "__annotations__": "{}, 1, None",
    "__annotate__": "None, 1, len",
}


@pytest.mark.parametrize("attr, values", ATTRIBUTE_WRITES.items(), ids=ATTRIBUTE_WRITES.keys())
def test_attributes_are_set_and_deleted_as_a_defs(attr, values):
    ours, plain = each_function_and_its_def(f"""
        out, delete = [], object()
        for v in [{values}, delete]:
            try:
                delattr(f, {attr!r}) if v is delete else setattr(f, {attr!r}, v)
                out.append(repr(getattr(f, {attr!r})))
            except Exception as e:
                out.append(f"{{type(e).__name__}}: {{e}}")
        return out
    """)
    assert ours == plain
    if attr in ("__globals__", "__builtins__", "__closure__"):
        assert set(eval(ours["method"])) == {"AttributeError: readonly attribute"}


# A module global that a body reads, missing: the NameError of a def's LOAD_GLOBAL,
# `.name` set, its traceback ending in an entry of the function (its module's
# globals and built-ins, its arguments as locals), so that the suggestion the
# host adds to the last line is the one a def gets, whatever the caller's
# namespace holds. Each against the module's plain twin in bench/.
TWIN_MODULES = {"struva": ("kelmora.external.struva.struva", "struva_model_twin.py"),
                "pelvor": ("kelmora.external.pelvor", "pelvor_plain.py"),
                "drivlo": ("kelmora.external.drivlo", "drivlo_twin.py")}
NAME_ERRORS = {
    "output reader": ("struva", "del m.StruvaParsingError",
                      "m.OutputFileParser.get_result(io.BytesIO(b'<x/>'), 'T')"),
    "a near name in the module": ("struva", "del m.StruvaParsingError; m.StruvaParsingErrorx = 1; "
                                            "StruvaParsingErro = 2",
                                  "m.OutputFileParser.get_result(io.BytesIO(b'<x/>'), 'T')"),
    "a standard module": ("struva", "del m.json", "m.Model()._serialize()"),
    "error map": ("struva", "del m.ExecutionError",
                  "m.StruvaAnalysis.__new__(m.StruvaAnalysis)._handle_execution_error('x')"),
    "a class tested": ("struva", "del m.NumericalCrossSection; mm = m.Model(); mm._cross_sections.append(1)",
                       "mm._serialize()"),
    "pelvor": ("pelvor", "del m.ModelError", "c = m.Model().load_cases; c.create('x'); c.create('x')"),
    "the instance's attribute": ("pelvor", "del m.ModelError; ModelErro = 1",
                                 "c = m.Model().load_cases; c.ModelError = 1; c.create('x'); c.create('x')"),
    "drivlo": ("drivlo", "del m.BytesIO", "m.DrivloAnalysis(io.BytesIO(b'x'))._generate_job_content()"),
    "drivlo, a standard module": ("drivlo", "del m.base64",
                                  "m.DrivloAnalysis(io.BytesIO(b'x'))._generate_job_content()"),
}


def name_error_run(which, module, setup, call):
    name, twin = TWIN_MODULES[module]
    load = f"import {name} as m" if which == "ours" else f"""
import importlib.util, sys
sys.path.insert(0, {str(BENCH)!r})  # what a twin imports beside it
_spec = importlib.util.spec_from_file_location("twin", {str(BENCH / twin)!r})
m = importlib.util.module_from_spec(_spec); _spec.loader.exec_module(m)
del sys.path[0]"""
    run = run_python(load + f"""
import io, traceback
{setup}
try:
    {call}
except NameError as e:
    print(type(e).__name__, e, "| name =", repr(e.name))
    print(traceback.format_exception_only(e)[-1].strip())
    print(traceback.format_exception(e)[-1].strip())
    tb = e.__traceback__
    while tb.tb_next:
        tb = tb.tb_next
    print(tb.tb_frame.f_globals is vars(m))
""")
    assert run.returncode == 0, run.stderr
    return run.stdout


@pytest.mark.parametrize("module, setup, call", NAME_ERRORS.values(), ids=NAME_ERRORS.keys())
def test_a_missing_global_raises_a_defs_name_error(module, setup, call):
    ours = name_error_run("ours", module, setup, call)
    assert ours == name_error_run("plain", module, setup, call)
    assert ours.splitlines()[-1] == "True" and "name = None" not in ours


def test_class_calls_are_refused_in_the_order_of_type_call(tmp_path):
    # A call with a keyword that is not a text: an abstract class, or one that
    # takes no arguments, is refused for that first, as type.__call__ refuses
    # it; every class of the four modules against its plain twin (the object
    # module's written from its declarations), then a class made abstract after
    # it was created.
    run = run_python(IMPORTS + f"""
import importlib, sys
sys.path[:0] = [{str(BENCH)!r}, {str(tmp_path)!r}]
import twin
twin.write(o, {str(tmp_path)!r})
PAIRS = {{o: "object_twin", s: "struva_model_twin", p: "pelvor_plain", d: "drivlo_twin"}}

def outcome(cls, *args, kwargs={{}}):
    try:
        cls(*args, **kwargs)
        return "made"
    except Exception as e:
        return f"{{type(e).__name__}}: {{e}}"

compared = 0
for module, twin_name in PAIRS.items():
    plain = importlib.import_module(twin_name)
    for name, cls in vars(module).items():
        if not isinstance(cls, type) or cls.__module__ != module.__name__ or not hasattr(plain, name):
            continue
        for args in (), (1,), (1,) * 50:
            ours, theirs = outcome(cls, *args, kwargs={{1: 2}}), outcome(getattr(plain, name), *args, kwargs={{1: 2}})
            compared += 1
            if ours != theirs:
                print("differs:", module.__name__, name, len(args), ours, "|", theirs)
print("compared", compared)
for cls in o.StruvaObject, o.CrossSection, s.OutputFileParser:
    print(cls.__name__, "->", outcome(cls, kwargs={{1: 2}}))
import object_twin
for cls in o.Node, object_twin.Node:
    cls.__abstractmethods__ = frozenset({{"f"}})
    refused = outcome(cls, 1, "n", 0.0, 0.0, 0.0), outcome(cls, kwargs={{1: 2}})
    cls.__abstractmethods__ = frozenset()
    print(refused, outcome(cls, 1, "n", 0.0, 0.0, 0.0))
""")
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert [line for line in lines if line.startswith("differs")] == []
    assert int(lines[0].split()[1]) > 300
    assert lines[1:4] == [
        "StruvaObject -> TypeError: Can't instantiate abstract class StruvaObject without an implementation for "
        "abstract method '_serialize_properties'",
        "CrossSection -> TypeError: Can't instantiate abstract class CrossSection without an implementation for "
        "abstract methods '__init__', '_serialize_properties'",
        "OutputFileParser -> TypeError: OutputFileParser() takes no arguments",
    ]
    assert lines[4] == lines[5] and lines[4].endswith(" made")
