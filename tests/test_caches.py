"""What the runtime remembers between calls follows every change the host
allows: module globals, classes of the MRO, constructors, attribute stores."""
import enum
import subprocess
import sys
import textwrap
import types

import pytest

from kelmora.external.struva import object as o
from twins import BENCH

C1z = o.Subsoil.C1z


def refuses_subsoil(c1z):
    try:
        o.Subsoil(1, "s", 5e7, c1z=c1z)
    except ValueError:
        return True
    return False


def test_a_rebound_module_global_is_seen_at_the_next_call(monkeypatch):
    assert refuses_subsoil(C1z.NONLINEAR_FUNCTION)
    other = types.SimpleNamespace(C1z=types.SimpleNamespace(NONLINEAR_FUNCTION="other"))
    subsoil = o.Subsoil
    monkeypatch.setattr(o, "Subsoil", other)
    with pytest.raises(ValueError):
        subsoil(1, "s", 5e7, c1z="other")
    subsoil(1, "s", 5e7, c1z=C1z.NONLINEAR_FUNCTION)
    monkeypatch.undo()
    assert refuses_subsoil(C1z.NONLINEAR_FUNCTION) and not refuses_subsoil("other")


def test_a_changed_class_attribute_on_the_path_is_seen(monkeypatch):
    assert refuses_subsoil(C1z.NONLINEAR_FUNCTION)

    class Other(enum.Enum):
        FLEXIBLE = 0
        NONLINEAR_FUNCTION = 1

    monkeypatch.setattr(o.Subsoil, "C1z", Other)
    assert refuses_subsoil(Other.NONLINEAR_FUNCTION) and not refuses_subsoil(C1z.NONLINEAR_FUNCTION)
    monkeypatch.undo()
    assert refuses_subsoil(C1z.NONLINEAR_FUNCTION)


def test_a_class_inserted_into_the_mro_receives_the_base_call():
    calls = []

    class Inserted(o.StruvaObject):
        def __init__(self, *args, **kwargs):
            calls.append((args, kwargs))
            super().__init__(*args, **kwargs)

    class Sub(o.Node, Inserted):
        pass

    assert Sub.__mro__[1:3] == (o.Node, Inserted)
    n = Sub(1, "N", 0.0, 1.0, 2.0)
    assert calls == [((1, "N"), {})] and (n.object_id, n.name, n.z) == (1, "N", 2.0)
    hinge_calls = []

    class Keywords(o.StruvaObject):
        def __init__(self, **kwargs):
            hinge_calls.append(kwargs)
            super().__init__(**kwargs)

    class Hinge(o.HingeOnBeam, Keywords):
        pass

    Hinge(7, "H", None, o.HingeOnBeam.Position.BEGIN)
    assert hinge_calls == [{"object_id": 7, "name": "H"}]


def test_a_class_of_the_mro_changed_after_a_first_call():
    class Between(o.StruvaObject):
        pass

    class Sub(o.Node, Between):
        pass

    assert Sub(1, "N", 0.0, 0.0, 0.0).name == "N"
    calls = []

    def init(self, object_id, name):
        calls.append((object_id, name))
        self._object_id, self._name = object_id * 10, name

    Between.__init__ = init
    assert Sub(2, "M", 0.0, 0.0, 0.0).object_id == 20 and calls == [(2, "M")]
    del Between.__init__
    assert Sub(3, "K", 0.0, 0.0, 0.0).object_id == 3 and calls == [(2, "M")]


def test_a_constructor_replaced_after_a_first_call():
    class Sub(o.Layer):
        pass

    assert Sub(1, "L", comment="c")._serialize() == {"Sub": {"object_id": 1, "name": "L", "comment": "c"}}

    def init(self, *args, **kwargs):
        o.Layer.__init__(self, 5, "replaced")

    Sub.__init__ = init
    assert Sub(1, "L").object_id == 5
    del Sub.__init__
    o.Layer.__init__.__defaults__  # noqa: B018
    assert Sub(2, "L").object_id == 2


def test_a_subclass_setattr_is_honoured():
    stored = []

    def logging_setattr(self, key, value):
        stored.append(key)
        object.__setattr__(self, key, value)

    class Logged(o.Node):
        __setattr__ = logging_setattr

    n = Logged(1, "N", 0.0, 1.0, 2.0)
    assert stored == ["_object_id", "_name", "x", "y", "z"] and n._serialize()["Logged"]["y"] == 1.0

    class LoggedHinge(o.HingeOnBeam):
        __setattr__ = logging_setattr

    stored.clear()
    LoggedHinge(1, "H", None, o.HingeOnBeam.Position.BEGIN)
    assert stored == ["_object_id", "_name", "_beam", "position", "_freedom", "_stiffness"]


def test_values_of_other_objects_are_read_through_value():
    class Other(enum.Enum):
        A = 1

        @property
        def value(self):
            return "from the getter"

    for c1z, written in [(C1z.FLEXIBLE, 0), (Other.A, "from the getter"), (types.SimpleNamespace(value=7), 7)]:
        assert o.Subsoil(1, "s", 5e7, c1z=c1z)._serialize_properties()["c1z"] == written


def test_class_name_follows_a_renamed_class():
    class Sub(o.Node):
        pass

    n = Sub(1, "N", 0.0, 0.0, 0.0)
    assert list(n._serialize()) == ["Sub"]
    Sub.__name__ = "Renamed"
    assert list(n._serialize()) == ["Renamed"]


def _subclass_round():
    class Sub(o.Node):
        pass

    Sub(1, "N", 0.0, 0.0, 0.0)._serialize()


def _refused_round():
    refuses_subsoil(C1z.NONLINEAR_FUNCTION)


def _rebound_path_round():
    # Each round remembers a path through new classes, releasing the last round's.
    subsoil = o.Subsoil
    o.Subsoil = type("S", (), {"C1z": type("C1z", (), {"NONLINEAR_FUNCTION": object()})})
    try:
        for _ in range(2):
            refuses_subsoil_with(subsoil, 1)
    finally:
        o.Subsoil = subsoil
    refuses_subsoil_with(subsoil, C1z.NONLINEAR_FUNCTION)


LEAK_CASES = [_subclass_round, _refused_round, _rebound_path_round]


def test_the_modules_share_one_dict_watcher():
    # The host has a few dict watchers for every extension of the process.
    code = textwrap.dedent('''
        import ctypes
        Callback = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.py_object, ctypes.py_object, ctypes.py_object)
        add = ctypes.pythonapi.PyDict_AddWatcher
        add.argtypes, add.restype = [Callback], ctypes.c_int
        clear = ctypes.pythonapi.PyDict_ClearWatcher
        clear.argtypes, clear.restype = [ctypes.c_int], ctypes.c_int
        callback = Callback(lambda *args: 0)

        def free_watchers():
            ids = []
            while True:
                try:
                    ids.append(add(callback))
                except Exception:  # none left
                    break
            for i in ids:
                clear(i)
            return len(ids)

        before = free_watchers()
        import kelmora.external.struva.object, kelmora.external.struva.struva
        import kelmora.external.pelvor, kelmora.external.drivlo
        print(before - free_watchers())
    ''')
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "1\n"


def test_every_hook_of_the_shared_watchers_is_dispatched():
    # The shared tables start small and grow: each module adds its hooks as it is used (a struva
    # model document, a pelvor model's index, class calls), and none is left out for want of room.
    code = textwrap.dedent('''
        import ctypes, io
        from kelmora.external.struva import object as o, struva
        from kelmora.external import pelvor, drivlo
        m = struva.Model()
        m.create_node("N1", 0.0, 0.0, 0.0)
        m._serialize()
        p = pelvor.Model()
        a, b = p.nodes.create(0.0, 0.0, 0.0), p.nodes.create(1.0, 0.0, 0.0)
        mat = p.materials.add_from_catalog("C12/15", pelvor.Material.DesignCode.EURO_CODE)
        p.lines.create(a, b).define_as_beam(mat, p.cross_sections.create_rectangular(0.1, 0.2))
        for _ in range(6):
            p.node_supports.create_relative_to_member(a)
        drivlo.DrivloAnalysis(io.BytesIO(b"x"))._generate_job_content()

        class Table(ctypes.Structure):
            _fields_ = [("id", ctypes.c_int), ("n", ctypes.c_int), ("room", ctypes.c_int),
                        ("hooks", ctypes.POINTER(ctypes.c_void_p))]
        api = ctypes.pythonapi
        api.PyInterpreterState_Get.restype = ctypes.c_void_p
        api.PyInterpreterState_GetDict.restype = ctypes.py_object
        api.PyInterpreterState_GetDict.argtypes = [ctypes.c_void_p]
        api.PyCapsule_GetName.restype = ctypes.c_char_p
        api.PyCapsule_GetName.argtypes = [ctypes.py_object]
        api.PyCapsule_GetPointer.restype = ctypes.POINTER(Table)
        api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
        shared = api.PyInterpreterState_GetDict(api.PyInterpreterState_Get())
        for key, capsule in sorted(shared.items()):
            if key.startswith("kelmora.runtime."):
                t = api.PyCapsule_GetPointer(capsule, api.PyCapsule_GetName(capsule)).contents
                hooks = [t.hooks[i] for i in range(t.n)]
                print(key.rsplit(".", 2)[1], t.id >= 0, t.room >= t.n, len(set(hooks)) == t.n, all(hooks), t.n)
    ''')
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    rows = [line.split() for line in run.stdout.splitlines()]
    assert [row[:5] for row in rows] == [["dict_watcher", "True", "True", "True", "True"],
                                         ["type_watcher", "True", "True", "True", "True"]]
    # more dict hooks than the tables first have room for (4): each added as the modules asked
    assert int(rows[0][5]) > 4, run.stdout


def run_fresh(code):
    """Runs `code` in a fresh interpreter (it changes module state for good); returns its lines."""
    run = subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    return run.stdout.splitlines()


def test_a_getter_re_initialised_while_it_runs_finishes_as_the_same_def_in_python():
    # The property's getter is dropped by the property while the getter's body runs.
    assert run_fresh("""
        from kelmora.external.struva import object as o
        prop = o.FreeSurfaceLoad.__dict__["distribution"]
        class Evil:
            def __bool__(self):
                prop.__init__(lambda self: "replaced")
                return False
        class Obj: pass
        x = Obj(); x._distribution = Evil()
        print(prop.__get__(x, Obj) is o.FreeSurfaceLoad.Distribution.POINTS, prop.__get__(x, Obj))
    """) == ["True replaced"]


def test_a_global_rebound_while_the_path_is_read_is_not_remembered():
    # A key of the class's namespace that equals "C1z" rebinds the module global while
    # the path is read; the class it was read from is then dropped.
    assert run_fresh("""
        import gc
        from kelmora.external.struva import object as o
        sub = o.Subsoil; fired = []
        class K(str):
            def __hash__(self): return hash("C1z")
            def __eq__(self, other):
                if other == "C1z" and armed and not fired:
                    fired.append(1); o.Subsoil = None
                return False
        armed = False
        ns = {K("zz"): 0, "C1z": type("C1z", (), {"NONLINEAR_FUNCTION": object()})}
        S = type("S", (), ns); del ns
        o.Subsoil = S; armed = True; del S
        def call(v):
            try: sub(1, "s", 5e7, c1z=v); return "accepted"
            except (ValueError, AttributeError) as e: return repr(e)
        print(call(1)); gc.collect(); print(call(1))
    """) == ["accepted", "AttributeError(\"'NoneType' object has no attribute 'C1z'\")"]


# A namespace key that is no exact str, sharing a name's hash and placed ahead of it: the host
# compares it at every read of the name, so what its __eq__ answers decides each read anew.
# Each row: the module and its twin, the namespace ("module" or "builtins"), the name, what the key
# stands for, what sets up a use, and the use.
KEY_OF_ANOTHER_KIND = {
    "drivlo ExecutionError": (
        ("kelmora.external.drivlo", "drivlo_twin"), "module", "ExecutionError", "type('Patched', (Exception,), {})",
        "job = mod.DrivloAnalysis.__new__(mod.DrivloAnalysis)", "job._handle_execution_error('DRIVLO analysis error')"),
    "struva ExecutionError": (
        ("kelmora.external.struva.struva", "struva_model_twin"), "module", "ExecutionError",
        "type('Patched', (Exception,), {})", "job = mod.StruvaAnalysis.__new__(mod.StruvaAnalysis)",
        "job._handle_execution_error('Struva execution error: exit status 4')"),
    "pelvor _ReferenceVector": (
        ("kelmora.external.pelvor", "pelvor_plain"), "module", "_ReferenceVector", "type('Other', (), {})",
        "m = mod.Model(); line = m.lines.create(m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0)); "
        "vec = m.references.create_vector((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))",
        "m.lines._set_reference(line, vec)"),
    "pelvor isinstance (a built-in)": (
        ("kelmora.external.pelvor", "pelvor_plain"), "builtins", "isinstance", "lambda obj, cls: False",
        "m = mod.Model(); line = m.lines.create(m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0)); "
        "vec = m.references.create_vector((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))",
        "m.lines._set_reference(line, vec)"),
}


@pytest.mark.parametrize("site", list(KEY_OF_ANOTHER_KIND))
def test_a_namespace_key_of_another_kind_is_compared_at_every_read(site):
    (module, twin), namespace, name, stands_for, setup, use = KEY_OF_ANOTHER_KIND[site]
    code = f"""
        import builtins, sys
        sys.path.insert(0, {str(BENCH)!r})
        import MOD as mod
        {setup}
        matches = False
        class Key:
            def __hash__(self): return hash({name!r})
            def __eq__(self, other): return matches and other == {name!r}
        ns = vars(mod) if {namespace!r} == "module" else vars(builtins)
        original = ns.pop({name!r})  # its slot taken by the key, then bound again past it
        ns[Key()] = {stands_for}
        ns[{name!r}] = original
        def use():
            try:
                {use}
            except Exception as e:
                return type(e).__name__ + ": " + str(e)
            return "returned"
        print(use(), use(), sep="; ")
        matches = True
        print(use())
        matches = False
        print(use())
    """
    ours, plain = (run_fresh(code.replace("MOD", m)) for m in (module, twin))
    assert ours == plain
    first, matched, again = ours
    assert first == f"{again}; {again}" and matched != again, ours  # each read asks the key anew


def test_a_get_added_to_the_class_of_a_remembered_value_is_honoured(monkeypatch):
    class V:
        pass

    v = V()

    class S:
        class C1z:
            NONLINEAR_FUNCTION = v

    subsoil = o.Subsoil
    monkeypatch.setattr(o, "Subsoil", S)
    assert refuses_subsoil_with(subsoil, v)
    V.__get__ = lambda self, obj, owner=None: "got"
    assert not refuses_subsoil_with(subsoil, v) and refuses_subsoil_with(subsoil, "got")


def test_a_metaclass_swapped_on_a_class_of_the_path_is_honoured(monkeypatch):
    class Plain(type):
        pass

    class Meta(type):
        pass

    class S:
        class C1z(metaclass=Plain):
            NONLINEAR_FUNCTION = "plain"

    subsoil = o.Subsoil
    monkeypatch.setattr(o, "Subsoil", S)
    assert refuses_subsoil_with(subsoil, "plain")
    S.C1z.__class__ = Meta  # a class's class assigned: no watcher hears it
    assert refuses_subsoil_with(subsoil, "plain")  # the class's own entry still wins over a non-data descriptor
    Meta.NONLINEAR_FUNCTION = property(lambda cls: "computed", lambda cls, v: None)  # now a data descriptor
    assert refuses_subsoil_with(subsoil, "computed") and not refuses_subsoil_with(subsoil, "plain")


def refuses_subsoil_with(subsoil, c1z):
    try:
        subsoil(1, "s", 5e7, c1z=c1z)
    except ValueError:
        return True
    return False


@pytest.mark.parametrize("change", ["fget", "code"])
def test_the_value_of_members_follows_a_changed_enum_value_getter(change):
    # The writers read each enumeration member's value as `.value` reads it.
    prop = enum.Enum.__dict__["value"]
    fget = prop.fget
    code = fget.__code__
    freedom = o.PointSupport.Freedom.RIGID
    support = o.PointSupport(2, "S", o.Node(1, "N", 0.0, 0.0, 0.0), o.PointSupport.Type.STANDARD, (freedom,) * 6,
                             (0.0,) * 6, o.PointSupport.CSys.GLOBAL)
    before = support._serialize()["PointSupport"]
    try:
        if change == "fget":
            prop.fget = lambda self: ("changed", self._value_)
        else:
            fget.__code__ = (lambda self: ("changed", self._value_)).__code__
        after = support._serialize()["PointSupport"]
    finally:
        prop.fget = fget
        fget.__code__ = code
    assert after["freedom"] == (("changed", freedom.value),) * 6 and after["c_sys"][0] == "changed"
    assert support._serialize()["PointSupport"] == before


def test_a_creation_class_rebound_while_its_name_is_looked_up():
    # A key of another class in the module dict compares with the name "Node"
    # during the look-up and rebinds it there: the class found is the one bound
    # once the look-up is done, and each later call finds what is bound then,
    # with the class found first gone.
    import gc
    import weakref

    from kelmora.external.struva import struva

    fired, armed = [], []

    class Key(str):
        def __hash__(self):
            return hash("Node")

        def __eq__(self, other):
            if other == "Node" and armed and not fired:
                fired.append(1)
                namespace["Node"] = type("Second", (o.Node,), {})
            return False

    namespace = vars(struva)
    saved = namespace.pop("Node")
    key = Key("zz")
    try:
        namespace[key] = 0
        namespace["Node"] = type("First", (o.Node,), {})
        first = weakref.ref(namespace["Node"])
        m = struva.Model()
        armed.append(1)
        made = m.create_node("a", 0.0, 0.0, 0.0)
        assert type(made).__name__ == "Second" and fired
        del made
        m._nodes.clear()
        gc.collect()
        assert first() is None
        namespace["Node"] = type("Third", (o.Node,), {})
        assert type(m.create_node("b", 0.0, 0.0, 0.0)).__name__ == "Third"
        namespace["Node"] = saved
        assert type(m.create_node("c", 0.0, 0.0, 0.0)) is o.Node
    finally:
        namespace.pop(key, None)
        namespace["Node"] = saved


def test_reference_checks_of_long_lists_follow_class_assignments():
    # A long list's items given another class are compared as the host's scan
    # compares them; the module's set-up adds no audit hook to learn of it.
    code = textwrap.dedent(f'''
        import sys
        events = []
        def hook(event, args):
            if event == "sys.addaudithook":
                events.append(event)
        sys.addaudithook(hook)
        from kelmora.external.struva import object as o, struva
        log = []
        class Logged(o.Node):
            def __eq__(self, other):
                log.append(self.name)
                return NotImplemented
            __hash__ = o.Node.__hash__
        m = struva.Model()
        nodes = [m.create_node(f"N{{i}}", float(i), 0.0, 0.0) for i in range(600)]
        def check(node):
            try:
                m.create_point_support(None, node, o.PointSupport.Type.STANDARD,
                                       (o.PointSupport.Freedom.RIGID,) * 6, (0.0,) * 6, o.PointSupport.CSys.GLOBAL)
                return True
            except ValueError:
                return False
        results = [check(nodes[-1]), check(nodes[300])]
        nodes[200].__class__ = Logged
        results += [check(nodes[-1]), check(nodes[100]), check(o.Node(1, "x", 0.0, 0.0, 0.0))]
        del Logged.__eq__
        results.append(check(nodes[-1]))
        Logged.__eq__ = lambda self, other: log.append("again") or NotImplemented
        results.append(check(nodes[-1]))
        print(events, results, log)
    ''')
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == (f"[] [True, True, True, True, False, True, True] "
                          f"['N200', 'N200', 'again']\n")


@pytest.mark.parametrize("change, expect", [
    ('json.dumps.__kwdefaults__["sort_keys"] = True', "sorted"),
    ('json.loads.__kwdefaults__["parse_float"] = str', "text"),
    ('json.encoder.c_make_encoder = None', "as is"),
    ('json.JSONEncoder.item_separator = ","', "as is"),
])
def test_a_json_changed_before_the_import_is_the_one_the_document_goes_through(change, expect):
    # What the document's short cut was derived from, changed before the module
    # remembered it: the module does not take it for the library's own.
    code = textwrap.dedent(f'''
        import json, json.encoder
        {change}
        from kelmora.external.struva import struva
        doc = struva.Model()._serialize()
        keys, average = list(doc), doc["mesh_setup"]["MeshSetup"]["average_2d"]
        print("sorted" if keys == sorted(keys) else type(average).__name__ if type(average) is not float else "as is")
    ''')
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ("str" if expect == "text" else expect) + "\n"


def test_the_set_up_makes_no_import_of_its_own_for_the_document():
    # An import hook that replaces json.dumps when the json accelerator is
    # imported: the module's own imports do not import it (json is loaded
    # already), so the hook never fires, as with the same module in Python.
    code = textwrap.dedent('''
        import builtins, json
        orig_import, genuine, calls = builtins.__import__, json.dumps, []
        def spy_dumps(*a, **k):
            calls.append(1)
            return genuine(*a, **k)
        def hook(name, *a, **k):
            if name == "_json" and json.dumps is genuine:
                json.dumps = spy_dumps
            return orig_import(name, *a, **k)
        builtins.__import__ = hook
        from kelmora.external.struva import struva
        builtins.__import__ = orig_import
        struva.Model()._serialize()
        print(json.dumps is spy_dumps, len(calls))
    ''')
    run = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "False 0\n"
