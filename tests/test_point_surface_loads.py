"""Point loads in nodes and on beams, point moments, surface loads and thermal loads."""
import enum
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o


class Ref:
    """A referenced model object (node, beam, plane, load case): only its id matters."""

    def __init__(self, object_id):
        self.object_id = object_id


NODE, BEAM, PLANE, CASE = Ref(4), Ref(5), Ref(6), Ref(2)
CLASSES = [o.PointLoadNode, o.PointLoad, o.PointMomentNode, o.SurfaceLoad, o.ThermalLoad, o.ThermalSurfaceLoad]


def notice(method, stop=""):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`{stop}\n        ")


# ----- declarations -----------------------------------------------------------

SIGNATURES = {
    o.PointLoadNode: "(self, object_id: 'int', name: 'str', node: 'Node', load_case: 'LoadCase', load: 'float', "
                     "direction: 'Direction' = None, c_sys: 'CSys' = None, "
                     "angle: 'Tuple[float, float, float]' = None)",
    o.PointLoad: "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', "
                 "direction: 'Direction', load_type: 'Type', load_value: 'float', c_sys: 'CSys' = None, "
                 "c_def: 'CDef' = None, position_x: 'float' = None, origin: 'Origin' = None, repeat: 'int' = None, "
                 "ey: 'float' = None, ez: 'float' = None, *, angle: 'Tuple[float, float, float]' = None)",
    o.PointMomentNode: "(self, object_id: 'int', name: 'str', node: 'Node', load_case: 'LoadCase', load: 'float', "
                       "direction: 'Direction', c_sys: 'CSys')",
    o.SurfaceLoad: "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', plane: 'Plane', "
                   "direction: 'Direction', load_type: 'Type', load_value: 'float', c_sys: 'CSys', "
                   "location: 'Location')",
    o.ThermalLoad: "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', "
                   "distribution: 'Distribution', delta: 'float', left_delta: 'float', right_delta: 'float', "
                   "top_delta: 'float', bottom_delta: 'float', position_start: 'float', position_end: 'float', "
                   "c_def: 'CDef', origin: 'Origin')",
    o.ThermalSurfaceLoad: "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', plane: 'Plane', "
                          "delta: 'float' = None, top_delta: 'float' = None, bottom_delta: 'float' = None)",
}

# class: (defaults, kwdefaults, creating method, full stop, properties with their return annotation)
DECLS = {
    o.PointLoadNode: ((None,) * 3, None, "create_point_load_node", "", {"node": "Node", "load_case": "LoadCase"}),
    o.PointLoad: ((None,) * 7, {"angle": None}, "create_point_load", "", {"beam": "Beam", "load_case": "LoadCase"}),
    o.PointMomentNode: (None, None, "create_point_moment_node", ".", {"node": "Node", "load_case": "LoadCase"}),
    o.SurfaceLoad: (None, None, "create_surface_load", "", {"plane": "Plane", "load_case": "LoadCase"}),
    o.ThermalLoad: (None, None, "create_thermal_load", "", {"beam": "Beam", "load_case": "LoadCase"}),
    o.ThermalSurfaceLoad: ((None,) * 3, None, "create_thermal_surface_load", "", {}),
}

ENUMS = {
    o.PointLoadNode: {"CSys": {"GLOBAL": 0, "LOCAL": 1}, "Direction": {"X": 0, "Y": 1, "Z": 2}},
    o.PointLoad: {"CSys": {"GLOBAL": 0, "LOCAL": 1}, "CDef": {"ABSOLUTE": 0, "RELATIVE": 1},
                  "Direction": {"X": 0, "Y": 1, "Z": 2}, "Distribution": {"UNIFORM": 0, "TRAPEZOIDAL": 1},
                  "Origin": {"FROM_START": 0, "FROM_END": 1}, "Type": {"FORCE": 0}},
    o.PointMomentNode: {"CSys": {"GLOBAL": 0, "LOCAL": 1}, "Direction": {"X": 0, "Y": 1, "Z": 2}},
    o.SurfaceLoad: {"Direction": {"X": 0, "Y": 1, "Z": 2}, "Type": {"FORCE": 0, "SELF_WEIGHT": 1},
                    "CSys": {"GLOBAL": 0, "LOCAL": 1}, "Location": {"LENGTH": 0, "PROJECTION": 1}},
    o.ThermalLoad: {"Distribution": {"CONSTANT": 0, "LINEAR": 1}, "CDef": {"ABSOLUTE": 0, "RELATIVE": 1},
                    "Origin": {"FROM_START": 0, "FROM_END": 1}},
    o.ThermalSurfaceLoad: {"Distribution": {"CONSTANT": 0, "LINEAR": 1}},
}

CDEF_DOC = ("\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
            "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        ")
ORIGIN_DOC = ("\n        - **FROM_START** - position is measured from the beginning of the beam\n"
              "        - **FROM_END** - position is measured from the end of the beam\n        ")
ENUM_DOCS = {("PointLoad", "CDef"): CDEF_DOC, ("PointLoad", "Origin"): ORIGIN_DOC,
             ("ThermalLoad", "CDef"): CDEF_DOC, ("ThermalLoad", "Origin"): ORIGIN_DOC}


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_declarations(cls):
    defaults, kwdefaults, method, stop, props = DECLS[cls]
    init = cls.__init__
    assert str(inspect.signature(init)) == SIGNATURES[cls]
    assert init.__defaults__ == defaults and init.__kwdefaults__ == kwdefaults
    assert "return" not in init.__annotations__
    assert init.__doc__ == notice(method, stop)
    assert init.__qualname__ == f"{cls.__name__}.__init__"
    assert cls.__bases__ == (o.StruvaObject,) and cls.__doc__ is None and not cls.__abstractmethods__
    # Enumerations first, then the constructor, the properties and the writer.
    own = [k for k in vars(cls) if k not in ("__module__", "__qualname__", "__firstlineno__",
                                             "__static_attributes__", "__doc__", "__abstractmethods__", "_abc_impl")]
    assert own == [*ENUMS[cls], "__init__", *props, "_serialize_properties"]
    for prop, returns in props.items():
        p = vars(cls)[prop]
        assert type(p) is property and p.fset is None and p.__doc__ is None
        assert p.fget.__annotations__ == {"return": returns}
    writer = vars(cls)["_serialize_properties"]
    assert writer.__annotations__ == {"return": "dict"} and writer.__doc__ is None
    assert not getattr(writer, "__isabstractmethod__", False)


@pytest.mark.parametrize("cls", CLASSES, ids=lambda c: c.__name__)
def test_enumerations(cls):
    for name, members in ENUMS[cls].items():
        e = getattr(cls, name)
        assert issubclass(e, enum.Enum) and e.__qualname__ == f"{cls.__name__}.{name}"
        assert {m.name: m.value for m in e} == members
        assert e.__annotations__ == dict.fromkeys(members, f"'{cls.__name__}.{name}'")
        assert e.__doc__ == ENUM_DOCS.get((cls.__name__, name))


def test_same_named_enumerations_are_classes_of_their_own():
    assert o.PointLoad.Type(0) is o.PointLoad.Type.FORCE
    assert o.PointLoad.Distribution(1) is o.PointLoad.Distribution.TRAPEZOIDAL
    assert o.ThermalLoad.Distribution(1) is o.ThermalLoad.Distribution.LINEAR
    assert o.ThermalSurfaceLoad.Distribution(1) is o.ThermalSurfaceLoad.Distribution.LINEAR
    assert o.ThermalLoad.Distribution.LINEAR != o.ThermalSurfaceLoad.Distribution.LINEAR
    assert o.PointLoadNode.Direction is not o.PointMomentNode.Direction
    assert str(o.SurfaceLoad.Location(1)) == "Location.PROJECTION"
    assert not hasattr(o.ThermalLoad.Distribution, "UNIFORM")


# ----- construction and object forms -------------------------------------------

PLN, PL, PMN = o.PointLoadNode, o.PointLoad, o.PointMomentNode
SL, TL, TSL = o.SurfaceLoad, o.ThermalLoad, o.ThermalSurfaceLoad


@pytest.mark.parametrize("make, expected", [
    (lambda: PLN(1, "F1", NODE, CASE, -10.0, PLN.Direction.Z),
     {"node": 4, "load_case": 2, "load": -10.0, "direction": 2}),
    (lambda: PLN(1, "F1", NODE, CASE, 3),
     {"node": 4, "load_case": 2, "load": 3}),
    (lambda: PLN(1, "F1", NODE, CASE, 3, PLN.Direction.X, None, (0, 0, 45)),
     {"node": 4, "load_case": 2, "load": 3, "direction": 0, "angle": [0, 0, 45]}),
    (lambda: PLN(1, "F1", NODE, CASE, 3, c_sys=PLN.CSys.LOCAL),
     {"node": 4, "load_case": 2, "load": 3, "c_sys": 1}),
    (lambda: PL(2, "P", CASE, BEAM, PL.Direction.Y, PL.Type.FORCE, 5.0),
     {"beam": 5, "load_case": 2, "direction": 1, "load_type": 0, "load_value": 5.0}),
    (lambda: PL(2, "P", CASE, BEAM, PL.Direction.Y, PL.Type.FORCE, 5.0, PL.CSys.LOCAL, PL.CDef.RELATIVE, 0.0,
                PL.Origin.FROM_END, 0, 0.0, -0.1, angle=(0.0, 0.0, 0.0)),
     {"beam": 5, "load_case": 2, "direction": 1, "load_type": 0, "load_value": 5.0, "c_sys": 1, "c_def": 1,
      "position_x": 0.0, "origin": 1, "repeat": 0, "ey": 0.0, "ez": -0.1, "angle": [0.0, 0.0, 0.0]}),
    (lambda: PMN(3, "M", NODE, CASE, 7.5, PMN.Direction.X, PMN.CSys.GLOBAL),
     {"node": 4, "load_case": 2, "load": 7.5, "direction": 0, "c_sys": 0}),
    (lambda: SL(4, "S", CASE, PLANE, SL.Direction.Z, SL.Type.SELF_WEIGHT, -2.0, SL.CSys.LOCAL,
                SL.Location.PROJECTION),
     {"plane": 6, "load_case": 2, "direction": 2, "load_type": 1, "load_value": -2.0, "c_sys": 1, "location": 1}),
    (lambda: TL(5, "T", CASE, BEAM, TL.Distribution.CONSTANT, None, 1.0, 2.0, 3.0, 4.0, 0.0, 1.0,
                TL.CDef.RELATIVE, TL.Origin.FROM_END),
     {"beam": 5, "load_case": 2, "distribution": 0, "delta": None, "left_delta": 1.0, "right_delta": 2.0,
      "top_delta": 3.0, "bottom_delta": 4.0, "c_def": 1, "position_start": 0.0, "position_end": 1.0, "origin": 1}),
    (lambda: TSL(6, "TS", CASE, PLANE, 5.0),
     {"plane": 6, "load_case": 2, "delta": 5.0, "top_delta": None, "bottom_delta": None}),
    (lambda: TSL(6, "TS", CASE, PLANE, top_delta=10.0, bottom_delta=-5.0),
     {"plane": 6, "load_case": 2, "delta": None, "top_delta": 10.0, "bottom_delta": -5.0}),
    (lambda: TSL(6, "TS", CASE, PLANE, 0),
     {"plane": 6, "load_case": 2, "delta": 0, "top_delta": None, "bottom_delta": None}),
    (lambda: TSL(6, "TS", CASE, PLANE, None, 0.0, 0.0),
     {"plane": 6, "load_case": 2, "delta": None, "top_delta": 0.0, "bottom_delta": 0.0}),
    (lambda: TSL(6, "TS", CASE, PLANE, 1.0, 2.0, 3.0),
     {"plane": 6, "load_case": 2, "delta": 1.0, "top_delta": 2.0, "bottom_delta": 3.0}),
])
def test_object_forms(make, expected):
    obj = make()
    form = to_json(obj)
    name = type(obj).__name__
    assert list(form) == [name]
    assert list(form[name]) == ["object_id", "name", *expected]
    assert form[name] == {"object_id": obj.object_id, "name": obj.name, **expected}
    assert obj._serialize_properties() is not obj._serialize_properties()


def test_stored_attributes_and_read_only_references():
    load = PL(2, "P", CASE, BEAM, PL.Direction.Y, PL.Type.FORCE, 5.0, repeat=3, angle=(1, 2, 3))
    assert (load.beam, load.load_case) == (BEAM, CASE) and (load._beam, load._load_case) == (BEAM, CASE)
    assert (load.direction, load.load_type, load.load_value, load.repeat, load.angle, load.c_sys) == (
        PL.Direction.Y, PL.Type.FORCE, 5.0, 3, (1, 2, 3), None)
    assert not hasattr(load, "_distribution")
    node_load = PLN(1, "F", NODE, CASE, 1.0, PLN.Direction.Z)
    assert (node_load.node, node_load.load_case) == (NODE, CASE)
    for obj, attr in [(load, "beam"), (load, "load_case"), (node_load, "node"),
                      (SL(1, "S", CASE, PLANE, 0, 0, 0, 0, 0), "plane")]:
        with pytest.raises(AttributeError):
            setattr(obj, attr, NODE)
    # Public values are read again at each write; None drops an optional key.
    node_load.load, node_load.direction = 2.5, None
    assert node_load._serialize_properties() == {"node": 4, "load_case": 2, "load": 2.5}
    surface = SL(1, "S", CASE, PLANE, SL.Direction.X, SL.Type.FORCE, 1.0, SL.CSys.GLOBAL, SL.Location.LENGTH)
    surface.direction = SL.Direction.Z
    assert surface._serialize_properties()["direction"] == 2


def test_thermal_surface_load_checks_after_storing_and_keeps_its_distribution():
    t = TSL(1, "T", CASE, PLANE, 0)
    assert t._distribution is TSL.Distribution.CONSTANT
    assert (t._load_case, t._plane, t.delta, t.top_delta, t.bottom_delta) == (CASE, PLANE, 0, None, None)
    assert TSL(1, "T", CASE, PLANE, None, 0, 0)._distribution is TSL.Distribution.LINEAR
    for attr in ("plane", "load_case", "distribution"):
        assert not hasattr(t, attr) and not hasattr(TSL, attr)
    # Calling the constructor again on a live object: values stored before the test fails.
    with pytest.raises(ValueError):
        TSL.__init__(t, 9, "U", CASE, NODE, None, 1.0)
    assert (t.object_id, t._plane, t.delta, t.top_delta) == (9, NODE, None, 1.0)


@pytest.mark.parametrize("call, error, text", [
    (lambda: TSL(1, "T", CASE, PLANE), ValueError, "top_delta and bottom_delta must be defined if delta = None"),
    (lambda: TSL(1, "T", CASE, PLANE, None, 1.0), ValueError,
     "top_delta and bottom_delta must be defined if delta = None"),
    (lambda: TSL(1, "T", CASE, PLANE, bottom_delta=1.0), ValueError,
     "top_delta and bottom_delta must be defined if delta = None"),
    (lambda: PL(1, "P", CASE, BEAM, 0, 0, 0, None, None, None, None, None, None, None, (0, 0, 0)), TypeError,
     "takes from 8 to 15 positional arguments but 16 were given"),
    (lambda: PLN(1, "F", NODE, CASE), TypeError, "missing 1 required positional argument: 'load'"),
    (lambda: TSL(1, "T", CASE, PLANE, 1.0, distribution=0), TypeError, "unexpected keyword argument 'distribution'"),
    (lambda: PMN(1, "M", NODE, CASE, 1.0, None, PMN.CSys.LOCAL)._serialize(), AttributeError, "value"),
    (lambda: PL(1, "P", CASE, BEAM, PL.Direction.X, None, 1.0)._serialize(), AttributeError, "value"),
    (lambda: SL(1, "S", CASE, None, 0, 0, 0, 0, 0)._serialize(), AttributeError, "object_id"),
    (lambda: TL(1, "T", CASE, BEAM, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)._serialize(), AttributeError, "value"),
])
def test_refusals(call, error, text):
    with pytest.raises(error) as err:
        call()
    assert text in str(err.value)


@pytest.mark.parametrize("call, message", [
    (lambda: o.PointMomentNode(1, "M", 0, 0, 1.0, 0),
     "PointMomentNode.__init__() missing 1 required positional argument: 'c_sys'"),
    (lambda: o.SurfaceLoad(1, "S", 0, 0, 0, 0, 0),
     "SurfaceLoad.__init__() missing 2 required positional arguments: 'c_sys' and 'location'"),
    (lambda: o.ThermalLoad(1, "T", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c_def=0),
     "ThermalLoad.__init__() missing 1 required positional argument: 'origin'"),
])
def test_missing_arguments_are_refused(call, message):
    with pytest.raises(TypeError) as err:
        call()
    assert str(err.value) == message


# ----- leak cases -----------------------------------------------------------------

def _leak_forms():
    to_json(PLN(1, "F", NODE, CASE, 1.0, PLN.Direction.Z, PLN.CSys.LOCAL, (0, 0, 1)))
    to_json(PL(1, "P", CASE, BEAM, PL.Direction.X, PL.Type.FORCE, 1.0, PL.CSys.GLOBAL, PL.CDef.ABSOLUTE, 0.5,
               PL.Origin.FROM_START, 2, 0.1, 0.2, angle=(1, 2, 3)))
    to_json(PMN(1, "M", NODE, CASE, 1.0, PMN.Direction.Y, PMN.CSys.GLOBAL))
    to_json(SL(1, "S", CASE, PLANE, SL.Direction.Z, SL.Type.FORCE, 1.0, SL.CSys.GLOBAL, SL.Location.LENGTH))
    to_json(TL(1, "T", CASE, BEAM, TL.Distribution.LINEAR, 0, 1, 2, 3, 4, 0, 1, TL.CDef.RELATIVE,
               TL.Origin.FROM_START))
    to_json(TSL(1, "T", CASE, PLANE, None, 1.0, 2.0))


def _leak_refusals():
    for call in (lambda: TSL(1, "T", CASE, PLANE, None, 1.0),
                 lambda: PL(1, "P", CASE, BEAM, 0, 0, 0, None, None, None, None, None, None, None, 1),
                 lambda: PLN(1, "F", NODE, CASE, 1.0, 7)._serialize(),
                 lambda: TSL(1, "T", CASE, None, 1.0)._serialize()):
        try:
            call()
        except (ValueError, TypeError, AttributeError):
            pass


LEAK_CASES = [_leak_forms, _leak_refusals]
