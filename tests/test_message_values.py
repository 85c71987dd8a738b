"""Messages that show a value the caller gave: the value appears as an f-string shows it (format(value, ""),
so str() of plain values and the value's own __format__ otherwise), and an error of that __format__ reaches
the caller unchanged instead of the message's own exception."""

import io

import pytest
from fresh import run_python

from kelmora import _local
from kelmora.errors import ModelError, StruvaParsingError
from kelmora.external import pelvor as pv
from kelmora.external.struva import object as o
from kelmora.external.struva.struva import Model, OutputFileParser


class Shown(str):
    """A text that formats as something else: equal to its text, shown as "shown"."""

    def __format__(self, spec):
        return "shown"



class FormatOnly:
    """Has a text only through __format__; str() of it fails."""

    def __format__(self, spec):
        return "formatted"

    def __str__(self):
        raise AssertionError("str() instead of format()")


class Refusing:
    """Its __format__ raises the one error instance REFUSAL."""

    def __format__(self, spec):
        raise REFUSAL


class NonText:
    """Its __format__ gives an int, which the host refuses."""

    def __format__(self, spec):
        return 5


REFUSAL = LookupError("no text for this value")


class Any:
    """Equal to everything, so it passes for any enumeration member; shown through its own __format__."""

    def __init__(self, shown):
        self.shown = shown

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__

    def __format__(self, spec):
        if self.shown is None:
            raise REFUSAL
        return self.shown


class Member(Any):
    """Equal to everything, with a member name of the caller's choice."""

    def __init__(self, name):
        super().__init__("member")
        self.name = name


# Value kinds: (make the value, the text it shows as, or the error its formatting raises).
KINDS = {
    "bytes": (lambda: b"abc", "b'abc'"),
    "int": (lambda: 97, "97"),
    "None": (lambda: None, "None"),
    "str subclass": (lambda: Shown("abc"), "shown"),
    "format only": (FormatOnly, "formatted"),
    "refusing format": (Refusing, REFUSAL),
    "format gives no text": (NonText, TypeError("__format__ must return a str, not int")),
    # Only for checks that compare with an enumeration member first.
    "equal to the member": (lambda: Any("any"), "any"),
    "equal, refusing format": (lambda: Any(None), REFUSAL),
}
PLAIN = ("bytes", "int", "None", "str subclass", "format only", "refusing format", "format gives no text")
NAMES = tuple(k for k in PLAIN if k != "None")  # None is no name: the default name is taken instead
EQUAL = ("equal to the member", "equal, refusing format")


class Stub:
    """A beam or load case: anything with an object_id."""

    def __init__(self, object_id):
        self.object_id = object_id


LO, RO, LF = o.LoadGroup.LoadOption, o.LoadGroup.RelationOption, o.LineSupport.Freedom
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]
GROUP = o.LoadGroup(4, "G", LO.PERMANENT)
CONCRETE = dict(e_x=3.0e7, nu_x=0.2, rho=2500.0, f_ck=30000.0, gamma_c=1.5, alpha_cc=1.0)
STATIC, STANDARD = o.LoadCase.VariableLoadType.STATIC, o.LoadCase.Specification.STANDARD


def twice(make):
    """Calls make() twice; the second call is the one that fails."""
    make()
    make()


def layer(v):
    m = Model()
    twice(lambda: m.create_layer(v))


def parse(body, table_name, **kw):
    ns = _local.STRUVA_XML_NS
    stream = io.BytesIO(f'<s:project xmlns:s="{ns}">{body}</s:project>'.encode())
    return OutputFileParser.get_result(stream, table_name, **kw)


def eccentricity(v):
    pv.Model().domains.set_eccentricity(None, Member(v))


# call name: (the failing call with the value, exception class, message with {} for the value, value kinds)
CALLS = {
    # struva object module
    "LoadGroup relation": (lambda v: o.LoadGroup(1, "g", LO.VARIABLE, v), ValueError,
                           "Relation type '{}' is not a valid option'", PLAIN),
    "LoadGroup load type": (lambda v: o.LoadGroup(1, "g", LO.VARIABLE, RO.STANDARD, v), ValueError,
                            "Load type '{}' is not a valid option'", PLAIN),
    "LoadGroup seismic relation": (lambda v: o.LoadGroup(1, "g", LO.SEISMIC, v), ValueError,
                                   "Relation type '{}' is not valid in combination with load type 'seismic'", PLAIN),
    "LoadGroup load option": (lambda v: o.LoadGroup(1, "g", v), ValueError,
                              "Load option '{}' is currently not implemented", PLAIN),
    "VariableLoadCase specification": (lambda v: o.VariableLoadCase(1, "c", "d", GROUP, STATIC, v), ValueError,
                                       "Specification '{}' is not a valid option'", ("None",)),
    "VariableLoadCase duration": (lambda v: o.VariableLoadCase(1, "c", "d", GROUP, STATIC, STANDARD, v), ValueError,
                                  "Duration '{}' is not a valid option'", ("None",)),
    "FreeSurfaceLoad q2": (
        lambda v: o.FreeSurfaceLoad(1, "F", Stub(7), o.FreeLoad.Direction.Z, -1.0, points=SQUARE[:3],
                                    distribution=v), ValueError, "q2 should be defined with distribution = {}.",
        ("None",) + EQUAL),
    "FreeSurfaceLoad q3": (
        lambda v: o.FreeSurfaceLoad(1, "F", Stub(7), o.FreeLoad.Direction.Z, -1.0, points=SQUARE, q2=1.0,
                                    distribution=v), ValueError, "q3 should be defined with distribution = {}.",
        ("None",) + EQUAL),
    "Plane fem_model": (lambda v: o.Plane(1, "p", 0.2, None, fem_model=v), ValueError,
                        "orthotropy must be defined when fem_model = {}", EQUAL),
    "LineSupportLine stiffness": (lambda v: o.LineSupportLine(1, "s", Stub(3), x=v), ValueError,
                                  "stiffness_x must be defined when x = {}", EQUAL),
    "LineSupportLine function": (lambda v: o.LineSupportLine(1, "s", Stub(3), rz=v, stiffness_rz=1.0), ValueError,
                                 "function_rz must be defined when rz = {}", EQUAL),
    "LineSupportSurface positions": (lambda v: o.LineSupportSurface(1, "s", Stub(5), c_def=v, position_x1=1.0),
                                     ValueError, "position_x1 and position_x2 must be set if c_def = {}", EQUAL),
    "PointSupportLine stiffness": (lambda v: o.PointSupportLine(1, "P", Stub(7), y=v), ValueError,
                                   "stiffness_y must be defined when y = {}", EQUAL),
    "LineMomentOnBeam positions": (
        lambda v: o.LineMomentOnBeam(1, "M", Stub(3), Stub(1), 1.0, c_def=v, position_x1=0.5), ValueError,
        "position_x1 and position_x2 must be set if c_def = {}", EQUAL),
    "HingeOnPlane positions": (lambda v: o.HingeOnPlane(1, "h", Stub(5), c_def=v, position_x2=1.0), ValueError,
                               "position_x1 and position_x2 must be set if c_def = {}", EQUAL),
    "LineForceSurface location": (lambda v: o.LineForceSurface(1, "F", Stub(5), Stub(1), 1.0, c_sys=v), ValueError,
                                  "location must be Location.LENGTH with c_sys = {}.", EQUAL),
    # struva model, output reader
    "Model.create_layer": (layer, ValueError, "Layer '{}' already exists in current model.", NAMES),
    "get_result table": (lambda v: parse("<s:x/>", v), StruvaParsingError,
                         "Cannot find table '{}' in output XML", PLAIN),
    "get_result parent": (lambda v: parse("<s:x/>", "T", parent=v), StruvaParsingError,
                          "Cannot find table 'T' in output XML for parent '{}'", NAMES),
    # pelvor
    "materials": (lambda v: twice(lambda m=pv.Model().materials: m.create_concrete_eurocode(**CONCRETE, name=v)),
                  ModelError, "Material with name '{}' already exists", NAMES),
    "cross_sections": (lambda v: twice(lambda c=pv.Model().cross_sections: c.create_rectangular(0.1, 0.2, name=v)),
                       ModelError, "Cross-section with name '{}' already exists", NAMES),
    "load_cases": (lambda v: twice(lambda c=pv.Model().load_cases: c.create(v)), ModelError,
                   "Load case with name '{}' already exists", NAMES),
    "load_combinations": (lambda v: twice(lambda c=pv.Model().load_combinations: c.create(
        pv.LoadCombination.Type.ULS, {}, name=v)), ModelError, "Load combination with name '{}' already exists",
        NAMES),
    "sections": (lambda v: twice(lambda s=pv.Model().sections: s.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name=v)),
                 ModelError, "Section with name '{}' already exists", NAMES),
    "set_eccentricity": (eccentricity, ModelError, "'ecc_1' must be set for eccentricity_type = {}", PLAIN),
}


def _rows():
    for call, (_, _, _, kinds) in CALLS.items():
        for kind in kinds:
            yield pytest.param(call, kind, id=f"{call}-{kind}")


@pytest.mark.parametrize("call, kind", list(_rows()))
def test_message_shows_value_as_formatted(call, kind):
    run, error, message, _ = CALLS[call]
    make, shown = KINDS[kind]
    value = make()
    if isinstance(shown, str):
        with pytest.raises(error) as caught:
            run(value)
        assert type(caught.value) is error
        assert caught.value.args == (message.format(shown),)
    elif shown is REFUSAL:
        with pytest.raises(LookupError) as caught:
            run(value)
        assert caught.value is REFUSAL
        REFUSAL.__traceback__ = None
    else:
        with pytest.raises(type(shown)) as caught:
            run(value)
        assert type(caught.value) is type(shown) and caught.value.args == shown.args


def test_output_reader_found_table_shows_its_name_as_formatted():
    # A table found under a name equal to the given one: the message shows the given name formatted.
    with pytest.raises(StruvaParsingError) as caught:
        parse('<s:x/><s:table name="T"/>', Shown("T"))
    assert caught.value.args == ("No results were found in XML table 'shown'.",)


@pytest.mark.parametrize("module, name, call", [
    ("kelmora.external.pelvor", "ModelError", "c = pv.Model().load_cases; c.create(v); c.create(v)"),
    ("kelmora.external.pelvor", "ModelError", "pv.Model().domains.set_eccentricity(None, Member())"),
    ("kelmora.external.struva.struva", "StruvaParsingError",
     "m.OutputFileParser.get_result(io.BytesIO(b'<x/>'), v)"),
], ids=["pelvor name taken", "pelvor eccentricity", "struva output reader"])
def test_exception_class_is_looked_up_before_the_value_is_formatted(module, name, call):
    # As in `raise ModelError(f"...{name}...")`: the class name is evaluated first, so a missing
    # class is reported even when the value's __format__ would fail. In a fresh interpreter, since
    # taking a name out of a module and putting it back changes the module's order.
    run = run_python(f"""
        import importlib, io
        from kelmora.external import pelvor as pv
        m = importlib.import_module({module!r})
        class Refusing:
            def __format__(self, spec):
                raise LookupError("no text")
        class Member:
            name = Refusing()
            def __eq__(self, other):
                return True
            __hash__ = object.__hash__
        v = Refusing()
        del m.{name}
        try:
            {call}
        except Exception as e:
            print(type(e).__name__, e)
    """)
    assert (run.stdout, run.stderr) == (f"NameError name '{name}' is not defined\n", "")


def _every_row():
    for call, kind in [(p.values[0], p.values[1]) for p in _rows()]:
        try:
            CALLS[call][0](KINDS[kind][0]())
        except (ValueError, ModelError, StruvaParsingError, LookupError, TypeError):
            pass
        REFUSAL.__traceback__ = None  # raised again each time: it would keep every traceback so far


LEAK_CASES = [_every_row]


def test_leak_cases_run():
    for case in LEAK_CASES:
        case()


@pytest.mark.parametrize("kind", PLAIN)
def test_rigid_arm_default_name_shows_the_id_as_formatted(kind):
    # Not a message, but the same way of showing a caller's value: "N" and the id as an f-string shows it.
    make, shown = KINDS[kind]
    if isinstance(shown, str):
        assert o.RigidArm(make(), None, None, None, False, False).name == "N" + shown
    else:
        with pytest.raises(type(shown)) as caught:
            o.RigidArm(make(), None, None, None, False, False)
        assert caught.value.args == shown.args
        REFUSAL.__traceback__ = None
