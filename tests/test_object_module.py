"""The object module as a whole: its published names and what it declares."""
import enum

from kelmora.external.struva import object as o

ALL = [
    "ArbitraryProfile", "ArbitraryProfileSpan", "AveragingStrip", "Beam", "CircularComposedCrossSection",
    "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection", "Concrete", "CrossLink",
    "CrossSection", "FreeLineLoad", "FreeLoad", "FreePointLoad", "FreeSurfaceLoad", "GeneralCrossSection",
    "GeneralCrossSectionElement", "HingeOnBeam", "HingeOnPlane", "IntegrationStrip", "InternalEdge", "Layer",
    "LibraryCrossSection", "LineForceSurface", "LineLoad", "LineMomentOnBeam", "LineMomentOnPlane", "LineSupport",
    "LineSupportLine", "LineSupportSurface", "LoadCase", "LoadCombination", "LoadGroup", "Material", "MeshSetup",
    "Node", "NonLinearFunction", "NonLinearLoadCombination", "NumericalCrossSection", "OpenSlab", "Orthotropy",
    "PermanentLoadCase", "Plane", "PointLoad", "PointLoadNode", "PointMomentNode", "PointSupport",
    "PointSupportLine", "ProjectData", "RectangularCrossSection", "ResultClass", "RigidArm", "StruvaObject",
    "SectionOnBeam", "SectionOnPlane", "Selection", "SolverSetup", "Subsoil", "SurfaceLoad",
    "SurfaceSupportSurface", "ThermalLoad", "ThermalSurfaceLoad", "VariableLoadCase",
]


def test_all_lists_the_63_classes_in_order():
    assert o.__all__ == ALL


def test_declaration_counts():
    enums, functions = [], []
    for name in ALL:
        for key, value in vars(getattr(o, name)).items():
            if isinstance(value, type) and issubclass(value, enum.Enum):
                enums.append(value)
            f = value.fget if isinstance(value, property) else value
            if getattr(f, "__module__", None) == o.__name__ and callable(f) and not isinstance(f, type):
                functions.append((key, value, f))
    assert len(enums) == 94 and sum(len(e) for e in enums) == 307
    assert all(type(m.value) is int for e in enums for m in e)
    assert len(functions) == 223
    kinds = [k if k in ("__init__", "_serialize_properties", "_serialize") else "property"
             for k, v, f in functions]
    assert [kinds.count(k) for k in ("__init__", "property", "_serialize_properties", "_serialize")] == [63, 101, 55, 4]
    assert all(v.fset is None for _, v, _ in functions if isinstance(v, property))
    assert sum(bool(getattr(f, "__isabstractmethod__", False)) for _, _, f in functions) == 12
    assert sum(f.__defaults__ is not None for _, _, f in functions) == 27  # 23 written out, 4 computed
    assert sum(f.__kwdefaults__ is not None for _, _, f in functions) == 10


def test_classes_and_their_metaclasses():
    import abc
    plain = {"Material", "GeneralCrossSectionElement", "ArbitraryProfileSpan"}
    for name in ALL:
        cls = getattr(o, name)
        assert cls.__module__ == o.__name__ and cls.__qualname__ == name
        if name in plain:
            assert type(cls) is type and cls.__bases__ == (object,)
        else:
            assert type(cls) is abc.ABCMeta and issubclass(cls, o.StruvaObject)
    abstract = {n for n in ALL if getattr(getattr(o, n), "__abstractmethods__", None)}
    assert abstract == {"StruvaObject", "CrossSection", "ComposedCrossSection", "LineSupport", "LoadCase", "FreeLoad"}
