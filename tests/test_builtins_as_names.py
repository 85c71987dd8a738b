"""Built-ins that the bodies call (`len(self._nodes) + 1`, `str(id_)`, `list(...)`,
`tuple(...)`, `any(...)`, `getattr(self, key)`, `super()`, ...) are names, read as
the plain text reads them at each call: the module's globals first, then its
built-ins. Each site is run in a fresh interpreter with the name replaced, as a
global of the module whose text calls it and in `builtins`, by a function that
notes its call and hands it on; once against the modules and once against the
plain twins of bench/ put in their place, and both must print the same: the
calls seen and the results. Once the name is put back, the bodies take their
short road again."""
import textwrap

import pytest

from fresh import run_python
from twins import as_twin

OBJECT = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")
MODEL = ("kelmora.external.struva.struva", "struva_model_twin")
PELVOR = ("kelmora.external.pelvor", "pelvor_plain")

IMPORTS = {
    OBJECT: "import kelmora.external.struva.object as o\n",
    MODEL: "from kelmora.external.struva.struva import Model, OutputFileParser\n"
           "import kelmora.external.struva.object as o\n",
    PELVOR: "import kelmora.external.pelvor as pv\n",
}

# Site: (module spec, names replaced, class whose module's text calls them, set-up, calls made).
# A pelvor model of two beams in a line, a - b - d.
TWO_BEAMS = """
        m = pv.Model()
        steel = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
        cs = m.cross_sections.create_rectangular(0.3, 0.3)
        a, b, d = m.nodes.create(0, 0, 0), m.nodes.create(0, 0, 3), m.nodes.create(0, 0, 6)
        m.lines.create(a, b).define_as_beam(steel, cs)
        m.lines.create(b, d).define_as_beam(steel, cs)
"""

SITES = {
    # ----- struva's model ------------------------------------------------------------------
    "create_node counts with len": (MODEL, ("len",), "Model", """
        m = Model()
        """, """
        print(m.create_node("a", 0, 0, 0).object_id, m.create_node("b", 0, 0, 1).object_id)
        """),
    "create_beam counts, then names by the count": (MODEL, ("len",), "Model", """
        m = Model()
        a, b = m.create_node("a", 0, 0, 0), m.create_node("b", 0, 0, 1)
        cs = m.create_rectangular_cross_section("R", o.Material(1, "C"), 0.3, 0.5)
        """, """
        print(m.create_beam(a, b, cs).name, m.create_beam(a, b, cs, name="x").object_id)
        """),
    "create_layer counts the layer mapping": (MODEL, ("len",), "Model", """
        m = Model()
        """, """
        print(m.create_layer().name, m.create_layer("x").object_id)
        """),
    "create_general_cross_section counts its polygons": (MODEL, ("len",), "Model", """
        m = Model()
        T = o.GeneralCrossSectionElement.Type
        poly = m.create_general_cross_section_element("p", T.POLYGON, [(0, 0), (1, 0), (1, 1)],
                                                      material=o.Material(1, "C"))
        hole = m.create_general_cross_section_element("h", T.OPENING, [(0, 0), (1, 0), (1, 1)])
        """, """
        print(m.create_general_cross_section([poly, hole]).name)
        try:
            m.create_general_cross_section([hole])
        except ValueError as e:
            print(e)
        """),
    "a refused circular plane searches its vertex with range and len": (MODEL, ("len", "range"), "Model", """
        m = Model()
        c = m.create_node("c", 0, 0, 0)
        """, """
        print(m.create_circular_plane(c, 2, 0.2, material=o.Material(1, "C")).name)
        try:
            m.create_circular_plane(c, 2, 0.2, material=o.Material(1, "C"),
                                    fem_model=o.Plane.FEMModel.ORTHOTROPIC)
        except ValueError as e:
            print(e)
        print([n.name for n in m.nodes])
        """),
    "layers and the object lists as tuples": (MODEL, ("tuple",), "Model", """
        m = Model()
        m.create_layer("L")
        m.create_node("a", 0, 0, 0)
        """, """
        print([l.name for l in m.layers], [n.name for n in m.nodes])
        """),
    "the output reader steps into the parse with iter and next": (MODEL, ("iter", "next"), "OutputFileParser", """
        import io
        from kelmora import _local
        NS = _local.STRUVA_XML_NS
        def document():
            return io.BytesIO((f'<s:project xmlns:s="{NS}"><s:table name="R"><s:obj><s:result h="R">'
                               '<s:h><s:h0 t="Name"/></s:h><s:row><s:p0 v="S1"/></s:row>'
                               '</s:result></s:obj></s:table></s:project>').encode())
        """, """
        print(OutputFileParser.get_result(document(), "R"))
        """),
    # ----- pelvor ---------------------------------------------------------------------------
    "pelvor creations count with len": (PELVOR, ("len",), "pv.Model", """
        m = pv.Model()
        """, """
        print([m.nodes.create(0, 0, i).id for i in range(2)], m.references.create_point(0, 0, 0).id)
        """),
    "pelvor names by the count with str": (PELVOR, ("len", "str"), "pv.Model", """
        m = pv.Model()
        """, """
        mat = m.materials.create_concrete_eurocode(e_x=3e7, nu_x=0.2, rho=2500, f_ck=3e4, gamma_c=1.5, alpha_cc=1)
        print(mat.id, mat.name, m.load_cases.create().name, m.cross_sections.create_rectangular(0.3, 0.3).name)
        """),
    "pelvor load combinations list their factors": (PELVOR, ("len", "str", "list"), "pv.Model", """
        m = pv.Model()
        lc = m.load_cases.create("Dead")
        """, """
        comb = m.load_combinations.create(list(pv.LoadCombination.Type)[0], {lc: 1.5})
        print(comb.name, m.load_combinations._instructions._functions[-1][1]["Factors"])
        """),
    "pelvor finds a node's member with list and int": (PELVOR, ("list", "int"), "pv.Model", TWO_BEAMS, """
        print(m.node_supports.create_relative_to_member(d, stiffness_x=1e10).id)
        """),
    "pelvor result requests list every object": (PELVOR, ("list",), "pv.Model", """
        m = pv.Model()
        steel = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
        cs = m.cross_sections.create_rectangular(0.3, 0.3)
        a, b = m.nodes.create(0, 0, 0), m.nodes.create(0, 0, 3)
        m.lines.create(a, b).define_as_beam(steel, cs)
        m.node_supports.create_relative_to_member(a, stiffness_x=1e10)
        """, """
        m.results.nodal_displacements()
        m.results.nodal_support_forces()
        m.results.line_forces()
        print(sorted(m.results._serialize()))
        """),
    # ----- the object module ----------------------------------------------------------------
    "a selection counts its objects": (OBJECT, ("len",), "o.Selection", "", """
        print(o.Selection(1, "s", [{"a": 1}])._serialize_properties())
        try:
            o.Selection(1, "s", [])
        except ValueError as e:
            print(e)
        """),
    "a free surface load counts and copies its points": (OBJECT, ("len", "list"), "o.FreeSurfaceLoad", """
        class LC:
            object_id = 7
        D = o.FreeLoad.Direction
        U = o.FreeSurfaceLoad.Distribution.UNIFORM
        """, """
        load = o.FreeSurfaceLoad(1, "f", LC(), D.Z, -1.0, points=[(0, 0), (1, 0), (1, 1)], distribution=U)
        print(load.points)
        try:
            o.FreeSurfaceLoad(1, "f", LC(), D.Z, -1.0, points=[(0, 0)], distribution=U)
        except ValueError as e:
            print(e)
        """),
    "a result class counts its combinations and their set": (OBJECT, ("len", "set"), "o.ResultClass", """
        class C:
            object_id = 3
        c = C()
        """, """
        print(o.ResultClass(1, "r", [c], [])._serialize_properties())
        try:
            o.ResultClass(1, "r", [c, c], [])
        except ValueError as e:
            print(e)
        """),
    "a plane edge counts the plane's corners": (OBJECT, ("len",), "o.HingeOnPlane", """
        class P:
            corner_nodes = _corner_nodes = [1, 2, 3, 4]
            object_id = 7
        """, """
        print(o.HingeOnPlane(1, "h", (P(), 2))._serialize_properties()["edge"])
        try:
            o.HingeOnPlane(1, "h", (P(), 5))
        except ValueError as e:
            print(e)
        """),
    "object forms read their values with getattr": (OBJECT, ("getattr",), "o.Orthotropy", """
        mat = o.Material(1, "C")
        """, """
        print(o.Orthotropy(1, "o", mat, 0.2, D11=1.0, kyx=2.0)._serialize_properties()["kyx"])
        print(sorted(o.NumericalCrossSection(2, "n", mat, A=1.0, beta_z=2.0)._serialize_properties()))
        """),
    "a line support on a beam asks any and getattr": (OBJECT, ("any", "getattr"), "o.LineSupportLine", """
        F = o.LineSupport.Freedom
        class B:
            object_id = 4
        class Fn:
            object_id = 9
        """, """
        s = o.LineSupportLine(1, "l", B(), x=F.FLEXIBLE, stiffness_x=5.0, function_x=Fn(), y=F.RIGID)
        print(s._serialize_properties())
        print(o.LineSupportLine(1, "l", B())._serialize_properties())
        """),
    "a line support on a plane edge asks any": (OBJECT, ("any",), "o.LineSupportSurface", """
        F = o.LineSupport.Freedom
        class P:
            corner_nodes = _corner_nodes = [1, 2, 3, 4]
            object_id = 7
        """, """
        print(o.LineSupportSurface(1, "s", (P(), 1), x=F.RIGID)._serialize_properties())
        print(o.LineSupportSurface(1, "s", (P(), 1))._serialize_properties())
        """),
    "a point support on a beam asks any": (OBJECT, ("any",), "o.PointSupportLine", """
        F = o.PointSupportLine.Freedom
        class B:
            object_id = 4
        """, """
        print(o.PointSupportLine(1, "p", B(), x=F.RIGID, stiffness_y=2.0)._serialize_properties())
        print(o.PointSupportLine(1, "p", B())._serialize_properties())
        """),
    "a point support writes its freedom with tuple": (OBJECT, ("tuple",), "o.PointSupport", """
        PS = o.PointSupport
        node = o.Node(1, "N", 0.0, 0.0, 0.0)
        """, """
        s = PS(2, "S", node, PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6, PS.CSys.GLOBAL)
        print(s._serialize_properties()["freedom"])
        """),
    "list properties and forms copy with list": (OBJECT, ("list",), "o.Plane", """
        class N:
            def __init__(self, i):
                self.object_id = i
        """, """
        p = o.Plane(7, "P", 0.2, o.Material(1, "C"), corner_nodes=[N(1), N(2), N(3)],
                    internal_nodes=[N(4)], axis=(0, 0, 1))
        print(len(p.corner_nodes), len(p.internal_nodes), p._serialize_properties()["axis"])
        """),
}

TEMPLATE = """\
import builtins, sys
NAMES = {names!r}
WHERE = {where!r}
{imports}
real = {{n: getattr(builtins, n) for n in NAMES}}
seen = []

def wrapped(n):
    def call(*args, **kwargs):
        seen.append(n + "(" + ", ".join(type(a).__name__ for a in args) + ")")
        return real[n](*args, **kwargs)
    return call

{prepare}
module = sys.modules[{owner}.__module__]
for n in NAMES:
    setattr(module if WHERE == "global" else builtins, n, wrapped(n))
try:
{act}
finally:
    for n in NAMES:
        if WHERE == "global":
            delattr(module, n)
        else:
            setattr(builtins, n, real[n])
print(seen)
"""


def script(name, where):
    spec, names, owner, prepare, act = SITES[name]
    return TEMPLATE.format(names=names, where=where, imports=IMPORTS[spec], owner=owner,
                           prepare=textwrap.dedent(prepare), act=textwrap.indent(textwrap.dedent(act), "    "))


@pytest.mark.parametrize("where", ["global", "builtins"])
@pytest.mark.parametrize("name", list(SITES))
def test_builtin_names_read_as_the_text_reads_them(name, where):
    spec = SITES[name][0]
    code = script(name, where)
    ours = run_python(code)
    twin = run_python(as_twin(*spec) + code)
    assert ours.returncode == 0, ours.stderr
    assert twin.returncode == 0, twin.stderr
    assert ours.stdout == twin.stdout
    seen = ours.stdout.splitlines()[-1]
    assert all(f"'{n}(" in seen for n in SITES[name][1]), seen


# ----- names that answer otherwise, or are missing --------------------------------------------

OTHERWISE = {
    # What the replacement returns is used as the text uses it: `+ 1`, a name made with it.
    "len giving a float": (MODEL, """
        import sys
        from kelmora.external.struva.struva import Model
        import kelmora.external.struva.object as o
        module = sys.modules[Model.__module__]
        m = Model()
        a = m.create_node("a", 0, 0, 0)
        cs = m.create_rectangular_cross_section("R", o.Material(1, "C"), 0.3, 0.5)
        module.len = lambda x: 1.5
        print(m.create_beam(a, a, cs).name, m.create_layer().name, m.create_node("b", 0, 0, 0).object_id)
        """),
    # Each row of the output reader: `dict.fromkeys(headers)`, then its `items()`.
    "dict of the output reader's rows": (MODEL, """
        import io, sys
        from kelmora import _local
        from kelmora.external.struva.struva import OutputFileParser
        NS = _local.STRUVA_XML_NS
        seen = []
        class D(dict):
            @classmethod
            def fromkeys(cls, keys, value=None):
                seen.append(("fromkeys", type(keys).__name__, list(keys)))
                return super().fromkeys(keys, value)
            def items(self):
                seen.append("items")
                return list(dict.items(self))[::-1]
        sys.modules[OutputFileParser.__module__].dict = D
        doc = io.BytesIO((f'<s:project xmlns:s="{NS}"><s:table name="R"><s:obj><s:result h="R">'
                          '<s:h><s:h0 t="Name"/><s:h1 t="Rz"/></s:h><s:row><s:p0 v="S1"/><s:p1 v="2"/></s:row>'
                          '<s:row><s:p1 v="3"/></s:row></s:result></s:obj></s:table></s:project>').encode())
        print(OutputFileParser.get_result(doc, "R"), seen)
        """),
    # Without the name anywhere: the host's NameError, before anything is made.
    "len missing": (MODEL, """
        import builtins
        from kelmora.external.struva.struva import Model
        m = Model()
        real = builtins.len
        del builtins.len
        try:
            m.create_node("a", 0, 0, 0)
        except NameError as e:
            print(type(e).__name__, e, e.name)
        finally:
            builtins.len = real
        print(len(m.nodes))
        """),
    "pelvor str giving another name": (PELVOR, """
        import sys
        import kelmora.external.pelvor as pv
        module = sys.modules[pv.Model.__module__]
        m = pv.Model()
        module.str = lambda x: f"n{x}"
        print(m.load_cases.create().name, m.load_cases.create().name)
        try:
            m.load_cases.create("n3")
        except Exception as e:
            print(type(e).__name__, e)
        """),
    "pelvor int truncating otherwise": (PELVOR, """
        import sys
        import kelmora.external.pelvor as pv
        module = sys.modules[pv.Model.__module__]
""" + TWO_BEAMS + """\
        module.int = lambda x: -1
        print(m._find_node_member(a).id if hasattr(m, "_find_node_member") else m.node_supports._find_node_member(a).id)
        """),
    # `super()` of a constructor: the name read, then called without arguments as the host
    # calls a replaced one, and its `__init__` given the arguments.
    "super replaced": (OBJECT, """
        import sys
        import kelmora.external.struva.object as o
        seen = []
        class Base:
            def __init__(self, *args, **kwargs):
                seen.append((len(args), sorted(kwargs)))
        def replaced(*args):
            seen.append(("super", len(args)))
            return Base()
        module = sys.modules[o.Material.__module__]
        plane_module = sys.modules[o.Plane.__module__]
        module.super = plane_module.super = replaced
        o.Material(1, "C")
        o.Plane(1, "p", 0.2, None)
        del module.super
        if hasattr(plane_module, "super"):
            del plane_module.super
        print(seen, vars(o.Material(1, "C")))
        """),
    "pelvor super replaced": (PELVOR, """
        import sys
        import kelmora.external.pelvor as pv
        seen = []
        class Base:
            def __init__(self, *args):
                seen.append(args)
        module = sys.modules[pv.Model.__module__]
        m = pv.Model()
        module.super = lambda: Base()
        print(vars(m.nodes.create(1, 2, 3)))
        del module.super
        print(seen, vars(m.nodes.create(1, 2, 3)))
        """),
}


@pytest.mark.parametrize("name", list(OTHERWISE))
def test_names_answering_otherwise(name):
    spec, code = OTHERWISE[name]
    ours = run_python(textwrap.dedent(code))
    twin = run_python(as_twin(*spec) + textwrap.dedent(code))
    assert ours.returncode == 0, ours.stderr
    assert twin.returncode == 0, twin.stderr
    assert ours.stdout == twin.stdout


# ----- the short road comes back ----------------------------------------------------------------

# While a body calls the host's own len directly, nothing holds the built-in during the
# call; read as a name, it is held while it runs. The object's __len__ tells which.
BACK = """
    import builtins, sys
    {imports}
    held, base = [], [0]

    class Counted(list):
        def __len__(self):
            held.append(sys.getrefcount(builtins.len) > base[0])
            return list.__len__(self)

    def step():
        base[0] = sys.getrefcount(builtins.len)
        {call}

    module = sys.modules[{owner}.__module__]
    {prepare}
    step()                          # as imported
    module.len = builtins.len       # the same function, as a global of the module
    step()
    del module.len
    step()                          # put back
    real = builtins.len
    builtins.len = lambda x: real(x)
    step()
    builtins.len = real
    step()                          # put back
    print(held)
    """

BACK_SITES = {
    "struva creation": ("from kelmora.external.struva.struva import Model", "Model",
                        "m = Model(); m._nodes = Counted()", "m.create_node('n', 0, 0, 0)"),
    "pelvor creation": ("import kelmora.external.pelvor as pv", "pv.Model",
                        "m = pv.Model(); m.nodes._objects = Counted()", "m.nodes.create(0, 0, 0)"),
    "object check": ("import kelmora.external.struva.object as o", "o.Selection", "",
                     "o.Selection(1, 's', Counted([1]))"),
}


@pytest.mark.parametrize("site", list(BACK_SITES))
def test_short_road_back_once_the_name_is_put_back(site):
    imports, owner, prepare, call = BACK_SITES[site]
    run = run_python(textwrap.dedent(BACK).format(imports=imports, owner=owner, prepare=prepare, call=call))
    assert run.returncode == 0, run.stderr
    assert run.stdout == "[False, True, False, True, False]\n"


# ----- the same roads in-process, for the leak check ----------------------------------------------

def _leak_names_replaced():
    import builtins
    import sys

    import kelmora.external.pelvor as pv
    import kelmora.external.struva.object as o
    from kelmora.external.struva.struva import Model

    import io

    from kelmora import _local
    from kelmora.external.struva.struva import OutputFileParser

    names = ("len", "str", "list", "tuple", "any", "getattr", "set", "int", "range", "dict", "iter", "next", "super")
    real = {n: getattr(builtins, n) for n in names}
    struva = sys.modules[Model.__module__]
    for n in names:
        setattr(struva, n, real[n])
        setattr(pv, n, real[n])
        setattr(o, n, real[n])
    try:
        m = Model()
        a = m.create_node("a", 0, 0, 0)
        cs = m.create_rectangular_cross_section("R", o.Material(1, "C"), 0.3, 0.5)
        m.create_beam(a, a, cs)
        m.create_layer()
        m.layers
        m.create_circular_plane(a, 2, 0.2, material=o.Material(1, "C"))
        try:
            m.create_circular_plane(a, 2, 0.2, material=o.Material(1, "C"), fem_model=o.Plane.FEMModel.ORTHOTROPIC)
        except ValueError:
            pass
        p = pv.Model()
        steel = p.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
        section = p.cross_sections.create_rectangular(0.3, 0.3)
        n1, n2 = p.nodes.create(0, 0, 0), p.nodes.create(0, 0, 3)
        p.lines.create(n1, n2).define_as_beam(steel, section)
        p.node_supports.create_relative_to_member(n1, stiffness_x=1.0)
        p.load_combinations.create(list(pv.LoadCombination.Type)[0], {p.load_cases.create(): 1.0})
        p.results.line_forces()
        o.Orthotropy(1, "o", None, 0.2, D11=1.0)._serialize_properties()
        F = o.LineSupport.Freedom
        o.LineSupportLine(1, "l", a, x=F.RIGID, stiffness_x=1.0)._serialize_properties()
        PS = o.PointSupport
        PS(2, "S", a, PS.Type.STANDARD, (PS.Freedom.RIGID,) * 6, (0.0,) * 6, PS.CSys.GLOBAL)._serialize_properties()
        try:
            o.ResultClass(1, "r", [a, a], [])
        except ValueError:
            pass
        doc = (f'<s:project xmlns:s="{_local.STRUVA_XML_NS}"><s:table name="R"><s:obj><s:result h="R"><s:h>'
               '<s:h0 t="Name"/></s:h><s:row><s:p0 v="S1"/></s:row></s:result></s:obj></s:table></s:project>')
        OutputFileParser.get_result(io.BytesIO(doc.encode()), "R")
        try:
            OutputFileParser.get_result(io.BytesIO(doc.encode()), "missing")
        except Exception:
            pass
        del struva.len
        try:
            m.create_node("b", 0, 0, 0)
        finally:
            struva.len = real["len"]
    finally:
        for n in names:
            for mod in (struva, pv, o):
                if n in vars(mod):
                    delattr(mod, n)


def _leak_name_missing():
    import builtins

    from kelmora.external.struva.struva import Model
    real = builtins.len
    del builtins.len
    try:
        Model().create_node("a", 0, 0, 0)
    except NameError:
        pass
    finally:
        builtins.len = real


LEAK_CASES = [_leak_names_replaced, _leak_name_missing]
