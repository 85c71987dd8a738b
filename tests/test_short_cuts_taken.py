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
    # dunder names are stored without it while enum is as installed (enum itself
    # still calls it for _generate_next_value_); a class statement in Python
    # calls it for each name.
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
                        else "['_generate_next_value_'] False")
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
