"""Free loads: FreeLoad, FreeLineLoad, FreePointLoad and FreeSurfaceLoad."""
import inspect

import pytest

from conftest import stand_in, to_json
from kelmora.external.struva import object as o

FL = o.FreeLoad
SD = o.FreeSurfaceLoad.Distribution


class Ref:
    """A stand-in for a load case or a plane: anything with an object_id."""

    def __init__(self, object_id):
        self.object_id = object_id


LC = Ref(7)
SQUARE = [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


def test_class_tree_and_docstrings():
    assert FL.__bases__ == (o.StruvaObject,)
    assert FL.__doc__ == " Abstract base class of all free loads. "
    assert FL.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
    assert FL.__init__.__isabstractmethod__
    with pytest.raises(TypeError, match="abstract"):
        FL(1, "F", LC, FL.Direction.Z, FL.Select.AUTO)
    assert FL.__init__.__doc__ == (
        "\n        Do not use this __init__ directly, but create the object by "
        ":meth:`~.struva.Model.create_free_point_load`,\n"
        "         :meth:`~.struva.Model.create_free_line_load` or :meth:`~.struva.Model.create_free_surface_load`"
        "\n        ")
    for cls, method in [(o.FreeLineLoad, "create_free_line_load"), (o.FreePointLoad, "create_free_point_load"),
                        (o.FreeSurfaceLoad, "create_free_surface_load")]:
        assert cls.__bases__ == (FL,)
        assert cls.__doc__ is None and not cls.__abstractmethods__
        assert cls.__init__.__doc__ == notice(method)
        assert cls.__init__.__qualname__ == f"{cls.__name__}.__init__"
        assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    assert "_serialize_properties" not in vars(FL)


@pytest.mark.parametrize("cls, signature", [
    (FL, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: 'Direction', select: 'Select', "
         "validity: 'Validity' = None, load_type: 'Type' = None, c_sys: 'CSys' = None)"),
    (o.FreeLineLoad, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', point_1: 'Tuple[float, float]', "
                     "point_2: 'Tuple[float, float]', direction: 'FreeLoad.Direction', magnitude_1: 'float', "
                     "magnitude_2: 'float', distribution: 'Distribution' = <Distribution.TRAPEZOIDAL: 1>, "
                     "validity: 'FreeLoad.Validity' = <Validity.ALL: 0>, load_type: 'FreeLoad.Type' = <Type.FORCE: 0>, "
                     "select: 'FreeLoad.Select' = <Select.AUTO: 0>, system: 'FreeLoad.CSys' = <CSys.GLOBAL: 0>, "
                     "location: 'FreeLoad.Location' = <Location.LENGTH: 0>)"),
    (o.FreePointLoad, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: 'FreeLoad.Direction', "
                      "magnitude: 'float', position: 'Tuple[float, float]', load_type: 'FreeLoad.Type' = "
                      "<Type.FORCE: 0>, validity: 'FreeLoad.Validity' = <Validity.ALL: 0>, select: 'FreeLoad.Select' "
                      "= <Select.AUTO: 0>, system: 'FreeLoad.CSys' = <CSys.GLOBAL: 0>)"),
    (o.FreeSurfaceLoad, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: "
                        "'FreeLoad.Direction', q1: 'float', q2: 'float' = None, q3: 'float' = None, points: "
                        "'List[Tuple[float, float]]' = None, distribution: 'Distribution' = None, load_type: "
                        "'FreeLoad.Type' = None, validity: 'FreeLoad.Validity' = None, system: 'FreeLoad.CSys' = "
                        "None, location: 'FreeLoad.Location' = None, selection: 'List[Plane]' = None)"),
])
def test_constructor_signatures(cls, signature):
    assert str(inspect.signature(cls.__init__)) == signature
    assert cls.__init__.__kwdefaults__ is None
    assert "return" not in cls.__init__.__annotations__


def test_computed_defaults():
    line = o.FreeLineLoad.__init__.__defaults__
    assert line == (o.FreeLineLoad.Distribution.TRAPEZOIDAL, FL.Validity.ALL, FL.Type.FORCE, FL.Select.AUTO,
                    FL.CSys.GLOBAL, FL.Location.LENGTH)
    assert all(a is b for a, b in zip(line, o.FreeLineLoad.__init__.__defaults__))
    assert o.FreePointLoad.__init__.__defaults__ == (FL.Type.FORCE, FL.Validity.ALL, FL.Select.AUTO, FL.CSys.GLOBAL)
    assert FL.__init__.__defaults__ == (None, None, None)
    assert o.FreeSurfaceLoad.__init__.__defaults__ == (None,) * 9


def test_enumerations():
    assert [(m.name, m.value) for m in FL.Validity] == [
        ("ALL", 0), ("NEG_Z", 1), ("POS_Z", 2), ("FROM_TO", 3), ("ZERO_Z", 4), ("NEG_Z_INCL_ZERO", 5),
        ("POS_Z_INCL_ZERO", 6)]
    assert [(m.name, m.value) for m in FL.CSys] == [("GLOBAL", 0), ("MEMBER_LCS", 1), ("LOAD_LCS", 2)]
    assert [m.name for m in FL.Direction] == ["X", "Y", "Z"]
    assert [m.name for m in FL.Select] == ["AUTO", "SELECT"] and [m.name for m in FL.Type] == ["FORCE"]
    assert [m.name for m in FL.Location] == ["LENGTH", "PROJECTION"]
    assert [k for k in vars(FL) if not k.startswith("__")][:6] == [
        "Direction", "Select", "Type", "Validity", "CSys", "Location"]
    assert o.FreeLineLoad.Distribution(1) is o.FreeLineLoad.Distribution.TRAPEZOIDAL
    assert SD(1) is SD.DIR_X and SD(3) is SD.POINTS
    assert o.FreeLineLoad.Validity is FL.Validity and o.FreeSurfaceLoad.Direction is FL.Direction
    assert "Validity" not in vars(o.FreeLineLoad) and not hasattr(FL.CSys, "LOCAL")
    assert FL.Validity.__annotations__ == dict.fromkeys([m.name for m in FL.Validity], "'FreeLoad.Validity'")
    assert SD.__qualname__ == "FreeSurfaceLoad.Distribution" and SD.__doc__ is None
    assert FL.Direction.__doc__ is None
    props = {n: getattr(o.FreeSurfaceLoad, n).fget.__annotations__ for n in
             ["q2", "q3", "points", "distribution", "selection"]}
    assert props == {"q2": {"return": "Optional[float]"}, "q3": {"return": "Optional[float]"},
                     "points": {"return": "Optional[List[Tuple[float, float]]]"},
                     "distribution": {"return": "'FreeSurfaceLoad.Distribution'"},
                     "selection": {"return": "Optional[List[Plane]]"}}
    assert FL.load_case.fget.__annotations__ == {"return": "LoadCase"}


def test_free_line_load_defaults_and_form():
    load = o.FreeLineLoad(1, "FL1", LC, (0, 0), (2, 0), FL.Direction.Z, -1.0, -2.0)
    assert load.load_case is LC
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "direction", "_validity", "_load_type",
                                "_select", "_c_sys", "point_1", "point_2", "magnitude_1", "magnitude_2",
                                "_distribution", "_location"]
    assert to_json(load) == {"FreeLineLoad": {
        "object_id": 1, "name": "FL1", "point_1": [0, 0], "point_2": [2, 0], "load_case": 7, "direction": 2,
        "distribution": 1, "magnitude_1": -1.0, "magnitude_2": -2.0, "select": 0, "location": 0, "load_type": 0,
        "validity": 0, "c_sys": 0}}
    given = o.FreeLineLoad(2, "FL2", LC, (0, 0), (1, 1), FL.Direction.X, 1, 1, o.FreeLineLoad.Distribution.UNIFORM,
                           None, None, select=FL.Select.SELECT, system=None, location=FL.Location.PROJECTION)
    assert given._serialize()["FreeLineLoad"] == {
        "object_id": 2, "name": "FL2", "point_1": (0, 0), "point_2": (1, 1), "load_case": 7, "direction": 0,
        "distribution": 0, "magnitude_1": 1, "magnitude_2": 1, "select": 1, "location": 1}
    with pytest.raises(AttributeError):
        load.load_case = LC


def test_free_point_load_form():
    load = o.FreePointLoad(3, "FP", LC, FL.Direction.Y, 5.0, (1.0, 2.0))
    assert to_json(load) == {"FreePointLoad": {
        "object_id": 3, "name": "FP", "load_case": 7, "direction": 1, "select": 0, "magnitude": 5.0,
        "position": [1.0, 2.0], "load_type": 0, "validity": 0, "c_sys": 0}}
    bare = o.FreePointLoad(4, "FP", LC, FL.Direction.Y, 0, (0, 0), None, None, FL.Select.SELECT, None)
    assert bare._serialize()["FreePointLoad"] == {
        "object_id": 4, "name": "FP", "load_case": 7, "direction": 1, "select": 1, "magnitude": 0,
        "position": (0, 0)}
    assert (bare._select, bare._c_sys, bare.magnitude) == (FL.Select.SELECT, None, 0)


def surface(**kw):
    args = dict(object_id=1, name="FS", load_case=LC, direction=FL.Direction.Z, q1=-1.0)
    args.update(kw)
    return o.FreeSurfaceLoad(**args)


@pytest.mark.parametrize("kw, message", [
    ({}, "Polygon must have at least 3 points"),
    ({"points": []}, "Polygon must have at least 3 points"),
    ({"points": SQUARE[:2]}, "Polygon must have at least 3 points"),
    ({"points": SQUARE[:2], "distribution": SD.POINTS}, "Polygon must have at least 3 points"),
    ({"points": SQUARE[:3]}, "q2 should be defined with distribution = None."),
    ({"points": SQUARE, "q2": 1.0}, "q3 should be defined with distribution = None."),
    ({"points": SQUARE, "distribution": SD.DIR_X}, "q2 should be defined with distribution = Distribution.DIR_X."),
    ({"points": SQUARE, "distribution": SD.DIR_Y, "q3": 1.0},
     "q2 should be defined with distribution = Distribution.DIR_Y."),
    ({"points": SQUARE, "distribution": SD.POINTS, "q2": 1.0},
     "q3 should be defined with distribution = Distribution.POINTS."),
])
def test_free_surface_load_refusals(kw, message):
    with pytest.raises(ValueError) as err:
        surface(**kw)
    assert str(err.value) == message


def test_free_surface_load_unexpected_select():
    with pytest.raises(TypeError, match="unexpected keyword argument 'select'"):
        surface(points=SQUARE, distribution=SD.UNIFORM, select=FL.Select.AUTO)


def test_free_surface_load_forms():
    uniform = surface(points=SQUARE[:3], distribution=SD.UNIFORM)
    assert to_json(uniform) == {"FreeSurfaceLoad": {
        "object_id": 1, "name": "FS", "load_case": 7, "direction": 2, "q1": -1.0,
        "points": [[0.0, 0.0], [1.0, 0.0], [1.0, 1.0]], "distribution": 0}}
    assert uniform._select is FL.Select.AUTO and uniform.q2 is None and uniform.selection == []
    dir_y = surface(points=SQUARE, distribution=SD.DIR_Y, q2=0.0)
    assert dir_y.distribution is SD.DIR_Y and dir_y._serialize()["FreeSurfaceLoad"]["q2"] == 0.0

    planes = [Ref(3), Ref(5)]
    full = surface(object_id=2, q2=-2.0, q3=-3.0, points=SQUARE, load_type=FL.Type.FORCE,
                   validity=FL.Validity.POS_Z, system=FL.CSys.LOAD_LCS, location=FL.Location.PROJECTION,
                   selection=planes)
    assert full.distribution is SD.POINTS and full._select is FL.Select.SELECT
    assert list(vars(full))[-7:] == ["q1", "_q2", "_q3", "_points", "_distribution", "_location", "_selection"]
    assert list(full._serialize()["FreeSurfaceLoad"].items()) == [
        ("object_id", 2), ("name", "FS"), ("load_case", 7), ("direction", 2), ("q1", -1.0), ("points", SQUARE),
        ("q2", -2.0), ("q3", -3.0), ("load_type", 0), ("validity", 2), ("selection", [3, 5]), ("c_sys", 2),
        ("location", 1)]
    assert full._serialize()["FreeSurfaceLoad"]["points"] is SQUARE
    # Copies out, the stored lists untouched.
    full.points.append((9, 9))
    full.selection.clear()
    assert full.points == SQUARE and full.selection == planes and full.selection is not planes
    assert (full.q2, full.q3) == (-2.0, -3.0)
    empty = surface(points=tuple(SQUARE), distribution=SD.UNIFORM, selection=[])
    assert empty._select is FL.Select.AUTO and "selection" not in empty._serialize()["FreeSurfaceLoad"]
    assert empty.points == SQUARE
    for attr in ["q2", "q3", "points", "distribution", "selection", "load_case"]:
        with pytest.raises(AttributeError):
            setattr(full, attr, None)


class _NoDistribution(o.FreeSurfaceLoad):
    @property
    def distribution(self):
        raise LookupError("distribution")


@pytest.mark.parametrize("refused, error", [((), "distribution"), (("Distribution",), "distribution")])
def test_a_failed_read_stops_the_load_value_check(monkeypatch, refused, error):
    # The check reads the effective distribution first; when that fails, nothing else is looked up.
    monkeypatch.setattr(o, "FreeSurfaceLoad", stand_in(o.FreeSurfaceLoad, refused))
    with pytest.raises(LookupError) as err:
        _NoDistribution(1, "FS", LC, FL.Direction.Z, 1.0, points=SQUARE)
    assert err.value.args == (error,)


def test_writers_fail_on_bad_stored_values():
    load = o.FreePointLoad(1, "FP", LC, None, 1.0, (0, 0))
    with pytest.raises(AttributeError):
        load._serialize()
    load.direction = FL.Direction.X
    load._load_case = None
    with pytest.raises(AttributeError):
        load._serialize()


def _leak_failed_read():
    real = o.FreeSurfaceLoad
    try:
        o.FreeSurfaceLoad = stand_in(real)
        pytest.raises(LookupError, _NoDistribution, 1, "FS", LC, FL.Direction.Z, 1.0, points=SQUARE)
    finally:
        o.FreeSurfaceLoad = real


LEAK_CASES = [
    _leak_failed_read,
    lambda: to_json(o.FreeLineLoad(1, "FL", LC, (0, 0), (1, 0), FL.Direction.Z, 1.0, 2.0)),
    lambda: to_json(o.FreePointLoad(1, "FP", LC, FL.Direction.Z, 1.0, (0, 0))),
    lambda: to_json(surface(points=SQUARE, q2=1.0, q3=2.0, selection=[Ref(1)])).clear(),
    lambda: (surface(points=SQUARE, distribution=SD.UNIFORM).points, o.FreeLineLoad.__init__.__defaults__),
    lambda: pytest.raises(ValueError, surface, points=SQUARE[:2]),
    lambda: pytest.raises(ValueError, surface, points=SQUARE, distribution=SD.DIR_X),
    lambda: pytest.raises(ValueError, surface, points=SQUARE, q2=1.0),
    lambda: pytest.raises(TypeError, FL, 1, "F", LC, FL.Direction.Z, FL.Select.AUTO),
    lambda: pytest.raises(AttributeError, o.FreePointLoad(1, "FP", LC, None, 1.0, (0, 0))._serialize),
]
