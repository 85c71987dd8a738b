"""Result classes, strips, sections on planes, the project, mesh and solver
settings and concrete material updates."""
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

POINT = "Tuple[float, float, float]"
NINE_VALUES = ["thermal_expansion", "unit_mass", "wet_density", "e_modulus", "poisson", "g_modulus",
               "log_decrement", "specific_heat", "thermal_conductivity"]


class Ref:
    """A referenced model object: only its id matters here."""

    def __init__(self, object_id):
        self.object_id = object_id


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


SETTINGS_DOCS = {
    o.ProjectData: (
        "\n        Basic project data.\n\n"
        "        :param name: Project name (default: as defined in ESA model)\n"
        "        :param part: Project part name (default: as defined in ESA model)\n"
        "        :param description: Project description (default: as defined in ESA model)\n"
        "        :param author: Name of the author (default: as defined in ESA model)\n"
        "        :param date: Date of the last modification (default: as defined in ESA model)\n        "),
    o.MeshSetup: (
        " Mesh settings parameters.\n\n"
        "        :param average_1d: Average size of cables, tendons, elements on subsoil, nonlinear soil spring [m] "
        "(default: 1.0).\n"
        "        :param average_2d: Average size of 2d element/curved element [m] (default: 1.0).\n"
        "        :param division_2d_1d: Division for 2D-1D upgrade (default: 50).\n        "),
    o.SolverSetup: (
        "\n        Solver setup.\n\n"
        "        :param neglect_shear_force_deformation: Neglect shear force deformation (default: as defined in ESA "
        "model)\n"
        "        :param bending_theory: Bending theory of plate/shell analysis ('mindlin' | 'kirchhoff') (default: as "
        "defined in ESA model)\n"
        "        :param solver_type: Type of solver ('direct' | 'iterative') (default: as defined in ESA model)\n"
        "        :param number_of_sections: Number of sections on average member (default: as defined in ESA model)\n"
        "        :param reinforcement_coefficient: Coefficient for reinforcement (default: as defined in ESA model)\n"
        "        "),
}


@pytest.mark.parametrize("cls, signature, defaults, kwdefaults, doc", [
    (o.ResultClass, "(self, object_id: 'int', name: 'str', combinations: 'List[LoadCombination]', "
                    "nonlinear_combinations: 'List[NonLinearLoadCombination]')",
     None, None, notice("create_result_class")),
    (o.IntegrationStrip, "(self, object_id: 'int', name: 'str', plane: 'Plane', point_1: 'Tuple[float, float, float]', "
                         "point_2: 'Tuple[float, float, float]', width: 'float', "
                         "effective_width_geometry: '_EffectiveWidthGeometry' = "
                         "<_EffectiveWidthGeometry.CONSTANT_SYMMETRIC: 0>, "
                         "effective_width_definition: '_EffectiveWidthDefinition' = <_EffectiveWidthDefinition.WIDTH: 0>)",
     (o.IntegrationStrip._EffectiveWidthGeometry.CONSTANT_SYMMETRIC, o.IntegrationStrip._EffectiveWidthDefinition.WIDTH),
     None, notice("create_integration_strip")),
    (o.AveragingStrip, "(self, object_id: 'int', name: 'str', plane: 'Plane', strip_type: 'Type', "
                       "point_1: 'Tuple[float, float, float]', width: 'float', length: 'float', angle: 'float', "
                       "direction: 'Direction')",
     None, None, notice("create_averaging_strip")),
    (o.SectionOnPlane, "(self, object_id: 'int', name: 'str', point_1: 'Tuple[float, float, float]', "
                       "point_2: 'Tuple[float, float, float]', draw: \"'SectionOnPlane.Draw'\" = None, "
                       "direction_of_cut: 'Tuple[float, float, float]' = None)",
     (None, None), None, notice("create_section_on_plane")),
    (o.ProjectData, "(self, *, name: 'str' = None, part: 'str' = None, description: 'str' = None, "
                    "author: 'str' = None, date: 'str' = None)",
     None, dict.fromkeys(["name", "part", "description", "author", "date"]), SETTINGS_DOCS[o.ProjectData]),
    (o.MeshSetup, "(self, *, average_1d: 'float' = 1.0, average_2d: 'float' = 1.0, division_2d_1d: 'int' = 50)",
     None, {"average_1d": 1.0, "average_2d": 1.0, "division_2d_1d": 50}, SETTINGS_DOCS[o.MeshSetup]),
    (o.SolverSetup, "(self, *, neglect_shear_force_deformation: 'bool' = None, bending_theory: 'str' = None, "
                    "solver_type: 'str' = None, number_of_sections: 'float' = None, "
                    "reinforcement_coefficient: 'float' = None)",
     None, dict.fromkeys(["neglect_shear_force_deformation", "bending_theory", "solver_type", "number_of_sections",
                          "reinforcement_coefficient"]), SETTINGS_DOCS[o.SolverSetup]),
    (o.Concrete, "(self, object_id: 'int', name: 'str', part: 'ECPart', "
                 + ", ".join(f"{n}: 'float' = None" for n in NINE_VALUES) + ", *, fck: 'float' = None)",
     (None,) * 9, {"fck": None}, notice("update_concrete_material")),
])
def test_constructor_declarations(cls, signature, defaults, kwdefaults, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__defaults__ == defaults and init.__kwdefaults__ == kwdefaults
    assert init.__doc__ == doc
    assert "return" not in init.__annotations__
    assert list(init.__annotations__) == list(inspect.signature(init).parameters)[1:]
    assert init.__qualname__ == f"{cls.__name__}.__init__"
    assert cls.__bases__ == (o.StruvaObject,) and not inspect.isabstract(cls)
    assert cls.__doc__ is None
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    assert cls._serialize_properties.__doc__ is None
    if isinstance(kwdefaults, dict):
        assert list(kwdefaults) == list(init.__kwdefaults__)


def test_mesh_division_default_is_an_integer():
    assert type(o.MeshSetup.__init__.__kwdefaults__["division_2d_1d"]) is int


@pytest.mark.parametrize("cls, members", [
    (o.ResultClass, ["__init__", "combinations", "nonlinear_combinations", "_serialize_properties"]),
    (o.IntegrationStrip, ["_EffectiveWidthGeometry", "_EffectiveWidthDefinition", "__init__", "plane",
                          "_serialize_properties"]),
    (o.AveragingStrip, ["Type", "Direction", "__init__", "plane", "_serialize_properties"]),
    (o.SectionOnPlane, ["Draw", "__init__", "_serialize_properties"]),
    (o.ProjectData, ["__init__", "_serialize_properties"]),
    (o.MeshSetup, ["__init__", "_serialize_properties"]),
    (o.SolverSetup, ["__init__", "_serialize_properties"]),
    (o.Concrete, ["ECPart", "__init__", "ec_part", "_serialize_properties"]),
])
def test_members_in_definition_order(cls, members):
    assert [k for k in vars(cls) if k == "__init__" or not k.startswith(("__", "_abc"))] == members


@pytest.mark.parametrize("enum, members, annotation, doc", [
    (o.IntegrationStrip._EffectiveWidthGeometry, {"CONSTANT_SYMMETRIC": 0, "CONSTANT_ASYMMETRIC": 1},
     "'IntegrationStrip._EffectiveWidthGeometry'", None),
    (o.IntegrationStrip._EffectiveWidthDefinition, {"WIDTH": 0, "NUMBER_OF_THICKNESS": 1},
     "'IntegrationStrip._EffectiveWidthDefinition'", None),
    (o.AveragingStrip.Type, {"POINT": 1}, "'AveragingStrip.POINT'", None),
    (o.AveragingStrip.Direction, {"LONGITUDINAL": 0, "PERPENDICULAR": 1, "BOTH": 2, "NONE": 3},
     "'AveragingStrip.Direction'", None),
    (o.SectionOnPlane.Draw, {"UPRIGHT_TO_ELEMENT": 0, "ELEMENT_PLANE": 1, "X_DIRECTION": 2, "Y_DIRECTION": 3,
                             "Z_DIRECTION": 4}, "'SectionOnPlane.Draw'", None),
    (o.Concrete.ECPart, {"GENERAL": 0, "BRIDGES": 1}, "'Concrete.ECPart'",
     "\n        - **GENERAL** - concrete EN 1992-1-1\n        - **BRIDGES** - concrete EN 1992-2\n        "),
])
def test_enumerations(enum, members, annotation, doc):
    assert {m.name: m.value for m in enum} == members
    assert enum.__annotations__ == dict.fromkeys(members, annotation)
    assert enum.__doc__ == doc
    if enum is not o.AveragingStrip.Type:
        assert enum.__qualname__ == annotation.strip("'")
    assert enum.__module__ == "kelmora.external.struva.object"


def test_averaging_strip_type_has_no_member_zero():
    assert o.AveragingStrip.Type(1) is o.AveragingStrip.Type.POINT
    with pytest.raises(ValueError):
        o.AveragingStrip.Type(0)
    assert o.AveragingStrip.Type.__qualname__ == "AveragingStrip.Type"


@pytest.mark.parametrize("cls, prop, returns, make", [
    (o.ResultClass, "combinations", "List[LoadCombination]", lambda: o.ResultClass(1, "r", [Ref(1)], [])),
    (o.ResultClass, "nonlinear_combinations", "List[NonLinearLoadCombination]",
     lambda: o.ResultClass(1, "r", [Ref(1)], [])),
    (o.IntegrationStrip, "plane", "Plane", lambda: o.IntegrationStrip(1, "s", Ref(2), (0, 0, 0), (1, 0, 0), 0.5)),
    (o.AveragingStrip, "plane", "Plane",
     lambda: o.AveragingStrip(1, "a", Ref(2), o.AveragingStrip.Type.POINT, (0, 0, 0), 1, 2, 0, 0)),
    (o.Concrete, "ec_part", "'Concrete.ECPart'", lambda: o.Concrete(1, "C", o.Concrete.ECPart.GENERAL)),
])
def test_read_only_properties(cls, prop, returns, make):
    p = vars(cls)[prop]
    assert isinstance(p, property) and p.fset is None and p.__doc__ is None
    assert p.fget.__annotations__ == {"return": returns}
    with pytest.raises(AttributeError):
        setattr(make(), prop, None)


# ----- object forms -----------------------------------------------------------

PLANE = Ref(7)
LC1, LC2, NL1 = Ref(1), Ref(2), Ref(11)
IS, AS, SP, CC = o.IntegrationStrip, o.AveragingStrip, o.SectionOnPlane, o.Concrete


@pytest.mark.parametrize("make, expected", [
    (lambda: o.ResultClass(3, "R", [LC1, LC2], [NL1]),
     {"combinations": [1, 2], "nonlinear_combinations": [11]}),
    (lambda: o.ResultClass(3, "R", [], (NL1,)), {"nonlinear_combinations": [11]}),
    (lambda: o.ResultClass(3, "R", (LC2,), ()), {"combinations": [2]}),
    (lambda: o.ResultClass(3, "R", [LC1], [LC1]), {"combinations": [1], "nonlinear_combinations": [1]}),
    (lambda: IS(3, "R", PLANE, (0, 0, 0), (5.0, 0, 0), 1.5),
     {"effective_width_geometry": 0, "effective_width_definition": 0, "width": 1.5, "plane": 7,
      "point_1": [0, 0, 0], "point_2": [5.0, 0, 0]}),
    (lambda: IS(3, "R", PLANE, (0, 0, 0), (1, 1, 0), None, IS._EffectiveWidthGeometry.CONSTANT_ASYMMETRIC,
                effective_width_definition=IS._EffectiveWidthDefinition.NUMBER_OF_THICKNESS),
     {"effective_width_geometry": 1, "effective_width_definition": 1, "width": None, "plane": 7,
      "point_1": [0, 0, 0], "point_2": [1, 1, 0]}),
    (lambda: AS(3, "R", PLANE, AS.Type.POINT, (1, 2, 3), 0.5, 2.0, -30.0, AS.Direction.NONE),
     {"plane": 7, "type": 1, "point_1": [1, 2, 3], "width": 0.5, "length": 2.0, "angle": -30.0, "direction": 3}),
    (lambda: SP(3, "R", (0, 0, 0), (1, 0, 0)), {"point_1": [0, 0, 0], "point_2": [1, 0, 0]}),
    (lambda: SP(3, "R", (0, 0, 0), (1, 0, 0), SP.Draw.UPRIGHT_TO_ELEMENT, (0, 0, 0)),
     {"point_1": [0, 0, 0], "point_2": [1, 0, 0], "draw": 0, "direction_of_cut": [0, 0, 0]}),
    (lambda: SP(3, "R", (0, 0, 0), (1, 0, 0), direction_of_cut=(0, 1, 0)),
     {"point_1": [0, 0, 0], "point_2": [1, 0, 0], "direction_of_cut": [0, 1, 0]}),
    (lambda: CC(3, "R", CC.ECPart.BRIDGES), {"part": 1, **dict.fromkeys(NINE_VALUES), "fck": None}),
    (lambda: CC(3, "R", CC.ECPart.GENERAL, fck=30e6), {"part": 0, **dict.fromkeys(NINE_VALUES), "fck": 30e6}),
    (lambda: CC(3, "R", CC.ECPart.GENERAL, *range(1, 10)),
     {"part": 0, **dict(zip(NINE_VALUES, range(1, 10))), "fck": None}),
])
def test_object_forms(make, expected):
    obj = make()
    form = to_json(obj)
    assert form == {type(obj).__name__: {"object_id": 3, "name": "R", **expected}}
    assert list(form[type(obj).__name__]) == ["object_id", "name", *expected]


@pytest.mark.parametrize("make, expected", [
    (lambda: o.MeshSetup(), {"division_2d_1d": 50, "average_2d": 1.0, "average_1d": 1.0}),
    (lambda: o.MeshSetup(division_2d_1d=None, average_1d=2), {"division_2d_1d": None, "average_2d": 1.0,
                                                               "average_1d": 2}),
    (lambda: o.SolverSetup(), {}),
    (lambda: o.ProjectData(), {}),
    (lambda: o.ProjectData(name="P", date=""), {"name_": "P", "date": ""}),
    (lambda: o.ProjectData(date="1.1.2024", author="A", description="D", part="B", name="N"),
     {"name_": "N", "part": "B", "description": "D", "author": "A", "date": "1.1.2024"}),
    (lambda: o.SolverSetup(neglect_shear_force_deformation=False, bending_theory="", solver_type=False),
     {"neglect_shear_force_deformation": False, "bending_theory": "", "solver_type": False}),
    (lambda: o.SolverSetup(reinforcement_coefficient=1.2, number_of_sections=10, solver_type="iterative",
                           bending_theory="kirchhoff", neglect_shear_force_deformation=True),
     {"neglect_shear_force_deformation": True, "bending_theory": "kirchhoff", "solver_type": "iterative",
      "number_of_sections": 10, "reinforcement_coefficient": 1.2}),
    (lambda: o.SolverSetup(bending_theory="mindlin", solver_type="direct"),
     {"bending_theory": "mindlin", "solver_type": "direct"}),
])
def test_settings_forms(make, expected):
    obj = make()
    assert (obj.object_id, obj.name) == (1, "")
    form = obj._serialize()
    assert form == {type(obj).__name__: {"object_id": 1, "name": "", **expected}}
    assert list(form[type(obj).__name__]) == ["object_id", "name", *expected]
    assert type(form[type(obj).__name__].get("division_2d_1d", 0)) is type(expected.get("division_2d_1d", 0))


# ----- refused calls ----------------------------------------------------------

# A missing argument of a constructor without any defaults brings the interpreter down in the
# shared argument binding (it reads the absent defaults tuple); these run once that is mended.
BINDING_FAULT = ()
BENDING = "^'bending_theory' should be one of 'mindlin' \\| 'kirchhoff'$"
SOLVER = "^'solver_type' should be one of 'direct' \\| 'iterative'$"


@pytest.mark.parametrize("call, error, text", [
    (lambda: o.ResultClass(1, "r", [], []), ValueError,
     "^A result class should at least consist of 'combinations' or 'nonlinear_combinations'.$"),
    (lambda: o.ResultClass(1, "r", None, ()), ValueError, "^A result class should at least consist"),
    (lambda: o.ResultClass(1, "r", [LC1, LC1], [NL1, NL1]), ValueError,
     "^A result class can only consist of a unique set of load combinations.$"),
    (lambda: o.ResultClass(1, "r", [LC1], [NL1, LC2, NL1]), ValueError,
     "^A result class can only consist of a unique set of nonlinear load combinations.$"),
    (lambda: o.ResultClass(1, "r", None, [NL1]), TypeError, "has no len"),
    (lambda: o.ResultClass(1, "r", [[1]], []), TypeError, "unhashable"),
    pytest.param(lambda: o.ResultClass(1, "r", [LC1]), TypeError, "nonlinear_combinations", marks=BINDING_FAULT),
    pytest.param(lambda: o.AveragingStrip(1, "a", PLANE, AS.Type.POINT, (0, 0, 0), 1, 2, 3), TypeError,
                 "missing 1 required positional argument: 'direction'$", marks=BINDING_FAULT),
    (lambda: o.SolverSetup(bending_theory="Mindlin"), ValueError, BENDING),
    (lambda: o.SolverSetup(bending_theory="x", solver_type="y"), ValueError, BENDING),
    (lambda: o.SolverSetup(solver_type="Direct"), ValueError, SOLVER),
    (lambda: o.SolverSetup(solver_type=True), ValueError, SOLVER),
    (lambda: o.SolverSetup(bending_theory=1), ValueError, BENDING),
    (lambda: o.MeshSetup(1.0), TypeError, "positional argument"),
    (lambda: o.ProjectData("P"), TypeError, "positional argument"),
    (lambda: o.SolverSetup(None), TypeError, "positional argument"),
    (lambda: o.ProjectData(nam="P"), TypeError, "unexpected keyword argument 'nam'"),
    (lambda: o.Concrete(1, "C", CC.ECPart.GENERAL, *range(10)), TypeError, "positional argument"),
])
def test_refused_calls(call, error, text):
    with pytest.raises(error, match=text):
        call()


@pytest.mark.parametrize("make", [
    lambda: IS(1, "s", PLANE, (0, 0, 0), (1, 0, 0), 1.0, None),
    lambda: IS(1, "s", None, (0, 0, 0), (1, 0, 0), 1.0),
    lambda: AS(1, "a", PLANE, 1, (0, 0, 0), 1, 1, 0, AS.Direction.BOTH),
    lambda: AS(1, "a", PLANE, AS.Type.POINT, (0, 0, 0), 1, 1, 0, None),
    lambda: SP(1, "p", (0, 0, 0), (1, 0, 0), 2),
    lambda: CC(1, "C", 0),
    lambda: o.ResultClass(1, "r", [1], []),
])
def test_values_without_member_or_id_fail_when_written(make):
    obj = make()
    with pytest.raises(AttributeError):
        obj._serialize()


# ----- behaviour --------------------------------------------------------------

def test_result_class_keeps_the_callers_lists():
    combos, nonlinear = [LC1], []
    r = o.ResultClass(1, "r", combos, nonlinear)
    assert r._combinations is combos and r._nonlinear_combinations is nonlinear
    copy = r.combinations
    assert copy == [LC1] and copy is not combos
    copy.append(LC2)
    assert r.combinations == [LC1]
    nonlinear.append(NL1)
    combos.clear()
    assert r._serialize() == {"ResultClass": {"object_id": 1, "name": "r", "nonlinear_combinations": [11]}}
    nonlinear.clear()
    assert r._serialize() == {"ResultClass": {"object_id": 1, "name": "r"}}
    t = o.ResultClass(1, "r", (LC1, LC2), ())
    assert t._combinations == (LC1, LC2) and t.combinations == [LC1, LC2] and t.nonlinear_combinations == []


def test_stored_attributes_and_later_assignments():
    strip = IS(1, "s", PLANE, (0, 0, 0), (1, 0, 0), 1.0)
    assert strip.plane is PLANE and strip._effective_width_geometry is IS._EffectiveWidthGeometry.CONSTANT_SYMMETRIC
    assert strip._effective_width_definition is IS._EffectiveWidthDefinition.WIDTH
    assert IS.__init__.__defaults__ is IS.__init__.__defaults__
    strip.point_1, strip.width = (2, 2, 2), 3.0
    assert strip._serialize()["IntegrationStrip"]["point_1"] == (2, 2, 2)
    assert strip._serialize()["IntegrationStrip"]["width"] == 3.0

    avg = AS(1, "a", PLANE, AS.Type.POINT, (0, 0, 0), 1, 2, 3, AS.Direction.BOTH)
    assert (avg.plane, avg._type, avg.point_1, avg.width, avg.length, avg.angle, avg.direction) == (
        PLANE, AS.Type.POINT, (0, 0, 0), 1, 2, 3, AS.Direction.BOTH)
    assert not hasattr(avg, "strip_type")

    sec = SP(1, "p", (0, 0, 0), (1, 0, 0))
    assert (sec._draw, sec._direction_of_cut) == (None, None)

    c = CC(5, "C30/37", 7, fck=1)
    assert c.ec_part == 7 and c.fck == 1 and not hasattr(c, "part")
    c.part, c.e_modulus, c._part = 9, 33e9, CC.ECPart.BRIDGES
    assert c._serialize()["Concrete"]["e_modulus"] == 33e9 and c._serialize()["Concrete"]["part"] == 1

    p = o.ProjectData(name="P")
    assert (p.name, p.name_, p.object_id) == ("", "P", 1)
    s = o.SolverSetup(bending_theory="mindlin")
    s.bending_theory = "nonsense"  # not checked again
    assert s._serialize()["SolverSetup"] == {"object_id": 1, "name": "", "bending_theory": "nonsense"}
    m1, m2 = o.MeshSetup(), o.MeshSetup(average_2d=None)
    assert m1.object_id == m2.object_id == 1 and m2.average_2d is None


def test_settings_constructors_work_through_their_defining_class():
    class Mine(o.SolverSetup):
        pass

    m = Mine(solver_type="direct")
    assert m._serialize() == {"Mine": {"object_id": 1, "name": "", "solver_type": "direct"}}
    assert o.SolverSetup.__init__.__code__.co_kwonlyargcount == 5
    assert o.SolverSetup.__init__.__code__.co_argcount == 1


# ----- reference-leak cases -----------------------------------------------------

def _build_and_write():
    plane, lc, nl = Ref(1), Ref(2), Ref(3)
    objects = [
        o.ResultClass(1, "r", [lc], [nl]), o.ResultClass(1, "r", (), [nl]),
        IS(1, "s", plane, (0, 0, 0), (1, 0, 0), 1.0),
        IS(1, "s", plane, (0, 0, 0), (1, 0, 0), 1.0, IS._EffectiveWidthGeometry.CONSTANT_ASYMMETRIC),
        AS(1, "a", plane, AS.Type.POINT, (0, 0, 0), 1, 2, 3, AS.Direction.BOTH),
        SP(1, "p", (0, 0, 0), (1, 0, 0)), SP(1, "p", (0, 0, 0), (1, 0, 0), SP.Draw.Z_DIRECTION, (0, 1, 0)),
        o.ProjectData(name="P", date=""), o.MeshSetup(), o.MeshSetup(division_2d_1d=None),
        o.SolverSetup(), o.SolverSetup(bending_theory="mindlin", solver_type="iterative"),
        CC(1, "C", CC.ECPart.GENERAL, 1, 2, fck=3),
    ]
    for x in objects:
        x._serialize()
    objects[0].combinations, objects[0].nonlinear_combinations, objects[2].plane, objects[-1].ec_part
    IS.__init__.__defaults__, CC.__init__.__kwdefaults__


def _refused():
    lc = Ref(1)
    for call in (lambda: o.ResultClass(1, "r", [], []), lambda: o.ResultClass(1, "r", [lc, lc], []),
                 lambda: o.ResultClass(1, "r", [lc], [lc, lc]), lambda: o.ResultClass(1, "r", None, [lc]),
                 lambda: o.ResultClass(1, "r", [[1]], []),
                 lambda: o.SolverSetup(bending_theory="x"), lambda: o.SolverSetup(solver_type="y"),
                 lambda: o.MeshSetup(1), lambda: o.ProjectData(x=1), lambda: CC(1, "C", 0, *range(10)),
                 lambda: CC(1, "C", 0)._serialize(), lambda: SP(1, "p", 0, 0, 1)._serialize(),
                 lambda: AS.Type(0)):
        try:
            call()
        except (TypeError, ValueError, AttributeError):
            pass


LEAK_CASES = [_build_and_write, _refused]
