"""Line supports on beams and plane edges, surface supports, open slabs and internal edges."""
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

F = o.LineSupport.Freedom
COMPONENTS = ("x", "y", "z", "rx", "ry", "rz")


class Ref:
    """A referenced model object: only its id matters."""

    def __init__(self, object_id):
        self.object_id = object_id


class PlaneStandIn(Ref):
    """A plane as the edge checks see it."""

    def __init__(self, object_id, corners, internals=()):
        super().__init__(object_id)
        self._corners, self._internals = list(corners), list(internals)

    @property
    def corner_nodes(self):
        return list(self._corners)

    @property
    def internal_nodes(self):
        return list(self._internals)


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


NODES = [Ref(i) for i in range(1, 7)]
PLANE = PlaneStandIn(7, NODES[:4], NODES[4:5])


# ----- declarations ------------------------------------------------------------

def test_line_support_is_abstract():
    assert o.LineSupport.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
    assert o.LineSupport.__init__.__isabstractmethod__
    assert o.LineSupport.__init__.__doc__ is None
    assert o.LineSupport.__doc__ == " Abstract base class of all line supports. "
    with pytest.raises(TypeError, match="abstract"):
        o.LineSupport(1, "s")
    assert "_serialize_properties" not in o.LineSupport.__dict__
    for cls in (o.LineSupportLine, o.LineSupportSurface):
        assert cls.__bases__ == (o.LineSupport,) and not cls.__abstractmethods__
        assert cls.Freedom is o.LineSupport.Freedom and "Type" not in cls.__dict__
    for cls in (o.SurfaceSupportSurface, o.OpenSlab, o.InternalEdge):
        assert cls.__bases__ == (o.StruvaObject,) and not cls.__abstractmethods__


@pytest.mark.parametrize("cls, text", [
    (o.LineSupport,
     "(self, object_id: 'int', name: 'str', "
     + ", ".join(f"{c}: 'Freedom' = None, stiffness_{c}: 'float' = None, function_{c}: 'NonLinearFunction' = None"
                 for c in COMPONENTS)
     + ", c_sys: 'CSys' = None, c_def: 'CDef' = None, position_x1: 'float' = None, position_x2: 'float' = None, "
       "origin: 'Origin' = None)"),
    (o.LineSupportLine,
     "(self, object_id: 'int', name: 'str', beam: 'Beam', "
     + ", ".join(f"{c}: 'LineSupport.Freedom' = None, stiffness_{c}: 'float' = None, "
                 f"function_{c}: 'NonLinearFunction' = None" for c in COMPONENTS)
     + ", c_sys: 'LineSupport.CSys' = None, extent: 'LineSupport.Extent' = None, c_def: 'LineSupport.CDef' = None, "
       "position_x1: 'float' = None, position_x2: 'float' = None, origin: 'LineSupport.Origin' = None)"),
    (o.LineSupportSurface,
     "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple[Plane, int], 'InternalEdge']\", "
     + ", ".join(f"{c}: 'LineSupport.Freedom' = None, stiffness_{c}: 'float' = None" for c in COMPONENTS)
     + ", c_sys: 'LineSupport.CSys' = None, c_def: 'LineSupport.CDef' = None, position_x1: 'float' = None, "
       "position_x2: 'float' = None, origin: 'LineSupport.Origin' = None)"),
    (o.SurfaceSupportSurface, "(self, object_id: 'int', name: 'str', plane: 'Plane', subsoil: 'Subsoil')"),
    (o.OpenSlab, "(self, object_id: 'int', name: 'str', plane: 'Plane', corner_nodes: 'List[Node]')"),
    (o.InternalEdge, "(self, object_id: 'int', name: 'str', plane: 'Plane', node_1: 'Node', node_2: 'Node')"),
])
def test_constructor_signatures(cls, text):
    f = cls.__init__
    assert str(inspect.signature(f)) == text
    n = text.count("= None")
    assert f.__defaults__ == ((None,) * n if n else None) and f.__kwdefaults__ is None


@pytest.mark.parametrize("cls, method", [
    (o.LineSupportLine, "create_line_support_on_beam"),
    (o.LineSupportSurface, "create_line_support_on_plane"),
    (o.SurfaceSupportSurface, "create_surface_support"),
    (o.OpenSlab, "create_open_slab"),
    (o.InternalEdge, "create_internal_edge"),
])
def test_constructor_docstrings(cls, method):
    assert cls.__init__.__doc__ == notice(method)
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}


@pytest.mark.parametrize("cls, names, returns", [
    (o.LineSupport, ["constraint", "freedom", "stiffness", "function_x", "function_y", "function_z", "function_rx",
                     "function_ry", "function_rz"],
     ["'LineSupport.Constraint'", "Tuple[" + ", ".join(["'LineSupport.Freedom'"] * 6) + "]",
      "Tuple[" + ", ".join(["Optional[float]"] * 6) + "]"] + ["Optional[NonLinearFunction]"] * 6),
    (o.LineSupportLine, ["beam", "spring_type"], ["Beam", "LineSupport.Type"]),
    (o.LineSupportSurface, ["plane"], ["Plane"]),
    (o.SurfaceSupportSurface, ["plane", "subsoil"], ["Plane", "Subsoil"]),
    (o.OpenSlab, ["plane", "corner_nodes"], ["Plane", "List[Node]"]),
    (o.InternalEdge, ["plane", "node_1", "node_2"], ["Plane", "Node", "Node"]),
])
def test_properties_in_definition_order(cls, names, returns):
    own = [k for k, v in cls.__dict__.items() if isinstance(v, property)]
    assert own == names
    for n, r in zip(names, returns):
        p = cls.__dict__[n]
        assert p.fset is None and p.__doc__ is None and p.fget.__annotations__ == {"return": r}


def test_line_support_enumerations():
    E = o.LineSupport
    assert [k for k in E.__dict__ if not k.startswith("_")][:7] == [
        "Constraint", "Type", "Freedom", "CSys", "CDef", "Extent", "Origin"]
    assert {m.name: m.value for m in F} == {
        "FREE": 0, "RIGID": 1, "FLEXIBLE": 2, "RIGID_PRESS_ONLY": 3, "RIGID_TENSION_ONLY": 4,
        "FLEXIBLE_PRESS_ONLY": 5, "FLEXIBLE_TENSION_ONLY": 6, "NONLINEAR": 7}
    assert [(m.name, m.value) for m in E.Constraint] == [("FIXED", 0), ("HINGED", 1), ("SLIDING", 2), ("CUSTOM", 3)]
    assert [(m.name, m.value) for m in E.Type] == [("LINE", 0), ("FOUNDATION_STRIP", 1), ("WALL", 2)]
    assert [m.name for m in E.CSys] == ["GLOBAL", "LOCAL"] and [m.name for m in E.Extent] == ["FULL", "SPAN"]
    assert F.__annotations__ == dict.fromkeys(F.__members__, "'LineSupport.Freedom'")
    assert (E.Constraint.__doc__, E.Type.__doc__, E.Freedom.__doc__, E.CSys.__doc__) == (None,) * 4
    assert E.CDef.__doc__ == (
        "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
        "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        ")
    assert E.Extent.__doc__ == ("\n        - **FULL** - support across the full length\n"
                                "        - **SPAN** - support across a span\n        ")
    assert E.Origin.__doc__ == ("\n        - **FROM_START** - position is measured from the beginning of the beam\n"
                                "        - **FROM_END** - position is measured from the end of the beam\n        ")


@pytest.mark.parametrize("call", [
    lambda: o.LineSupportSurface(1, "s", (PLANE, 1), extent=o.LineSupport.Extent.FULL),
    lambda: o.LineSupportSurface(1, "s", (PLANE, 1), function_x=Ref(1)),
    lambda: o.OpenSlab(1, "s", PLANE),
    lambda: o.InternalEdge(1, "e", PLANE, NODES[0]),
])
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()


# ----- checks ------------------------------------------------------------------

def line(**kw):
    return o.LineSupportLine(1, "s", Ref(3), **kw)


def surface(edge=(PLANE, 2), **kw):
    return o.LineSupportSurface(1, "s", edge, **kw)


ROTATION = "^rx must be of type FREE \\| RIGID \\| FLEXIBLE \\| NONLINEAR$"
EDGE = r"^edge must be between 1 and number of edges on plane \(4\)\.$"
POSITIONS = "^position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE$"


@pytest.mark.parametrize("make, text", [
    (lambda: line(rx=F.FLEXIBLE_PRESS_ONLY), ROTATION),
    (lambda: line(rx=1), ROTATION),
    (lambda: line(ry=F.RIGID_TENSION_ONLY, stiffness_ry=1.0), ROTATION.replace("rx", "ry")),
    (lambda: line(x=F.NONLINEAR, rz=F.RIGID_PRESS_ONLY), ROTATION.replace("rx", "rz")),
    (lambda: line(x=F.NONLINEAR), "^stiffness_x must be defined when x = Freedom.NONLINEAR$"),
    (lambda: line(x=F.NONLINEAR, stiffness_x=0.0), "^function_x must be defined when x = Freedom.NONLINEAR$"),
    (lambda: line(x=F.NONLINEAR, stiffness_x=1.0, rz=F.FLEXIBLE), "^stiffness_rz must be defined when rz = Freedom.FLEXIBLE$"),
    (lambda: line(y=F.FLEXIBLE, x=F.FLEXIBLE_PRESS_ONLY),
     "^stiffness_x must be defined when x = Freedom.FLEXIBLE_PRESS_ONLY$"),
    (lambda: line(ry=F.NONLINEAR, stiffness_ry=1.0), "^function_ry must be defined when ry = Freedom.NONLINEAR$"),
    (lambda: surface(y=F.NONLINEAR, stiffness_y=5.0), "^function_y must be defined when y = Freedom.NONLINEAR$"),
    (lambda: surface(z=F.NONLINEAR), "^stiffness_z must be defined when z = Freedom.NONLINEAR$"),
    (lambda: surface((PLANE, 0), rx=F.RIGID_PRESS_ONLY), ROTATION),
    (lambda: surface((PLANE, 5), c_def=o.LineSupport.CDef.ABSOLUTE), EDGE),
    (lambda: surface((PlaneStandIn(1, []), 1)), EDGE.replace("4", "0")),
    (lambda: surface(c_def=o.LineSupport.CDef.ABSOLUTE, position_x1=1.0), POSITIONS),
    (lambda: o.InternalEdge(1, "e", PLANE, Ref(1), Ref(2)),
     "^Node 1 is not found as a corner or internal node of the plane$"),
    (lambda: o.InternalEdge(1, "e", PLANE, NODES[0], NODES[5]),
     "^Node 2 is not found as a corner or internal node of the plane$"),
])
def test_refusals(make, text):
    with pytest.raises(ValueError, match=text):
        make()


def test_accepted_combinations():
    assert line(x=F.FLEXIBLE_TENSION_ONLY, stiffness_x=5.0).freedom[0] is F.FLEXIBLE_TENSION_ONLY
    s = line(x=F.RIGID, stiffness_x=5.0, function_x=Ref(2), rx=F.NONLINEAR, stiffness_rx=0, function_rx=Ref(4),
             c_def=o.LineSupport.CDef.ABSOLUTE)
    assert s.stiffness == (5.0, None, None, 0, None, None) and s.function_x.object_id == 2
    assert surface(c_def=o.LineSupport.CDef.ABSOLUTE, position_x1=0.0, position_x2=1.0).position_x1 == 0.0
    other = surface(c_def=o.HingeOnPlane.CDef.ABSOLUTE)  # another class's member: no position check
    assert other._serialize_properties() == {"edge": (7, 2), "c_def": 0}
    assert o.InternalEdge(1, "e", PLANE, NODES[4], NODES[4]).node_2 is NODES[4]
    assert o.InternalEdge(1, "e", PlaneStandIn(2, [], NODES[:2]), NODES[0], NODES[1]).plane.object_id == 2


class Truth:
    """A component whose truth test is counted, in a shared log."""

    def __init__(self, value, log, name):
        self.value, self.log, self.name = value, log, name

    def __bool__(self):
        self.log.append(self.name)
        return self.value


@pytest.mark.parametrize("components, tests", [
    ((True,) * 6, ["x", "y", "z", "rx", "ry", "rz"]),
    ((True, False, True, None, False, True), ["x", "y", "z", "ry", "rz"]),
    ((None,) * 6, []),
])
def test_freedom_reads_rigid_then_tests_each_component_once(components, tests):
    log, reads = [], []

    class Freedoms:
        @property
        def RIGID(self):
            reads.append("RIGID")
            return F.RIGID

    s = line()
    stored = [None if v is None else Truth(v, log, c) for v, c in zip(components, COMPONENTS)]
    for c, v in zip(COMPONENTS, stored):
        setattr(s, f"_{c}", v)
    s.Freedom = Freedoms()
    got = s.freedom
    assert log == tests and reads == ["RIGID"]
    assert got == tuple(F.RIGID if v is None or not v.value else v for v in stored)
    assert inspect.isfunction(o.LineSupport.freedom.fget) and inspect.isfunction(o.LineSupport.stiffness.fget)
    assert o.LineSupport.freedom.fget.__qualname__ == "LineSupport.freedom"
    del s._rz
    with pytest.raises(AttributeError, match=r"^'LineSupportLine' object has no attribute '_rz'$"):
        s.freedom


def test_line_support_state_and_properties():
    s = line(z=F.FLEXIBLE, stiffness_z=5.0, extent=o.LineSupport.Extent.SPAN)
    assert s.freedom == (F.RIGID, F.RIGID, F.FLEXIBLE, F.RIGID, F.RIGID, F.RIGID)
    assert s.freedom is not s.freedom and s.stiffness == (None, None, 5.0, None, None, None)
    assert s.constraint is o.LineSupport.Constraint.CUSTOM and s.spring_type is o.LineSupport.Type.LINE
    assert [getattr(s, f"function_{c}") for c in COMPONENTS] == [None] * 6
    assert list(vars(s)) == (["_object_id", "_name"] + [f"_{c}" for c in COMPONENTS]
                             + [f"_stiffness_{c}" for c in COMPONENTS] + [f"_function_{c}" for c in COMPONENTS]
                             + ["c_sys", "c_def", "position_x1", "position_x2", "origin", "_beam", "extent"])
    t = surface(rx=F.FREE)
    assert t.freedom[3] is F.FREE and t.function_x is None and list(vars(t))[-1] == "_edge"
    assert t.plane is PLANE


# ----- object forms ------------------------------------------------------------

@pytest.mark.parametrize("make, expected", [
    (lambda: line(), {"beam": 3, "freedom": [1] * 6}),
    (lambda: line(z=F.FLEXIBLE, stiffness_z=5.0),
     {"beam": 3, "freedom": [1, 1, 2, 1, 1, 1], "stiffness": [None, None, 5.0, None, None, None]}),
    (lambda: line(x=F.RIGID, function_x=Ref(8), stiffness_ry=0.0, function_rz=Ref(0),
                  c_sys=o.LineSupport.CSys.LOCAL, extent=o.LineSupport.Extent.FULL, c_def=o.LineSupport.CDef.ABSOLUTE,
                  position_x2=0, origin=o.LineSupport.Origin.FROM_END),
     {"beam": 3, "freedom": [1] * 6, "stiffness": [None, None, None, None, 0.0, None], "function_x": 8,
      "function_rz": 0, "c_sys": 1, "extent": 0, "c_def": 0, "position_x2": 0, "origin": 1}),
    (lambda: surface(), {"edge": [7, 2]}),
    (lambda: surface(rx=F.FREE), {"edge": [7, 2], "freedom": [None, None, None, 0, None, None]}),
    (lambda: surface(z=F.FLEXIBLE, stiffness_z=5.0),
     {"edge": [7, 2], "freedom": [None, None, 2, None, None, None], "stiffness": [None, None, 5.0, None, None, None]}),
    (lambda: surface(o.InternalEdge(9, "e", PLANE, NODES[0], NODES[4]), stiffness_x=0, c_sys=o.LineSupport.CSys.GLOBAL,
                     c_def=o.LineSupport.CDef.RELATIVE, position_x1=0.5, origin=o.LineSupport.Origin.FROM_START),
     {"edge": 9, "stiffness": [0, None, None, None, None, None], "c_sys": 0, "c_def": 1, "position_x1": 0.5,
      "origin": 0}),
])
def test_line_support_forms(make, expected):
    s = make()
    form = to_json(s)[type(s).__name__]
    assert form == {"object_id": 1, "name": "s", **expected}
    assert list(form) == ["object_id", "name", *expected]


def test_plane_part_forms():
    corners = [NODES[0], NODES[1]]
    slab = o.OpenSlab(2, "o", PLANE, corners)
    corners.append(NODES[2])
    assert to_json(slab) == {"OpenSlab": {"object_id": 2, "name": "o", "plane": 7, "corner_nodes": [1, 2, 3]}}
    slab.corner_nodes.append(NODES[3])
    assert len(slab.corner_nodes) == 3 and slab.plane is PLANE
    assert to_json(o.OpenSlab(2, "o", PLANE, []))["OpenSlab"]["corner_nodes"] == []
    with pytest.raises(TypeError):
        o.OpenSlab(2, "o", PLANE, None).corner_nodes
    edge = o.InternalEdge(2, "e", PLANE, NODES[4], NODES[1])
    assert to_json(edge) == {"InternalEdge": {"object_id": 2, "name": "e", "plane": 7, "node_1": 5, "node_2": 2}}
    support = o.SurfaceSupportSurface(3, "ss", PLANE, Ref(4))
    assert support.subsoil.object_id == 4 and support.plane is PLANE
    assert to_json(support) == {"SurfaceSupportSurface": {"object_id": 3, "name": "ss", "plane": 7, "subsoil": 4}}
    with pytest.raises(AttributeError):
        o.SurfaceSupportSurface(3, "ss", None, Ref(4))._serialize()


def test_writing_fails_without_values():
    with pytest.raises(AttributeError):
        line(x=1)._serialize()
    with pytest.raises(AttributeError):
        surface([PLANE, 2])._serialize()


# ----- reference leaks ---------------------------------------------------------

def _build_and_write():
    edge = o.InternalEdge(9, "e", PLANE, NODES[0], NODES[4])
    objects = [
        line(x=F.NONLINEAR, stiffness_x=1.0, function_x=Ref(2), rz=F.FLEXIBLE, stiffness_rz=2.0,
             c_sys=o.LineSupport.CSys.LOCAL, extent=o.LineSupport.Extent.FULL),
        surface(y=F.RIGID_PRESS_ONLY, stiffness_z=1.0, c_def=o.LineSupport.CDef.ABSOLUTE, position_x1=0.0,
                position_x2=1.0),
        surface(edge, rx=F.FREE), edge, o.OpenSlab(1, "o", PLANE, NODES[:3]),
        o.SurfaceSupportSurface(1, "s", PLANE, Ref(3)),
    ]
    for x in objects:
        to_json(x)
    s = objects[0]
    s.freedom, s.stiffness, s.constraint, s.spring_type, s.function_x, objects[2].plane, objects[4].corner_nodes


def _refused():
    for call in (lambda: line(rx=F.RIGID_PRESS_ONLY), lambda: line(y=F.FLEXIBLE), lambda: line(z=F.NONLINEAR,
                 stiffness_z=1.0), lambda: surface((PLANE, 7)), lambda: surface(c_def=o.LineSupport.CDef.ABSOLUTE),
                 lambda: surface((PLANE,)), lambda: o.InternalEdge(1, "e", PLANE, Ref(1), NODES[0]),
                 lambda: o.InternalEdge(1, "e", PLANE, NODES[0], Ref(1)), lambda: o.LineSupport(1, "s"),
                 lambda: line(x=1)._serialize(), lambda: surface(extent=None)):
        try:
            call()
        except (TypeError, ValueError, AttributeError, IndexError):
            pass


LEAK_CASES = [_build_and_write, _refused]


# ----- containers built while user code runs -------------------------------------

def test_freedom_and_writer_build_their_containers_whole():
    # The stored components' truth and `value` run code that reads every list and tuple the collector tracks:
    # the tuple of freedoms and the written list are made only once all their items are read.
    from hostile import Walking
    s = line()
    stored = [Walking(i, truth=bool(i % 2)) for i in range(6)]
    for name, v in zip(COMPONENTS, stored):
        setattr(s, "_" + name, v)
    assert s.freedom == tuple(v if v else F.RIGID for v in stored)
    assert s._serialize_properties()["freedom"] == [v.value if v else F.RIGID.value for v in stored]
    for name in ("_stiffness_x", "_stiffness_ry"):
        setattr(s, name, Walking(2.5))
    assert type(s.stiffness) is tuple and s.stiffness[0]._v == 2.5
    surface_support = surface()
    for name, v in zip(COMPONENTS, stored):
        setattr(surface_support, "_" + name, v)
    assert surface_support._serialize_properties()["freedom"] == [v.value for v in stored]


def test_freedom_members_read_through_a_walking_enumeration():
    # The constructor's checks read the members of the object's own Freedom one by one.
    from hostile import walk

    class Reading(type):
        def __getattribute__(cls, name):
            walk()
            return getattr(F, name)

    class Freedoms(metaclass=Reading):
        pass

    class Support(o.LineSupportLine):
        Freedom = Freedoms

    s = Support(1, "s", Ref(3), rx=F.FLEXIBLE, stiffness_rx=1.0)
    assert s.freedom[3] is F.FLEXIBLE
    with pytest.raises(ValueError):
        Support(1, "s", Ref(3), rx=F.FLEXIBLE)
