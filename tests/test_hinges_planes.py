"""Hinges on beams and on plane edges, and planes."""
import inspect
import types

import pytest

from conftest import to_json
from kelmora.external.struva import object as o


class Ref:
    """A referenced model object: only its id matters."""

    def __init__(self, object_id):
        self.object_id = object_id


def notice(method, stop=""):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`{stop}\n        ")


FREEDOM_DOC = (
    "\n        - **FREE** - The support is free in the specified direction. That is it imposes no constraint in the "
    "direction.\n        - **RIGID** - The support in fully rigid in the specified direction.\n"
    "        - **FLEXIBLE** - The support is flexible (elastic) in the specified direction. The user has to define "
    "the\n          required stiffness of the support.\n        ")


def nodes(*ids):
    return [Ref(i) for i in ids]


def plane(corners=4, internals=0, **options):
    return o.Plane(7, "P", 0.2, o.Material(1, "C30"), corner_nodes=nodes(*range(1, corners + 1)),
                   internal_nodes=nodes(*range(100, 100 + internals)), **options)


# ----- declarations ------------------------------------------------------------

def test_hinge_on_beam_computed_defaults():
    f = o.HingeOnBeam.__init__
    first = f.__defaults__
    assert first == (o.HingeOnBeam.Freedom.FREE,) * 6 + (0,) * 6
    assert all(d is o.HingeOnBeam.Freedom.FREE for d in first[:6])
    assert all(type(d) is int for d in first[6:])
    assert f.__defaults__ is first and f.__kwdefaults__ is None
    assert o.HingeOnBeam.Freedom is not o.HingeOnPlane.Freedom
    assert o.HingeOnPlane.Freedom.FREE not in first


@pytest.mark.parametrize("fn, defaults, kwdefaults", [
    (o.HingeOnPlane.__init__, (None,) * 12, None),
    (o.Plane.__init__, None, dict.fromkeys(["plane_type", "layer", "corner_nodes", "internal_nodes",
                                            "swap_orientation", "lcs_rotation", "fem_model", "orthotropy",
                                            "center_node", "vertex_node", "axis"])),
])
def test_plain_defaults(fn, defaults, kwdefaults):
    assert fn.__defaults__ == defaults
    assert fn.__kwdefaults__ == kwdefaults
    if kwdefaults:
        assert list(fn.__kwdefaults__) == list(kwdefaults)


@pytest.mark.parametrize("cls, text", [
    (o.HingeOnBeam,
     "(object_id: 'int', name: 'str', beam: 'Beam', position: 'Position', "
     + ", ".join(f"freedom_{c}: 'Freedom' = <Freedom.FREE: 0>" for c in ("ux", "uy", "uz", "fix", "fiy", "fiz"))
     + ", " + ", ".join(f"stiffness_{c}: 'float' = 0" for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")) + ")"),
    (o.HingeOnPlane,
     "(object_id: 'int', name: 'str', edge: \"Union[Tuple['Plane', int], 'InternalEdge']\", "
     + ", ".join(f"{c}: 'Freedom' = None, stiffness_{c}: 'float' = None" for c in ("ux", "uy", "uz", "fix"))
     + ", c_def: 'CDef' = None, position_x1: 'float' = None, position_x2: 'float' = None, "
       "origin: 'Origin' = None)"),
    (o.Plane,
     "(object_id: 'int', name: 'str', thickness: 'float', material: 'Material', *, plane_type: 'Type' = None, "
     "layer: 'Layer' = None, corner_nodes: 'List[Node]' = None, internal_nodes: 'List[Node]' = None, "
     "swap_orientation: 'bool' = None, lcs_rotation: 'float' = None, fem_model: 'FEMModel' = None, "
     "orthotropy: \"'Orthotropy'\" = None, center_node: 'Node' = None, vertex_node: 'Node' = None, "
     "axis: 'Tuple[float, float, float]' = None)"),
])
def test_constructor_signatures(cls, text):
    assert str(inspect.signature(cls)) == text
    assert "return" not in cls.__init__.__annotations__


@pytest.mark.parametrize("cls, doc", [
    (o.HingeOnBeam, notice("create_hinge_on_beam", ".")),
    (o.HingeOnPlane, notice("create_hinge_on_plane", ".")),
    (o.Plane, "\n        Do not use this __init__ directly, but create the object by :meth:`~.struva.Model.create_plane` "
              "or\n        :meth:`~.struva.Model.create_circular_plane`\n        "),
])
def test_constructor_docstrings(cls, doc):
    assert cls.__init__.__doc__ == doc
    assert cls.__init__.__qualname__ == f"{cls.__name__}.__init__"


@pytest.mark.parametrize("cls, name, returns, doc", [
    (o.HingeOnBeam, "beam", "Beam", None),
    (o.HingeOnBeam, "freedom", "Tuple[" + ", ".join(["'HingeOnBeam.Freedom'"] * 6) + "]",
     " ux, uy, uz, fix, fiy, fiz "),
    (o.HingeOnBeam, "stiffness", "Tuple[float, float, float, float, float, float]", " ux, uy, uz, fix, fiy, fiz "),
    (o.HingeOnPlane, "plane", "'Plane'", None),
    (o.Plane, "corner_nodes", "List[Node]", None),
    (o.Plane, "internal_nodes", "List[Node]", None),
    (o.Plane, "swap_orientation", "bool", None),
    (o.Plane, "lcs_rotation", "float", None),
])
def test_properties(cls, name, returns, doc):
    p = cls.__dict__[name]
    assert isinstance(p, property) and p.fset is None
    assert p.fget.__annotations__ == {"return": returns}
    assert p.__doc__ == doc


@pytest.mark.parametrize("cls", [o.HingeOnBeam, o.HingeOnPlane, o.Plane])
def test_classes_and_writers(cls):
    assert cls.__bases__ == (o.StruvaObject,) and not cls.__abstractmethods__
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    assert cls._serialize_properties.__doc__ is None and cls.__doc__ is None


@pytest.mark.parametrize("enum, members, doc", [
    (o.HingeOnBeam.Position, {"BEGIN": 0, "END": 1, "BOTH": 2}, None),
    (o.HingeOnBeam.Freedom, {"FREE": 0, "RIGID": 1, "FLEXIBLE": 2}, FREEDOM_DOC),
    (o.HingeOnPlane.CDef, {"ABSOLUTE": 0, "RELATIVE": 1},
     "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the plane edge\n"
     "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        "),
    (o.HingeOnPlane.Freedom, {"FREE": 0, "RIGID": 1, "FLEXIBLE": 2}, FREEDOM_DOC),
    (o.HingeOnPlane.Origin, {"FROM_START": 0, "FROM_END": 1},
     "\n        - **FROM_START** - position is measured from the beginning of the plane edge\n"
     "        - **FROM_END** - position is measured from the end of the plane edge\n        "),
    (o.Plane.FEMModel, {"ISOTROPIC": 0, "ORTHOTROPIC": 1}, None),
    (o.Plane.Type, {"PLATE": 0, "WALL": 1, "SHELL": 2},
     "\n        - **PLATE** - A standard plate is a planar 2D member with an arbitrary number of edges that may be "
     "straight or curved.\n        - **WALL** - A wall is a vertical 2D member whose base is either straight or "
     "curved.\n        - **SHELL** - Shells are defined by border lines (i.e. border curves). The shape of the shell "
     "can be defined\n          by four, three or two curves / straight lines.\n        "),
])
def test_enumerations(enum, members, doc):
    assert {m.name: m.value for m in enum} == members
    assert enum.__doc__ == doc
    assert enum.__qualname__.split(".")[1] == enum.__name__
    assert enum.__annotations__ == dict.fromkeys(members, f"'{enum.__qualname__}'")


def test_member_order_of_the_class_bodies():
    names = lambda cls: [k for k in cls.__dict__ if not k.startswith("__") or k == "__init__"]
    assert names(o.HingeOnBeam)[:7] == ["Position", "Freedom", "__init__", "beam", "freedom", "stiffness",
                                        "_serialize_properties"]
    assert names(o.HingeOnPlane)[:6] == ["CDef", "Freedom", "Origin", "__init__", "plane", "_serialize_properties"]
    assert names(o.Plane)[:8] == ["FEMModel", "Type", "__init__", "corner_nodes", "internal_nodes",
                                  "swap_orientation", "lcs_rotation", "_serialize_properties"]


@pytest.mark.parametrize("call, text", [
    (lambda: o.HingeOnBeam(1, "h", Ref(1)), "missing 1 required positional argument: 'position'"),
    (lambda: o.HingeOnPlane(1, "h", (None, 1), fiy=1), "unexpected keyword argument 'fiy'"),
    (lambda: o.Plane(1, "p", 0.2, None, None), "takes 5 positional arguments but 6 were given"),
])
def test_argument_errors(call, text):
    with pytest.raises(TypeError, match=text):
        call()


# ----- hinges on beams ---------------------------------------------------------

def test_hinge_on_beam_defaults_and_form():
    F = o.HingeOnBeam.Freedom
    h = o.HingeOnBeam(2, "H", Ref(5), o.HingeOnBeam.Position.BOTH)
    assert h.freedom == (F.FREE,) * 6 and type(h.freedom) is tuple
    assert h.stiffness == (0,) * 6 and all(type(s) is int for s in h.stiffness)
    assert (h.beam.object_id, h.position) == (5, o.HingeOnBeam.Position.BOTH)
    assert to_json(h) == {"HingeOnBeam": {"object_id": 2, "name": "H", "beam": 5, "position": 2,
                                          "freedom": [0] * 6, "stiffness": [0] * 6}}
    assert list(vars(h)) == ["_object_id", "_name", "_beam", "position", "_freedom", "_stiffness"]


def test_hinge_on_beam_components():
    F = o.HingeOnBeam.Freedom
    h = o.HingeOnBeam(1, "H", Ref(1), o.HingeOnBeam.Position.END, freedom_fiy=F.FLEXIBLE, stiffness_fiy=2.5,
                      stiffness_ux=None)
    form = h._serialize_properties()
    assert form == {"beam": 1, "position": 1, "freedom": [0, 0, 0, 0, 2, 0], "stiffness": [None, 0, 0, 0, 2.5, 0]}
    assert form["stiffness"] is h._stiffness  # the stored list itself
    assert h.stiffness[0] is None and h.freedom == h.freedom
    bad = o.HingeOnBeam(1, "H", Ref(1), o.HingeOnBeam.Position.END, None)
    assert bad.freedom[0] is None
    with pytest.raises(AttributeError):
        bad._serialize()


@pytest.mark.parametrize("stored, expected", [
    ({i: f"v{i}" for i in range(6)}, ("v0", "v1", "v2", "v3", "v4", "v5")),
    (types.MappingProxyType({i: i * 10 for i in range(7)}), (0, 10, 20, 30, 40, 50)),
    ({0: 1}, KeyError(1)),
    (5, TypeError("'int' object is not subscriptable")),
    ([1, 2, 3], IndexError("list index out of range")),
])
def test_hinge_components_are_read_by_subscript(stored, expected):
    # freedom and stiffness read elements 0 to 5 as stored[i] reads them, whatever the stored value is.
    h = o.HingeOnBeam(1, "H", Ref(1), o.HingeOnBeam.Position.END)
    h._freedom = h._stiffness = stored
    for name in ("freedom", "stiffness"):
        if isinstance(expected, Exception):
            with pytest.raises(type(expected)) as err:
                getattr(h, name)
            assert err.value.args == expected.args
        else:
            assert getattr(h, name) == expected


# ----- planes ------------------------------------------------------------------

def test_plane_orthotropy_check():
    with pytest.raises(ValueError, match=r"^orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC$"):
        o.Plane(1, "p", 0.2, None, fem_model=o.Plane.FEMModel.ORTHOTROPIC)
    ortho = o.Plane(1, "p", 0.2, None, fem_model=o.Plane.FEMModel.ORTHOTROPIC, orthotropy=Ref(4))
    assert ortho._serialize_properties()["fem_model"] == 1 and ortho._serialize_properties()["orthotropy"] == 4
    assert o.Plane(1, "p", 0.2, None, fem_model=1)._fem_model == 1  # an integer is no member: not refused
    assert "fem_model" not in o.Plane(1, "p", 0.2, None, orthotropy=Ref(4))._serialize_properties()


@pytest.mark.parametrize("options, expected", [
    ({}, {"material": {"id": 1, "name": "C30"}, "thickness": 0.2, "corner_nodes": [], "internal_nodes": []}),
    ({"corner_nodes": nodes(1, 2, 3, 4), "layer": Ref(9), "plane_type": o.Plane.Type.PLATE},
     {"material": {"id": 1, "name": "C30"}, "thickness": 0.2, "corner_nodes": [1, 2, 3, 4], "internal_nodes": [],
      "layer": 9, "plane_type": 0}),
    ({"internal_nodes": nodes(5), "center_node": Ref(3), "vertex_node": Ref(4), "axis": (0.0, 0.0, 1.0),
      "swap_orientation": False, "lcs_rotation": 0, "fem_model": o.Plane.FEMModel.ISOTROPIC},
     {"material": {"id": 1, "name": "C30"}, "thickness": 0.2, "corner_nodes": [], "internal_nodes": [5],
      "swap_orientation": False, "lcs_rotation": 0, "fem_model": 0, "center_node": 3, "vertex_node": 4,
      "axis": [0.0, 0.0, 1.0]}),
])
def test_plane_forms(options, expected):
    p = o.Plane(7, "P", 0.2, o.Material(1, "C30"), **options)
    assert to_json(p) == {"Plane": {"object_id": 7, "name": "P", **expected}}
    assert list(to_json(p)["Plane"]) == ["object_id", "name", *expected]


def test_plane_properties_and_stored_lists():
    corners = nodes(1, 2, 3)
    p = o.Plane(1, "p", 0.2, None, corner_nodes=corners, internal_nodes=[], lcs_rotation=0)
    assert p.corner_nodes == corners and p.corner_nodes is not corners
    p.corner_nodes.append(Ref(4))
    assert len(p.corner_nodes) == 3 and p._corner_nodes is corners
    assert p.internal_nodes == [] and (p.swap_orientation, p.lcs_rotation) == (False, 0.0)
    assert type(p.lcs_rotation) is float
    assert o.Plane(1, "p", 0.2, None, swap_orientation=True, lcs_rotation=12.5).lcs_rotation == 12.5
    assert list(vars(p))[2:6] == ["_layer", "material", "plane_type", "thickness"]
    with pytest.raises(TypeError):
        o.Plane(1, "p", 0.2, None, axis=3)._serialize()


# ----- hinges on planes --------------------------------------------------------

ABSOLUTE = o.HingeOnPlane.CDef.ABSOLUTE
EDGE_4 = "^edge must be between 1 and number of edges on plane \\(4\\)\\.$"


@pytest.mark.parametrize("make, error, text", [
    (lambda p: o.HingeOnPlane(1, "h", (p, 0)), ValueError, EDGE_4),
    (lambda p: o.HingeOnPlane(1, "h", (p, -1)), ValueError, EDGE_4),
    (lambda p: o.HingeOnPlane(1, "h", (p, 5)), ValueError, EDGE_4),
    (lambda p: o.HingeOnPlane(1, "h", (o.Plane(2, "c", 0.1, None), 1)), ValueError,
     r"^edge must be between 1 and number of edges on plane \(0\)\.$"),
    (lambda p: o.HingeOnPlane(1, "h", (p, 5), c_def=ABSOLUTE), ValueError, EDGE_4),
    (lambda p: o.HingeOnPlane(1, "h", (p, 1), c_def=ABSOLUTE, position_x1=0.0), ValueError,
     "^position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE$"),
    (lambda p: o.HingeOnPlane(1, "h", (p,)), IndexError, "tuple index out of range"),
    (lambda p: o.HingeOnPlane(1, "h", (p, "2")), TypeError, "'<' not supported"),
    (lambda p: o.HingeOnPlane(1, "h", (None, 1)), AttributeError, "corner_nodes"),
])
def test_hinge_on_plane_refusals(make, error, text):
    with pytest.raises(error, match=text):
        make(plane())


def test_hinge_on_plane_forms():
    p = plane(internals=1)
    F = o.HingeOnPlane.Freedom
    assert [o.HingeOnPlane(1, "h", (p, n)).plane for n in (1, 2.5, 4)] == [p] * 3
    assert to_json(o.HingeOnPlane(1, "h", (p, 2.5))) == {"HingeOnPlane": {"object_id": 1, "name": "h",
                                                                          "edge": [7, 2.5]}}
    h = o.HingeOnPlane(3, "h", (p, 2), F.FLEXIBLE, None, F.RIGID, 0.0, None, 5.0, F.FREE, None, ABSOLUTE, 0.0, 0.0,
                       o.HingeOnPlane.Origin.FROM_END)
    assert list(h._serialize_properties().items()) == [
        ("edge", (7, 2)), ("ux", 2), ("uy", 1), ("stiffness_uy", 0.0), ("stiffness_uz", 5.0), ("fix", 0),
        ("c_def", 0), ("position_x1", 0.0), ("position_x2", 0.0), ("origin", 1)]
    edge = o.InternalEdge(8, "e", p, p.corner_nodes[0], p.internal_nodes[0])
    on_edge = o.HingeOnPlane(4, "h", edge, c_def=o.LineSupport.CDef.ABSOLUTE)  # another class's member
    assert on_edge.plane is p
    assert on_edge._serialize_properties() == {"edge": 8, "c_def": 0}
    listed = o.HingeOnPlane(5, "h", [p, 2], c_def=o.HingeOnPlane.CDef.RELATIVE)
    with pytest.raises(AttributeError):
        listed.plane
    with pytest.raises(AttributeError):
        listed._serialize()


# ----- reference leaks ---------------------------------------------------------

def _build_and_write():
    p = plane(internals=1, layer=Ref(2), fem_model=o.Plane.FEMModel.ISOTROPIC, axis=(0, 0, 1), center_node=Ref(3))
    objects = [
        p,
        o.HingeOnBeam(1, "h", Ref(1), o.HingeOnBeam.Position.BEGIN, stiffness_fiz=3.0),
        o.HingeOnPlane(1, "h", (p, 3), o.HingeOnPlane.Freedom.RIGID, 1.0, c_def=ABSOLUTE, position_x1=0.0,
                       position_x2=1.0),
    ]
    for x in objects:
        to_json(x)
    objects[1].freedom, objects[1].stiffness, objects[2].plane, p.corner_nodes, p.lcs_rotation, p.swap_orientation
    o.HingeOnBeam.__init__.__defaults__


def _refused():
    p = plane()
    h = o.HingeOnBeam(1, "h", Ref(1), o.HingeOnBeam.Position.END)
    for call in (lambda: o.HingeOnPlane(1, "h", (p, 9)), lambda: o.HingeOnPlane(1, "h", (p, 1), c_def=ABSOLUTE),
                 lambda: o.HingeOnPlane(1, "h", (p,)), lambda: o.HingeOnPlane(1, "h", (p, None)),
                 lambda: o.Plane(1, "p", 0.1, None, fem_model=o.Plane.FEMModel.ORTHOTROPIC),
                 lambda: o.HingeOnBeam(1, "h", None, None, None)._serialize(),
                 lambda: o.HingeOnBeam(1, "h", None), lambda: o.Plane(1, "p", 0.1, None, axis=1)._serialize(),
                 lambda: setattr(h, "_freedom", {0: 1}) or h.freedom, lambda: setattr(h, "_stiffness", 5) or h.stiffness):
        try:
            call()
        except (TypeError, ValueError, AttributeError, IndexError, KeyError):
            pass


LEAK_CASES = [_build_and_write, _refused]


def test_hinge_components_tuple_is_made_whole():
    # A stored mapping whose subscript reads every list and tuple the collector tracks: the six-component tuple
    # is made only once all six are read.
    from hostile import Walking
    h = o.HingeOnBeam(1, "H", Ref(1), o.HingeOnBeam.Position.END)
    h._freedom = h._stiffness = Walking(list(range(6)))
    assert h.freedom == h.stiffness == (0, 1, 2, 3, 4, 5)
