"""Load groups, load cases and load combinations."""
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

G = o.LoadGroup
LO, RO, LT = G.LoadOption, G.RelationOption, G.LoadTypeOption
C = o.LoadCase
PT, VT, SP, DU, DI = C.PermanentLoadType, C.VariableLoadType, C.Specification, C.Duration, C.Direction


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


def group():
    return G(4, "G", LO.PERMANENT)


class Ref:
    def __init__(self, object_id):
        self.object_id = object_id


# ----- declarations -------------------------------------------------------------

@pytest.mark.parametrize("fn, signature, annotations, defaults, kwdefaults, doc", [
    (G.__init__, "(self, object_id, name, load_option, relation=None, load_type=None)",
     ["int", "str", "LoadOption", "RelationOption", "LoadTypeOption"], (None, None), None, notice("create_load_group")),
    (C.__init__, "(self, object_id, name, description, action_type, load_group)",
     ["int", "str", "str", "ActionType", "LoadGroup"], None, None, None),
    (o.PermanentLoadCase.__init__,
     "(self, object_id, name, description, load_group, load_type, direction=None, primary_effect=None)",
     ["int", "str", "str", "LoadGroup", "LoadCase.PermanentLoadType", "LoadCase.Direction", "LoadCase"],
     (None, None), None, notice("create_permanent_load_case")),
    (o.VariableLoadCase.__init__,
     "(self, object_id, name, description, load_group, load_type, specification=None, duration=None, "
     "primary_effect=None, master=None)",
     ["int", "str", "str", "LoadGroup", "LoadCase.VariableLoadType", "LoadCase.Specification", "LoadCase.Duration",
      "LoadCase", "str"], (None,) * 4, None, notice("create_variable_load_case")),
    (o.LoadCombination.__init__, "(self, object_id, name, combination_type, load_cases, *, description=None)",
     ["int", "str", "Type", "Dict[LoadCase, float]", "str"], None, {"description": None},
     notice("create_load_combination")),
    (o.NonLinearLoadCombination.__init__,
     "(self, object_id, name, combination_type, load_cases, *, description=None)",
     ["int", "str", "Type", "Dict[LoadCase, float]", "str"], None, {"description": None},
     "\n        Do not use this __init__ directly, but create the object by\n"
     "         :meth:`~.struva.Model.create_nonlinear_load_combination`\n        "),
])
def test_constructors(fn, signature, annotations, defaults, kwdefaults, doc):
    sig = inspect.signature(fn)
    bare = sig.replace(parameters=[p.replace(annotation=p.empty) for p in sig.parameters.values()])
    assert str(bare) == signature
    params = list(sig.parameters)[1:]
    assert fn.__annotations__ == dict(zip(params, annotations))
    assert list(fn.__annotations__) == params
    assert fn.__defaults__ == defaults and fn.__kwdefaults__ == kwdefaults
    assert fn.__doc__ == doc


@pytest.mark.parametrize("cls, members", [
    (G, [("relation", "Optional['LoadGroup.RelationOption']"), ("load_type", "Optional['LoadGroup.LoadTypeOption']"),
         ("_serialize_properties", "dict")]),
    (C, [("load_group", "LoadGroup"),
         ("load_type", "Union['LoadCase.PermanentLoadType', 'LoadCase.VariableLoadType']"),
         ("direction", "Optional['LoadCase.Direction']"), ("specification", "Optional['LoadCase.Specification']"),
         ("duration", "Optional['LoadCase.Duration']"), ("master", "Optional[str]"),
         ("primary_effect", "Optional['LoadCase']")]),
    (o.PermanentLoadCase, [("load_type", "LoadCase.PermanentLoadType"), ("direction", "Optional[LoadCase.Direction]"),
                           ("specification", "None"), ("duration", "None"), ("master", "None"),
                           ("primary_effect", "Optional['LoadCase']"), ("_serialize_properties", "dict")]),
    (o.VariableLoadCase, [("load_type", "LoadCase.VariableLoadType"), ("master", "Optional[str]"),
                          ("specification", "Optional[LoadCase.Specification]"),
                          ("duration", "Optional[LoadCase.Duration]"), ("direction", "None"),
                          ("primary_effect", "Optional['LoadCase']"), ("_serialize_properties", "dict")]),
    (o.LoadCombination, [("load_cases", "Dict[LoadCase, float]"), ("_serialize_properties", "dict")]),
    (o.NonLinearLoadCombination, [("load_cases", "Dict[LoadCase, float]"), ("_serialize_properties", "dict")]),
])
def test_members_in_order(cls, members):
    own = [k for k in vars(cls) if k != "_abc_impl" and (not k.startswith("__") or k == "__init__")]
    enums = [k for k in own if isinstance(vars(cls)[k], type)]
    assert own == enums + ["__init__"] + [name for name, _ in members]
    for name, returns in members:
        member = vars(cls)[name]
        fn = member.fget if isinstance(member, property) else member
        assert isinstance(member, property) == (name != "_serialize_properties")
        assert fn.__annotations__ == {"return": returns} and fn.__doc__ is None
        assert fn.__qualname__ == f"{cls.__name__}.{name}"
        assert getattr(member, "fset", None) is None


def test_abstractness():
    assert C.__doc__ == " Abstract base class of all load cases. "
    assert C.__abstractmethods__ == {"__init__", "load_type", "direction", "specification", "duration", "master",
                                     "primary_effect", "_serialize_properties"}
    assert C.__init__.__isabstractmethod__ and C.direction.fget.__isabstractmethod__
    assert not hasattr(C.load_group.fget, "__isabstractmethod__")
    with pytest.raises(TypeError, match="abstract"):
        C(1, "c", "d", C.ActionType.PERMANENT, group())
    assert C.duration.fget(None) is None
    for cls in (G, o.PermanentLoadCase, o.VariableLoadCase, o.LoadCombination, o.NonLinearLoadCombination):
        assert cls.__abstractmethods__ == frozenset() and cls.__doc__ is None
    assert o.PermanentLoadCase.__bases__ == o.VariableLoadCase.__bases__ == (C,)
    assert G.__bases__ == o.LoadCombination.__bases__ == o.NonLinearLoadCombination.__bases__ == (o.StruvaObject,)


@pytest.mark.parametrize("enum, members, doc", [
    (LO, {"PERMANENT": 0, "VARIABLE": 1, "ACCIDENTAL": 2, "SEISMIC": 3}, None),
    (RO, {"STANDARD": 0, "EXCLUSIVE": 1, "TOGETHER": 2}, None),
    (LT, {"CAT_A": 0, "CAT_B": 1, "CAT_C": 2, "CAT_D": 3, "CAT_E": 4, "CAT_F": 5, "CAT_G": 6, "CAT_H": 7, "SNOW": 8,
          "WIND": 11, "TEMPERATURE": 12, "RAIN_WATER": 20, "CONSTRUCTION_LOADS": 21},
     ["Domestic", "Offices", "Congregation", "Shopping", "Storage", "Vehicle <30kN", "Vehicle >30kN", "Roofs", "Snow",
      "Wind", "Temperature", "Rain water", "Construction loads"]),
    (C.ActionType, {"PERMANENT": 0, "VARIABLE": 1}, None),
    (PT, {"SELF_WEIGHT": 0, "STANDARD": 1, "PRIMARY_EFFECT": 2}, None),
    (VT, {"STATIC": 0, "PRIMARY_EFFECT": 1}, None),
    (SP, {"STANDARD": 100, "TEMPERATURE": 101, "STATIC_WIND": 102, "EARTHQUAKE": 103, "SNOW": 104}, None),
    (DU, {"LONG": 0, "MEDIUM": 1, "SHORT": 2, "INSTANTANEOUS": 3}, None),
    (DI, {"NEG_Z": 0, "POS_Z": 1, "NEG_Y": 2, "POS_Y": 3, "NEG_X": 4, "POS_X": 5},
     ["-Z", "+Z", "-Y", "+Y", "-X", "+X"]),
    (o.LoadCombination.Type, dict(zip(
        ["ENVELOPE_ULTIMATE", "ENVELOPE_SERVICEABILITY", "LINEAR_ULTIMATE", "LINEAR_SERVICEABILITY", "EN_ULS_SET_B",
         "EN_ACC_ONE", "EN_ACC_TWO", "EN_SEISMIC", "EN_SLS_CHAR", "EN_SLS_FREQ", "EN_SLS_QUASI", "EN_ULS_SET_C"],
        range(12))),
     ["Envelope - ultimate", "Envelope - serviceability", "Linear - ultimate", "Linear - serviceability",
      "EN-ULS (STR/GEO) Set B", "EN-Accidental 1", "EN-Accidental 2", "EN-Seismic", "EN-SLS Characteristic",
      "EN-SLS Frequent", "EN-SLS Quasi-permanent", "EN-ULS (STR/GEO) Set C"]),
    (o.NonLinearLoadCombination.Type, {"ULTIMATE": 0, "SERVICEABILITY": 1}, None),
])
def test_enumerations(enum, members, doc):
    assert {m.name: m.value for m in enum} == members and list(enum.__members__) == list(members)
    qualname = enum.__qualname__
    assert qualname.split(".")[1] == enum.__name__
    assert enum.__annotations__ == dict.fromkeys(members, f"'{qualname}'")
    if doc is None:
        assert enum.__doc__ is None
    else:
        assert enum.__doc__ == "\n" + "".join(f"        - **{m}** - {d}\n" for m, d in zip(members, doc)) + " " * 8
    with pytest.raises(ValueError):
        enum(max(members.values()) + 1)


def test_enumeration_gaps_and_identity():
    for v in (9, 10, *range(13, 20)):
        with pytest.raises(ValueError):
            LT(v)
    with pytest.raises(ValueError):
        SP(0)
    assert o.LoadCombination.Type.ENVELOPE_ULTIMATE != o.NonLinearLoadCombination.Type.ULTIMATE
    assert DI is not o.LoadCase.ActionType and not hasattr(DI, "X")


# ----- behaviour --------------------------------------------------------------------

@pytest.mark.parametrize("call, message", [
    (lambda: G(1, "g", LO.VARIABLE), "Relation type 'None' is not a valid option'"),
    (lambda: G(1, "g", LO.VARIABLE, "x", "y"), "Relation type 'x' is not a valid option'"),
    (lambda: G(1, "g", LO.VARIABLE, RO.STANDARD), "Load type 'None' is not a valid option'"),
    (lambda: G(1, "g", LO.VARIABLE, RO.STANDARD, 9), "Load type '9' is not a valid option'"),
    (lambda: G(1, "g", LO.SEISMIC, RO.STANDARD),
     "Relation type 'RelationOption.STANDARD' is not valid in combination with load type 'seismic'"),
    (lambda: G(1, "g", LO.SEISMIC), "Relation type 'None' is not valid in combination with load type 'seismic'"),
    (lambda: G(1, "g", LO.SEISMIC, 1), "Relation type '1' is not valid in combination with load type 'seismic'"),
    (lambda: G(1, "g", None), "Load option 'None' is currently not implemented"),
    (lambda: G(1, "g", 0), "Load option '0' is currently not implemented"),
    (lambda: G(1, "g", C.ActionType.PERMANENT), "Load option 'ActionType.PERMANENT' is currently not implemented"),
    (lambda: o.PermanentLoadCase(1, "c", "d", group(), PT.PRIMARY_EFFECT, DI.POS_X),
     "Primary effect must be a valid load case'"),
    (lambda: o.VariableLoadCase(1, "c", "d", group(), VT.PRIMARY_EFFECT, SP.STANDARD),
     "Primary effect must be a valid load case'"),
    (lambda: o.VariableLoadCase(1, "c", "d", group(), VT.STATIC, None, DU.LONG),
     "Specification 'None' is not a valid option'"),
    (lambda: o.VariableLoadCase(1, "c", "d", group(), None), "Specification 'None' is not a valid option'"),
    (lambda: o.VariableLoadCase(1, "c", "d", group(), VT.STATIC, SP.STANDARD),
     "Duration 'None' is not a valid option'"),
    (lambda: o.VariableLoadCase(1, "c", "d", group(), VT.PRIMARY_EFFECT, SP.STANDARD, None, Ref(1)),
     "Duration 'None' is not a valid option'"),
])
def test_refused(call, message):
    with pytest.raises(ValueError) as err:
        call()
    assert str(err.value) == message


@pytest.mark.parametrize("args, relation, load_type, form", [
    ((LO.PERMANENT, RO.TOGETHER, LT.WIND), None, None, {"relation": None, "load_option": 0, "load_type": None}),
    ((LO.ACCIDENTAL, RO.TOGETHER, LT.WIND), RO.EXCLUSIVE, None, {"relation": 1, "load_option": 2, "load_type": None}),
    ((LO.ACCIDENTAL,), RO.EXCLUSIVE, None, {"relation": 1, "load_option": 2, "load_type": None}),
    ((LO.VARIABLE, RO.TOGETHER, LT.WIND), RO.TOGETHER, LT.WIND, {"relation": 2, "load_option": 1, "load_type": 11}),
    ((LO.VARIABLE, RO.STANDARD, LT.CAT_A), RO.STANDARD, LT.CAT_A, {"relation": 0, "load_option": 1, "load_type": 0}),
    ((LO.SEISMIC, RO.EXCLUSIVE, LT.SNOW), RO.EXCLUSIVE, None, {"relation": 1, "load_option": 3, "load_type": None}),
    ((LO.SEISMIC, RO.TOGETHER), RO.TOGETHER, None, {"relation": 2, "load_option": 3, "load_type": None}),
])
def test_load_group(args, relation, load_type, form):
    g = G(5, "G", *args)
    assert g.relation is relation and g.load_type is load_type and g.load_option is args[0]
    assert to_json(g) == {"LoadGroup": {"object_id": 5, "name": "G", **form}}
    assert list(g._serialize()["LoadGroup"]) == ["object_id", "name", "relation", "load_option", "load_type"]
    with pytest.raises(AttributeError):
        g.relation = RO.STANDARD


def test_load_group_variable_accepts_values_of_members_and_writes_them_only_as_members():
    g = G(1, "g", LO.VARIABLE, 2, 11)  # values pass the containment test and are stored unchanged
    assert g.relation == 2 and g.load_type == 11
    with pytest.raises(AttributeError):
        g._serialize()
    g.load_option = LO.SEISMIC  # reassigned public attribute is written, not tested again
    g._relation, g._load_type = RO.TOGETHER, None
    assert g._serialize_properties() == {"relation": 2, "load_option": 3, "load_type": None}


def permanent(load_type, *rest):
    return o.PermanentLoadCase(2, "P", "desc", group(), load_type, *rest)


def variable(load_type, *rest, **kw):
    return o.VariableLoadCase(3, "V", "desc", group(), load_type, *rest, **kw)


OTHER = Ref(9)
HEAD = {"description": "desc", "load_group": 4}


@pytest.mark.parametrize("make, props, form", [
    (lambda: permanent(PT.SELF_WEIGHT, DI.NEG_Z, OTHER), (DI.NEG_Z, None),
     {"action_type": 0, **HEAD, "load_type": 0, "direction": 0}),
    (lambda: permanent(PT.SELF_WEIGHT), (None, None), {"action_type": 0, **HEAD, "load_type": 0}),
    (lambda: permanent(PT.PRIMARY_EFFECT, DI.POS_X, OTHER), (None, OTHER),
     {"action_type": 0, **HEAD, "load_type": 2, "primary_effect": 9}),
    (lambda: permanent(PT.STANDARD, DI.POS_X, OTHER), (None, None), {"action_type": 0, **HEAD, "load_type": 1}),
])
def test_permanent_load_case(make, props, form):
    case = make()
    assert (case.direction, case.primary_effect) == props
    assert (case.specification, case.duration, case.master) == (None, None, None)
    assert case.action_type is C.ActionType.PERMANENT and isinstance(case.load_group, G)
    assert to_json(case) == {"PermanentLoadCase": {"object_id": 2, "name": "P", **form}}
    assert list(case._serialize()["PermanentLoadCase"]) == ["object_id", "name", *form]


@pytest.mark.parametrize("make, props, form", [
    (lambda: variable(VT.STATIC, SP.STANDARD, DU.SHORT), (SP.STANDARD, DU.SHORT, None, None),
     {"load_type": 0, "specification": 100, "duration": 2}),
    (lambda: variable(VT.STATIC, SP.SNOW, DU.LONG, OTHER), (SP.SNOW, None, None, None),
     {"load_type": 0, "specification": 104}),
    (lambda: variable(VT.PRIMARY_EFFECT, None, DU.LONG, OTHER), (SP.STANDARD, None, OTHER, None),
     {"load_type": 1, "specification": 100, "primary_effect": 9}),
    (lambda: variable(VT.PRIMARY_EFFECT, SP.TEMPERATURE, None, OTHER), (SP.STANDARD, None, OTHER, None),
     {"load_type": 1, "specification": 100, "primary_effect": 9}),
    (lambda: variable(VT.PRIMARY_EFFECT, SP.STANDARD, DU.MEDIUM, OTHER, "M"), (SP.STANDARD, DU.MEDIUM, OTHER, "M"),
     {"load_type": 1, "specification": 100, "duration": 1, "master": "M", "primary_effect": 9}),
    (lambda: variable(VT.STATIC, SP.EARTHQUAKE, master=""), (SP.EARTHQUAKE, None, None, ""),
     {"load_type": 0, "specification": 103, "master": ""}),
])
def test_variable_load_case(make, props, form):
    case = make()
    assert (case.specification, case.duration, case.primary_effect, case.master) == props
    assert case.direction is None and case.action_type is C.ActionType.VARIABLE
    assert "_direction" not in vars(case)
    assert to_json(case) == {"VariableLoadCase": {"object_id": 3, "name": "V", "action_type": 1, **HEAD, **form}}
    assert list(case._serialize()["VariableLoadCase"]) == ["object_id", "name", "action_type", *HEAD, *form]


def test_load_case_stores_in_order_and_writes_reassigned_values():
    case = permanent(PT.SELF_WEIGHT, DI.NEG_Z)
    assert list(vars(case)) == ["_object_id", "_name", "description", "_load_group", "action_type", "_load_type",
                                "_direction", "_primary_effect"]
    assert list(vars(variable(VT.STATIC, SP.SNOW))) == [
        "_object_id", "_name", "description", "_load_group", "action_type", "_load_type", "_master",
        "_primary_effect", "_duration", "_specification"]
    case.description = None
    assert case._serialize_properties()["description"] is None
    odd = permanent(7)  # the load type is not tested; writing needs a member
    assert (odd.direction, odd.primary_effect) == (None, None)
    with pytest.raises(AttributeError):
        odd._serialize()


@pytest.mark.parametrize("cls", [o.LoadCombination, o.NonLinearLoadCombination])
def test_load_combination(cls):
    a, b = permanent(PT.STANDARD), variable(VT.STATIC, SP.SNOW)
    cases = {b: 1.5, a: 1.35}
    comb = cls(1, "K", cls.Type(1), cases)
    assert comb.combination_type is cls.Type(1) and comb._load_cases is cases
    assert to_json(comb) == {cls.__name__: {"object_id": 1, "name": "K", "combination_type": 1,
                                            "load_cases": [[3, 1.5], [2, 1.35]]}}
    copy = comb.load_cases
    assert copy == cases and copy is not cases and type(copy) is dict
    copy[OTHER] = 0
    cases[a] = -2
    cases[Ref(5)] = 0
    comb.combination_type = o.LoadCombination.Type.EN_ULS_SET_C  # any member's value reaches the document
    assert comb._serialize_properties() == {"combination_type": 11, "load_cases": [(3, 1.5), (2, -2), (5, 0)]}
    assert cls(1, "K", cls.Type(0), {}, description="")._serialize_properties() == {
        "combination_type": 0, "load_cases": [], "description": ""}
    with pytest.raises(TypeError, match=r"takes 5 positional arguments but 6 were given"):
        cls(1, "K", cls.Type(0), {}, "d")


@pytest.mark.parametrize("cls", ["LoadCombination", "NonLinearLoadCombination"])
def test_load_combination_missing_load_cases(cls):
    cls = getattr(o, cls)
    with pytest.raises(TypeError) as err:
        cls(1, "K", cls.Type(0), description="d")
    assert str(err.value) == f"{cls.__name__}.__init__() missing 1 required positional argument: 'load_cases'"


@pytest.mark.parametrize("attrs, error", [
    ({"combination_type": None}, AttributeError),
    ({"combination_type": 1}, AttributeError),
    ({"_load_cases": None}, AttributeError),
    ({"_load_cases": {object(): 1.0}}, AttributeError),
])
def test_load_combination_writing_failures(attrs, error):
    comb = o.LoadCombination(1, "K", o.LoadCombination.Type.EN_SEISMIC, {})
    vars(comb).update(attrs)
    with pytest.raises(error):
        comb._serialize()
    if comb._load_cases is None:
        with pytest.raises(TypeError):
            comb.load_cases


class _Items(dict):
    """A mapping whose items are whatever the test gives."""

    def __init__(self, items):
        super().__init__()
        self.given = items

    def items(self):
        return self.given


def _host_unpacking_error(item):
    try:
        load_case, factor = item
    except (TypeError, ValueError) as e:
        return type(e), str(e)


@pytest.mark.parametrize("make", [
    lambda: 5, lambda: None, lambda: "abc", lambda: (OTHER,), lambda: [OTHER, 1, 2], lambda: (OTHER, 1, 2),
    lambda: {OTHER: 1}, lambda: iter([OTHER]), lambda: iter([OTHER, 1, 2]),
])
def test_load_combination_items_unpack_as_the_host_does(make):
    comb = o.LoadCombination(1, "K", o.LoadCombination.Type.EN_SEISMIC, {})
    expected = _host_unpacking_error(make())
    comb._load_cases = _Items([make()])
    with pytest.raises(expected[0]) as err:
        comb._serialize()
    assert str(err.value) == expected[1]


def _leak_groups():
    for args in [(LO.PERMANENT,), (LO.VARIABLE, RO.TOGETHER, LT.WIND), (LO.ACCIDENTAL,), (LO.SEISMIC, RO.EXCLUSIVE)]:
        to_json(G(1, "g", *args))
    for args in [(LO.VARIABLE,), (LO.VARIABLE, RO.STANDARD, 9), (LO.SEISMIC, RO.STANDARD), (None,)]:
        try:
            G(1, "g", *args)
        except ValueError:
            pass


def _leak_cases():
    a = permanent(PT.SELF_WEIGHT, DI.NEG_Z)
    b = variable(VT.PRIMARY_EFFECT, SP.STANDARD, DU.LONG, a, "m")
    to_json(a), to_json(b), to_json(permanent(PT.PRIMARY_EFFECT, None, b)), to_json(variable(VT.STATIC, SP.SNOW))
    for call in [lambda: permanent(PT.PRIMARY_EFFECT), lambda: variable(VT.STATIC),
                 lambda: variable(VT.STATIC, SP.STANDARD), lambda: permanent(7)._serialize(),
                 lambda: C(1, "c", "d", C.ActionType.PERMANENT, a)]:
        try:
            call()
        except (ValueError, AttributeError, TypeError):
            pass


def _leak_combinations():
    a = permanent(PT.STANDARD)
    for cls in (o.LoadCombination, o.NonLinearLoadCombination):
        comb = cls(1, "K", cls.Type(0), {a: 1.35}, description="d")
        to_json(comb), comb.load_cases
        comb._load_cases = {object(): 1}
        try:
            comb._serialize()
        except AttributeError:
            pass
        comb._load_cases = None
        try:
            comb.load_cases
        except TypeError:
            pass
        for item in (5, (a,), iter([a, 1, 2])):
            comb._load_cases = _Items([item])
            try:
                comb._serialize()
            except (TypeError, ValueError):
                pass


LEAK_CASES = [_leak_groups, _leak_cases, _leak_combinations]
