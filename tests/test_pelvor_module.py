"""Module kelmora.external.pelvor: set-up, classes, enumerations and declarations."""
import abc
import enum
import importlib
import inspect
import subprocess
import sys
import textwrap

import pytest

from kelmora.external import pelvor as P

T3 = "Tuple[float, float, float]"
OTHER = P.CrossSection.Process.OTHER
UNIFORM = P.Domain.MeshType.UNIFORM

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


def _kind(value):
    if isinstance(value, property):
        return "abstract property" if getattr(value.fget, "__isabstractmethod__", False) else "property"
    if isinstance(value, classmethod):
        return "classmethod"
    if not callable(value):
        return "attribute"
    return "abstract" if getattr(value, "__isabstractmethod__", False) else "method"


_KINDS = [("_type", "attribute"), ("__init__", "method"), ("_serialize", "method")]
_NAMED = [("__init__", "method"), ("name", "property")]


# Class bodies in binding order, nested enumerations and class bookkeeping left out.
@pytest.mark.parametrize("cls, members", [
    ("_Point3D", [("__init__", "method"), ("from_tuple", "classmethod"), ("serialize", "method")]),
    ("CircleArc", [("__init__", "method"), ("_serialize", "method")]),
    ("_InstructionList", [("__init__", "method"), ("add_function", "method"), ("add_property", "method"),
                          ("serialize", "method")]),
    ("Object", [("__init__", "method"), ("id", "property")]),
    ("Reference", [("_type", "abstract property"), ("_serialize", "abstract")]),
    *[(f"_Reference{k}", _KINDS) for k in ("Point", "Vector", "Axis", "Plane", "Angle")],
    ("_ReferenceData", [("__init__", "method"), ("serialize", "method")]),
    ("_Interface", [("__init__", "method"), ("__contains__", "abstract"), ("__getitem__", "abstract"),
                    ("__iter__", "abstract"), ("__len__", "abstract"), ("_serialize", "method")]),
    ("Material", _NAMED), ("CrossSection", _NAMED), ("LoadCase", _NAMED), ("LoadCombination", _NAMED),
    ("Section", _NAMED),
    ("Node", [("__init__", "method"), ("x", "property"), ("y", "property"), ("z", "property")]),
    ("Line", [("__init__", "method"), ("start_node", "property"), ("end_node", "property"),
              ("define_as_beam", "method"), ("split_by_number", "method")]),
    ("Member", [("__init__", "method")]),
    ("Domain", [("__init__", "method"), ("generate_mesh", "method"), ("set_eccentricity", "method")]),
    ("NodeSupport", []), ("LineSupport", []), ("Load", []), ("_Calculation", []),
])
def test_class_body(cls, members):
    bookkeeping = {"__module__", "__firstlineno__", "__doc__", "__static_attributes__", "__dict__", "__weakref__",
                   "__abstractmethods__", "_abc_impl"}
    body = [(k, _kind(v)) for k, v in vars(getattr(P, cls)).items()
            if k not in bookkeeping and not isinstance(v, enum.EnumType)]
    assert body == members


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


# (property, return annotation, documented)
@pytest.mark.parametrize("path, returns, documented", [
    ("Object.id", "int", True), ("Reference._type", "'_Type'", None),
    *[(f"{c}.name", "str", True) for c in ("Material", "CrossSection", "LoadCase", "LoadCombination", "Section")],
    ("Node.x", "float", True), ("Node.y", "float", True), ("Node.z", "float", True),
    ("Line.start_node", "Node", True), ("Line.end_node", "Node", True),
])
def test_property_getter(path, returns, documented):
    prop, qualname = _function(path)
    assert prop.fset is None and prop.fdel is None
    getter = prop.fget
    assert str(inspect.signature(getter)) == f"(self) -> {returns!r}"
    assert getter.__annotations__ == {"return": returns} and getter.__defaults__ is None
    assert getter.__qualname__ == qualname and getter.__module__ == "kelmora.external.pelvor"
    if documented is not None:
        assert bool(prop.__doc__ and prop.__doc__.strip()) == documented and prop.__doc__ == getter.__doc__


def test_docstrings():
    documented = {"PelvorAnalysis", "Object", "Reference"} | {c for c, b, _ in CLASSES if b == ("Object",)} | {
        c for c, b, _ in CLASSES if b == ("_Interface",)}
    for name, _, _ in CLASSES:
        assert (getattr(P, name).__doc__ is not None) == (name in documented), name
    assert P.Object.id.__doc__ == " Object id. "


INTERFACE_DOC = "\n    Do not use this __init__ directly, but use :attr:`Model.{}`\n    "


@pytest.mark.parametrize("cls, doc", [
    ("ReferenceInterface", INTERFACE_DOC.format("references")),
    ("MaterialInterface", INTERFACE_DOC.format("materials")),
    ("NodeInterface", INTERFACE_DOC.format("nodes")),
    ("CrossSectionInterface", INTERFACE_DOC.format("cross_sections")),
    ("LineInterface", INTERFACE_DOC.format("lines")),
    ("Object", "\n    Abstract base class of all Pelvor objects. Do not use this __init__ directly.\n    "),
    *[(c, HANDLE_DOC) for c in ("Reference", "Material", "Node", "CrossSection", "Line", "Member", "Domain",
                                "NodeSupport", "LineSupport", "LoadCase", "Load", "LoadCombination", "_Calculation",
                                "Section")],
    *[(c, None) for c in ("_Point3D", "CircleArc", "_InstructionList", "_ReferencePoint", "_ReferenceVector",
                          "_ReferenceAxis", "_ReferencePlane", "_ReferenceAngle", "_ReferenceData", "_Interface")],
])
def test_class_docstring(cls, doc):
    assert getattr(P, cls).__doc__ == doc


def _method_doc(first, *lines):
    return f" {first}\n\n" + "".join(f"        {line}\n" for line in lines) + "        "


@pytest.mark.parametrize("method, doc", [
    ("create_point", _method_doc("Create a reference point.", ":param x: x-position [m].",
                                 ":param y: y-position [m].", ":param z: z-position [m].")),
    ("create_vector", _method_doc("Create a reference vector.", ":param point_1: (x, y, z) position [m] of the start "
                                  "point.", ":param point_2: (x, y, z) position [m] of the end point.")),
    ("create_axis", _method_doc("Create a reference axis.", ":param point_1: (x, y, z) position [m] of the start "
                                "point.", ":param point_2: (x, y, z) position [m] of the end point.")),
    ("create_plane", _method_doc("Create a reference plane.", ":param point_1: (x, y, z) position [m] of point 1.",
                                 ":param point_2: (x, y, z) position [m] of point 2.",
                                 ":param point_3: (x, y, z) position [m] of point 3.")),
    ("create_angle", _method_doc("Create a reference angle.", ":param angle: angle [rad].")),
    ("_add_reference", None),
])
def test_reference_method_docstring(method, doc):
    assert getattr(P.ReferenceInterface, method).__doc__ == doc


@pytest.mark.parametrize("path, first", [
    ("CircleArc.__init__", "Circular arc defined by its center, normal vector and angle."),
    ("MaterialInterface.create_concrete_eurocode", "Create a concrete material according to the Eurocode."),
    ("MaterialInterface.add_from_catalog", "Adds a material from the catalog."),
    ("NodeInterface.create", "Create a node at the given position and with given degree-of-freedom."),
    ("CrossSectionInterface.create_circular", "Create a circular cross-section with given diameter."),
    ("CrossSectionInterface.create_rectangular", "Create a rectangular cross-section with given width and height."),
])
def test_method_docstring_begins(path, first):
    doc = _function(path)[0].__doc__
    assert doc.startswith(" " + first) and inspect.cleandoc(doc).startswith(first)


def test_circle_arc_parameter_lines():
    lines = [line.strip() for line in P.CircleArc.__init__.__doc__.splitlines()]
    assert lines[-4:] == [":param center: (x, y, z) position [m] of the arc's center point.",
                          ":param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.",
                          ":param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start "
                          "point.", ""]


@pytest.mark.parametrize("path", [
    "Object.__init__", "Material.__init__", "Node.__init__", "Line.__init__", "Member.__init__", "Domain.__init__",
    "Section.__init__", "_Interface.__init__", "LineInterface.__init__", "_InstructionList.__init__",
    "_ReferenceData.__init__", "LineInterface._set_reference", "PelvorAnalysis._generate_job_content",
])
def test_undocumented_functions(path):
    assert _function(path)[0].__doc__ is None


def kw(params, returns=None):
    """A signature text from (name, annotation, default) triples; '*' starts the keyword-only ones."""
    parts = ["self"]
    for p in params:
        if p == "*":
            parts.append("*")
            continue
        name, ann, *default = p
        parts.append(f"{name}: {ann!r}" + (f" = {default[0]!r}" if default else ""))
    return f"({', '.join(parts)})" + (f" -> {returns!r}" if returns else "")


# (function, signature text, __defaults__, __kwdefaults__ as ordered items or None)
DECLARATIONS = [
    ("PelvorAnalysis.__init__",
     kw([("model", "'Model'"), "*", ("return_results", "bool", True), ("return_model", "bool", False),
         ("report_template", "Union[BytesIO, File]", None)]),
     None, [("return_results", True), ("return_model", False), ("report_template", None)]),
    ("PelvorAnalysis._generate_job_content", kw([], "_JobContent"), None, None),
    ("PelvorAnalysis.get_results", kw([], "dict"), None, None),
    ("PelvorAnalysis.get_model_file", kw(["*", ("as_file", "bool", False)], "Optional[Union[BytesIO, File]]"),
     None, [("as_file", False)]),
    ("PelvorAnalysis.get_result_file", kw(["*", ("as_file", "bool", False)], "Optional[Union[BytesIO, File]]"),
     None, [("as_file", False)]),
    ("_Point3D.__init__", kw([("x", "float"), ("y", "float"), ("z", "float")]), None, None),
    ("_Point3D.serialize", kw([], "dict"), None, None),
    ("CircleArc.__init__", kw([("center", T3), ("normal_vector", T3), ("alpha", "float")]), None, None),
    ("CircleArc._serialize", kw([], "dict"), None, None),
    ("_InstructionList.__init__", kw([], "None"), None, None),
    ("_InstructionList.add_function", kw([("name", "str"), ("parameters", "dict")], "None"), None, None),
    ("_InstructionList.add_property", kw([("name", "str"), ("value", "Any")], "None"), None, None),
    ("_InstructionList.serialize", kw([], "dict"), None, None),
    ("Object.__init__", kw([("id_", "int")]), None, None),
    ("Reference._serialize", kw([], "dict"), None, None),
    ("_ReferencePoint.__init__", kw([("id_", "int"), ("x", "float"), ("y", "float"), ("z", "float")]), None, None),
    ("_ReferenceVector.__init__", kw([("id_", "int"), ("point_1", T3), ("point_2", T3)]), None, None),
    ("_ReferenceAxis.__init__", kw([("id_", "int"), ("point_1", T3), ("point_2", T3)]), None, None),
    ("_ReferencePlane.__init__", kw([("id_", "int"), ("point_1", T3), ("point_2", T3), ("point_3", T3)]), None,
     None),
    ("_ReferenceAngle.__init__", kw([("id_", "int"), ("angle", "float")]), None, None),
    *[(f"_Reference{k}._serialize", kw([], "dict"), None, None) for k in ("Point", "Vector", "Axis", "Plane", "Angle")],
    ("_ReferenceData.__init__",
     kw([("point", "_ReferencePoint", None), ("vector", "_ReferenceVector", None), ("axis", "_ReferenceAxis", None),
         ("plane", "_ReferencePlane", None), ("angle", "_ReferenceAngle", None)]), (None,) * 5, None),
    ("_ReferenceData.serialize", kw([], "dict"), None, None),
    ("_Interface.__init__", kw([], "None"), None, None),
    ("_Interface.__contains__", kw([("o", "object")], "bool"), None, None),
    ("_Interface.__getitem__", kw([("i", "int")]), None, None),
    ("_Interface.__iter__", kw([]), None, None),
    ("_Interface.__len__", kw([], "int"), None, None),
    ("_Interface._serialize", kw([], "dict"), None, None),
    *[(f"{i}Interface.{m}", text, None, None)
      for i in ("Reference", "Material", "Node", "CrossSection", "Line")
      for m, text in (("__contains__", kw([("o", "object")], "bool")),
                      ("__getitem__", kw([("i", "int")], i)),
                      ("__iter__", kw([], f"Iterator[{i}]")),
                      ("__len__", kw([], "int")))],
    ("ReferenceInterface.create_point", kw([("x", "float"), ("y", "float"), ("z", "float")], "Reference"), None,
     None),
    ("ReferenceInterface.create_vector", kw([("point_1", T3), ("point_2", T3)], "Reference"), None, None),
    ("ReferenceInterface.create_axis", kw([("point_1", T3), ("point_2", T3)], "Reference"), None, None),
    ("ReferenceInterface.create_plane", kw([("point_1", T3), ("point_2", T3), ("point_3", T3)], "Reference"), None,
     None),
    ("ReferenceInterface.create_angle", kw([("angle", "float")], "Reference"), None, None),
    ("ReferenceInterface._add_reference", kw([("reference", "Reference")], "None"), None, None),
    ("MaterialInterface.create_concrete_eurocode",
     kw(["*", ("e_x", "float"), ("e_y", "float", None), ("e_z", "float", None), ("nu_x", "float"),
         ("nu_y", "float", None), ("nu_z", "float", None), ("alpha_x", "float", 0.0), ("alpha_y", "float", None),
         ("alpha_z", "float", None), ("rho", "float"), ("f_ck", "float"), ("gamma_c", "float"), ("alpha_cc", "float"),
         ("phi_t", "float", 0.0), ("material_code", "str", None), ("name", "str", None)], "Material"),
     None, [("e_y", None), ("e_z", None), ("nu_y", None), ("nu_z", None), ("alpha_x", 0.0), ("alpha_y", None),
            ("alpha_z", None), ("phi_t", 0.0), ("material_code", None), ("name", None)]),
    ("MaterialInterface.add_from_catalog", kw([("name", "str"), ("national_design_code", "Material.DesignCode")],
                                              "Material"), None, None),
    ("NodeInterface.create", kw([("x", "float"), ("y", "float"), ("z", "float")], "Node"), None, None),
    ("CrossSectionInterface.create_circular", kw([("diameter", "float"), "*", ("name", "str", None)], "CrossSection"),
     None, [("name", None)]),
    ("CrossSectionInterface.create_rectangular",
     kw([("width", "float"), ("height", "float"), "*", ("process", "CrossSection.Process", OTHER),
         ("name", "str", None)], "CrossSection"), None, [("process", OTHER), ("name", None)]),
    ("LineInterface.__init__", kw([], "None"), None, None),
    ("LineInterface.create", kw([("start_node", "Node"), ("end_node", "Node"), ("circle_arc", "CircleArc", None)],
                                "Line"), (None,), None),
    ("LineInterface.define_as_beam",
     kw([("line", "Line"), ("material", "Material"), ("css_start", "CrossSection"), ("css_end", "CrossSection", None),
         "*", ("local_z_reference", "Reference", None)], "Member"), (None,), [("local_z_reference", None)]),
    ("LineInterface.split_by_number", kw([("line", "Line"), ("n", "int")], "None"), None, None),
    ("LineInterface._set_reference", kw([("line", "Line"), ("reference", "Reference")], "None"), None, None),
    ("Material.__init__", kw([("id_", "int"), ("name", "str")]), None, None),
    ("Node.__init__", kw([("id_", "int"), ("x", "float"), ("y", "float"), ("z", "float")]), None, None),
    ("CrossSection.__init__", kw([("id_", "int"), ("name", "str")]), None, None),
    ("Line.__init__", kw([("id_", "int"), ("interface", "'LineInterface'"), ("node1", "Node"), ("node2", "Node")]),
     None, None),
    ("Line.define_as_beam",
     kw([("material", "Material"), ("css_start", "CrossSection"), ("css_end", "CrossSection", None), "*",
         ("local_z_reference", "Reference", None)], "'Member'"), (None,), [("local_z_reference", None)]),
    ("Line.split_by_number", kw([("n", "int")], "None"), None, None),
    ("Member.__init__", kw([("line", "Line"), ("type_", "_Type")]), None, None),
    ("Domain.__init__", kw([("id_", "int"), ("interface", "'DomainInterface'")]), None, None),
    ("Domain.generate_mesh",
     kw([("mesh_geometry", "MeshGeometry"), ("mesh_size", "float"), "*", ("mesh_type", "MeshType", UNIFORM),
         ("fit_to_point_loads", "float", None), ("fit_to_line_loads", "float", None),
         ("fit_to_surface_loads", "float", None), ("quad_mesh_quality", "int", 2)], "None"),
     None, [("mesh_type", UNIFORM), ("fit_to_point_loads", None), ("fit_to_line_loads", None),
            ("fit_to_surface_loads", None), ("quad_mesh_quality", 2)]),
    ("Domain.set_eccentricity",
     kw([("eccentricity_type", "EccentricityType"), "*", ("ecc_1", "float", None), ("p1", T3, None),
         ("ecc_2", "float", None), ("p2", T3, None), ("ecc_3", "float", None), ("p3", T3, None)], "None"),
     None, [(k, None) for k in ("ecc_1", "p1", "ecc_2", "p2", "ecc_3", "p3")]),
    ("LoadCase.__init__", kw([("id_", "int"), ("name", "str")]), None, None),
    ("LoadCombination.__init__", kw([("id_", "int"), ("name", "str")]), None, None),
    ("Section.__init__", kw([("id_", "int"), ("interface", "'SectionInterface'"), ("name", "str")]), None, None),
    ("Model.__init__", kw([], "None"), None, None),
]


def _function(path):
    cls, name = path.split(".")
    return getattr(P, cls).__dict__[name], f"{cls}.{name}"


@pytest.mark.parametrize("path, text, defaults, kwdefaults", DECLARATIONS, ids=[d[0] for d in DECLARATIONS])
def test_declaration(path, text, defaults, kwdefaults):
    f, qualname = _function(path)
    assert str(inspect.signature(f)) == text
    sig = inspect.signature(f)
    expected = {n: p.annotation for n, p in sig.parameters.items() if p.annotation is not inspect.Parameter.empty}
    if sig.return_annotation is not inspect.Signature.empty:
        expected["return"] = sig.return_annotation
    assert list(f.__annotations__.items()) == list(expected.items())
    assert f.__defaults__ == defaults
    assert (None if f.__kwdefaults__ is None else list(f.__kwdefaults__.items())) == kwdefaults
    if kwdefaults:
        for (name, value), (_, kept) in zip(kwdefaults, f.__kwdefaults__.items()):
            assert type(kept) is type(value) and (not isinstance(value, enum.Enum) or kept is value), name
    assert all(type(v) is str for v in f.__annotations__.values())
    assert f.__qualname__ == qualname and f.__module__ == "kelmora.external.pelvor"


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
    one_none = [P.LineInterface.create, P.LineInterface.define_as_beam, P.Line.define_as_beam]
    assert all(f.__defaults__ is one_none[0].__defaults__ for f in one_none) and one_none[0].__defaults__ == (None,)
    assert P._ReferenceData.__init__.__defaults__ == (None,) * 5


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


def test_classmethod_takes_cls():
    f = P._Point3D.__dict__["from_tuple"].__func__
    assert str(inspect.signature(f)) == f"(cls, xyz: {T3!r}) -> \"'_Point3D'\""
    assert f.__code__.co_varnames[:2] == ("cls", "xyz")
    bound = P._Point3D.from_tuple
    assert str(inspect.signature(bound)) == f"(xyz: {T3!r}) -> \"'_Point3D'\""
    assert all(type(v) is str for v in bound.__annotations__.values())
    assert list(f.__annotations__.items()) == [("xyz", T3), ("return", "'_Point3D'")]
    with pytest.raises(TypeError, match=r"^_Point3D\.from_tuple\(\) got multiple values for argument 'cls'$"):
        P._Point3D.from_tuple(xyz=(1, 2, 3), cls=P._Point3D)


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


# (owner, enumeration, class docstring or None, members as (name, value) in declaration order)
ENUMS = [
    ("Reference", "_Type", None, [("POINT", 1), ("VECTOR", 2), ("AXIS", 3), ("PLANE", 4), ("ANGLE", 5)]),
    ("Material", "DesignCode", " National design code. ",
     [("OTHER", 0), ("HUNGARIAN_MSZ", 1), ("EURO_CODE", 2), ("ROMANIAN_STAS", 4), ("DUTCH_NEN", 5),
      ("GERMAN_DIN1045_1", 6), ("SWISS_SIA26X", 7), ("EURO_CODE_GER", 8), ("ITALIAN", 9), ("EURO_CODE_AUSTRIAN", 10),
      ("EURO_CODE_UK", 11), ("EURO_CODE_NL", 12), ("EURO_CODE_FIN", 13), ("EURO_CODE_RO", 14), ("EURO_CODE_HU", 15),
      ("EURO_CODE_CZ", 16), ("EURO_CODE_B", 17), ("EURO_CODE_PL", 18), ("EURO_CODE_DK", 19), ("EURO_CODE_S", 20),
      ("US", 21), ("CA_NBCC", 22), ("CA_ONTARIO", 23), ("CA_BRIDGE", 24), ("EURO_CODE_SK", 25)]),
    ("CrossSection", "Process", " Manufacturing process. ", [("OTHER", 0), ("ROLLED", 1), ("WELDED", 2),
                                                              ("COLD_FORMED", 3)]),
    ("Line", "_GeomType", None, [("STRAIGHT_LINE", 0), ("CIRCLE_ARC", 1)]),
    ("Member", "_Type", None, [("BEAM", 1), ("RIB", 2)]),
    ("Domain", "SurfaceType", " Finite element type. ",
     [("HOLE", 0), ("MEMBRANE_STRESS", 1), ("MEMBRANE_STRAIN", 2), ("PLATE", 3), ("SHELL", 4)]),
    ("Domain", "MeshType", " Contour division method. ", [("ADAPTIVE", 0), ("UNIFORM", 1)]),
    ("Domain", "MeshGeometry", " Mesh geometry type. ", [("TRIANGLE", 0), ("QUAD", 1), ("MIXED", 2)]),
    ("Domain", "EccentricityType", " Type of eccentricity. ",
     [("CONSTANT", 1), ("ONE_WAY", 2), ("TWO_WAY", 3), ("TOP_ALIGNED", 4), ("BOTTOM_ALIGNED", 5)]),
    ("LineSupport", "NonLinearity", ..., [("LINEAR", 0), ("TENSION_ONLY", 1), ("COMPRESSION_ONLY", 2)]),
    ("LoadCase", "_Type", None, [("STANDARD", 0)]),
    ("Load", "DistributionType", None, [("GLOBAL", 0), ("LOCAL", 1), ("PROJECTED", 2)]),
    ("Load", "SurfaceDistributionType", None, [("SURFACE", 0), ("PROJECTED", 1)]),
    ("Load", "System", None, [("GLOBAL", 0), ("LOCAL", 1), ("REFERENCE", 2)]),
    ("Load", "_LoadDistributionType", None, [("CONSTANT", 0), ("LINEAR", 1)]),
    ("Load", "Axis", None, [("X", 0), ("Y", 1), ("Z", 2), ("XX", 3), ("YY", 4), ("ZZ", 5)]),
    ("LoadCombination", "Type", None,
     [("OTHER", 0), ("SLS_1", 1), ("SLS_CHAR", 1), ("SLS_2", 2), ("SLS_FREQ", 2), ("SLS_3", 3), ("SLS_QUASI", 3),
      ("ULS_1", 4), ("ULS", 4), ("ULS_2", 5), ("ULS_SEISMIC", 5), ("ULS_3", 6), ("ULS_EXCEPTIONAL", 6),
      ("ULS_ALL", 7), ("ULS_AB", 8), ("ULS_A", 9), ("ULS_B", 10), ("ULS_ALL_AB", 11)]
     + [(f"ULS_A{i}", 11 + i) for i in range(1, 9)]),
    ("_Calculation", "UserInteraction", None,
     [("USER_INTERACTION", 0), ("AUTO_CORRECT", 1), ("NO_AUTO_CORRECT", 2), ("AUTO_CORRECT_NO_SHOW", 3),
      ("NO_AUTO_CORRECT_NO_SHOW", 4)]),
    ("Section", "_Type", None, [("PLANE", 0), ("SEGMENT", 1)]),
]


@pytest.mark.parametrize("owner, name, doc, members", ENUMS, ids=[f"{o}.{n}" for o, n, _, _ in ENUMS])
def test_enumeration(owner, name, doc, members):
    e = getattr(getattr(P, owner), name)
    qualname = f"{owner}.{name}"
    assert e.__qualname__ == qualname and e.__name__ == name and e.__module__ == "kelmora.external.pelvor"
    assert e.__bases__ == (enum.Enum,) and type(e) is enum.EnumType
    assert list(e.__annotations__.items()) == [(m, f"'{qualname}'") for m, _ in members]
    assert [(m, v.value) for m, v in e.__members__.items()] == members
    assert all(type(v.value) is int for v in e)
    canonical = [m for i, (m, v) in enumerate(members) if v not in [w for _, w in members[:i]]]
    assert [m.name for m in e] == canonical and len(e) == len(canonical)
    if doc is ...:
        assert isinstance(e.__doc__, str) and e.__doc__.strip()
    else:
        assert e.__doc__ == doc
    assert all(getattr(e, m) is e[m] for m, _ in members)


def test_enumeration_count_and_order():
    nested = [(c, k) for c in vars(P).values() if isinstance(c, type) and c.__module__ == P.__name__
              for k, v in vars(c).items() if isinstance(v, enum.EnumType)]
    assert nested == [(getattr(P, o), n) for o, n, _, _ in ENUMS]


def test_second_import_is_same_module():
    classes = {n: getattr(P, n) for n in ALL}
    del sys.modules["kelmora.external.pelvor"]
    try:
        again = importlib.import_module("kelmora.external.pelvor")
    finally:
        sys.modules["kelmora.external.pelvor"] = P
    assert again is P and all(getattr(again, n) is c for n, c in classes.items())


def test_set_up_in_another_interpreter_is_refused():
    run = subprocess.run([sys.executable, "-c", textwrap.dedent('''
        import kelmora.external.pelvor
        import _interpreters
        other = _interpreters.create(_interpreters.new_config("legacy"))
        failure = _interpreters.run_string(other, "import kelmora.external.pelvor")
        _interpreters.destroy(other)
        print(failure.type.__name__, failure.msg)
    ''')], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == ("ImportError Interpreter change detected - this module can only be loaded into one "
                          "interpreter per process.\n")


def test_a_registered_submodule_serves_a_missing_name():
    run = subprocess.run([sys.executable, "-c", textwrap.dedent('''
        import sys, types, kelmora.errors as errors
        del errors.ModelError
        stand_in = sys.modules["kelmora.errors.ModelError"] = types.ModuleType("kelmora.errors.ModelError")
        import kelmora.external.pelvor as P
        print(P.ModelError is stand_in)
    ''')], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True\n"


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
    lambda: P._Point3D.from_tuple((1, 2, 3)),
    lambda: pytest.raises(TypeError, P._Point3D.from_tuple, xyz=(1, 2, 3), cls=P._Point3D),
]
