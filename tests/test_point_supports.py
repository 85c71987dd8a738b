"""Point supports in nodes and on beams, rigid arms and sections on beams."""
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

PS, PSL, RA, SB = o.PointSupport, o.PointSupportLine, o.RigidArm, o.SectionOnBeam
F, LF = PS.Freedom, PSL.Freedom


class Node:
    def __init__(self, object_id):
        self.object_id = object_id


class Beam(Node):
    pass


N1, N2, B7 = Node(1), Node(2), Beam(7)


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


def enum_doc(*lines):
    return "\n" + "".join(f"        - **{m}** - {t}\n" for m, t in lines) + "        "


FREEDOM_DOC = enum_doc(
    ("FREE", "The support is free in the specified direction. That is it imposes no constraint in the direction."),
    ("RIGID", "The support in fully rigid in the specified direction."),
    ("FLEXIBLE", "The support is flexible (elastic) in the specified direction. The user has to define the\n"
                 "          required stiffness of the support."))
CDEF_DOC = enum_doc(("ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"),
                    ("RELATIVE", "relative, where the coordinate must lie between 0 and 1"))
ORIGIN_DOC = enum_doc(("FROM_START", "position is measured from the beginning of the beam"),
                      ("FROM_END", "position is measured from the end of the beam"))

FR = "'PointSupportLine.Freedom'"

# ----- declarations -----------------------------------------------------------

DECLARATIONS = [
    (PS, ["Constraint", "Type", "Freedom", "CSys", "__init__", "node", "constraint", "_serialize_properties"],
     "create_point_support",
     "(self, object_id: 'int', name: 'str', node: 'Node', spring_type: 'Type', "
     "freedom: 'Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom]', "
     "stiffness: 'Tuple[float, float, float, float, float, float]', c_sys: 'CSys', default_size: 'float' = 0.2, "
     "angle: 'Tuple[float, float, float]' = None)",
     (0.2, None), {"node": "Node", "constraint": "'PointSupport.Constraint'"}),
    (PSL, ["Freedom", "CSys", "CDef", "Origin", "__init__", "_serialize_properties"],
     "create_point_support_on_beam",
     "(self, object_id: 'int', name: 'str', beam: 'Beam', "
     + ", ".join(f"{c}: \"{FR}\" = None, stiffness_{c}: 'float' = None" for c in ("x", "y", "z", "rx", "ry", "rz"))
     + ", default_size: 'float' = None, c_sys: \"'PointSupportLine.CSys'\" = None, "
       "c_def: \"'PointSupportLine.CDef'\" = None, position_x: 'float' = None, "
       "origin: \"'PointSupportLine.Origin'\" = None, repeat: 'int' = None, delta_x: 'float' = None)",
     (None,) * 19, {}),
    (RA, ["__init__", "master_node", "slave_node", "_serialize_properties"], "create_rigid_arm",
     "(self, object_id: 'int', name: 'str', master_node: 'Node', slave_node: 'Node', hinge_on_master: 'bool', "
     "hinge_on_slave: 'bool')", None, {"master_node": "Node", "slave_node": "Node"}),
    (SB, ["CDef", "Origin", "__init__", "beam", "_serialize_properties"], "create_section_on_beam",
     "(self, object_id: 'int', name: 'str', beam: 'Beam', c_def: 'CDef', position_x: 'float', origin: 'Origin', "
     "repeat: 'int', delta_x: 'float')", None, {"beam": "Beam"}),
]


@pytest.mark.parametrize("cls, members, method, signature, defaults, props", DECLARATIONS,
                         ids=[d[0].__name__ for d in DECLARATIONS])
def test_declarations(cls, members, method, signature, defaults, props):
    assert cls.__bases__ == (o.StruvaObject,) and cls.__module__ == "kelmora.external.struva.object"
    assert cls.__doc__ is None and not cls.__abstractmethods__
    assert [k for k in vars(cls) if not k.startswith(("__", "_abc")) or k == "__init__"] == members
    init = cls.__init__
    assert init.__qualname__ == f"{cls.__name__}.__init__" and init.__doc__ == notice(method)
    assert str(inspect.signature(init)) == signature
    assert init.__defaults__ == defaults and init.__kwdefaults__ is None
    assert "return" not in init.__annotations__
    assert list(init.__annotations__) == list(inspect.signature(init).parameters)[1:]
    for name, returns in props.items():
        p = vars(cls)[name]
        assert isinstance(p, property) and p.fset is None and p.__doc__ is None
        assert p.fget.__annotations__ == {"return": returns} and p.fget.__qualname__ == f"{cls.__name__}.{name}"
    writer = cls._serialize_properties
    assert writer.__annotations__ == {"return": "dict"} and writer.__doc__ is None
    assert not getattr(writer, "__isabstractmethod__", False)


ENUMS = [
    (PS.Constraint, {"FIXED": 0, "HINGED": 1, "SLIDING": 2, "CUSTOM": 3}, None),
    (PS.Type, {"STANDARD": 0, "PAD_FOUNDATION": 1, "COLUMN": 2}, None),
    (PS.Freedom, {"FREE": 0, "RIGID": 1, "FLEXIBLE": 2}, FREEDOM_DOC),
    (PS.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (PSL.Freedom, {"FREE": 0, "RIGID": 1, "FLEXIBLE": 2}, FREEDOM_DOC),
    (PSL.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (PSL.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, CDEF_DOC),
    (PSL.Origin, {"FROM_START": 0, "FROM_END": 1}, ORIGIN_DOC),
    (SB.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, CDEF_DOC),
    (SB.Origin, {"FROM_START": 0, "FROM_END": 1}, ORIGIN_DOC),
]


@pytest.mark.parametrize("enum, members, doc", ENUMS, ids=lambda v: getattr(v, "__qualname__", ""))
def test_enumerations(enum, members, doc):
    import enum as std_enum
    assert issubclass(enum, std_enum.Enum) and enum.__qualname__.split(".")[0] in {c.__name__ for c in (PS, PSL, SB)}
    assert {m.name: m.value for m in enum} == members
    assert enum.__annotations__ == dict.fromkeys(members, f"'{enum.__qualname__}'")
    if doc is None:
        assert "**" not in (enum.__doc__ or "")
    else:
        assert enum.__doc__ == doc
    with pytest.raises(ValueError):
        enum(99)


def test_enumerations_are_distinct_classes():
    assert PS.Freedom is not PSL.Freedom
    assert PSL.CDef is not SB.CDef and PS.Freedom.RIGID != PSL.Freedom.RIGID and PS.Freedom.RIGID != 1
    assert PS.Constraint(3) is PS.Constraint.CUSTOM and PS.Type(1) is PS.Type.PAD_FOUNDATION
    for bad in (lambda: PS.Type(3), lambda: PSL.Freedom(3)):
        with pytest.raises(ValueError):
            bad()
    if hasattr(o, "LineSupport"):
        assert not issubclass(PSL, o.LineSupport) and PSL.Freedom is not o.LineSupport.Freedom
    for missing in ("freedom", "stiffness", "beam"):
        with pytest.raises(AttributeError):
            getattr(PSL, missing)


# ----- construction, stored state and properties -------------------------------

def point_support(**kw):
    args = dict(object_id=1, name="S1", node=N1, spring_type=PS.Type.STANDARD, freedom=(F.RIGID,) * 6,
                stiffness=(0.0,) * 6, c_sys=PS.CSys.GLOBAL)
    return PS(**{**args, **kw})


def test_point_support_state():
    freedom, stiffness = [F.RIGID] * 6, (1.0, 2.0, 3.0, 4.0, 5.0, 6.0)
    s = PS(4, "S", N1, PS.Type.COLUMN, freedom, stiffness, PS.CSys.LOCAL)
    assert list(vars(s).items()) == [
        ("_object_id", 4), ("_name", "S"), ("_node", N1), ("spring_type", PS.Type.COLUMN), ("freedom", freedom),
        ("stiffness", stiffness), ("default_size", 0.2), ("c_sys", PS.CSys.LOCAL), ("_angle", None)]
    assert s.freedom is freedom and type(s.default_size) is float
    assert s.node is N1 and s.constraint is PS.Constraint.CUSTOM
    for prop in ("node", "constraint", "object_id", "name"):
        with pytest.raises(AttributeError):
            setattr(s, prop, None)
    s2 = PS(4, "S", N1, PS.Type.COLUMN, freedom, stiffness, PS.CSys.LOCAL, None, (1, 2, 3))
    assert (s2.default_size, s2._angle) == (None, (1, 2, 3))


def test_point_support_line_state():
    values = dict(beam=B7, x=LF.FREE, stiffness_x=1, y=LF.RIGID, stiffness_y=2, z=LF.FLEXIBLE, stiffness_z=3,
                  rx=None, stiffness_rx=4, ry=LF.FREE, stiffness_ry=5, rz=LF.FLEXIBLE, stiffness_rz=0,
                  default_size=0.3, c_sys=PSL.CSys.LOCAL, c_def=PSL.CDef.RELATIVE, position_x=0.5,
                  origin=PSL.Origin.FROM_END, repeat=3, delta_x=0.1)
    s = PSL(9, "P", *values.values())
    order = ["beam", "x", "y", "z", "rx", "ry", "rz", "stiffness_x", "stiffness_y", "stiffness_z", "stiffness_rx",
             "stiffness_ry", "stiffness_rz", "default_size", "c_sys", "c_def", "position_x", "origin", "repeat",
             "delta_x"]
    assert list(vars(s).items()) == [("_object_id", 9), ("_name", "P")] + [(f"_{k}", values[k]) for k in order]
    assert list(vars(PSL(1, "n", B7)).values())[2:] == [B7] + [None] * 19


def test_rigid_arm_and_section_state():
    arm = RA(12, None, N1, N2, True, False)
    assert (arm.name, arm.master_node, arm.slave_node) == ("N12", N1, N2)
    assert list(vars(arm)) == ["_object_id", "_name", "_master_node", "_slave_node", "hinge_on_master",
                               "hinge_on_slave"]
    assert RA(3, "", N1, N1, 0, 0).name == "" and RA(-1.5, None, N1, N1, 0, 0).name == "N-1.5"
    sec = SB(2, "C", B7, SB.CDef.ABSOLUTE, 1.5, SB.Origin.FROM_START, 1, None)
    assert sec.beam is B7
    assert list(vars(sec)) == ["_object_id", "_name", "_beam", "c_def", "position_x", "origin", "repeat", "delta_x"]
    for obj, prop in ((arm, "master_node"), (arm, "slave_node"), (sec, "beam")):
        with pytest.raises(AttributeError):
            setattr(obj, prop, N2)


# ----- object forms --------------------------------------------------------------

FORMS = [
    ("point support defaults", lambda: point_support(),
     {"PointSupport": {"object_id": 1, "name": "S1", "node": 1, "constraint": 3, "spring_type": 0,
                       "freedom": [1] * 6, "stiffness": [0.0] * 6, "default_size": 0.2, "c_sys": 0}}),
    ("point support list freedom, angle", lambda: point_support(
        freedom=[F.RIGID, F.RIGID, F.RIGID, F.FREE, F.FREE, F.FLEXIBLE], stiffness=[None] * 6,
        spring_type=PS.Type.PAD_FOUNDATION, c_sys=PS.CSys.LOCAL, default_size=None, angle=(0.0, 0.0, 0.0)),
     {"PointSupport": {"object_id": 1, "name": "S1", "node": 1, "constraint": 3, "spring_type": 1,
                       "freedom": [1, 1, 1, 0, 0, 2], "stiffness": [None] * 6, "default_size": None, "c_sys": 1,
                       "angle": [0.0, 0.0, 0.0]}}),
    ("point support other freedom length", lambda: point_support(freedom=iter([F.FREE, F.FLEXIBLE]), angle=0),
     {"PointSupport": {"object_id": 1, "name": "S1", "node": 1, "constraint": 3, "spring_type": 0,
                       "freedom": [0, 2], "stiffness": [0.0] * 6, "default_size": 0.2, "c_sys": 0}}),
    ("beam support only beam", lambda: PSL(1, "P1", B7), {"PointSupportLine": {"object_id": 1, "name": "P1", "beam": 7}}),
    ("beam support z flexible", lambda: PSL(2, "P2", B7, z=LF.FLEXIBLE, stiffness_z=500.0),
     {"PointSupportLine": {"object_id": 2, "name": "P2", "beam": 7, "freedom": [None, None, 2, None, None, None],
                           "stiffness": [None, None, 500.0, None, None, None]}}),
    ("beam support stiffness only", lambda: PSL(3, "P3", B7, stiffness_rz=0),
     {"PointSupportLine": {"object_id": 3, "name": "P3", "beam": 7, "stiffness": [None] * 5 + [0]}}),
    ("beam support all free, all options", lambda: PSL(
        4, "", B7, LF.FREE, 0, LF.FREE, 0, LF.FREE, 0, LF.FREE, 0, LF.FREE, 0, LF.FREE, 0, 0.0, PSL.CSys.LOCAL,
        PSL.CDef.RELATIVE, 0, PSL.Origin.FROM_END, 2, 0),
     {"PointSupportLine": {"object_id": 4, "name": "", "beam": 7, "freedom": [0] * 6, "stiffness": [0] * 6,
                           "default_size": 0.0, "c_sys": 1, "c_def": 1, "position_x": 0, "origin": 1, "repeat": 2,
                           "delta_x": 0}}),
    ("beam support delta without repeat", lambda: PSL(5, "P5", B7, x=LF.RIGID, delta_x=0.5, repeat=1),
     {"PointSupportLine": {"object_id": 5, "name": "P5", "beam": 7, "freedom": [1] + [None] * 5, "repeat": 1,
                           "delta_x": 0.5}}),
    ("rigid arm", lambda: RA(3, None, N1, N2, False, None),
     {"RigidArm": {"object_id": 3, "name": "N3", "master_node": 1, "slave_node": 2, "hinge_on_master": False,
                   "hinge_on_slave": None}}),
    ("section", lambda: SB(4, "C", B7, SB.CDef.RELATIVE, 0, SB.Origin.FROM_END, 0, None),
     {"SectionOnBeam": {"object_id": 4, "name": "C", "beam": 7, "c_def": 1, "position_x": 0, "origin": 1,
                        "repeat": 0, "delta_x": None}}),
]


@pytest.mark.parametrize("make, expected", [f[1:] for f in FORMS], ids=[f[0] for f in FORMS])
def test_object_forms(make, expected):
    obj = make()
    assert to_json(obj) == expected
    first, second = obj._serialize(), obj._serialize()
    assert first == second and first is not second
    assert list(first[type(obj).__name__]) == list(expected[type(obj).__name__])


def test_point_support_writer_values():
    freedom = [F.RIGID] * 6
    s = point_support(freedom=freedom, angle=())
    props = s._serialize_properties()
    assert type(props["freedom"]) is tuple and "angle" not in props
    assert props["stiffness"] is s.stiffness
    s.c_sys, s.default_size, s._angle = PS.CSys.LOCAL, 1, [5]
    assert s._serialize_properties()["c_sys"] == 1 and s._serialize_properties()["angle"] == [5]


# ----- refusals ------------------------------------------------------------------

REFUSED = [
    (lambda: PSL(1, "P", B7, x=LF.FLEXIBLE, y=LF.FLEXIBLE), ValueError, "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, y=LF.FLEXIBLE, stiffness_y=None), ValueError, "stiffness_y must be defined when y = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, z=LF.FLEXIBLE), ValueError, "stiffness_z must be defined when z = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, rx=LF.FLEXIBLE), ValueError, "stiffness_rx must be defined when rx = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, ry=LF.FLEXIBLE), ValueError, "stiffness_ry must be defined when ry = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, rz=LF.FLEXIBLE, repeat=0), ValueError, "stiffness_rz must be defined when rz = Freedom.FLEXIBLE"),
    (lambda: PSL(1, "P", B7, repeat=0), ValueError, "repeat must be higher than 0"),
    (lambda: PSL(1, "P", B7, repeat=-1, delta_x=1), ValueError, "repeat must be higher than 0"),
    (lambda: PSL(1, "P", B7, repeat=2), ValueError, "delta_x must be defined when repeat is higher than 1"),
    (lambda: PSL(1, "P", B7, repeat=1.5), ValueError, "delta_x must be defined when repeat is higher than 1"),
    (lambda: PSL(1, "P", B7, repeat="2"), TypeError, "'<' not supported between instances of 'str' and 'int'"),
    (lambda: PS(1, "S", N1, 0, (), (), 0, 0.2, None, 1), TypeError,
     "PointSupport.__init__() takes from 8 to 10 positional arguments but 11 were given"),
    (lambda: PS(1, "S", N1, 0, (), ()), TypeError, "PointSupport.__init__() missing 1 required positional argument: 'c_sys'"),
    (lambda: PSL(1, "P"), TypeError, "PointSupportLine.__init__() missing 1 required positional argument: 'beam'"),
    (lambda: PSL(1, "P", B7, 1, x=1), TypeError, "PointSupportLine.__init__() got multiple values for argument 'x'"),
    (lambda: PSL(1, "P", B7, freedom=1), TypeError, "PointSupportLine.__init__() got an unexpected keyword argument 'freedom'"),
    (lambda: RA(1, "A", N1, N2, True, True, 1), TypeError,
     "RigidArm.__init__() takes 7 positional arguments but 8 were given"),
]


@pytest.mark.parametrize("call, exc, message", REFUSED)
def test_refused_calls(call, exc, message):
    with pytest.raises(exc) as err:
        call()
    assert str(err.value) == message


def test_accepted_combinations():
    PSL(1, "P", B7, x=LF.FLEXIBLE, stiffness_x=0)
    PSL(1, "P", B7, x=LF.RIGID)
    PSL(1, "P", B7, x=2)                 # an integer is no member: no stiffness asked for
    PSL(1, "P", B7, repeat=1)
    PSL(1, "P", B7, repeat=2, delta_x=0)
    point_support(freedom=[F.FLEXIBLE] * 6, stiffness=[None] * 6)
    SB(1, "C", B7, SB.CDef.ABSOLUTE, 0, SB.Origin.FROM_START, 3, None)


def test_checks_run_after_the_base_constructor():
    s = PSL.__new__(PSL)
    with pytest.raises(ValueError):
        s.__init__(8, "P", B7, repeat=0)
    assert vars(s) == {"_object_id": 8, "_name": "P"}


WRITE_FAILURES = [
    (lambda: point_support(node=None), AttributeError),
    (lambda: point_support(spring_type=None), AttributeError),
    (lambda: point_support(c_sys=0), AttributeError),
    (lambda: point_support(freedom=(F.FREE, None)), AttributeError),
    (lambda: point_support(freedom=5), TypeError),
    (lambda: PSL(1, "P", None), AttributeError),
    (lambda: PSL(1, "P", B7, x=2), AttributeError),
    (lambda: PSL(1, "P", B7, origin=0), AttributeError),
    (lambda: RA(1, "A", N1, None, 0, 0), AttributeError),
    (lambda: SB(1, "C", B7, None, 0, SB.Origin.FROM_START, 1, 1), AttributeError),
]


@pytest.mark.parametrize("make, exc", WRITE_FAILURES)
def test_writer_failures(make, exc):
    obj = make()
    before = dict(vars(obj))
    with pytest.raises(exc):
        obj._serialize()
    assert vars(obj) == before


# Calls with fewer positional arguments than a def without defaults has parameters.
FEWER_POSITIONAL = [
    ("RA(object_id=5, name=None, master_node=N1, slave_node=N2, hinge_on_master=1, hinge_on_slave=1).name", "N5"),
    ("SB(1, 'C', B7, SB.CDef.ABSOLUTE, 0, SB.Origin.FROM_START, delta_x=None, repeat=1).beam.object_id", 7),
    ("RA(1, 'A', N1, N2, True)",
     "RigidArm.__init__() missing 1 required positional argument: 'hinge_on_slave'"),
    ("SB(1, 'C', B7)",
     "SectionOnBeam.__init__() missing 5 required positional arguments: 'c_def', 'position_x', 'origin', 'repeat', "
     "and 'delta_x'"),
]


@pytest.mark.parametrize("code, expected", FEWER_POSITIONAL)
def test_calls_with_fewer_positional_arguments(code, expected):
    if isinstance(expected, str) and "missing" in expected:
        with pytest.raises(TypeError) as err:
            eval(code)
        assert str(err.value) == expected
    else:
        assert eval(code) == expected


# ----- reference-leak cases ------------------------------------------------------

def _leak_point_supports():
    point_support(angle=(1.0, 2.0, 3.0))._serialize()
    PSL(2, "P", B7, z=LF.FLEXIBLE, stiffness_z=5.0, c_def=PSL.CDef.ABSOLUTE, position_x=1, repeat=2,
        delta_x=0.5)._serialize()
    for bad in (lambda: PSL(1, "P", B7, rx=LF.FLEXIBLE), lambda: PSL(1, "P", B7, repeat=3),
                lambda: PSL(1, "P", B7, repeat="x"), lambda: point_support(freedom=5)._serialize(),
                lambda: PSL(1, "P", B7, x=1)._serialize(), lambda: PS(1)):
        try:
            bad()
        except (ValueError, TypeError, AttributeError):
            pass


def _leak_arms_and_sections():
    RA(7, None, N1, N2, True, False)._serialize()
    SB(1, "C", B7, SB.CDef.RELATIVE, 0.5, SB.Origin.FROM_END, 2, 0.1)._serialize()
    for bad in (lambda: RA(1, "A", N1, None, 0, 0)._serialize(), lambda: RA(1, 2, 3, 4, 5, 6, 7)):
        try:
            bad()
        except (TypeError, AttributeError):
            pass


LEAK_CASES = [_leak_point_supports, _leak_arms_and_sections]


@pytest.mark.parametrize("cls", [PS, o.LineSupport])
def test_constraint_is_read_through_the_class_attribute(cls):
    import enum

    class Own(enum.Enum):
        CUSTOM = 9

    class Holder:
        Constraint = Own

    assert cls.constraint.fget(Holder()) is Own.CUSTOM
    with pytest.raises(AttributeError, match="'str' object has no attribute 'Constraint'"):
        cls.constraint.fget("node")
