"""Line loads on beams and plane edges: LineLoad, LineMomentOnBeam, LineMomentOnPlane and LineForceSurface."""
import inspect

import pytest

from conftest import stand_in, to_json
from kelmora.external.struva import object as o

LL, LMB, LMP, LFS = o.LineLoad, o.LineMomentOnBeam, o.LineMomentOnPlane, o.LineForceSurface


class Ref:
    """A stand-in for a beam or load case: anything with an object_id."""

    def __init__(self, object_id):
        self.object_id = object_id


class Plane(Ref):
    """A stand-in plane with its corner-node list and the read-only copy of it."""

    def __init__(self, object_id, corners):
        super().__init__(object_id)
        self._corner_nodes = [Ref(i) for i in range(corners)]

    @property
    def corner_nodes(self):
        return list(self._corner_nodes)


class Edge(Ref):
    """A stand-in internal edge: an object_id and the plane it lies in."""

    def __init__(self, object_id, plane):
        super().__init__(object_id)
        self.plane = plane


LC, BEAM, QUAD, ROUND = Ref(1), Ref(3), Plane(3, 4), Plane(9, 0)
INTERNAL = Edge(5, QUAD)


def notice(method, stop=""):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`{stop}\n        ")


def enum_doc(*lines):
    return "\n" + "".join(f"        - **{m}** - {t}\n" for m, t in lines) + "        "


def cdef_doc(what):
    return enum_doc(("ABSOLUTE", f"absolute, where the coordinate must lie between 0 and the length of the {what}"),
                    ("RELATIVE", "relative, where the coordinate must lie between 0 and 1"))


def origin_doc(what):
    return enum_doc(("FROM_START", f"position is measured from the beginning of the {what}"),
                    ("FROM_END", f"position is measured from the end of the {what}"))


COMMON = {"CSys": [("GLOBAL", 0), ("LOCAL", 1)], "CDef": [("ABSOLUTE", 0), ("RELATIVE", 1)],
          "Direction": [("X", 0), ("Y", 1), ("Z", 2)], "Distribution": [("UNIFORM", 0), ("TRAPEZOIDAL", 1)],
          "Origin": [("FROM_START", 0), ("FROM_END", 1)], "Location": [("LENGTH", 0), ("PROJECTION", 1)],
          "Type": [("FORCE", 0), ("SELF_WEIGHT", 1)]}


@pytest.mark.parametrize("cls, enums, docs", [
    (LL, ["CSys", "CDef", "Direction", "Distribution", "Origin", "Type"],
     {"CDef": cdef_doc("beam"), "Origin": origin_doc("beam")}),
    (LMB, ["CDef", "Direction", "Origin"], {"CDef": cdef_doc("beam"), "Origin": origin_doc("beam")}),
    (LMP, ["CDef", "Direction", "Origin"], {"CDef": cdef_doc("plane edge"), "Origin": origin_doc("plane edge")}),
    (LFS, ["CSys", "Direction", "Distribution", "Location", "CDef", "Origin"],
     {"CDef": cdef_doc("plane edge"), "Origin": origin_doc("plane edge")}),
])
def test_enumerations(cls, enums, docs):
    assert cls.__bases__ == (o.StruvaObject,) and cls.__doc__ is None and not cls.__abstractmethods__
    assert [k for k, v in vars(cls).items() if isinstance(v, type)] == enums
    for name in enums:
        enum = getattr(cls, name)
        assert [(m.name, m.value) for m in enum] == COMMON[name]
        assert enum.__qualname__ == f"{cls.__name__}.{name}"
        assert enum.__annotations__ == dict.fromkeys([m for m, _ in COMMON[name]], f"'{cls.__name__}.{name}'")
        assert enum.__doc__ == docs.get(name)


def test_enumerations_are_distinct():
    assert LL.CDef is not LMB.CDef and LL.CDef.ABSOLUTE != LMB.CDef.ABSOLUTE
    assert LL.Type(1) is LL.Type.SELF_WEIGHT
    with pytest.raises(ValueError):
        LL.Type(2)
    assert LFS.Location(1) is LFS.Location.PROJECTION
    assert not any(hasattr(LMB, n) for n in ["CSys", "Distribution", "Type", "beam", "load_case"])
    assert not any(hasattr(LMP, n) for n in ["CSys", "Location", "Distribution", "load_case"])


NONE6 = "m2: 'float' = None, direction: 'Direction' = None, c_def: 'CDef' = None, position_x1: 'float' = None, " \
        "position_x2: 'float' = None, origin: 'Origin' = None)"


@pytest.mark.parametrize("cls, signature, doc", [
    (LL, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', load_type: 'Type', "
         "distribution: 'Distribution', load_start: 'float', load_end: 'float', direction: 'Direction', "
         "c_sys: 'CSys', position_start: 'float', position_end: 'float', c_def: 'CDef', origin: 'Origin', "
         "ey: 'float', ez: 'float')", notice("create_line_load")),
    (LMB, "(self, object_id: 'int', name: 'str', beam: 'Beam', load_case: 'LoadCase', m1: 'float', " + NONE6,
     notice("create_line_moment_on_beam", ".")),
    (LMP, "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple[Plane, int], 'InternalEdge']\", "
          "load_case: 'LoadCase', m1: 'float', " + NONE6, notice("create_line_moment_on_plane", ".")),
    (LFS, "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple['Plane', int], 'InternalEdge']\", "
          "load_case: 'LoadCase', p1: 'float', p2: 'float' = None, direction: 'Direction' = None, "
          "location: 'Location' = None, c_sys: 'CSys' = None, c_def: 'CDef' = None, position_x1: 'float' = None, "
          "position_x2: 'float' = None, origin: 'Origin' = None)", notice("create_line_load_on_plane")),
])
def test_constructor_declarations(cls, signature, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc and init.__kwdefaults__ is None and "return" not in init.__annotations__
    assert init.__defaults__ == {LL: None, LMB: (None,) * 6, LMP: (None,) * 6, LFS: (None,) * 8}[cls]
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}


@pytest.mark.parametrize("cls, props", [
    (LL, {"beam": "Beam", "load_case": "LoadCase"}),
    (LMP, {"plane": "Plane"}),
    (LFS, {"plane": "Plane", "load_case": "LoadCase", "c_sys": "'LineForceSurface.CSys'",
           "location": "'LineForceSurface.Location'", "distribution": "'LineForceSurface.Distribution'",
           "c_def": "'LineForceSurface.CDef'", "position_x1": "Optional[float]", "position_x2": "Optional[float]",
           "origin": "'LineForceSurface.Origin'"}),
])
def test_properties(cls, props):
    declared = {k: v for k, v in vars(cls).items() if isinstance(v, property)}
    assert list(declared) == list(props)
    assert {k: v.fget.__annotations__ for k, v in declared.items()} == {k: {"return": r} for k, r in props.items()}
    assert all(v.fset is None and v.__doc__ is None for v in declared.values())


def line_load(**kw):
    args = [1, "LL1", LC, BEAM, LL.Type.SELF_WEIGHT, LL.Distribution.TRAPEZOIDAL, -1.0, -2.0, LL.Direction.Z,
            LL.CSys.LOCAL, 0.0, 1.0, LL.CDef.RELATIVE, LL.Origin.FROM_END, 0.1, 0.2]
    return LL(*args, **kw)


def test_line_load():
    load = line_load()
    assert (load.beam, load.load_case) == (BEAM, LC)
    assert list(load._serialize()["LineLoad"].items()) == [
        ("object_id", 1), ("name", "LL1"), ("beam", 3), ("load_type", 1), ("load_case", 1), ("direction", 2),
        ("distribution", 1), ("load_start", -1.0), ("load_end", -2.0), ("c_sys", 1), ("position_start", 0.0),
        ("position_end", 1.0), ("c_def", 1), ("origin", 1), ("ey", 0.1), ("ez", 0.2)]
    load.load_start, load.ez = None, 0
    assert to_json(load)["LineLoad"]["load_start"] is None and to_json(load)["LineLoad"]["ez"] == 0
    for attr in ["beam", "load_case"]:
        with pytest.raises(AttributeError):
            setattr(load, attr, BEAM)
    load.c_sys = None
    with pytest.raises(AttributeError):
        load._serialize()


def test_line_load_needs_all_sixteen_arguments():
    with pytest.raises(TypeError) as err:
        o.LineLoad(1, "LL1", None, None)
    assert str(err.value) == (
        "LineLoad.__init__() missing 12 required positional arguments: 'load_type', 'distribution', 'load_start', "
        "'load_end', 'direction', 'c_sys', 'position_start', 'position_end', 'c_def', 'origin', 'ey', and 'ez'")


@pytest.mark.parametrize("make, message", [
    (lambda: LMB(1, "M", BEAM, LC, 1.0, c_def=LMB.CDef.ABSOLUTE, position_x1=0.5),
     "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    (lambda: LMP(1, "M", (QUAD, 2), LC, 1.0, None, None, LMP.CDef.ABSOLUTE, None, 1.0),
     "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    (lambda: LMP(1, "M", (QUAD, 0), LC, 1.0), "edge must be between 1 and number of edges on plane (4)."),
    (lambda: LMP(1, "M", (QUAD, 5), LC, 1.0), "edge must be between 1 and number of edges on plane (4)."),
    (lambda: LMP(1, "M", (QUAD, -1), LC, 1.0), "edge must be between 1 and number of edges on plane (4)."),
    (lambda: LMP(1, "M", (ROUND, 1), LC, 1.0), "edge must be between 1 and number of edges on plane (0)."),
    (lambda: LFS(1, "F", (QUAD, 5), LC, 1.0), "edge must be between 1 and number of edges on plane (4)."),
    (lambda: LFS(1, "F", (QUAD, 0), LC, 1.0, c_def=LFS.CDef.ABSOLUTE, c_sys=LFS.CSys.LOCAL),
     "edge must be between 1 and number of edges on plane (4)."),
    (lambda: LFS(1, "F", (QUAD, 1), LC, 1.0, c_def=LFS.CDef.ABSOLUTE, position_x2=1.0, c_sys=LFS.CSys.LOCAL),
     "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"),
    (lambda: LFS(1, "F", INTERNAL, LC, 1.0, c_sys=LFS.CSys.LOCAL),
     "location must be Location.LENGTH with c_sys = CSys.LOCAL."),
    (lambda: LFS(1, "F", INTERNAL, LC, 1.0, location=LFS.Location.PROJECTION, c_sys=LFS.CSys.LOCAL),
     "location must be Location.LENGTH with c_sys = CSys.LOCAL."),
])
def test_refusals(make, message):
    with pytest.raises(ValueError) as err:
        make()
    assert str(err.value) == message


@pytest.mark.parametrize("make", [
    lambda: LMB(1, "M", BEAM, LC, 1.0, c_def=LMB.CDef.ABSOLUTE, position_x1=0.0, position_x2=0.0),
    lambda: LMB(1, "M", BEAM, LC, 1.0, c_def=LL.CDef.ABSOLUTE),
    lambda: LMB(1, "M", BEAM, LC, 1.0, c_def=LMB.CDef.RELATIVE),
    lambda: LMP(1, "M", (QUAD, 1), LC, 1.0),
    lambda: LMP(1, "M", (QUAD, 4), LC, 1.0),
    lambda: LMP(1, "M", (QUAD, 2.5), LC, 1.0),
    lambda: LMP(1, "M", Edge(5, ROUND), LC, 1.0, c_def=LFS.CDef.ABSOLUTE),
    lambda: LFS(1, "F", (ROUND, 17), LC, 1.0),
    lambda: LFS(1, "F", (ROUND,), LC, 1.0),
    lambda: LFS(1, "F", (QUAD, 4), LC, 1.0, location=LFS.Location.LENGTH, c_sys=LFS.CSys.LOCAL),
    lambda: LFS(1, "F", (QUAD, 1), LC, 1.0, location=LFS.Location.PROJECTION, c_sys=LFS.CSys.GLOBAL),
    lambda: LFS(1, "F", (QUAD, 1), LC, 1.0, location=LFS.Location.PROJECTION, c_sys=LL.CSys.LOCAL),
])
def test_accepted(make):
    make()


@pytest.mark.parametrize("refused, c_sys, error", [
    (("CSys",), None, "CSys"),
    (("CSys", "Location"), LFS.CSys.LOCAL, "CSys"),
    (("Location",), LFS.CSys.LOCAL, "Location"),
    (("Location",), None, None),
    (("Location",), LFS.CSys.GLOBAL, None),
])
def test_a_refused_member_look_up_is_raised_as_it_is(monkeypatch, refused, c_sys, error):
    # `c_sys == LineForceSurface.CSys.LOCAL and location != LineForceSurface.Location.LENGTH`: the
    # members are looked up in turn, the first that fails is the error, and Location.LENGTH is
    # looked up only when c_sys is LOCAL.
    monkeypatch.setattr(o, "LineForceSurface", stand_in(LFS, refused))
    if error is None:
        assert LFS(1, "F", INTERNAL, LC, 1.0, c_sys=c_sys)._c_sys is c_sys
        return
    with pytest.raises(LookupError) as err:
        LFS(1, "F", INTERNAL, LC, 1.0, c_sys=c_sys)
    assert err.value.args == (error,)


def test_malformed_tuple_edges_fail_with_host_errors():
    with pytest.raises(IndexError):
        LMP(1, "M", (QUAD,), LC, 1.0)
    with pytest.raises(AttributeError):
        LMP(1, "M", (object(), 1), LC, 1.0)
    with pytest.raises(TypeError):
        LMP(1, "M", (QUAD, "2"), LC, 1.0)
    lone = LFS(1, "F", (ROUND,), LC, 1.0)
    with pytest.raises(IndexError):
        lone._serialize()


def test_line_moment_on_beam_forms():
    bare = LMB(1, "LM1", BEAM, LC, 5.0)
    assert list(vars(bare)) == ["_object_id", "_name", "_beam", "_load_case", "m1", "m2", "_direction", "_c_def",
                                "_position_x1", "_position_x2", "_origin"]
    assert to_json(bare) == {"LineMomentOnBeam": {"object_id": 1, "name": "LM1", "beam": 3, "load_case": 1,
                                                  "m1": 5.0}}
    absolute = LMB(1, "LM1", Ref(3), Ref(2), 5.0, None, None, LMB.CDef.ABSOLUTE, 0.5, 2.0)
    assert list(absolute._serialize()["LineMomentOnBeam"].items()) == [
        ("object_id", 1), ("name", "LM1"), ("beam", 3), ("load_case", 2), ("m1", 5.0), ("c_def", 0),
        ("position_x1", 0.5), ("position_x2", 2.0)]
    full = LMB(2, "LM2", BEAM, LC, 1.0, 0.0, LMB.Direction.Z, LL.CDef.ABSOLUTE, 0.0, None, LMB.Origin.FROM_END)
    assert full._serialize()["LineMomentOnBeam"] == {
        "object_id": 2, "name": "LM2", "beam": 3, "load_case": 1, "m1": 1.0, "m2": 0.0, "direction": 2,
        "c_def": 0, "position_x1": 0.0, "origin": 1}
    full.m2 = None
    assert "m2" not in full._serialize()["LineMomentOnBeam"]


def test_line_moment_on_plane_forms():
    load = LMP(1, "LMS1", (QUAD, 2), LC, -800.0)
    assert load.plane is QUAD
    assert list(to_json(load)["LineMomentOnPlane"].items()) == [
        ("object_id", 1), ("name", "LMS1"), ("edge", [3, 2]), ("load_case", 1), ("m1", -800.0)]
    full = LMP(2, "LMS2", INTERNAL, LC, 1.0, 2.0, LMP.Direction.Z, LMP.CDef.RELATIVE, 0.25, 0.75,
               LMP.Origin.FROM_END)
    assert full.plane is QUAD
    assert list(full._serialize()["LineMomentOnPlane"].items()) == [
        ("object_id", 2), ("name", "LMS2"), ("edge", 5), ("load_case", 1), ("m1", 1.0), ("m2", 2.0),
        ("direction", 2), ("c_def", 1), ("position_x1", 0.25), ("position_x2", 0.75), ("origin", 1)]
    with pytest.raises(AttributeError):
        full.plane = QUAD


def test_line_force_surface_forms():
    bare = LFS(1, "LFS1", (QUAD, 1), LC, -1.0)
    assert list(vars(bare)) == ["_object_id", "_name", "_edge", "_load_case", "direction", "p1", "p2", "_c_sys",
                                "_location", "_c_def", "_position_x1", "_position_x2", "_origin"]
    assert (bare.plane, bare.load_case, bare.c_sys, bare.location, bare.distribution, bare.c_def, bare.origin,
            bare.position_x1, bare.position_x2) == (QUAD, LC, LFS.CSys.LOCAL, LFS.Location.LENGTH,
                                                    LFS.Distribution.UNIFORM, LFS.CDef.RELATIVE,
                                                    LFS.Origin.FROM_START, None, None)
    assert to_json(bare) == {"LineForceSurface": {"object_id": 1, "name": "LFS1", "edge": [3, 1], "load_case": 1,
                                                  "p1": -1.0}}
    given = LFS(2, "LFS2", INTERNAL, LC, -400.0, -250.0, location=LFS.Location.PROJECTION, c_sys=LFS.CSys.GLOBAL)
    assert given.c_sys is LFS.CSys.GLOBAL and given.distribution is LFS.Distribution.TRAPEZOIDAL
    assert given.plane is QUAD
    assert list(given._serialize()["LineForceSurface"].items()) == [
        ("object_id", 2), ("name", "LFS2"), ("edge", 5), ("load_case", 1), ("p1", -400.0), ("p2", -250.0),
        ("c_sys", 0), ("location", 1)]
    full = LFS(3, "LFS3", (QUAD, 3), LC, 1.0, 0.0, LFS.Direction.Y, LFS.Location.LENGTH, LFS.CSys.LOCAL,
               LFS.CDef.ABSOLUTE, 0.0, 2.0, LFS.Origin.FROM_END)
    assert (full.c_def, full.origin, full.position_x1, full.position_x2) == (
        LFS.CDef.ABSOLUTE, LFS.Origin.FROM_END, 0.0, 2.0)
    assert list(full._serialize()["LineForceSurface"].items())[2:] == [
        ("edge", [3, 3]), ("load_case", 1), ("p1", 1.0), ("p2", 0.0), ("direction", 1), ("c_sys", 1),
        ("location", 0), ("c_def", 0), ("position_x1", 0.0), ("position_x2", 2.0), ("origin", 1)]
    full.p2, full.direction = None, None
    assert full.distribution is LFS.Distribution.UNIFORM
    assert not {"p2", "direction"} & set(full._serialize()["LineForceSurface"])
    unset = LFS(4, "LFS4", (QUAD, 1), LC, 1.0, location=LFS.Location.PROJECTION)
    assert unset.c_sys is LFS.CSys.LOCAL and "c_sys" not in unset._serialize()["LineForceSurface"]
    for attr in ["plane", "load_case", "c_sys", "location", "distribution", "c_def", "position_x1", "position_x2",
                 "origin"]:
        with pytest.raises(AttributeError):
            setattr(full, attr, None)


def _leak_refused_member():
    try:
        o.LineForceSurface = stand_in(LFS, ("Location",))
        pytest.raises(LookupError, LFS, 1, "F", INTERNAL, LC, 1.0, c_sys=LFS.CSys.LOCAL)
        LFS(1, "F", INTERNAL, LC, 1.0)
    finally:
        o.LineForceSurface = LFS


LEAK_CASES = [
    _leak_refused_member,
    lambda: to_json(line_load()),
    lambda: to_json(LMB(1, "M", BEAM, LC, 1.0, 2.0, LMB.Direction.Z, LMB.CDef.ABSOLUTE, 0.0, 1.0)),
    lambda: (to_json(LMP(1, "M", (QUAD, 2), LC, 1.0, 2.0)), LMP(1, "M", INTERNAL, LC, 1.0).plane),
    lambda: [to_json(x) for x in (LFS(1, "F", (QUAD, 2), LC, 1.0, 2.0, LFS.Direction.Z),
                                  LFS(1, "F", INTERNAL, LC, 1.0))],
    lambda: [getattr(LFS(1, "F", (ROUND, 9), LC, 1.0), n) for n in
             ("plane", "c_sys", "location", "distribution", "c_def", "origin")],
    lambda: pytest.raises(ValueError, LMB, 1, "M", BEAM, LC, 1.0, None, None, LMB.CDef.ABSOLUTE),
    lambda: pytest.raises(ValueError, LMP, 1, "M", (QUAD, 7), LC, 1.0),
    lambda: pytest.raises(ValueError, LFS, 1, "F", (QUAD, 0), LC, 1.0),
    lambda: pytest.raises(ValueError, LFS, 1, "F", INTERNAL, LC, 1.0, c_sys=LFS.CSys.LOCAL),
    lambda: pytest.raises(IndexError, LMP, 1, "M", (QUAD,), LC, 1.0),
    lambda: pytest.raises(IndexError, LFS(1, "F", (ROUND,), LC, 1.0)._serialize),
    lambda: pytest.raises(TypeError, LMB, 1, "M", BEAM, LC),
    lambda: pytest.raises(TypeError, LFS, 1, "F", INTERNAL, LC, 1.0, select=None),
]
