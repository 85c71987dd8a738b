"""The short cuts that stand in for Python code of the standard library or of the
modules' own getters are taken with the library as installed: a profiler, which
sees every call of a Python function, sees none of the code they stand in for,
and sees it once what they rely on is changed. Each runs in a fresh interpreter,
as what a short cut relies on is read at import or on first use."""
import textwrap

import pytest

from fresh import run_python

# Prints, for each call of show(label, action), the Python functions called
# (qualified names, with their module's file name when `where` is true) while
# the action ran.
PROFILE = """
import os, sys
def calls(action, where=False):
    seen = []
    def profile(frame, event, arg):
        if event == "call":
            code = frame.f_code
            seen.append(f"{os.path.basename(code.co_filename)}:{code.co_qualname}" if where else code.co_qualname)
    sys.setprofile(profile)
    try:
        action()
    finally:
        sys.setprofile(None)
    return seen
"""


def run(script):
    result = run_python(PROFILE + textwrap.dedent(script))
    assert result.returncode == 0, result.stderr
    return result.stdout.splitlines()


def test_model_document_made_without_the_json_module():
    # Model._serialize() gives json.loads(json.dumps(doc, default=...)); the json
    # package's code runs only once one of its functions is replaced.
    first, then = run("""
        import functools, json
        from kelmora.external.struva import struva as s
        model = s.Model()
        model._serialize()
        print(sorted(set(c for c in calls(model._serialize, True) if not c.startswith("fresh"))))
        original = json.loads
        json.loads = functools.wraps(original)(lambda *a, **k: original(*a, **k))
        print(sorted(set(c.split(":")[0] for c in calls(model._serialize, True))))
    """)
    assert first == "[]"
    assert then == "['<string>', '__init__.py', 'decoder.py', 'encoder.py']"


def test_values_of_own_enumeration_members_read_in_place():
    # Enum's `value` is a Python property of the enum module; the members of our
    # enumerations are read through it only after it is changed.
    lines = run("""
        import enum
        from kelmora.external.struva.object import LoadGroup as G
        from kelmora.external import pelvor as pv
        group = G(5, "G", G.LoadOption.VARIABLE, G.RelationOption.TOGETHER, G.LoadTypeOption.WIND)
        model = pv.Model()
        dead = model.load_cases.create("Dead")
        load_value = lambda: pv.Model().load_cases.create("Dead")
        print(calls(group._serialize_properties))
        print(calls(load_value))
        print(calls(lambda: G.LoadOption.VARIABLE.value))
        fget = enum.Enum.__dict__["value"].fget
        enum.Enum.__dict__["value"].fget = lambda self: fget(self)
        print(calls(group._serialize_properties))
    """)
    assert lines == [
        "['LoadGroup.relation', 'LoadGroup.load_type']",
        "['<lambda>', 'Model.load_cases']",
        "['<lambda>', 'property.__get__', 'Enum.value']",
        "['LoadGroup.relation', 'property.__get__', '<lambda>', 'Enum.value', 'property.__get__', '<lambda>', "
        "'Enum.value', 'LoadGroup.load_type', 'property.__get__', '<lambda>', 'Enum.value']",
    ]


@pytest.mark.parametrize("module", [
    "kelmora.external.struva.object", "kelmora.external.struva.struva", "kelmora.external.pelvor",
])
@pytest.mark.parametrize("change", ["", "helper = enum._is_private; enum._is_private = lambda *a: helper(*a)"],
                         ids=["enum-as-installed", "enum-helper-replaced"])
def test_enumerations_made_at_import_store_into_their_namespace_directly(module, change):
    # enum.EnumDict.__setitem__ is Python code: our enumerations' members and
    # dunder names are stored without it while enum is as installed, and so is
    # the _generate_next_value_ that EnumType.__prepare__ stores; a class
    # statement in Python calls it for each name.
    lines = run(f"""
        import enum, importlib
        import kelmora.external.struva  # the package, with what it imports
        def setitems(frame, event, arg):
            if event == "call" and frame.f_code.co_qualname == "EnumDict.__setitem__":
                keys.append(frame.f_locals["key"])
        {change}
        keys = []
        sys.setprofile(setitems)
        importlib.import_module({module!r})
        sys.setprofile(None)
        print(sorted(set(keys) & {{"__module__", "__qualname__", "_generate_next_value_"}}), len(set(keys)) > 3)
        keys = []
        sys.setprofile(setitems)
        class Colour(enum.Enum):
            RED = 1
        sys.setprofile(None)
        print(keys)
    """)
    assert lines[0] == ("['__module__', '__qualname__', '_generate_next_value_'] True" if change
                        else "[] False")
    assert lines[1] == "['_generate_next_value_', '__module__', '__qualname__', '__firstlineno__', 'RED', " \
                       "'__static_attributes__']"


def test_pelvor_handles_ids_and_names_read_in_place():
    # The `id` and `name` of the module's handles are Python getters
    # (`return self._id`); while the module is as set up they are read in place,
    # and once the module namespace is changed through their getters.
    lines = run("""
        from kelmora.external import pelvor as pv
        def model_work():
            m = pv.Model()
            steel = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
            cs = m.cross_sections.create_rectangular(0.3, 0.3)
            a = m.nodes.create(0.0, 0.0, 0.0)
            m.lines.create(a, m.nodes.create(0.0, 0.0, 3.0)).define_as_beam(steel, cs)
            m.load_cases.create("Dead")
            return lambda: (m.node_supports.create_relative_to_member(a, stiffness_x=1e10),
                            m.load_cases.create("Live"), m.cross_sections.create_rectangular(0.2, 0.2, name="r2"))
        print(calls(model_work()))
        original = pv.Model
        pv.Model = None
        pv.Model = original
        print(calls(model_work()))
    """)
    assert lines == [
        "['model_work.<locals>.<lambda>', 'Model.node_supports', 'Model.load_cases', 'Model.cross_sections']",
        "['model_work.<locals>.<lambda>', 'Model.node_supports', 'Object.id', 'Object.id', 'Model.load_cases', 'LoadCase.name', "
        "'Model.cross_sections', 'CrossSection.name']",
    ]


@pytest.mark.parametrize("change, called", [
    ("", []),
    # another function whose code only returns its value is left out as well
    ("s.cast = lambda typ, val: val", []),
    ("s.cast = lambda typ, val: (typ, val)[1]", ["<lambda>"] * 9),
])
def test_result_cells_cast_without_calling(change, called):
    # OutputFileParser.get_result gives each cell through cast(str, value); a
    # function that only returns its value (typing.cast) is not called, nor is
    # any code run to recognise it.
    lines = run(f"""
        import io
        from kelmora.external.struva import struva as s
        ns = "http://www.struva.example/io"
        row = "<s:row>" + "".join(f'<s:p{{i}} v="{{i}}"/>' for i in range(3)) + "</s:row>"
        head = "<s:h>" + "".join(f'<s:h{{i}} t="c{{i}}"/>' for i in range(3)) + "</s:h>"
        data = f'<s:project xmlns:s="{{ns}}"><s:table name="T"><s:obj><s:r h="T">{{head}}{{row * 2}}</s:r>' \\
               '</s:obj></s:table></s:project>'
        {change}
        def read():
            print(s.OutputFileParser.get_result(io.BytesIO(data.encode()), "T"))
        seen = calls(read, True)
        print([c.split(":")[1] for c in seen if c.startswith(("<string>:", "typing.py:", "<cast>:"))])
    """)
    assert lines[1] == str(["read"] + called)


# Each change reaches something EnumType.__prepare__ runs or reads for
# `class X(Enum)`; its namespace is then made by the metaclass itself.
PREPARE_CHANGES = {
    "classmethod-replaced": "mixins = enum.EnumType._get_mixins_.__func__; "
                            "enum.EnumType._get_mixins_ = classmethod(lambda *a: mixins(*a))",
    "classmethod-given-another-function": "f = enum.EnumType.__dict__['_find_data_type_'].__func__; "
                                          "enum.EnumType.__dict__['_find_data_type_'].__init__(lambda *a: f(*a))",
    "code-replaced": "enum.EnumType._check_for_existing_members_.__func__.__code__ = "
                     "(lambda mcls, class_name, bases: None).__code__",
    "init-replaced": "init = enum.EnumDict.__init__; enum.EnumDict.__init__ = lambda *a: init(*a)",
    "builtin-replaced": "import builtins; isinstance_ = builtins.isinstance; "
                        "builtins.isinstance = lambda *a: isinstance_(*a)",
    "global-shadows-builtin": "getattr_ = getattr; enum.getattr = lambda *a: getattr_(*a)",
}


@pytest.mark.parametrize("module", [
    "kelmora.external.struva.object", "kelmora.external.struva.struva", "kelmora.external.pelvor",
])
@pytest.mark.parametrize("change", ["", *PREPARE_CHANGES], ids=["enum-as-installed", *PREPARE_CHANGES])
def test_enumeration_namespaces_are_prepared_without_enum_code_while_it_is_as_installed(module, change):
    # Python runs EnumType.__prepare__ (and what it calls) for every `class X(Enum)`;
    # our enumerations' namespaces are made without it while enum is as installed,
    # and through it, once per enumeration, when something it relies on changed.
    lines = run(f"""
        import enum, gc, importlib
        import kelmora.external.struva  # the package, with what it imports
        if {module!r}.endswith(".struva.struva"):
            import kelmora.external.struva.object
        {PREPARE_CHANGES.get(change, "")}
        qualnames = {{"EnumType.__prepare__", "EnumType._get_mixins_", "EnumDict.__init__", "<lambda>"}}
        seen = []
        def profile(frame, event, arg):
            if event == "call" and frame.f_code.co_qualname in qualnames:
                seen.append(frame.f_code.co_qualname)
        sys.setprofile(profile)
        m = importlib.import_module({module!r})
        sys.setprofile(None)
        prepared = seen.count("EnumType.__prepare__")
        enums = [c for c in gc.get_objects() if isinstance(c, enum.EnumType)
                 and getattr(c, "__module__", "") == {module!r}]
        print(prepared == len(enums) > 0 if {change!r} else prepared,
              seen.count("<lambda>") >= (len(enums) if {change!r} else 0))
        # What the namespace gave: the same for every enumeration either way.
        print(all(c._generate_next_value_ is enum.Enum._generate_next_value_ for c in enums))
    """)
    assert lines == ["True True", "True"] if change else ["0 True", "True"]


def test_enumeration_namespaces_take_the_generate_next_value_enum_has_now():
    # Enum's _generate_next_value_ is read at every class statement, also when
    # its staticmethod was given another function.
    lines = run("""
        import enum, gc
        import kelmora.external.struva
        g = enum.Enum.__dict__["_generate_next_value_"].__func__
        other = lambda *a: g(*a)
        enum.Enum.__dict__["_generate_next_value_"].__init__(other)
        import kelmora.external.struva.object as m
        enums = [c for c in gc.get_objects() if isinstance(c, enum.EnumType) and c.__module__ == m.__name__]
        print(len(enums) > 90, all(c._generate_next_value_ is other for c in enums))
    """)
    assert lines == ["True True"]


@pytest.mark.parametrize("module", ["kelmora.external.struva.object", "kelmora.external.pelvor"])
def test_an_enumeration_extending_enum_with_members_is_refused_as_python_refuses_it(module):
    lines = run(f"""
        import enum, importlib
        import kelmora.external.struva
        enum.Enum._member_names_.append("X")
        for make in (lambda: exec("class Colour(enum.Enum): pass"),
                     lambda: importlib.import_module({module!r})):
            try:
                make()
            except TypeError as e:
                print(type(e).__name__, str(e).split(" cannot ")[1])
    """)
    assert lines == ["TypeError extend <enum 'Enum'>"] * 2


def test_enumeration_namespaces_are_what_enum_prepares():
    # The namespace each enumeration's metaclass receives, seen from the
    # metaclass call, against a class statement's of the same names and values.
    lines = run("""
        import enum
        import kelmora.external.struva
        got = []
        def profile(frame, event, arg):
            if event == "call" and frame.f_code.co_qualname == "EnumType.__new__":
                ns = frame.f_locals["classdict"]
                got.append((type(ns), list(vars(ns).items()), list(ns.items())))
        sys.setprofile(profile)
        from kelmora.external.struva.object import Selection
        sys.setprofile(None)
        ours = got[0]
        name, members = ours[1][4][1], list(ours[1][0][1])
        body = "".join(f"    {m} = {v!r}\\n" for m, v in ours[2] if m in members)
        got.clear()
        sys.setprofile(profile)
        exec(f"class {name}(enum.Enum):\\n{body}", {"enum": enum, "__name__": "kelmora.external.struva.object"})
        sys.setprofile(None)
        plain = got[0]
        print(ours[0] is plain[0] is enum.EnumDict, ours[1] == plain[1], len(members) > 1)
        print([k for k, v in ours[2] if k in members or k.startswith("_gen")] ==
              [k for k, v in plain[2] if k in members or k.startswith("_gen")])
    """)
    assert lines == ["True True True", "True"]
