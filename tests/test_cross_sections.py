"""Cross-sections: the abstract bases, the dimensioned kinds, numerical, library
and general cross-sections with their elements."""
import inspect
from abc import ABCMeta

import pytest

from conftest import to_json
from kelmora.external.struva import object as o

SECTION_VALUES = ["A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply", "Wplz",
                  "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y", "beta_z"]
HEAD = "object_id: 'int', name: 'str', material: 'Material'"


def notice(method):
    return ("\n        Do not use this __init__ directly, but create the object by "
            f":meth:`~.struva.Model.{method}`\n        ")


@pytest.mark.parametrize("cls, signature, doc", [
    (o.CrossSection, f"({HEAD})", None),
    (o.RectangularCrossSection, f"({HEAD}, width: 'float', height: 'float')",
     notice("create_rectangular_cross_section")),
    (o.CircularCrossSection, f"({HEAD}, diameter: 'float')", notice("create_circular_cross_section")),
    (o.CircularHollowCrossSection, f"({HEAD}, diameter: 'float', thickness: 'float')",
     notice("create_circular_hollow_cross_section")),
    (o.ComposedCrossSection, f"({HEAD}, material_2: 'Material')", None),
    (o.CircularComposedCrossSection, f"({HEAD}, material_2: 'Material', diameter: 'float', thickness: 'float')",
     notice("create_circular_composed_cross_section")),
    (o.NumericalCrossSection, f"({HEAD}, *, " + ", ".join(f"{v}: 'float' = None" for v in SECTION_VALUES) + ")",
     notice("create_numerical_cross_section")),
    (o.LibraryCrossSection, f"({HEAD}, section: 'Section', profile: 'str')", notice("create_library_cross_section")),
    (o.GeneralCrossSectionElement, "(name: 'str', element_type: 'Type', points: 'Sequence[Tuple[float, float]]', *, "
                                   "material: 'Material' = None)", notice("create_general_cross_section_element")),
    (o.GeneralCrossSection, f"({HEAD}, elements: 'Sequence[GeneralCrossSectionElement]')",
     notice("create_general_cross_section")),
])
def test_constructor_declarations(cls, signature, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == "(self, " + signature[1:]
    assert init.__doc__ == doc
    assert init.__qualname__ == f"{cls.__name__}.__init__"
    assert "return" not in init.__annotations__
    assert init.__defaults__ is None
    writer = cls.__dict__.get("_serialize_properties") or cls.__dict__.get("_serialize")
    if writer is not None:
        assert writer.__annotations__ == {"return": "dict"} and writer.__doc__ is None


def test_keyword_only_defaults():
    assert list(o.NumericalCrossSection.__init__.__kwdefaults__.items()) == [(v, None) for v in SECTION_VALUES]
    assert o.GeneralCrossSectionElement.__init__.__kwdefaults__ == {"material": None}
    assert o.RectangularCrossSection.__init__.__kwdefaults__ is None
    with pytest.raises(TypeError):
        o.NumericalCrossSection(1, "n", None, 0.1)
    with pytest.raises(TypeError):
        o.GeneralCrossSectionElement("p", o.GeneralCrossSectionElement.Type.POLYGON, [], o.Material(1, "C"))


def test_class_tree_and_abstract_bases():
    assert o.CrossSection.__doc__ == " Abstract base class of all cross sections. "
    assert o.ComposedCrossSection.__doc__ == " Abstract base class of all cross sections, composed of two materials. "
    for base in (o.CrossSection, o.ComposedCrossSection):
        assert base.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
        assert base.__init__.__isabstractmethod__
        assert "_serialize_properties" not in base.__dict__
        with pytest.raises(TypeError, match="abstract"):
            base(1, "x", None, None) if base is o.ComposedCrossSection else base(1, "x", None)
    assert type(o.GeneralCrossSectionElement) is type
    assert o.GeneralCrossSectionElement.__bases__ == (object,)
    for cls in (o.RectangularCrossSection, o.CircularCrossSection, o.CircularHollowCrossSection,
                o.CircularComposedCrossSection, o.NumericalCrossSection, o.LibraryCrossSection,
                o.GeneralCrossSection):
        assert issubclass(cls, o.CrossSection) and type(cls) is ABCMeta and not cls.__abstractmethods__
    assert issubclass(o.CircularComposedCrossSection, o.ComposedCrossSection)
    assert o.LibraryCrossSection.__doc__ is None and o.RectangularCrossSection.__doc__ is None


def test_library_sections():
    section = o.LibraryCrossSection.Section
    values = [m.value for m in section]
    assert len(values) == 40 and values == sorted(values)
    assert values[:8] == [1, 2, 3, 4, 5, 6, 7, 11] and values[-2:] == [160, 1002]
    assert [m.name for m in section][30:39] == ["COLD_FORMED_2C", "RAIL_TYPE_KA", "RAIL_TYPE_KF", "RAIL_TYPE_KG",
                                                 "SFB", "IFBA", "IFBB", "THQ", "VIRTUAL_JOIST"]
    assert (section(1002), section(11), section(101)) == (section.MINUS_L, section.FULL_CIRCULAR,
                                                         section.ASYMMETRIC_I)
    assert section.COLD_FORMED_ZED_BOTH_LIPS_INCLINED.value == 126
    for missing in (8, 100, 131, 157, 1001):
        with pytest.raises(ValueError):
            section(missing)
    assert section.__annotations__ == dict.fromkeys([m.name for m in section], "'LibraryCrossSection.Section'")
    assert section.__qualname__ == "LibraryCrossSection.Section" and section.__doc__ is None
    element_type = o.GeneralCrossSectionElement.Type
    assert [(m.name, m.value) for m in element_type] == [("POLYGON", 0), ("OPENING", 1)]
    assert element_type.__annotations__ == {"POLYGON": "'GeneralCrossSectionElement.Type'",
                                            "OPENING": "'GeneralCrossSectionElement.Type'"}
    assert element_type.__doc__ is None


C30 = o.Material(2, "C30/37")
S235 = o.Material(7, "S235")
M_C30 = {"id": 2, "name": "C30/37"}
M_S235 = {"id": 7, "name": "S235"}
POLYGON = o.GeneralCrossSectionElement("outline", o.GeneralCrossSectionElement.Type.POLYGON,
                                       [(0, 0), (0.3, 0.0), (0.3, 0.5)], material=C30)
OPENING = o.GeneralCrossSectionElement("hole", o.GeneralCrossSectionElement.Type.OPENING, ((0.1, 0.1),))


@pytest.mark.parametrize("make, expected", [
    (lambda: o.RectangularCrossSection(1, "R", C30, 0.3, 0.5),
     {"material": M_C30, "width": 0.3, "height": 0.5}),
    (lambda: o.RectangularCrossSection(1, "R", None, 0.3, None),
     {"material": None, "width": 0.3, "height": None}),
    (lambda: o.CircularCrossSection(2, "C", C30, 1),
     {"material": M_C30, "diameter": 1}),
    (lambda: o.CircularHollowCrossSection(3, "H", S235, 0.2, 0.01),
     {"material": M_S235, "diameter": 0.2, "thickness": 0.01}),
    (lambda: o.CircularComposedCrossSection(4, "CC", C30, S235, 0.5, 0.02),
     {"material": M_C30, "material_2": M_S235, "diameter": 0.5, "thickness": 0.02}),
    (lambda: o.LibraryCrossSection(5, "L", S235, o.LibraryCrossSection.Section.MINUS_L, "SHS30/30/2.0"),
     {"material": M_S235, "section": 1002, "profile": "SHS30/30/2.0"}),
    (lambda: o.NumericalCrossSection(6, "N", C30),
     {"material": M_C30}),
    (lambda: o.NumericalCrossSection(6, "N", None, Iy=2e-4, A=0.0, beta_z=None),
     {"material": None, "A": 0.0, "Iy": 2e-4}),
    (lambda: o.NumericalCrossSection(6, "N", C30, **{v: i for i, v in reversed(list(enumerate(SECTION_VALUES)))}),
     {"material": M_C30, **{v: i for i, v in enumerate(SECTION_VALUES)}}),
    (lambda: o.GeneralCrossSection(7, "G", C30, [POLYGON, OPENING]),
     {"material": M_C30, "elements": [
         {"name": "outline", "element_type": 0, "points": [[0, 0], [0.3, 0.0], [0.3, 0.5]], "material": M_C30},
         {"name": "hole", "element_type": 1, "points": [[0.1, 0.1]], "material": None}]}),
    (lambda: o.GeneralCrossSection(7, "G", C30, []),
     {"material": M_C30, "elements": []}),
])
def test_object_forms(make, expected):
    cs = make()
    form = to_json(cs)
    (cls_name, inner), = form.items()
    assert cls_name == type(cs).__name__
    assert list(inner) == ["object_id", "name", *expected]
    assert inner == {"object_id": cs.object_id, "name": cs.name, **expected}
    first = cs._serialize_properties()
    assert first is not cs._serialize_properties()


def test_values_are_public_and_written_as_reassigned():
    cs = o.CircularComposedCrossSection(4, "CC", C30, S235, 0.5, 0.02)
    assert (cs.material, cs.material_2, cs.diameter, cs.thickness) == (C30, S235, 0.5, 0.02)
    assert cs._serialize_properties()["material"] is C30
    cs.diameter = 0.6
    assert cs._serialize()["CircularComposedCrossSection"]["diameter"] == 0.6
    n = o.NumericalCrossSection(1, "N", C30, Iw=3)
    assert [getattr(n, v) for v in SECTION_VALUES].count(None) == 23 and n.Iw == 3
    elements = [POLYGON]
    g = o.GeneralCrossSection(1, "G", C30, elements)
    assert g._elements is elements
    elements.append(OPENING)
    assert g._serialize_properties()["elements"] is elements
    assert (POLYGON._name, POLYGON._element_type, POLYGON._material) == (
        "outline", o.GeneralCrossSectionElement.Type.POLYGON, C30)
    assert not hasattr(POLYGON, "object_id")


def test_base_constructor_survives_rebinding(monkeypatch):
    monkeypatch.setattr(o, "CrossSection", None)
    monkeypatch.setattr(o, "ComposedCrossSection", None)
    cs = o.CircularComposedCrossSection(1, "CC", C30, S235, 1, 2)
    assert (cs.object_id, cs.name, cs.material, cs.material_2) == (1, "CC", C30, S235)


@pytest.mark.parametrize("element_type, material, message", [
    (o.GeneralCrossSectionElement.Type.POLYGON, None,
     "GeneralCrossSectionElement of type Polygon should be assigned a material"),
    (o.GeneralCrossSectionElement.Type.OPENING, C30,
     "GeneralCrossSectionElement of type Opening cannot have a material assigned"),
])
def test_element_checks(element_type, material, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        o.GeneralCrossSectionElement("e", element_type, [], material=material)


def test_element_without_member_type_and_non_member_section_fail_when_written():
    plain = o.GeneralCrossSectionElement("e", 0, [])  # equals neither member: both checks pass
    with pytest.raises(AttributeError):
        plain._serialize()
    lib = o.LibraryCrossSection(1, "L", C30, 1, "IPE200")
    with pytest.raises(AttributeError):
        lib._serialize()

    class Angry:
        def __eq__(self, other):
            raise RuntimeError("no compare")

    with pytest.raises(RuntimeError, match="no compare"):
        o.GeneralCrossSectionElement("e", Angry(), [], material=C30)


def _build_and_write():
    m = o.Material(1, "C")
    poly = o.GeneralCrossSectionElement("p", o.GeneralCrossSectionElement.Type.POLYGON, [(0, 0)], material=m)
    hole = o.GeneralCrossSectionElement("h", o.GeneralCrossSectionElement.Type.OPENING, [(0, 0)])
    objects = [o.RectangularCrossSection(1, "R", m, 1, 2), o.CircularCrossSection(2, "C", m, 1),
               o.CircularHollowCrossSection(3, "H", m, 1, 0.1), o.CircularComposedCrossSection(4, "CC", m, m, 1, 0.1),
               o.NumericalCrossSection(5, "N", m, A=1.0, beta_z=2.0),
               o.LibraryCrossSection(6, "L", m, o.LibraryCrossSection.Section.I, "IPE"),
               o.GeneralCrossSection(7, "G", m, [poly, hole])]
    for x in objects:
        x._serialize()
    poly._serialize()
    hole._serialize()


def _refused():
    calls = (lambda: o.CrossSection(1, "x", None), lambda: o.ComposedCrossSection(1, "x", None, None),
             lambda: o.NumericalCrossSection(1, "n", None, 2.0), lambda: o.NumericalCrossSection(1, "n", None, B=1),
             lambda: o.GeneralCrossSectionElement("p", o.GeneralCrossSectionElement.Type.POLYGON, []),
             lambda: o.GeneralCrossSectionElement("p", o.GeneralCrossSectionElement.Type.OPENING, [], material=1),
             lambda: o.LibraryCrossSection(1, "L", None, 3, "x")._serialize(),
             lambda: o.LibraryCrossSection.Section(8))
    for call in calls:
        try:
            call()
        except (TypeError, ValueError, AttributeError):
            pass


LEAK_CASES = [_build_and_write, _refused]
