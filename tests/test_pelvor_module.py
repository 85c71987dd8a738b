"""Module kelmora.external.pelvor: set-up, classes, enumerations and declarations."""
import abc
import enum
import importlib
import inspect
import sys

import pytest

from kelmora.external import pelvor as P

ALL = [
    "PelvorAnalysis", "CircleArc", "CrossSection", "CrossSectionInterface", "Domain", "DomainInterface", "Line",
    "LineInterface", "LineSupport", "LineSupportInterface", "Load", "LoadCase", "LoadCaseInterface",
    "LoadCombination", "LoadCombinationInterface", "LoadInterface", "Material", "MaterialInterface", "Member",
    "Model", "Node", "NodeInterface", "NodeSupport", "NodeSupportInterface", "Object", "Reference",
    "ReferenceInterface", "ResultInterface", "Section", "SectionInterface",
]

# (class, bases, nested enumerations) in creation order.
CLASSES = [
    ("PelvorAnalysis", ("ExternalProgram",), ()),
    ("_Point3D", (), ()),
    ("CircleArc", (), ()),
    ("_InstructionList", (), ()),
    ("Object", ("ABC",), ()),
    ("Reference", ("Object", "ABC"), ("_Type",)),
    ("_ReferencePoint", ("Reference",), ()),
    ("_ReferenceVector", ("Reference",), ()),
    ("_ReferenceAxis", ("Reference",), ()),
    ("_ReferencePlane", ("Reference",), ()),
    ("_ReferenceAngle", ("Reference",), ()),
    ("_ReferenceData", (), ()),
    ("Material", ("Object",), ("DesignCode",)),
    ("Node", ("Object",), ()),
    ("CrossSection", ("Object",), ("Process",)),
    ("Line", ("Object",), ("_GeomType",)),
    ("Member", ("Object",), ("_Type",)),
    ("Domain", ("Object",), ("SurfaceType", "MeshType", "MeshGeometry", "EccentricityType")),
    ("NodeSupport", ("Object",), ()),
    ("LineSupport", ("Object",), ("NonLinearity",)),
    ("LoadCase", ("Object",), ("_Type",)),
    ("Load", ("Object",), ("DistributionType", "SurfaceDistributionType", "System", "_LoadDistributionType", "Axis")),
    ("LoadCombination", ("Object",), ("Type",)),
    ("_Calculation", ("Object",), ("UserInteraction",)),
    ("Section", ("Object",), ("_Type",)),
    ("_Interface", ("ABC",), ()),
    ("ReferenceInterface", ("_Interface",), ()),
    ("MaterialInterface", ("_Interface",), ()),
    ("NodeInterface", ("_Interface",), ()),
    ("CrossSectionInterface", ("_Interface",), ()),
    ("LineInterface", ("_Interface",), ()),
    ("DomainInterface", ("_Interface",), ()),
    ("NodeSupportInterface", ("_Interface",), ()),
    ("LineSupportInterface", ("_Interface",), ()),
    ("LoadCaseInterface", ("_Interface",), ()),
    ("LoadInterface", ("_Interface",), ()),
    ("LoadCombinationInterface", ("_Interface",), ()),
    ("SectionInterface", ("_Interface",), ()),
    ("ResultInterface", (), ()),
    ("_CalculationInterface", (), ()),
    ("Model", (), ()),
]

HANDLE_DOC = "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    "


def test_namespace_order_and_all():
    names = [n for n in vars(P) if not n.startswith("__")]
    assert names[:17] == ["base64", "ABC", "abstractmethod", "List", "Tuple", "Any", "Dict", "Optional", "Iterator",
                          "Union", "Enum", "auto", "BytesIO", "ExternalProgram", "_JobContent", "_get_file_body",
                          "File"]
    assert names[17] == "ModelError"
    assert names[18:] == [c for c, _, _ in CLASSES]
    assert type(P.__all__) is list and P.__all__ == ALL
    assert P.base64 is sys.modules["base64"] and P.ModelError is sys.modules["kelmora.errors"].ModelError
    assert P.__doc__ is None and "__test__" not in vars(P)
    star = {}
    exec("from kelmora.external.pelvor import *", star)
    assert sorted(k for k in star if k != "__builtins__") == sorted(ALL)


@pytest.mark.parametrize("name, bases, enums", CLASSES, ids=[c for c, _, _ in CLASSES])
def test_class(name, bases, enums):
    cls = getattr(P, name)
    assert cls.__module__ == "kelmora.external.pelvor" and cls.__qualname__ == name
    assert tuple(b.__name__ for b in cls.__bases__) == (bases or ("object",))
    nested = [k for k, v in vars(cls).items() if isinstance(v, enum.EnumType)]
    assert tuple(nested) == enums
    for e in enums:
        assert getattr(cls, e).__qualname__ == f"{name}.{e}"
        assert getattr(cls, e).__bases__ == (enum.Enum,)
    abc_based = "ABC" in bases or any(isinstance(getattr(P, b, None), abc.ABCMeta) for b in bases)
    assert (type(cls) is abc.ABCMeta) == abc_based


def test_abstract_and_constructible():
    assert P.Reference.__abstractmethods__ == {"_type", "_serialize"}
    assert P._Interface.__abstractmethods__ == {"__contains__", "__getitem__", "__iter__", "__len__"}
    for cls in (P.Reference, P._Interface):
        with pytest.raises(TypeError, match="abstract"):
            cls()
    assert P.Object(1).id == 1
    assert P._ReferencePoint(1, 0.0, 0.0, 0.0).id == 1
    for name in ("ReferenceInterface", "MaterialInterface", "NodeInterface", "CrossSectionInterface",
                 "LineInterface", "DomainInterface", "LineSupportInterface", "LoadCaseInterface", "LoadInterface",
                 "LoadCombinationInterface", "SectionInterface"):
        assert len(getattr(P, name)()) == 0
    with pytest.raises(NotImplementedError) as e:
        P._Interface.__len__(P.NodeInterface())
    assert e.value.args == ()


def test_properties_are_read_only():
    props = [(c, k) for c, _, _ in CLASSES for k, v in vars(getattr(P, c)).items() if isinstance(v, property)]
    assert len(props) == 25
    assert all(getattr(P, c).__dict__[k].fset is None and getattr(P, c).__dict__[k].fdel is None for c, k in props)
    with pytest.raises(AttributeError):
        P.Object(1).id = 2
    node = P.Node(1, 0.0, 0.0, 0.0)
    with pytest.raises(AttributeError):
        node.x = 1.0
    assert P.Node.x.fget.__annotations__ == {"return": "float"}
    assert P._ReferenceAngle._type is P.Reference._Type.ANGLE
    assert isinstance(P.Reference.__dict__["_type"], property)


def test_docstrings():
    documented = {"PelvorAnalysis", "Object", "Reference"} | {c for c, b, _ in CLASSES if b == ("Object",)} | {
        c for c, b, _ in CLASSES if b == ("_Interface",)}
    for name, _, _ in CLASSES:
        assert (getattr(P, name).__doc__ is not None) == (name in documented), name
    assert P.Object.__doc__ == "\n    Abstract base class of all Pelvor objects. Do not use this __init__ directly.\n    "
    assert P.Reference.__doc__ == HANDLE_DOC and P.NodeSupport.__doc__ == HANDLE_DOC
    assert P.LineInterface.__doc__ == "\n    Do not use this __init__ directly, but use :attr:`Model.lines`\n    "
    assert P.Object.id.__doc__ == " Object id. "
    assert P.ReferenceInterface.create_point.__doc__ == (
        " Create a reference point.\n\n        :param x: x-position [m].\n        :param y: y-position [m].\n"
        "        :param z: z-position [m].\n        ")
    assert P.NodeInterface.create.__doc__.startswith(
        " Create a node at the given position and with given degree-of-freedom.")
    assert P.CircleArc.__init__.__doc__.startswith(" Circular arc defined by its center, normal vector and angle.")
    assert P.MaterialInterface.create_concrete_eurocode.__doc__.startswith(
        " Create a concrete material according to the Eurocode.")
    assert P.MaterialInterface.add_from_catalog.__doc__.startswith(" Adds a material from the catalog.")


# (function, signature text, annotations)
SIGNATURES = [
    ("PelvorAnalysis.__init__",
     "(self, model: \"'Model'\", *, return_results: 'bool' = True, return_model: 'bool' = False, "
     "report_template: 'Union[BytesIO, File]' = None)", None),
    ("PelvorAnalysis.get_model_file", "(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'", None),
    ("_Point3D.from_tuple", "(xyz: 'Tuple[float, float, float]') -> \"'_Point3D'\"", None),
    ("_InstructionList.add_property", "(self, name: 'str', value: 'Any') -> 'None'", None),
    ("_ReferenceData.__init__",
     "(self, point: '_ReferencePoint' = None, vector: '_ReferenceVector' = None, axis: '_ReferenceAxis' = None, "
     "plane: '_ReferencePlane' = None, angle: '_ReferenceAngle' = None)", None),
    ("_Interface.__getitem__", "(self, i: 'int')", {"i": "int"}),
    ("_Interface.__iter__", "(self)", {}),
    ("ReferenceInterface.__getitem__", "(self, i: 'int') -> 'Reference'", {"i": "int", "return": "Reference"}),
    ("LineInterface.__iter__", "(self) -> 'Iterator[Line]'", None),
    ("LineInterface.create", "(self, start_node: 'Node', end_node: 'Node', circle_arc: 'CircleArc' = None) -> 'Line'",
     None),
    ("LineInterface.define_as_beam",
     "(self, line: 'Line', material: 'Material', css_start: 'CrossSection', css_end: 'CrossSection' = None, *, "
     "local_z_reference: 'Reference' = None) -> 'Member'", None),
    ("Line.define_as_beam",
     "(self, material: 'Material', css_start: 'CrossSection', css_end: 'CrossSection' = None, *, "
     "local_z_reference: 'Reference' = None) -> \"'Member'\"", None),
    ("Line.__init__", "(self, id_: 'int', interface: \"'LineInterface'\", node1: 'Node', node2: 'Node')", None),
    ("Member.__init__", "(self, line: 'Line', type_: '_Type')", {"line": "Line", "type_": "_Type"}),
    ("CrossSectionInterface.create_circular", "(self, diameter: 'float', *, name: 'str' = None) -> 'CrossSection'",
     None),
    ("MaterialInterface.add_from_catalog",
     "(self, name: 'str', national_design_code: 'Material.DesignCode') -> 'Material'", None),
    ("Domain.set_eccentricity",
     "(self, eccentricity_type: 'EccentricityType', *, ecc_1: 'float' = None, "
     "p1: 'Tuple[float, float, float]' = None, ecc_2: 'float' = None, p2: 'Tuple[float, float, float]' = None, "
     "ecc_3: 'float' = None, p3: 'Tuple[float, float, float]' = None) -> 'None'", None),
    ("Object.__init__", "(self, id_: 'int')", {"id_": "int"}),
    ("Reference._serialize", "(self) -> 'dict'", None),
    ("Model.__init__", "(self) -> 'None'", None),
]


@pytest.mark.parametrize("path, text, annotations", SIGNATURES, ids=[s[0] for s in SIGNATURES])
def test_signatures(path, text, annotations):
    cls, name = path.split(".")
    f = getattr(getattr(P, cls), name)
    assert str(inspect.signature(f)) == text
    assert all(type(v) is str for v in f.__annotations__.values())
    if annotations is not None:
        assert f.__annotations__ == annotations
    if name != "from_tuple":
        assert f.__qualname__ == path and f.__module__ == "kelmora.external.pelvor"


def test_defaults():
    crect = P.CrossSectionInterface.create_rectangular
    assert crect.__defaults__ is None
    assert crect.__kwdefaults__ == {"process": P.CrossSection.Process.OTHER, "name": None}
    assert crect.__kwdefaults__["process"] is P.CrossSection.Process.OTHER
    mesh = P.Domain.generate_mesh
    assert mesh.__defaults__ is None
    assert list(mesh.__kwdefaults__.items()) == [
        ("mesh_type", P.Domain.MeshType.UNIFORM), ("fit_to_point_loads", None), ("fit_to_line_loads", None),
        ("fit_to_surface_loads", None), ("quad_mesh_quality", 2)]
    assert mesh.__kwdefaults__["mesh_type"] is P.Domain.MeshType.UNIFORM
    assert P.PelvorAnalysis.__init__.__defaults__ is None
    assert P.PelvorAnalysis.__init__.__kwdefaults__ == {"return_results": True, "return_model": False,
                                                        "report_template": None}
    assert "return" not in P.PelvorAnalysis.__init__.__annotations__
    assert P._ReferenceData.__init__.__defaults__ == (None,) * 5
    assert P.LineInterface.create.__defaults__ == (None,)
    assert P.Line.define_as_beam.__defaults__ == (None,)
    assert P.Line.define_as_beam.__kwdefaults__ == {"local_z_reference": None}
    concrete = P.MaterialInterface.create_concrete_eurocode
    assert list(concrete.__kwdefaults__) == ["e_y", "e_z", "nu_y", "nu_z", "alpha_x", "alpha_y", "alpha_z", "phi_t",
                                             "material_code", "name"]
    assert type(concrete.__kwdefaults__["alpha_x"]) is float and concrete.__defaults__ is None
    assert P.Domain.set_eccentricity.__kwdefaults__ == dict.fromkeys(["ecc_1", "p1", "ecc_2", "p2", "ecc_3", "p3"])
    assert P.LineSupportInterface.create_on_member.__kwdefaults__["non_linearity_x"] is P.LineSupport.NonLinearity.LINEAR
    assert P.ResultInterface.nodal_displacements.__defaults__ == (None,)
    assert P.ResultInterface.section_surface_forces.__defaults__ == (1,)


def test_equal_positional_default_tuples_are_one_constant():
    shared = {}
    for name, _, _ in CLASSES:
        for key, v in vars(getattr(P, name)).items():
            f = v.fget if isinstance(v, property) else getattr(v, "__func__", v)
            defaults = getattr(f, "__defaults__", None)
            if defaults is not None:
                assert shared.setdefault(defaults, defaults) is defaults, f"{name}.{key}"
    assert set(shared) == {(None,), (None,) * 5, (1,)}


@pytest.mark.parametrize("call", [
    lambda: P.MaterialInterface().create_concrete_eurocode(1.0),
    lambda: P.MaterialInterface().create_concrete_eurocode(e_x=1, nu_x=0.2, f_ck=1, gamma_c=1, alpha_cc=1),
    lambda: P.LineInterface().define_as_beam(None, None, None, None, None),
    lambda: P.CrossSectionInterface().create_rectangular(0.1, 0.2, P.CrossSection.Process.OTHER),
    lambda: P.Node(),
    lambda: P.Domain(1, None).generate_mesh(None, 0.5, None),
])
def test_argument_errors(call):
    with pytest.raises(TypeError):
        call()


def test_missing_keyword_only_text():
    with pytest.raises(TypeError, match=r"create_concrete_eurocode\(\) missing 1 required keyword-only argument: "
                                        r"'rho'"):
        P.MaterialInterface().create_concrete_eurocode(e_x=1, nu_x=0.2, f_ck=1, gamma_c=1, alpha_cc=1)


def test_classmethod_receives_class():
    class Sub(P._Point3D):
        pass

    p = Sub.from_tuple((1, 2, 3, 4))
    assert type(p) is Sub and (p.x, p.y, p.z) == (1, 2, 3)
    assert isinstance(P._Point3D.__dict__["from_tuple"], classmethod)


def test_enumerations():
    T = P.LoadCombination.Type
    assert T.SLS_CHAR is T.SLS_1 and T(1).name == "SLS_1" and T.ULS is T.ULS_1
    assert len(T) == 20 and list(T.__members__)[:4] == ["OTHER", "SLS_1", "SLS_CHAR", "SLS_2"]
    assert len(T.__members__) == 26 and len(T.__annotations__) == 26
    assert len(P.Material.DesignCode) == 25 and P.Material.DesignCode(4).name == "ROMANIAN_STAS"
    assert P.Material.DesignCode.EURO_CODE_SK.value == 25
    with pytest.raises(ValueError):
        P.Material.DesignCode(3)
    assert (P.Member._Type.BEAM.value, P.Member._Type.RIB.value) == (1, 2)
    assert P.Reference._Type.POINT.value == 1 and P.Domain.EccentricityType.CONSTANT.value == 1
    assert P.Load.Axis.X != 0 and P.Load.DistributionType.GLOBAL != P.Load.System.GLOBAL
    assert P.Domain.SurfaceType.__annotations__ == dict.fromkeys(
        ["HOLE", "MEMBRANE_STRESS", "MEMBRANE_STRAIN", "PLATE", "SHELL"], "'Domain.SurfaceType'")
    assert P.Domain.MeshType.__doc__ == " Contour division method. " and P.Material.DesignCode.__doc__ == (
        " National design code. ")
    documented = [e for c, _, es in CLASSES for e in es
                  if getattr(getattr(P, c), e).__doc__ not in (None, "An enumeration.")
                  and not getattr(getattr(P, c), e).__doc__.startswith(getattr(getattr(P, c), e).__name__ + "(")]
    assert len(documented) == 7
    assert sum(len(es) for _, _, es in CLASSES) == 19


def test_second_import_is_same_module():
    classes = {n: getattr(P, n) for n in ALL}
    del sys.modules["kelmora.external.pelvor"]
    try:
        again = importlib.import_module("kelmora.external.pelvor")
    finally:
        sys.modules["kelmora.external.pelvor"] = P
    assert again is P and all(getattr(again, n) is c for n, c in classes.items())


def test_help_renders():
    import pydoc
    text = pydoc.render_doc(P.LineInterface, renderer=pydoc.plaintext)
    assert "create(self, start_node: Node, end_node: Node, circle_arc: CircleArc = None) -> Line" in text


LEAK_CASES = [
    lambda: P.Object(1).id,
    lambda: P.NodeInterface(),
    lambda: P.Model(),
    lambda: P._Point3D.from_tuple([1, 2, 3]).serialize(),
    lambda: pytest.raises(TypeError, P.MaterialInterface().create_concrete_eurocode, 1.0),
    lambda: pytest.raises(TypeError, P.Reference),
]
