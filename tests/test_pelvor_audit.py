"""Pelvor declarations checked member by member: signatures, annotation texts,
defaults, docstrings, the nineteen enumerations, and a few recording details
that introspection and replaced names make visible."""
import enum
import inspect
import subprocess
import sys
import textwrap

import pytest

from kelmora.external import pelvor as P

T3 = "Tuple[float, float, float]"
Q3 = f"'{T3}'"
OTHER = P.CrossSection.Process.OTHER
UNIFORM = P.Domain.MeshType.UNIFORM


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
    assert f.__qualname__ == qualname and f.__module__ == "kelmora.external.pelvor"


def test_positional_default_tuples_are_module_constants():
    one_none = [P.LineInterface.create, P.LineInterface.define_as_beam, P.Line.define_as_beam]
    assert all(f.__defaults__ is one_none[0].__defaults__ for f in one_none) and one_none[0].__defaults__ == (None,)
    assert P._ReferenceData.__init__.__defaults__ == (None,) * 5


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
    bookkeeping = {"__module__", "__doc__", "__dict__", "__weakref__", "__abstractmethods__", "_abc_impl"}
    body = [(k, _kind(v)) for k, v in vars(getattr(P, cls)).items()
            if k not in bookkeeping and not isinstance(v, enum.EnumType)]
    assert body == members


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


def test_classmethod_takes_cls():
    f = P._Point3D.__dict__["from_tuple"].__func__
    assert str(inspect.signature(f)) == f"(cls, xyz: {T3!r}) -> \"'_Point3D'\""
    assert f.__code__.co_varnames[:2] == ("cls", "xyz")
    assert list(f.__annotations__.items()) == [("xyz", T3), ("return", "'_Point3D'")]
    with pytest.raises(TypeError, match=r"^_Point3D\.from_tuple\(\) got multiple values for argument 'cls'$"):
        P._Point3D.from_tuple(xyz=(1, 2, 3), cls=P._Point3D)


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


INTERFACE_DOC = "\n    Do not use this __init__ directly, but use :attr:`Model.{}`\n    "
HANDLE_DOC = "\n    Do not use this __init__ directly, but create the object from :class:`Model`\n    "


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


def test_an_add_function_of_the_list_itself_records():
    nodes = P.NodeInterface()
    seen = []
    nodes._instructions.add_function = lambda name, parameters: seen.append((name, parameters))
    node = nodes.create(1, 2, 3)
    assert seen == [("Add", {"x": 1, "y": 2, "z": 3})] and nodes._instructions._functions == []
    assert node.id == 1 and list(nodes) == [node]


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


LEAK_CASES = [
    lambda: P._Point3D.from_tuple((1, 2, 3)),
    lambda: pytest.raises(TypeError, P._Point3D.from_tuple, xyz=(1, 2, 3), cls=P._Point3D),
    test_an_add_function_of_the_list_itself_records,
]
