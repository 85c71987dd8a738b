"""Bodies test, search and merge as their plain text does: `x in (A, B, C)` by
identity first and then `item == x` with the item on the left, `==` as `==` and
`!=` as `!=`; `isinstance` a name read where the text reads it; a merge of a
mapping the text iterates through its `items()`; a value that the text reads
only after a test read only then; an object taken out of a list found by
identity wherever it stands, in any sequence. Each script runs in a fresh
interpreter, once against the modules and once against the plain twins of
bench/ put in their place, and both must print what plain Python prints
(written beside each script)."""
import textwrap

import pytest

from fresh import run_python
from twins import as_twin

OBJECT = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")
MODEL = ("kelmora.external.struva.struva", "struva_model_twin")
PELVOR = ("kelmora.external.pelvor", "pelvor_plain")

CASES = {
    # The results of the job content: the text iterates results._serialize().items().
    "results merged from their items()": (PELVOR, """
        from kelmora.external.pelvor import Model, PelvorAnalysis

        class Filtered(dict):
            def items(self):
                return [(k, v) for k, v in super().items() if k != "Sections"]

        class KeysOnly:
            def __init__(self, d):
                self.d = d
            def keys(self):
                return list(self.d)
            def __getitem__(self, k):
                return self.d[k]

        def run(wrap):
            class MyModel(Model):
                @property
                def results(self):
                    real = super().results
                    class Results:
                        def __getattr__(_, name):
                            return getattr(real, name)
                        def _serialize(_):
                            return wrap(real._serialize())
                    return Results()
            m = MyModel()
            m.nodes.create(0, 0, 0)
            m.results.nodal_displacements()
            try:
                content = PelvorAnalysis(m)._generate_job_content()
                return sorted(content.to_dict()["Results"])
            except Exception as e:
                return f"{type(e).__name__}: {e}"

        print(run(Filtered))
        print(run(KeysOnly))
        print(run(lambda d: list(d.items())))
        print(run(lambda d: None))
        print(run(lambda d: dict(d, Extra=1)))
        """, """\
        ['Displacements', 'Forces', 'LoadCases', 'LoadCombinations']
        AttributeError: 'KeysOnly' object has no attribute 'items'
        AttributeError: 'list' object has no attribute 'items'
        AttributeError: 'NoneType' object has no attribute 'items'
        ['Displacements', 'Extra', 'Forces', 'LoadCases', 'LoadCombinations', 'Sections']
        """),
    # A refused circular plane: its vertex node is searched from the end by identity and
    # deleted wherever it stands, in any sequence; an error of the search comes out in
    # place of the refusal, with the refusal as its context.
    "refused circular plane": (MODEL, """
        from kelmora.external.struva.struva import Model
        from kelmora.external.struva.object import Material, Plane

        MAT = Material(1, "C30/37")
        ORTHO = dict(material=MAT, fem_model=Plane.FEMModel.ORTHOTROPIC)

        class Mirrored(Model):
            def create_node(self, name, x, y, z):
                node = super().create_node(name, x, y, z)
                super().create_node(name + "_mirror", -x, -y, -z)
                return node

        m = Mirrored()
        c = m.create_node("c", 0, 0, 0)
        try:
            m.create_circular_plane(c, 2, 0.2, **ORTHO)
        except ValueError as e:
            print("ValueError:", e)
        print("A", [n.name for n in m.nodes])

        class Tracked(list):
            def __getitem__(self, i):
                print("  read", i)
                return super().__getitem__(i)
            def __delitem__(self, i):
                print("  del", i)
                super().__delitem__(i)

        m = Model()
        m._nodes = Tracked()
        c = m.create_node("c", 0, 0, 0)
        try:
            m.create_circular_plane(c, 2, 0.2, **ORTHO)
        except ValueError as e:
            print("ValueError:", e)
        print("B", [n.name for n in m.nodes])

        class Unsized(list):
            armed = False
            def append(self, node):
                super().append(node)
                self.armed = node.name.endswith("_vertex")
            def __len__(self):
                if self.armed:
                    raise LookupError("no length")
                return super().__len__()

        m = Model()
        m._nodes = Unsized()
        c = m.create_node("c", 0, 0, 0)
        try:
            m.create_circular_plane(c, 2, 0.2, **ORTHO)
        except LookupError as e:
            print("LookupError:", e, "| context:", type(e.__context__).__name__)
        print("C", [n.name for n in list.__iter__(m._nodes)])
        """, """\
        ValueError: orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC
        A ['c', 'c_mirror', 'c_vertex_mirror']
          read 1
          del 1
        ValueError: orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC
        B ['c']
        LookupError: no length | context: ValueError
        C ['c', 'c_vertex']
        """),
    # FreeSurfaceLoad's writer tests _distribution before it reads the distribution.
    "writer tests before it reads": (OBJECT, """
        import kelmora.external.struva.object as o
        reads = []
        class Load(o.FreeSurfaceLoad):
            strict = False
            @property
            def distribution(self):
                reads.append("distribution")
                if self.strict and self._distribution is None:
                    raise LookupError("no distribution chosen")
                return self._distribution or o.FreeSurfaceLoad.Distribution.POINTS
        class LC:
            object_id = 8
        load = Load(1, "f", LC(), o.FreeLoad.Direction.Z, 1.0, 2.0, 3.0, [(0, 0), (1, 0), (1, 1)])
        print("construction read", len(reads))
        reads.clear()
        print(load._serialize_properties())
        print("distribution read", len(reads), "time(s)")
        Load.strict = True
        print(load._serialize())
        load._distribution = o.FreeSurfaceLoad.Distribution.DIR_Y
        print(load._serialize_properties()["distribution"], len(reads))
        """, """\
        construction read 0
        {'load_case': 8, 'direction': 2, 'q1': 1.0, 'points': [(0, 0), (1, 0), (1, 1)], 'q2': 2.0, 'q3': 3.0}
        distribution read 0 time(s)
        {'Load': {'object_id': 1, 'name': 'f', 'load_case': 8, 'direction': 2, 'q1': 1.0, 'points': [(0, 0), (1, 0), (1, 1)], 'q2': 2.0, 'q3': 3.0}}
        2 1
        """),
    # `effective in (DIR_X, DIR_Y, POINTS)`: identity first, the member on the left.
    "containment by identity first": (OBJECT, """
        import kelmora.external.struva.object as o
        FSL = o.FreeSurfaceLoad
        calls = []
        def eq(self, other):
            calls.append(f"{self.name} == {getattr(other, 'name', other)}")
            return NotImplemented if not isinstance(other, FSL.Distribution) else False
        FSL.Distribution.__eq__ = eq
        pts = [(0, 0), (1, 0), (1, 1)]
        for d in (FSL.Distribution.DIR_X, FSL.Distribution.POINTS, FSL.Distribution.UNIFORM):
            calls.clear()
            try:
                FSL(1, "f", None, FSL.Direction.Z, 1.0, None, 2.0, pts, d)
                print(d, "accepted", calls)
            except ValueError as e:
                print(d, "ValueError:", e, calls)
        """, """\
        Distribution.DIR_X ValueError: q2 should be defined with distribution = Distribution.DIR_X. []
        Distribution.POINTS ValueError: q2 should be defined with distribution = Distribution.POINTS. ['DIR_X == POINTS', 'DIR_Y == POINTS']
        Distribution.UNIFORM accepted ['DIR_X == UNIFORM', 'DIR_Y == UNIFORM', 'POINTS == UNIFORM']
        """),
    # `c_sys == LOCAL and location != LENGTH`: `!=` asked as such, not as `not ==`.
    "unequal as !=": (OBJECT, """
        import kelmora.external.struva.object as o
        LFS = o.LineForceSurface
        class LC:
            object_id = 3
        class Edge:
            object_id = 9
        class Length:
            # equal to nothing, and yet never unequal either
            def __eq__(self, other):
                print("  eq", type(other).__name__)
                return False
            def __ne__(self, other):
                print("  ne", type(other).__name__)
                return False
            __hash__ = object.__hash__
        for location in (Length(), LFS.Location.PROJECTION, None):
            try:
                LFS(1, "f", Edge(), LC(), 1.0, location=location, c_sys=LFS.CSys.LOCAL)
                print("accepted")
            except ValueError as e:
                print("ValueError:", e)
        """, """\
          ne Location
        accepted
        ValueError: location must be Location.LENGTH with c_sys = CSys.LOCAL.
        ValueError: location must be Location.LENGTH with c_sys = CSys.LOCAL.
        """),
    # isinstance(edge, tuple) of the plane edges: `isinstance` is a name the text reads.
    "plane edges ask isinstance": (OBJECT, """
        import builtins
        import kelmora.external.struva.object as o
        real = builtins.isinstance
        seen = []
        def logged(obj, cls):
            seen.append(f"{type(obj).__name__}/{getattr(cls, '__name__', cls)}")
            return real(obj, cls)
        class P:
            corner_nodes = [1, 2, 3, 4]
            _corner_nodes = corner_nodes
            object_id = 7
        class E:
            object_id = 9
            plane = P()
        class LC:
            object_id = 3
        o.HingeOnPlane(1, "h0", (P(), 1)).plane  # read before the built-in is replaced
        builtins.isinstance = logged
        try:
            h = o.HingeOnPlane(1, "h", (P(), 2))
            print(h._serialize_properties()["edge"], type(h.plane).__name__)
            s = o.LineSupportSurface(1, "s", E())
            print(s._serialize_properties()["edge"], type(s.plane).__name__)
            m = o.LineMomentOnPlane(1, "m", (P(), 3), LC(), 1.0)
            print(m._serialize_properties()["edge"])
            f = o.LineForceSurface(1, "f", E(), LC(), 1.0)
            print(f._serialize_properties()["edge"])
        finally:
            builtins.isinstance = real
        o.HingeOnPlane(1, "h0", (P(), 1)).plane  # and after it is put back
        print(seen)
        """, """\
        (7, 2) P
        9 P
        [7, 3]
        9
        ['tuple/tuple', 'tuple/tuple', 'tuple/tuple', 'E/tuple', 'E/tuple', 'E/tuple', 'tuple/tuple', 'tuple/tuple', 'E/tuple', 'E/tuple']
        """),
    # pelvor's isinstance tests: the reference of a line, the report template.
    "pelvor asks isinstance": (PELVOR, """
        import builtins, io
        from kelmora.external import pelvor as pv
        real = builtins.isinstance
        seen = []
        def logged(obj, cls):
            seen.append(f"{type(obj).__name__}/{getattr(cls, '__name__', cls)}")
            return real(obj, cls)
        m = pv.Model()
        a, b = m.nodes.create(0, 0, 0), m.nodes.create(1, 0, 0)
        line = m.lines.create(a, b)
        vector = m.references.create_vector((0, 0, 0), (0, 0, 1))
        point = m.references.create_point(0, 0, 0)
        job = pv.PelvorAnalysis(m, report_template=io.BytesIO(b"t"))
        builtins.isinstance = logged
        try:
            for ref in (vector, point):
                try:
                    m.lines._set_reference(line, ref)
                    print("set")
                except Exception as e:
                    print(type(e).__name__, e)
            print(job._generate_job_content().to_dict()["report_template"])
        finally:
            builtins.isinstance = real
        print(seen)
        """, """\
        set
        ModelError reference must be of type 'vector'
        dA==
        ['_ReferenceVector/_ReferenceVector', '_ReferencePoint/_ReferenceVector', 'BytesIO/BytesIO']
        """),
    # `name in self._layers`, read after the name's truth was taken.
    "layer name tested in the mapping read after the name": (MODEL, """
        from kelmora.external.struva.struva import Model
        m = Model()
        class Name(str):
            def __bool__(self):
                # the name's truth gives the model another layer mapping, which already holds it
                m._layers = {"L": "taken"}
                return True
        try:
            m.create_layer(Name("L"))
            print("made", list(m._layers))
        except ValueError as e:
            print("ValueError:", e)
        """, """\
        ValueError: Layer 'L' already exists in current model.
        """),
    # Model.create_beam: object_id = len(self._beams) + 1, then Beam(object_id, name if name
    # else ..., ...): the class read before the name's truth, so a missing class comes out
    # first, and a truth that rebinds the class changes the next call only.
    "class read before the name's truth": (MODEL, """
        import sys
        from kelmora.external.struva.struva import Model
        from kelmora.external.struva.object import Material
        module = sys.modules[Model.__module__]
        m = Model()
        n = m.create_node("a", 0, 0, 0)
        cs = m.create_circular_cross_section("c", Material(1, "C30/37"), 0.3)

        class Failing(str):
            def __bool__(self):
                raise LookupError("the name's truth")

        class Rebinding(str):
            def __bool__(self):
                module.Beam = lambda *args: "rebound"
                return False

        saved = module.Beam
        del module.Beam
        for call in (lambda: m.create_beam(n, n, cs, name=Failing("x")), lambda: m.create_node(Failing("x"), 0, 0, 0)):
            try:
                print(type(call()).__name__)
            except Exception as e:
                print(f"{type(e).__name__}: {e}")
        module.Beam = saved
        first = m.create_beam(n, n, cs, name=Rebinding(""))
        print(type(first).__name__, first.name, m.create_beam(n, n, cs), len(m.beams))
        """, """\
        NameError: name 'Beam' is not defined
        Node
        Beam B1 rebound 2
        """),
    # pelvor's creations count their objects first (id_ = len(self._objects) + 1), then read
    # the handle class: a count that rebinds the class changes this call's class.
    "pelvor counts before it reads the class": (PELVOR, """
        import sys
        from kelmora.external.pelvor import Model
        module = sys.modules[Model.__module__]
        m = Model()

        class Counted(list):
            def __len__(self):
                module.Node = lambda id_, x, y, z: ("rebound", id_)
                return super().__len__()

        m.nodes._objects = Counted()
        print(m.nodes.create(0, 0, 0), len(m.nodes))
        """, """\
        ('rebound', 1) 1
        """),
    # The line loads on plane edges count the plane's corner nodes once, after
    # reading the plane and the number, and name that count; the hinges on planes
    # count only when the number is above 0, and again for the message.
    "plane-edge tests read in their own orders": (OBJECT, """
        from kelmora.external.struva.object import HingeOnPlane, LineForceSurface, LineMomentOnPlane

        log = []

        class N(int):
            def __gt__(self, other):
                log.append(f"{int(self)} > {other}")
                return int.__gt__(self, other)

            def __le__(self, other):
                log.append(f"{int(self)} <= {other}")
                return int.__le__(self, other)

        class P:
            _corner_nodes = [1, 2, 3]

            @property
            def corner_nodes(self):
                log.append("corner_nodes")
                return [1, 2, 3]

        class Edge(tuple):
            def __getitem__(self, i):
                log.append(f"edge[{i}]")
                return tuple.__getitem__(self, i)

        for cls, rest in ((LineMomentOnPlane, (None, 1.0)), (LineForceSurface, (None, 1.0)), (HingeOnPlane, ())):
            for n in (0, 2, 5):
                log.clear()
                try:
                    cls(1, "x", Edge((P(), N(n))), *rest)
                except ValueError as e:
                    log.append(str(e))
                print(cls.__name__, n, log)
    """, """\
        LineMomentOnPlane 0 ['edge[0]', 'edge[1]', 'corner_nodes', '0 > 0', 'edge must be between 1 and number of edges on plane (3).']
        LineMomentOnPlane 2 ['edge[0]', 'edge[1]', 'corner_nodes', '2 > 0', '2 <= 3']
        LineMomentOnPlane 5 ['edge[0]', 'edge[1]', 'corner_nodes', '5 > 0', '5 <= 3', 'edge must be between 1 and number of edges on plane (3).']
        LineForceSurface 0 ['edge[0]', 'edge[0]', 'edge[1]', 'corner_nodes', '0 > 0', 'edge must be between 1 and number of edges on plane (3).']
        LineForceSurface 2 ['edge[0]', 'edge[0]', 'edge[1]', 'corner_nodes', '2 > 0', '2 <= 3']
        LineForceSurface 5 ['edge[0]', 'edge[0]', 'edge[1]', 'corner_nodes', '5 > 0', '5 <= 3', 'edge must be between 1 and number of edges on plane (3).']
        HingeOnPlane 0 ['edge[0]', 'edge[1]', '0 > 0', 'corner_nodes', 'edge must be between 1 and number of edges on plane (3).']
        HingeOnPlane 2 ['edge[0]', 'edge[1]', '2 > 0', 'corner_nodes', '2 <= 3']
        HingeOnPlane 5 ['edge[0]', 'edge[1]', '5 > 0', 'corner_nodes', '5 <= 3', 'corner_nodes', 'edge must be between 1 and number of edges on plane (3).']
    """),
}


@pytest.mark.parametrize("road", ["ours", "plain twin"])
@pytest.mark.parametrize("name", list(CASES))
def test_bodies_answer_as_their_text(name, road):
    (target, *twins), code, expected = CASES[name]
    prelude = as_twin(target, *twins) if road == "plain twin" else ""
    run = run_python(prelude + textwrap.dedent(code))
    assert run.returncode == 0, run.stderr
    assert run.stdout == textwrap.dedent(expected)


# ----- the same roads in-process, for the leak check ------------------------------------

def _leak_results_merged_from_items():
    from kelmora.external.pelvor import Model, PelvorAnalysis

    class Filtered(dict):
        def items(self):
            return [(k, v) for k, v in super().items() if k != "Sections"] + [("Extra", [])]

    class Triples:
        def items(self):
            return [("Forces", 1, 2)]

    for wrap in (Filtered, dict, lambda d: list(d.items()), lambda d: Triples()):
        model = Model()
        model.nodes.create(0, 0, 0)
        model.results.nodal_displacements()
        real = model.results._serialize
        model._results = type("Results", (), {"_serialize": lambda self: wrap(real())})()
        try:
            PelvorAnalysis(model)._generate_job_content()
        except (AttributeError, ValueError):
            pass


def _leak_refused_circular_plane():
    from kelmora.external.struva.object import Material, Plane
    from kelmora.external.struva.struva import Model

    class Unsized(list):
        armed = False

        def append(self, node):
            super().append(node)
            self.armed = node.name.endswith("_vertex")

        def __len__(self):
            if self.armed:
                raise LookupError("no length")
            return super().__len__()

    for nodes in (None, type("Tracked", (list,), {})(), Unsized()):
        model = Model()
        if nodes is not None:
            model._nodes = nodes
        center = model.create_node("c", 0, 0, 0)
        try:
            model.create_circular_plane(center, 2, 0.2, material=Material(1, "C"),
                                        fem_model=Plane.FEMModel.ORTHOTROPIC)
        except (ValueError, LookupError):
            pass


def _leak_free_surface_load_checks():
    import kelmora.external.struva.object as o
    FSL = o.FreeSurfaceLoad
    points = [(0, 0), (1, 0), (1, 1)]
    for d in (None, FSL.Distribution.DIR_X, FSL.Distribution.UNIFORM):
        for q2, q3 in ((None, None), (1.0, None), (1.0, 2.0)):
            try:
                load = FSL(1, "f", None, FSL.Direction.Z, 1.0, q2, q3, points, d)
                load._distribution = None
                load._serialize_properties()
            except (ValueError, AttributeError):
                pass


def _leak_isinstance_asked():
    import builtins

    import kelmora.external.struva.object as o
    real = builtins.isinstance

    class P:
        corner_nodes = _corner_nodes = [1, 2, 3, 4]
        object_id = 7

    builtins.isinstance = lambda obj, cls: real(obj, cls)
    try:
        hinge = o.HingeOnPlane(1, "h", (P(), 2))
        hinge._serialize_properties()
        hinge.plane
    finally:
        builtins.isinstance = real


LEAK_CASES = [_leak_results_merged_from_items, _leak_refused_circular_plane, _leak_free_surface_load_checks,
              _leak_isinstance_asked]
