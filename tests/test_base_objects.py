"""Root and basic objects: StruvaObject, Layer, Material, NonLinearFunction,
Subsoil, Orthotropy and Selection."""
import inspect

import pytest

from conftest import to_json
from twins import ours_and_twin
from kelmora.external.struva import object as o


def layer_notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


@pytest.mark.parametrize("cls, method", [
    (o.Layer, "create_layer"),
    (o.NonLinearFunction, "create_nonlinear_function"),
    (o.Subsoil, "create_subsoil"),
    (o.Orthotropy, "create_orthotropy"),
    (o.Selection, "create_selection"),
])
def test_constructor_docstrings_name_the_creating_method(cls, method):
    assert cls.__init__.__doc__ == layer_notice(method)


ID = "object_id: 'int', name: 'str'"
OPTIONAL = " = None, ".join


@pytest.mark.parametrize("cls, signature, properties", [
    (o.StruvaObject, f"({ID})", {"object_id": ("int", " ID of the object in STRUVA. "),
                                 "name": ("str", " Name of the object in STRUVA. ")}),
    (o.Layer, f"({ID}, comment: 'str' = None, structural_model_only: 'bool' = None, "
              "current_used_activity: 'bool' = None)", {}),
    (o.NonLinearFunction, f"({ID}, function_type: 'Type', positive_end: 'Support', negative_end: 'Support', "
                          "impulse: 'List[Tuple[float, float]]')",
     {"impulse": ("List[Tuple[float, float]]", None)}),
    (o.Subsoil, f"({ID}, stiffness: 'float', " + OPTIONAL([
        "c1x: 'float'", "c1y: 'float'", "c1z: 'C1z'", "nonlinear_function: 'NonLinearFunction'", "c2x: 'float'",
        "c2y: 'float'", "is_drained: 'bool'", "water_air_in_clay_subgrade: 'bool'", "specific_weight: 'float'",
        "fi: 'float'", "sigma_oc: 'float'", "c: 'float'", "cu: 'float'"]) + " = None)",
     {"nonlinear_function": ("Optional[NonLinearFunction]", None)}),
    (o.Orthotropy, f"({ID}, material: 'Material', thickness: 'float', " + OPTIONAL(
        f"{v}: 'float'" for v in ["D11", "D22", "D12", "D33", "D44", "D55", "d11", "d22", "d12", "d33", "kxy",
                                  "kyx"]) + " = None)", {}),
    (o.Selection, f"({ID}, objects: 'List[dict]')", {}),
])
def test_declarations(cls, signature, properties):
    init = cls.__init__
    assert str(inspect.signature(init)) == "(self, " + signature[1:]
    assert "return" not in init.__annotations__ and init.__kwdefaults__ is None
    own = {k: v for k, v in cls.__dict__.items() if isinstance(v, property)}
    assert list(own) == list(properties)
    for name, (returns, doc) in properties.items():
        assert own[name].fset is None and own[name].__doc__ == doc
        assert own[name].fget.__annotations__ == {"return": returns}
    writer = cls.__dict__["_serialize_properties"]
    assert writer.__annotations__ == {"return": "dict"} and writer.__doc__ is None
    assert getattr(writer, "__isabstractmethod__", False) is (cls is o.StruvaObject)


def test_struva_object_is_abstract_with_read_only_identity():
    assert o.StruvaObject.__abstractmethods__ == frozenset({"_serialize_properties"})
    assert o.StruvaObject._serialize_properties.__isabstractmethod__
    with pytest.raises(TypeError, match="abstract method '_serialize_properties'"):
        o.StruvaObject(1, "x")
    assert o.StruvaObject.object_id.__doc__ == " ID of the object in STRUVA. "
    assert o.StruvaObject.name.__doc__ == " Name of the object in STRUVA. "
    layer = o.Layer(3, "L")
    with pytest.raises(AttributeError):
        layer.object_id = 4
    with pytest.raises(AttributeError):
        layer.name = "M"
    assert (layer.object_id, layer.name) == (3, "L")
    with pytest.raises(NotImplementedError) as err:
        o.StruvaObject._serialize_properties(layer)
    assert err.value.args == ()


def test_material_is_a_plain_class():
    assert type(o.Material) is type and not issubclass(o.Material, o.StruvaObject)
    assert o.Material.__init__.__doc__ == (
        " Reference to an existing material in the .esa template file in which the xml input file will be loaded.\n"
        "\n        :param object_id: ID of the existing material.\n"
        "        :param name: name of the existing material.\n        ")
    m = o.Material(7, "C30/37")
    m.name = "S235"
    assert m._serialize() == {"id": 7, "name": "S235"}
    assert o.Material._serialize.__annotations__ == {"return": "Dict[str, Any]"}


@pytest.mark.parametrize("args, expected", [
    ((1, "L"), {"object_id": 1, "name": "L"}),
    ((1, "L", "c", None, None), {"object_id": 1, "name": "L", "comment": "c"}),
    ((3, "L", None, False), {"object_id": 3, "name": "L", "structural_model_only": False}),
    ((1, "L", "", False, True), {"object_id": 1, "name": "L", "comment": "", "structural_model_only": False,
                                 "current_used_activity": True}),
    ((None, ""), {"object_id": None, "name": ""}),
])
def test_layer_form(args, expected):
    assert o.Layer(*args)._serialize() == {"Layer": expected}


def test_nonlinear_function_form_and_copies():
    points = [(0.0, 0.0), (0.01, 5.0)]
    f = o.NonLinearFunction(1, "f", o.NonLinearFunction.Type.TRANSLATION, o.NonLinearFunction.Support.RIGID,
                            o.NonLinearFunction.Support.FREE, points)
    assert to_json(f) == {"NonLinearFunction": {"object_id": 1, "name": "f", "function_type": 0, "positive_end": 0,
                                                "negative_end": 1, "impulse": [[0.0, 0.0], [0.01, 5.0]]}}
    f.impulse.append((1, 1))
    assert len(f.impulse) == 2
    points.append((0.02, 6.0))
    assert len(f._serialize()["NonLinearFunction"]["impulse"]) == 3
    assert o.NonLinearFunction.Support(0) is o.NonLinearFunction.Support.RIGID
    assert o.NonLinearFunction.Type.__annotations__ == dict.fromkeys(
        ["TRANSLATION", "ROTATION", "NONLINEAR_SUBSOIL"], "'NonLinearFunction.Type'")


def test_subsoil_checks_and_form():
    nl = o.NonLinearFunction(1, "f", o.NonLinearFunction.Type.NONLINEAR_SUBSOIL, o.NonLinearFunction.Support.RIGID,
                             o.NonLinearFunction.Support.FREE, [])
    with pytest.raises(ValueError, match="^nonlinear_function must be set with c1z = NONLINEAR_FUNCTION$"):
        o.Subsoil(2, "s", 1e6, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION)
    s = o.Subsoil(2, "s", 1e6, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION, nonlinear_function=nl)
    assert s.nonlinear_function is nl
    assert s._serialize() == {"Subsoil": {"object_id": 2, "name": "s", "stiffness": 1e6, "c1z": 1,
                                          "nonlinear_function": 1}}
    assert o.Subsoil(2, "s", 5.0, is_drained=False, fi=0.0)._serialize()["Subsoil"] == {
        "object_id": 2, "name": "s", "stiffness": 5.0, "is_drained": False, "fi": 0.0}
    plain = o.Subsoil(2, "s", 5.0, c1z=1)  # an integer is no member: accepted, then fails when written
    with pytest.raises(AttributeError):
        plain._serialize()


def test_orthotropy_form():
    t = o.Orthotropy(1, "o", o.Material(5, "C30"), 0.2, D11=1.5, kyx=0.0)
    assert to_json(t) == {"Orthotropy": {"object_id": 1, "name": "o", "type": 3, "material": {"id": 5, "name": "C30"},
                                         "thickness": 0.2, "D11": 1.5, "kyx": 0.0}}
    assert o.Orthotropy(1, "o", None, 0.1)._serialize()["Orthotropy"]["material"] is None
    params = list(inspect.signature(o.Orthotropy).parameters)
    assert params[4:] == ["D11", "D22", "D12", "D33", "D44", "D55", "d11", "d22", "d12", "d33", "kxy", "kyx"]
    assert o.Orthotropy._Type(3) is o.Orthotropy._Type.STANDARD


def test_selection_shares_the_callers_records():
    with pytest.raises(ValueError, match="^Selection must have at least 1 object$"):
        o.Selection(1, "s", [])
    with pytest.raises(TypeError, match="has no len"):
        o.Selection(1, "s", None)
    records = [{"id": 4, "name": "B4", "type": "Beam"}]
    s = o.Selection(1, "s", records)
    records.append({"id": 5, "name": "B5", "type": "Beam"})
    assert s._serialize() == {"Selection": {"object_id": 1, "name": "s", "objects": records}}


def test_object_form_merge_errors():
    class NoneWriter(o.Layer):
        def _serialize_properties(self):
            return None

    class ListWriter(o.Layer):
        def _serialize_properties(self):
            return [1]

    with pytest.raises(TypeError, match=r"^argument after \*\* must be a mapping, not NoneType$"):
        NoneWriter(1, "x")._serialize()
    with pytest.raises(TypeError, match="^'list' object is not a mapping$"):
        ListWriter(1, "x")._serialize()


def _refused():
    for call in (lambda: o.Layer(1), lambda: o.Subsoil(1, "s", 1, c1z=o.Subsoil.C1z.NONLINEAR_FUNCTION),
                 lambda: o.Selection(1, "s", []), lambda: o.Layer(1, "x", commnt=1)):
        try:
            call()
        except (TypeError, ValueError):
            pass


def _build_and_write():
    m = o.Material(1, "C")
    f = o.NonLinearFunction(1, "f", o.NonLinearFunction.Type.ROTATION, o.NonLinearFunction.Support.RIGID,
                            o.NonLinearFunction.Support.FLEXIBLE, [(0.0, 1.0)])
    objects = [o.Layer(1, "L", "c", False, True), f,
               o.Subsoil(1, "s", 1.0, 2.0, 3.0, o.Subsoil.C1z.NONLINEAR_FUNCTION, f, is_drained=True),
               o.Orthotropy(1, "o", m, 0.2, 1, 2, 3), o.Selection(1, "s", [{"id": 1}])]
    for x in objects:
        x._serialize()
    m._serialize()


# Where the object form finds its writer: as `self._serialize_properties()` reads
# it, the object's own attribute hides the class's writer, and so does a class
# attribute put in its place; run against the modules and the plain twins.
WRITER_FOUND = """
import kelmora.external.struva.object as o

def form(make):
    try:
        return make()._serialize()
    except Exception as e:
        return f"{type(e).__name__}: {e}"

def own_writer():
    n = o.Node(1, "N", 0.0, 0.0, 0.0)
    n._serialize_properties = lambda: {"own": 1}
    return n

def own_value():
    n = o.Node(1, "N", 0.0, 0.0, 0.0)
    n._serialize_properties = 5
    return n

class Replaced(o.Layer):
    pass
Replaced._serialize_properties = lambda self: {"replaced": self._comment}

print(form(own_writer))
print(form(own_value))
print(form(lambda: Replaced(2, "L", "c")))
print(form(lambda: o.Layer(3, "M", "d")))
"""

WRITER_FOUND_PRINTS = """\
{'Node': {'object_id': 1, 'name': 'N', 'own': 1}}
TypeError: 'int' object is not callable
{'Replaced': {'object_id': 2, 'name': 'L', 'replaced': 'c'}}
{'Layer': {'object_id': 3, 'name': 'M', 'comment': 'd'}}
"""


def test_object_form_finds_its_writer_as_the_call_site_does():
    spec = ("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure")
    assert ours_and_twin(spec, WRITER_FOUND) == (WRITER_FOUND_PRINTS, WRITER_FOUND_PRINTS)


LEAK_CASES = [_refused, _build_and_write]
