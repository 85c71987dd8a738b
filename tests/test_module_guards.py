"""What every extension module does alike on import: it is set up once per process, refuses a second module
object, and a set-up that failed on a missing name runs again on the next import."""
import enum
import importlib
import json
import os
import shutil
import subprocess
import sys
import textwrap
import types

import pytest

from fresh import run_python
from twins import BENCH

# module, its short name, one of its classes, a name its set-up imports (from module, name), and what the module
# set up again after the failure shows (code run with the module as `m` and the name as `saved`, and its output)
MODULES = [
    ("kelmora.external.struva.object", "object", "Node", ("typing", "Sequence"),
     "print(len(m.__all__) > 0)", ["True"]),
    ("kelmora.external.struva.struva", "struva", "Model", ("kelmora.core", "_post_on_addon_endpoint"),
     "print(m.__test__)", ["{}"]),
    ("kelmora.external.pelvor", "pelvor", "Node", ("kelmora.errors", "ModelError"), """
        css = m.CrossSectionInterface()
        css.create_circular(0.1)
        try:
            css.create_circular(0.1, name="1")
        except saved as e:
            print(e)""", ["Cross-section with name '1' already exists"]),
    ("kelmora.external.drivlo", "drivlo", "DrivloAnalysis", ("kelmora.errors", "ExecutionError"), "", []),
]
IDS = [row[1] for row in MODULES]
# The object module reports a from-list name that a standard module lacks as ImportError "cannot import name <name>"
# alone; the others keep the host's ImportError with its name, module and path.
NAME_ONLY = {"kelmora.external.struva.object"}


@pytest.mark.parametrize("module, short, cls", [row[:3] for row in MODULES], ids=IDS)
def test_set_up_on_another_module_object_is_refused(module, short, cls):
    run = run_python(f'''
        import ctypes, importlib, sys, types
        import {module} as first
        cls = first.{cls}
        get_def = ctypes.pythonapi.PyModule_GetDef
        get_def.restype, get_def.argtypes = ctypes.c_void_p, [ctypes.py_object]
        exec_def = ctypes.pythonapi.PyModule_ExecDef
        exec_def.restype, exec_def.argtypes = ctypes.c_int, [ctypes.py_object, ctypes.c_void_p]
        definition = get_def(first)
        assert exec_def(first, definition) == 0
        try:
            exec_def(types.ModuleType("{module}"), definition)
        except RuntimeError as e:
            print(e)
        assert importlib.reload(first) is first and sys.modules["{module}"] is first and first.{cls} is cls
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout == f"Module '{short}' has already been imported. Re-initialisation is not supported.\n"


@pytest.mark.parametrize("module, short, cls, imported, then, shown", MODULES, ids=IDS)
def test_failed_set_up_runs_again_on_the_next_import(module, short, cls, imported, then, shown):
    source, name = imported
    run = run_python(textwrap.dedent(f'''
        import sys, traceback
        import kelmora.external.external_program, {source} as source
        saved = source.{name}
        del source.{name}
        try:
            import {module}
        except ImportError as e:
            if {module!r} in {NAME_ONLY!r}:
                print(type(e) is ImportError and str(e) == "cannot import name {name}", e.name, e.name_from,
                      e.path is None)
            else:
                print(str(e) == f"cannot import name '{name}' from '{source}' ({{source.__file__}})", e.name,
                      e.name_from, e.path == source.__file__)
            print(traceback.extract_tb(e.__traceback__)[-1].name)
        print("{module}" in sys.modules)
        source.{name} = saved
        import {module} as m
        print(m.{name} is saved, m.{cls}.__name__)
    ''') + textwrap.dedent(then))
    assert run.returncode == 0, run.stderr
    first = "True None None True" if module in NAME_ONLY else f"True {source} {name} True"
    assert run.stdout.splitlines() == [first, f"init {module}", "False", f"True {cls}"] + shown


@pytest.mark.parametrize("module, short", [row[:2] for row in MODULES], ids=IDS)
def test_the_initialisation_function_is_the_only_exported_symbol(module, short):
    if not shutil.which("nm"):
        pytest.skip("nm is not installed")
    path = importlib.import_module(module).__file__
    listed = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True, text=True, check=True)
    assert [line.split()[-1] for line in listed.stdout.splitlines()] == [f"PyInit_{short}"]


# Every enumeration of a module, as a user reads it: name, module, docstring, annotations, members and values.
ENUMS_SEEN = '''
import enum, json, sys
def seen(m):
    out = []
    for v in list(vars(m).values()):
        for c in [v] + (list(vars(v).values()) if isinstance(v, type) else []):
            if isinstance(c, enum.EnumType) and c.__module__ == m.__name__:
                out.append([c.__qualname__, c.__module__, c.__doc__, c.__dict__.get("__annotations__"),
                            [(k, repr(x.value)) for k, x in c.__members__.items()], list(c.__dict__)])
    return out
'''


REPLACE_SETITEM = {
    "method": """
        own = enum.EnumDict.__setitem__
        def __setitem__(self, key, value):
            keys.add(key)
            own(self, key, value)
        enum.EnumDict.__setitem__ = __setitem__
    """,
    # the same function object, its code replaced
    "code": """
        import types
        f = enum.EnumDict.__setitem__
        enum.keys, enum.own = keys, types.FunctionType(f.__code__, f.__globals__, "own", None, f.__closure__)
        class Spy:
            def __setitem__(self, key, value):
                __class__  # the one free variable of the code it replaces
                keys.add(key)
                own(self, key, value)
        f.__code__ = Spy.__setitem__.__code__
    """,
}


@pytest.mark.parametrize("how", list(REPLACE_SETITEM))
@pytest.mark.parametrize("module", [row[0] for row in MODULES if row[1] != "drivlo"], ids=IDS[:3])
def test_enumeration_namespaces_replaced_setitem(module, how):
    """The set-up fills the namespaces EnumType prepares as the class statement does: through
    their __setitem__ when enum's own was replaced, with the same enumerations either way."""
    plain = run_python(ENUMS_SEEN + textwrap.dedent(f'''
        import {module} as m
        print(json.dumps(seen(m)))
    '''))
    replaced = run_python(ENUMS_SEEN + "keys = set()\n" + textwrap.dedent(REPLACE_SETITEM[how]) + textwrap.dedent(f'''
        import {module} as m
        print(json.dumps(seen(m)))
        print(json.dumps(sorted(k for k in keys if k.startswith("__"))))
        print(json.dumps(sorted(k for k in keys if not k.startswith("__"))))
    '''))
    assert plain.returncode == 0 and replaced.returncode == 0, plain.stderr + replaced.stderr
    enums, dunders, others = replaced.stdout.splitlines()
    assert enums == plain.stdout.strip() and len(json.loads(enums)) > 0
    # A body that binds __annotations__ as a dict stores it; one that annotates its members, its __annotate__.
    annotations = "__annotations__" if module == "kelmora.external.struva.object" else "__annotate_func__"
    assert {"__module__", "__qualname__", annotations} <= set(json.loads(dunders))
    # every member name, aliases included, went through the replaced __setitem__
    assert {name for e in json.loads(enums) for name, _ in e[4]} <= set(json.loads(others))


def _enumerations(module):
    found = []
    for v in list(vars(module).values()):
        for c in [v] + (list(vars(v).values()) if isinstance(v, type) else []):
            if isinstance(c, enum.EnumType) and c.__module__ == module.__name__:
                found.append(c)
    return found


def _tables(e):
    return {
        "namespace": list(e.__dict__),
        "_member_names_": list(e._member_names_),
        "_member_map_": [(k, v.name, v.value) for k, v in e._member_map_.items()],
        "_value2member_map_": [(k, v.name) for k, v in e._value2member_map_.items()],
        "_unhashable_values_": list(e._unhashable_values_),
        "members": [(m.name, m.value, m._sort_order_) for m in e],
        "__annotations__": e.__dict__.get("__annotations__"),
        "__doc__": e.__doc__,
        "__qualname__": e.__qualname__,
    }


@pytest.mark.parametrize("module", [row[0] for row in MODULES if row[1] != "drivlo"], ids=IDS[:3])
def test_enumerations_as_a_class_statement_makes_them(module):
    """Each enumeration the set-up makes holds the same tables (member names, maps, sort order,
    aliases, namespace order) as the class statement with the same body run by the host."""
    m = importlib.import_module(module)
    enums = _enumerations(m)
    assert enums
    for e in enums:
        ns = enum.EnumType.__prepare__(e.__name__, (enum.Enum,))
        ns["__module__"] = e.__module__
        ns["__qualname__"] = e.__qualname__
        ns["__firstlineno__"] = e.__firstlineno__
        if e.__dict__.get("__doc__") is not None:
            ns["__doc__"] = e.__doc__
        # A body that binds __annotations__ as a dict (the object module's) does so first; one that annotates
        # each member binds none.
        writes_annotations = module != "kelmora.external.struva.object"
        if not writes_annotations:
            ns["__annotations__"] = dict(e.__dict__["__annotations__"])
        for name, member in e.__members__.items():
            ns[name] = member.value
        # As the body ends: a body that annotates each member has its __annotate__ and the class dict's cell, one
        # that binds __annotations__ as a dict neither; both the attributes stored on self.
        if writes_annotations:
            ns["__annotate_func__"] = e.__annotate__
        ns["__static_attributes__"] = ()
        if writes_annotations:
            ns["__classdictcell__"] = types.CellType()
        made = enum.EnumType(e.__name__, (enum.Enum,), ns)
        if not writes_annotations and "__annotate_func__" in vars(e):
            made.__annotate__  # read before here: the host's getter stored it then
        if "__annotations_cache__" in vars(e):
            made.__annotations__  # read before here: the host's getter cached what __annotate__ gave
        assert _tables(made) == _tables(e), e.__qualname__


# Each module with the plain twin in bench/ that makes the same imports in the same order.
PLAIN_TWINS = {"kelmora.external.struva.object": "plain", "kelmora.external.struva.struva": "struva_model_twin",
               "kelmora.external.pelvor": "pelvor_plain", "kelmora.external.drivlo": "drivlo_twin"}


def _run_script(folder, text, env=None):
    script = folder / "main.py"
    script.write_text(textwrap.dedent(text))
    return subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=60, env=env)


def _twin_env():
    return dict(os.environ, PYTHONPATH=os.pathsep.join([str(BENCH)] + ([os.environ["PYTHONPATH"]]
                                                                        if os.environ.get("PYTHONPATH") else [])))


@pytest.mark.parametrize("module", [m for m in PLAIN_TWINS if m not in NAME_ONLY])
def test_import_error_of_a_shadowed_standard_module_is_the_hosts(module, tmp_path):
    """A user's own typing.py beside the script: the module's `from typing import ...` fails with the host's
    ImportError, text (with its hint that the user's module shadows the standard one), name and path, as the
    same import statement of the plain twin fails; the traceback ends in the module's own entry."""
    (tmp_path / "typing.py").write_text("# a user's own module that happens to be named typing\n")
    script = '''
        import traceback
        try:
            import {name}
        except ImportError as e:
            print(type(e).__name__, str(e).replace({folder!r}, "<dir>"))
            print(e.name, e.name_from, e.path.replace({folder!r}, "<dir>"))
            print([entry.name for entry in traceback.extract_tb(e.__traceback__)][1:])
    '''
    ours = _run_script(tmp_path, script.format(name=module, folder=str(tmp_path)))
    plain = _run_script(tmp_path, script.format(name=PLAIN_TWINS[module], folder=str(tmp_path)), _twin_env())
    assert ours.returncode == 0 and plain.returncode == 0, ours.stderr + plain.stderr
    assert ours.stdout.splitlines()[:2] == plain.stdout.splitlines()[:2]
    assert "consider renaming '<dir>/typing.py' since it has the same name as the standard library module named " \
           "'typing' and prevents importing that standard library module" in ours.stdout
    assert ours.stdout.splitlines()[1].startswith("typing ")
    assert ours.stdout.splitlines()[2] == f"['init {module}']"


# Code run while the module is imported switches the collector: before the import, the code, and the collector
# after the import as Python leaves it.
COLLECTOR_CODE = {
    "an import hook turns it off": ("", "gc.disable()"),
    "an import hook turns it on": ("gc.disable()", "gc.enable()"),
    "a class creation turns it off": ("", "gc.disable()"),
    "nothing runs, it stays off": ("gc.disable()", ""),
}


@pytest.mark.parametrize("module", list(PLAIN_TWINS), ids=IDS)
@pytest.mark.parametrize("case", list(COLLECTOR_CODE))
def test_import_leaves_the_collector_as_code_run_during_it_left_it(module, case, tmp_path):
    before, switch = COLLECTOR_CODE[case]
    script = f'''
        import enum, gc, sys
        import kelmora.external.external_program as ep
        armed = False
        def switch():
            global armed
            if armed:
                armed = False
                {switch or "pass"}
        class Hook:
            def find_spec(self, name, path=None, target=None):
                if name == "typing":
                    switch()
                return None
        if {case.startswith("an import hook")!r}:
            sys.modules.pop("typing", None)
            sys.meta_path.insert(0, Hook())
        if {case.startswith("a class creation")!r}:
            enum_new = enum.EnumType.__new__
            def new(*args, **kwargs):
                switch()
                return enum_new(*args, **kwargs)
            enum.EnumType.__new__ = new
            ep.ExternalProgram.__init_subclass__ = classmethod(lambda cls, **kwargs: switch())
        {before}
        armed = True
        import {{name}}
        print(armed, gc.isenabled())
    '''
    ours = _run_script(tmp_path, script.format(name=module))
    plain = _run_script(tmp_path, script.format(name=PLAIN_TWINS[module]), _twin_env())
    assert ours.returncode == 0 and plain.returncode == 0, ours.stderr + plain.stderr
    enabled = {"gc.disable()": False, "gc.enable()": True, "": not before}[switch]
    assert ours.stdout == plain.stdout == f"{not switch} {enabled}\n"


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
def test_a_failing_from_import_holds_nothing_of_its_own():
    # The host's from-import that makes the error, run on every failed set-up: the references counted after many
    # failed imports stop growing (the import system's own caches settle first).
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", textwrap.dedent('''
        import gc, sys
        import kelmora.errors as errors
        del errors.ExecutionError
        def attempt():
            try:
                import kelmora.external.drivlo
            except ImportError as e:
                assert e.name_from == "ExecutionError" and "from 'kelmora.errors'" in str(e), e
        for _ in range(400):
            attempt()
        growth = []
        for _ in range(4):
            gc.collect()
            before = sys.gettotalrefcount()
            for _ in range(400):
                attempt()
            gc.collect()
            growth.append(sys.gettotalrefcount() - before)
        print(min(growth))
    ''')], capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    assert int(run.stdout) <= 40


# Code run during an import that makes a module's set-up fail part-way, after some of its classes and functions are
# made: each hook below counts its calls (all of them pass through to what they replace) and raises on the N-th call
# asked for, the first, middle and last one a successful set-up makes.
SET_UP_HOOKS = '''
import abc, builtins, enum, gc, importlib, inspect, io, json, sys, types
import base64, gzip, typing, xml.etree.ElementTree
import kelmora.core, kelmora.errors, kelmora.geometry
import kelmora.external.external_program as ep
MODULE = {module!r}
if MODULE == "kelmora.external.struva.struva":
    import kelmora.external.struva.object

class Boom(Exception):
    pass

calls = {{}}
fail = {{"hook": None, "at": 0}}

def tick(hook):
    calls[hook] = calls.get(hook, 0) + 1
    if fail["hook"] == hook and calls[hook] == fail["at"]:
        raise Boom(hook)

HOOKS = {{
    "abc.abstractmethod": (abc, "abstractmethod"),
    "ABCMeta.__new__": (abc.ABCMeta, "__new__"),
    "EnumType.__prepare__": (enum.EnumType, "__prepare__"),
    "EnumType.__new__": (enum.EnumType, "__new__"),
    "ExternalProgram.__init_subclass__": (ep.ExternalProgram, "__init_subclass__"),
}}
saved = {{hook: vars(owner).get(name) for hook, (owner, name) in HOOKS.items()}}

def counting(hook, original):
    def patched(*args, **kwargs):
        tick(hook)
        return original(*args, **kwargs)
    return patched

for hook, (owner, name) in HOOKS.items():
    patched = counting(hook, getattr(owner, name))
    setattr(owner, name, classmethod(lambda cls, _p=patched, **kw: _p(**kw)) if name == "__init_subclass__" else patched)

def restore():
    for hook, (owner, name) in HOOKS.items():
        if saved[hook] is None:
            delattr(owner, name)
        else:
            setattr(owner, name, saved[hook])
'''

# Failure points of other kinds: code run before the import and the code that puts things back.
OTHER_FAILURES = {
    "kelmora.external.struva.struva": {
        # read by a computed default of Model, the fourth class
        "a computed default reads a removed class attribute": (
            "o = kelmora.external.struva.object; freedom = o.HingeOnBeam.Freedom; del o.HingeOnBeam.Freedom",
            "o.HingeOnBeam.Freedom = freedom"),
    },
    "kelmora.external.drivlo": {
        # read by the computed default of the last method
        "a computed default reads a removed built-in": ("delattr(builtins, 'False')", "setattr(builtins, 'False', False)"),
    },
}

# What the module set up after the failed attempts shows working: code run with the module as `m` and `python_calls`
# (the Python functions an action calls), and its output.
WORKS_AFTER = {
    "kelmora.external.struva.object": ('''
        print(all(hasattr(m, name) for name in m.__all__), m.Material(1, "C30/37")._serialize()["name"])
        G = m.LoadGroup
        group = G(5, "G", G.LoadOption.VARIABLE, G.RelationOption.TOGETHER, G.LoadTypeOption.WIND)
        print(python_calls(group._serialize_properties))  # the members' values read in place
    ''', ["True C30/37", "['LoadGroup.relation', 'LoadGroup.load_type']"]),
    "kelmora.external.struva.struva": ('''
        model = m.Model()
        node = model.create_node("N1", 0.0, 0.0, 0.0)
        print([e.value for e in m.CalcSetting][:2], type(node).__name__)
        print(inspect.signature(m.Model.create_hinge_on_beam).parameters["freedom_fiy"])
    ''', ["['NONE', 'NOC'] Node", "freedom_fiy: 'HingeOnBeam.Freedom' = <Freedom.FREE: 0>"]),
    "kelmora.external.pelvor": ('''
        model = m.Model()
        steel = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
        a, b = model.nodes.create(0.0, 0.0, 0.0), model.nodes.create(0.0, 0.0, 3.0)
        print(a.id, b.id, steel.name)
        print(python_calls(lambda: model.load_cases.create("Live")))  # the handles made in place
    ''', ["1 2 S235", "['<lambda>', 'Model.load_cases']"]),
    "kelmora.external.drivlo": ('''
        print(inspect.signature(m.DrivloAnalysis.get_output_file))
        print(type(m.DrivloAnalysis(io.BytesIO(b"input"))._generate_job_content()).__name__)
    ''', ["(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'", "_JobContent"]),
}


def _failure_points(module):
    """(label, code arming the failure, code disarming it) for each way the module's set-up is made to fail."""
    run = run_python(SET_UP_HOOKS.format(module=module) + "importlib.import_module(MODULE)\nprint(json.dumps(calls))")
    assert run.returncode == 0, run.stderr
    points = []
    for hook, total in json.loads(run.stdout).items():
        for at in sorted({1, (total + 1) // 2, total}):
            points.append((f"{hook} #{at} of {total}", f"fail.update(hook={hook!r}, at={at})", "fail['hook'] = None"))
    points += [(label, *code) for label, code in OTHER_FAILURES.get(module, {}).items()]
    return points


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
@pytest.mark.parametrize("module", list(WORKS_AFTER), ids=IDS)
def test_failed_set_ups_leave_nothing_behind(module):
    # Each way of failing, repeated: after each attempt no module object, class or function of the module is left
    # (in sys.modules or anywhere), and over many attempts neither the references counted nor the memory blocks
    # grow (the host's type cache, which keeps the names it was asked for, is emptied before each count). Then the
    # import succeeds and the module works as set up at the first try, its short cuts taken.
    points = _failure_points(module)
    assert len(points) >= 3
    then, shown = WORKS_AFTER[module]
    script = SET_UP_HOOKS.format(module=module) + textwrap.dedent(f'''
        def left_behind():
            gc.collect()
            return [repr(o) for o in gc.get_objects()
                    if (isinstance(o, types.ModuleType) and o.__name__ == MODULE)
                    or ((isinstance(o, type) or type(o).__name__ == "function") and o.__module__ == MODULE)]

        def attempt():
            calls.clear()
            try:
                importlib.import_module(MODULE)
            except Exception as e:
                failure = type(e).__name__
            else:
                raise SystemExit(f"the set-up did not fail: {{calls}}")
            assert MODULE not in sys.modules
            return failure

        def counted():
            sys._clear_internal_caches()
            gc.collect()
            return sys.gettotalrefcount(), sys.getallocatedblocks()

        for label, arm, disarm in {points!r}:
            exec(arm)
            failure = attempt()
            assert not left_behind(), (label, left_behind()[:5])
            for _ in range(3):
                attempt()
            growth = []
            for _ in range(2):
                refs, blocks = counted()
                for _ in range(20):
                    attempt()
                after = counted()
                growth.append((after[0] - refs, after[1] - blocks))
            exec(disarm)
            print(label, failure, min(g[0] for g in growth), min(g[1] for g in growth))
        restore()

        def python_calls(action):
            seen = []
            def profile(frame, event, arg):
                if event == "call":
                    seen.append(frame.f_code.co_qualname)
            sys.setprofile(profile)
            try:
                action()
            finally:
                sys.setprofile(None)
            return seen

        m = importlib.import_module(MODULE)
        print("imported")
    ''') + textwrap.dedent(then)
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", script], capture_output=True, text=True,
                         timeout=600)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert len(lines) == len(points) + 1 + len(shown), run.stdout
    for (label, _, _), line in zip(points, lines):
        name, failure, refs, blocks = line.rsplit(" ", 3)
        assert name == label
        assert failure == ("Boom" if "#" in label else failure)
        # a reference or block kept per attempt would add 20 in each round
        assert int(refs) <= 10 and int(blocks) <= 10, line
    assert lines[len(points):] == ["imported"] + shown
