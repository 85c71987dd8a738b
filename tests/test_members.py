"""Nodes, beams, cross links and arbitrary profiles with their spans."""
import inspect

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

PAGE = "https://docs.example.com/struva/arbitrary-profiles/haunch-alignment"


class Ref:
    """A referenced model object: only its id matters."""

    def __init__(self, object_id):
        self.object_id = object_id


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


@pytest.mark.parametrize("cls, signature, defaults, method", [
    (o.Node, "(self, object_id: 'int', name: 'str', x: 'float', y: 'float', z: 'float')", None, "create_node"),
    (o.Beam, "(self, object_id: 'int', name: 'str', begin_node: 'Node', end_node: 'Node', "
             "cross_section: 'CrossSection', ez: 'float' = None, lcs_rotation: 'float' = None, "
             "layer: 'Layer' = None)", (None, None, None), "create_beam"),
    (o.CrossLink, "(self, object_id: 'int', name: 'str', beam_1: 'Beam', beam_2: 'Beam')", None,
     "create_cross_link"),
    (o.ArbitraryProfileSpan, "(self, length: 'float', type_of_css: 'TypeOfCss', "
                             "cross_section_start: 'CrossSection', cross_section_end: 'CrossSection', "
                             "alignment: 'Alignment')", None, "create_arbitrary_profile_span"),
    (o.ArbitraryProfile, "(self, object_id: 'int', name: 'str', beam: 'Beam', c_def: 'CDef', "
                         "cross_section: 'CrossSection', spans: 'List[ArbitraryProfileSpan]')", None,
     "create_arbitrary_profile"),
])
def test_constructor_declarations(cls, signature, defaults, method):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert (init.__defaults__, init.__kwdefaults__) == (defaults, None)
    assert init.__doc__ == notice(method)
    assert "return" not in init.__annotations__
    writer = cls.__dict__.get("_serialize_properties") or cls.__dict__["_serialize"]
    assert writer.__annotations__ == {"return": "dict"} and writer.__doc__ is None


@pytest.mark.parametrize("cls, properties", [
    (o.Beam, {"begin_node": "Node", "end_node": "Node", "cross_section": "CrossSection", "ez": "float"}),
    (o.ArbitraryProfileSpan, {"cross_section_start": "CrossSection", "cross_section_end": "CrossSection"}),
    (o.ArbitraryProfile, {"beam": "Beam", "cross_section": "CrossSection", "spans": "List[ArbitraryProfileSpan]"}),
    (o.Node, {}),
    (o.CrossLink, {}),
])
def test_properties_are_read_only(cls, properties):
    own = {k: v for k, v in cls.__dict__.items() if isinstance(v, property)}
    assert list(own) == list(properties)
    for name, returns in properties.items():
        assert own[name].fset is None and own[name].__doc__ is None
        assert own[name].fget.__annotations__ == {"return": returns}


def test_class_tree():
    assert type(o.ArbitraryProfileSpan) is type and o.ArbitraryProfileSpan.__bases__ == (object,)
    for cls in (o.Node, o.Beam, o.CrossLink, o.ArbitraryProfile):
        assert issubclass(cls, o.StruvaObject) and not cls.__abstractmethods__ and cls.__doc__ is None


def enum_doc(*lines):
    return "\n" + "".join(f"        {line}\n" for line in lines) + "        "


def test_enumerations():
    span = o.ArbitraryProfileSpan
    assert [(m.name, m.value) for m in span.TypeOfCss] == [("PRISMATIC", 0), ("PARAM_HAUNCH", 1), ("TWO_CSS", 2)]
    assert [m.name for m in span.Alignment] == [
        "DEFAULT", "CENTER_LINE", "TOP_SURFACE", "BOTTOM_SURFACE", "LEFT_SURFACE", "RIGHT_SURFACE", "TOP_LEFT",
        "TOP_RIGHT", "BOTTOM_LEFT", "BOTTOM_RIGHT"]
    assert [m.value for m in span.Alignment] == list(range(10)) and span.Alignment(9) is span.Alignment.BOTTOM_RIGHT
    assert [(m.name, m.value) for m in o.ArbitraryProfile.CDef] == [("ABSOLUTE", 0), ("RELATIVE", 1)]
    assert span.TypeOfCss.__doc__ == enum_doc(
        "- **PRISMATIC** - The cross-section of the span is constant.",
        "- **PARAM_HAUNCH** - A standard haunch is inserted into the span.",
        "- **TWO_CSS** - Two cross-sections corresponding to the two end-points of the span are defined.",
        "  The cross-section varies over the span from one section to the other.")
    labels = ["Default", "Centre line", "Top surface", "Bottom surface", "Left surface", "Right surface"]
    assert span.Alignment.__doc__ == enum_doc(
        *(f'- **{m.name}** - see "{label}" at {PAGE}' for m, label in zip(span.Alignment, labels)),
        "- **TOP_LEFT** -", "- **TOP_RIGHT** -", "- **BOTTOM_LEFT** -", "- **BOTTOM_RIGHT** -")
    assert o.ArbitraryProfile.CDef.__doc__ == enum_doc("- **ABSOLUTE** - absolute", "- **RELATIVE** - relative")
    assert span.Alignment.__annotations__ == dict.fromkeys(span.Alignment.__members__,
                                                           "'ArbitraryProfileSpan.Alignment'")
    assert o.ArbitraryProfile.CDef.__qualname__ == "ArbitraryProfile.CDef"


N1, N2, CS, LAYER = Ref(1), Ref(2), Ref(5), Ref(9)


@pytest.mark.parametrize("make, expected", [
    (lambda: o.Node(1, "N1", 1, 2.5, -3), {"x": 1, "y": 2.5, "z": -3}),
    (lambda: o.Beam(3, "B", N1, N2, CS), {"begin_node": 1, "end_node": 2, "cross_section": 5}),
    (lambda: o.Beam(3, "B", N1, N2, CS, lcs_rotation=90.0),
     {"begin_node": 1, "end_node": 2, "cross_section": 5, "lcs_rotation": 90.0}),
    (lambda: o.Beam(3, "B", N1, N2, CS, 0, 0.0, LAYER),
     {"begin_node": 1, "end_node": 2, "cross_section": 5, "ez": 0, "lcs_rotation": 0.0, "layer": 9}),
    (lambda: o.Beam(3, "B", N1, N1, CS, -0.05), {"begin_node": 1, "end_node": 1, "cross_section": 5, "ez": -0.05}),
    (lambda: o.CrossLink(4, "X", Ref(3), Ref(3)), {"beam_1": 3, "beam_2": 3}),
    (lambda: o.ArbitraryProfile(6, "AP", Ref(3), o.ArbitraryProfile.CDef.RELATIVE, CS, []),
     {"beam": 3, "spans": [], "c_def": 1, "cross_section": 5}),
    (lambda: o.ArbitraryProfile(6, "AP", Ref(3), o.ArbitraryProfile.CDef.ABSOLUTE, CS, [
        o.ArbitraryProfileSpan(2.5, o.ArbitraryProfileSpan.TypeOfCss.TWO_CSS, CS, Ref(8),
                               o.ArbitraryProfileSpan.Alignment.CENTER_LINE),
        o.ArbitraryProfileSpan(1, o.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, CS, CS,
                               o.ArbitraryProfileSpan.Alignment.BOTTOM_RIGHT)]),
     {"beam": 3, "spans": [
         {"length": 2.5, "type_of_css": 2, "cross_section_start": 5, "cross_section_end": 8, "alignment": 1},
         {"length": 1, "type_of_css": 0, "cross_section_start": 5, "cross_section_end": 5, "alignment": 9}],
      "c_def": 0, "cross_section": 5}),
])
def test_object_forms(make, expected):
    obj = make()
    (cls_name, inner), = to_json(obj).items()
    assert cls_name == type(obj).__name__
    assert list(inner) == ["object_id", "name", *expected]
    assert inner == {"object_id": obj.object_id, "name": obj.name, **expected}


@pytest.mark.parametrize("ez, read", [(None, 0.0), (0, 0.0), (False, 0.0), (-0.05, -0.05), (2, 2)])
def test_beam_eccentricity(ez, read):
    beam = o.Beam(1, "B", N1, N2, CS, ez)
    assert beam.ez == read and type(beam.ez) is type(read)
    assert beam._ez is ez


def test_beam_stores_and_refuses_assignment():
    beam = o.Beam(1, "B", N1, N2, CS, None, 45.0, LAYER)
    assert (beam.begin_node, beam.end_node, beam.cross_section, beam._layer) == (N1, N2, CS, LAYER)
    assert beam.lcs_rotation == 45.0
    for attr in ("begin_node", "end_node", "cross_section", "ez", "object_id", "name"):
        with pytest.raises(AttributeError):
            setattr(beam, attr, None)
    beam.lcs_rotation = None
    assert "lcs_rotation" not in beam._serialize_properties()


def test_public_attributes_are_written_as_reassigned():
    node = o.Node(1, "N", 0, 0, 0)
    node.z = 4.5
    assert node._serialize()["Node"]["z"] == 4.5
    link = o.CrossLink(1, "X", Ref(1), Ref(2))
    assert (link.beam_1.object_id, link.beam_2.object_id) == (1, 2)
    link.beam_2 = None
    with pytest.raises(AttributeError):
        link._serialize()
    with pytest.raises(AttributeError):
        o.Beam(1, "B", None, N2, CS)._serialize_properties()


def test_profile_spans_are_shared_and_copied():
    cs_a, cs_b = Ref(1), Ref(2)
    span = o.ArbitraryProfileSpan(1.0, o.ArbitraryProfileSpan.TypeOfCss.PARAM_HAUNCH, cs_a, cs_b,
                                  o.ArbitraryProfileSpan.Alignment.DEFAULT)
    assert (span.cross_section_start, span.cross_section_end) == (cs_a, cs_b)
    assert span._serialize() == {"length": 1.0, "type_of_css": 1, "cross_section_start": 1, "cross_section_end": 2,
                                 "alignment": 0}
    assert not hasattr(span, "object_id")
    spans = [span]
    beam = Ref(3)
    profile = o.ArbitraryProfile(1, "AP", beam, o.ArbitraryProfile.CDef.ABSOLUTE, cs_a, spans)
    assert (profile.beam, profile.cross_section, profile.c_def) == (beam, cs_a, o.ArbitraryProfile.CDef.ABSOLUTE)
    copy = profile.spans
    assert copy == spans and copy is not spans and profile.spans is not copy
    copy.append(span)
    assert len(profile._serialize_properties()["spans"]) == 1
    spans.append(span)
    assert profile._serialize_properties()["spans"] is spans
    span.type_of_css = None
    with pytest.raises(AttributeError):
        span._serialize()
    profile.c_def = 1
    with pytest.raises(AttributeError):
        profile._serialize()


@pytest.mark.parametrize("call, message", [
    (lambda: o.Node(1, "N", 0, 0), "Node.__init__() missing 1 required positional argument: 'z'"),
    (lambda: o.CrossLink(1, "X", beam_2=None), "CrossLink.__init__() missing 1 required positional argument: 'beam_1'"),
    (lambda: o.ArbitraryProfileSpan(1.0), "ArbitraryProfileSpan.__init__() missing 4 required positional arguments: "
                                          "'type_of_css', 'cross_section_start', 'cross_section_end', and 'alignment'"),
])
def test_missing_arguments_are_refused(call, message):
    with pytest.raises(TypeError) as err:
        call()
    assert str(err.value) == message


def _build_and_write():
    n1, n2 = o.Node(1, "N1", 0, 0, 0), o.Node(2, "N2", 1, 0, 0)
    cs = o.CircularCrossSection(1, "C", o.Material(1, "C"), 0.3)
    beam = o.Beam(1, "B", n1, n2, cs, 0.1, 2.0, o.Layer(1, "L"))
    span = o.ArbitraryProfileSpan(1, o.ArbitraryProfileSpan.TypeOfCss.TWO_CSS, cs, cs,
                                  o.ArbitraryProfileSpan.Alignment.TOP_LEFT)
    profile = o.ArbitraryProfile(1, "P", beam, o.ArbitraryProfile.CDef.RELATIVE, cs, [span])
    for x in (n1, beam, o.CrossLink(1, "X", beam, beam), profile):
        x._serialize()
    span._serialize()
    beam.ez, o.Beam(2, "B", n1, n2, cs).ez, profile.spans


def _refused():
    calls = (lambda: o.Beam(1, "B", None), lambda: o.Beam(1, "B", None, None, None)._serialize(),
             lambda: o.ArbitraryProfileSpan(1, None, None, None, None)._serialize(),
             lambda: o.CrossLink(1, "X", 1, 2, 3), lambda: o.ArbitraryProfileSpan.Alignment(10))
    for call in calls:
        try:
            call()
        except (TypeError, ValueError, AttributeError):
            pass


LEAK_CASES = [_build_and_write, _refused]
