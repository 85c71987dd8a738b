"""Pelvor Model and calculation interface, and the declarations of the model-side classes."""
import inspect

import pytest

EMPTY = {"Functions": [], "Properties": []}
KEYS = ["References", "Materials", "Nodes", "CrossSections", "Lines", "Domains", "NodesSupports", "LineSupports",
        "LoadCases", "Loads", "LoadCombinations", "Calculation"]
PROPERTIES = [
    ("references", "ReferenceInterface"), ("materials", "MaterialInterface"), ("nodes", "NodeInterface"),
    ("cross_sections", "CrossSectionInterface"), ("lines", "LineInterface"), ("domains", "DomainInterface"),
    ("node_supports", "NodeSupportInterface"), ("line_supports", "LineSupportInterface"),
    ("load_cases", "LoadCaseInterface"), ("loads", "LoadInterface"),
    ("load_combinations", "LoadCombinationInterface"), ("sections", "SectionInterface"),
    ("results", "ResultInterface"),
]
LINEAR = ("LinearAnalysis", {"UserInteraction": 1})


# ----- Model ------------------------------------------------------------------------------

def test_first_serialisation(pv):
    record = pv.Model()._serialize()
    assert list(record) == KEYS
    assert all(record[key] == EMPTY for key in KEYS[:-1])
    assert record["Calculation"] == {"Functions": [LINEAR], "Properties": []}
    assert type(record["Calculation"]["Functions"][0]) is tuple
    assert type(record["Calculation"]["Functions"][0][1]["UserInteraction"]) is int


def test_each_serialisation_adds_one_linear_analysis(pv):
    model = pv.Model()
    first = model._serialize()
    second = model._serialize()
    assert first is not second and list(second) == KEYS
    assert second["Calculation"]["Functions"] == [LINEAR, LINEAR]
    assert first["Calculation"]["Functions"] is second["Calculation"]["Functions"]
    one, two = second["Calculation"]["Functions"]
    assert one[1] is not two[1]
    assert model._calculations.instructions._properties == []


@pytest.mark.parametrize("name, cls", PROPERTIES)
def test_properties_hand_out_the_live_interfaces(pv, name, cls):
    model = pv.Model()
    interface = getattr(model, name)
    assert type(interface) is getattr(pv, cls) and interface is getattr(model, name)
    assert interface is getattr(model, "_" + name)
    with pytest.raises(AttributeError):
        setattr(model, name, interface)
    with pytest.raises(AttributeError):
        delattr(model, name)
    getter = getattr(pv.Model, name).fget
    assert getter.__annotations__ == {"return": cls} and getter.__doc__
    assert getattr(pv.Model, name).fset is None and getattr(pv.Model, name).fdel is None


def test_interfaces_are_linked(pv):
    model = pv.Model()
    assert model.node_supports._lines is model.lines and model.results._lines is model.lines
    assert model.results._nodes is model.nodes and model.results._sections is model.sections
    assert model.results._node_supports is model.node_supports
    assert type(model._calculations) is pv._CalculationInterface
    assert list(vars(model)) == ["_references", "_materials", "_nodes", "_cross_sections", "_lines", "_domains",
                                 "_node_supports", "_line_supports", "_load_cases", "_loads", "_load_combinations",
                                 "_calculations", "_sections", "_results"]


def test_model_record_holds_the_live_interface_records(pv):
    model = pv.Model()
    record = model._serialize()
    node = model.nodes.create(0, 0, 0)
    case = model.load_cases.create()
    model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0))
    model.results.nodal_displacements([node])
    assert record["Nodes"] == {"Functions": [("Add", {"x": 0, "y": 0, "z": 0})], "Properties": []}
    assert record["LoadCases"]["Functions"] == [("Add", {"Name": "1", "LoadCaseType": 0})]
    later = model._serialize()
    assert "Sections" not in later and all(
        f[0] != "NodalDisplacementByLoadCaseId" for key in KEYS for f in later[key]["Functions"])
    assert case.id == 1


def test_models_share_nothing(pv):
    one, two = pv.Model(), pv.Model()
    assert all(getattr(one, name) is not getattr(two, name) for name, _ in PROPERTIES)
    node = one.nodes.create(0, 0, 0)
    assert len(two.nodes) == 0 and node not in two.nodes and two.nodes.create(1, 1, 1).id == 1
    assert two._serialize()["Calculation"]["Functions"] == [LINEAR]
    assert one._serialize()["Calculation"]["Functions"] == [LINEAR]


@pytest.mark.parametrize("call", [
    lambda pv: pv.Model(1),
    lambda pv: pv.Model(x=1),
    lambda pv: pv.Model()._serialize(1),
    lambda pv: pv._CalculationInterface().create_linear_analysis(1),
])
def test_arguments_refused(pv, call):
    with pytest.raises(TypeError):
        call(pv)


# ----- calculation interface -------------------------------------------------------------

def test_calculation_interface(pv):
    calculation = pv._CalculationInterface()
    assert type(calculation.instructions) is pv._InstructionList
    record = calculation._serialize()
    assert record == EMPTY
    assert calculation.create_linear_analysis() is None
    assert calculation._serialize() == {"Functions": [LINEAR], "Properties": []}
    calculation.create_linear_analysis()
    assert record["Functions"] == [LINEAR, LINEAR]
    record["Functions"][0][1]["UserInteraction"] = 4
    assert record["Functions"][1] == LINEAR
    assert not hasattr(calculation, "__len__") and not isinstance(calculation, pv._Interface)


# ----- declarations ----------------------------------------------------------------------

def signature_text(fn):
    sig = inspect.signature(fn)
    return str(sig.replace(parameters=[p.replace(annotation=p.empty) for p in sig.parameters.values()],
                           return_annotation=sig.empty))


CONTAINER = [("__contains__", "(self, o)", {"o": "object", "return": "bool"}),
             ("__getitem__", "(self, i)", {"i": "int", "return": "{}"}),
             ("__iter__", "(self)", {"return": "Iterator[{}]"}),
             ("__len__", "(self)", {"return": "int"})]


@pytest.mark.parametrize("cls, item, own", [
    ("DomainInterface", "Domain", ["create", "generate_mesh_on_domains", "set_eccentricity"]),
    ("NodeSupportInterface", "NodeSupport", ["__init__", "_find_node_member", "create_relative_to_member"]),
    ("LineSupportInterface", "LineSupport", ["create_on_member"]),
    ("LoadCaseInterface", "LoadCase", ["create"]),
    ("LoadInterface", "Load", ["create_domain_linear", "create_domain_constant", "create_domain_self_weight",
                               "create_beam_self_weight"]),
    ("LoadCombinationInterface", "LoadCombination", ["create"]),
    ("SectionInterface", "Section", ["create"]),
])
def test_creation_interface_classes(pv, cls, item, own):
    klass = getattr(pv, cls)
    assert klass.__bases__ == (pv._Interface,) and klass.__module__ == "kelmora.external.pelvor"
    assert not inspect.isabstract(klass)
    name = cls[:-len("Interface")]
    name = {"NodeSupport": "node_supports", "LineSupport": "line_supports", "LoadCase": "load_cases",
            "LoadCombination": "load_combinations"}.get(name, name.lower() + "s")
    assert klass.__doc__ == f"\n    Do not use this __init__ directly, but use :attr:`Model.{name}`\n    "
    members = [k for k in vars(klass) if not k.startswith("__") or k in {c[0] for c in CONTAINER} | {"__init__"}]
    members = [k for k in members if k not in ("_abc_impl",)]
    assert members == [c[0] for c in CONTAINER] + own
    for method, signature, annotations in CONTAINER:
        fn = vars(klass)[method]
        assert signature_text(fn) == signature and fn.__doc__ is None
        assert fn.__annotations__ == {k: v.format(item) for k, v in annotations.items()}
        assert fn.__qualname__ == f"{cls}.{method}"


E = "Domain.EccentricityType"
T3 = "Tuple[float, float, float]"
NL = "LineSupport.NonLinearity"
AXES = ("x", "y", "z", "xx", "yy", "zz")


def declarations(pv):
    linear = pv.LineSupport.NonLinearity.LINEAR
    return [
        (pv.DomainInterface.create, "(self, lines, *, surface_type, thickness, material)",
         {"lines": "List[Line]", "surface_type": "Domain.SurfaceType", "thickness": "float",
          "material": "Material", "return": "Domain"}, None, None),
        (pv.DomainInterface.generate_mesh_on_domains,
         "(self, domains, mesh_geometry, mesh_size, *, mesh_type=<MeshType.UNIFORM: 1>, fit_to_point_loads=None, "
         "fit_to_line_loads=None, fit_to_surface_loads=None, quad_mesh_quality=2)",
         {"domains": "List[Domain]", "mesh_geometry": "Domain.MeshGeometry", "mesh_size": "float",
          "mesh_type": "Domain.MeshType", "fit_to_point_loads": "float", "fit_to_line_loads": "float",
          "fit_to_surface_loads": "float", "quad_mesh_quality": "int", "return": "None"},
         None, {"mesh_type": pv.Domain.MeshType.UNIFORM, "fit_to_point_loads": None, "fit_to_line_loads": None,
                "fit_to_surface_loads": None, "quad_mesh_quality": 2}),
        (pv.DomainInterface.set_eccentricity,
         "(self, domain, eccentricity_type, *, ecc_1=None, p1=None, ecc_2=None, p2=None, ecc_3=None, p3=None)",
         {"domain": "Domain", "eccentricity_type": E, "ecc_1": "float", "p1": T3, "ecc_2": "float", "p2": T3,
          "ecc_3": "float", "p3": T3, "return": "None"},
         None, dict.fromkeys(["ecc_1", "p1", "ecc_2", "p2", "ecc_3", "p3"])),
        (pv.NodeSupportInterface.__init__, "(self, lines)", {"lines": "LineInterface"}, None, None),
        (pv.NodeSupportInterface._find_node_member, "(self, node)", {"node": "Node", "return": "Member"},
         None, None),
        (pv.NodeSupportInterface.create_relative_to_member,
         "(self, node, *, " + ", ".join(
             [f"stiffness_{a}=0.0" for a in AXES] + [f"resistance_{a}=0.0" for a in AXES]
             + [f"non_linearity_{a}=<NonLinearity.LINEAR: 0>" for a in AXES]) + ")",
         {"node": "Node", **{f"stiffness_{a}": "float" for a in AXES},
          **{f"resistance_{a}": "float" for a in AXES}, **{f"non_linearity_{a}": NL for a in AXES},
          "return": "NodeSupport"},
         None, {**{f"stiffness_{a}": 0.0 for a in AXES}, **{f"resistance_{a}": 0.0 for a in AXES},
                **{f"non_linearity_{a}": linear for a in AXES}}),
        (pv.LineSupportInterface.create_on_member,
         "(self, member, k_x, k_y, k_z, *, non_linearity_x=<NonLinearity.LINEAR: 0>, "
         "non_linearity_y=<NonLinearity.LINEAR: 0>, non_linearity_z=<NonLinearity.LINEAR: 0>, "
         "resistance_fx=0.0, resistance_fy=0.0, resistance_fz=0.0)",
         {"member": "Member", "k_x": "float", "k_y": "float", "k_z": "float", "non_linearity_x": NL,
          "non_linearity_y": NL, "non_linearity_z": NL, "resistance_fx": "float", "resistance_fy": "float",
          "resistance_fz": "float", "return": "LineSupport"},
         None, {"non_linearity_x": linear, "non_linearity_y": linear, "non_linearity_z": linear,
                "resistance_fx": 0.0, "resistance_fy": 0.0, "resistance_fz": 0.0}),
        (pv.LoadCaseInterface.create, "(self, name=None)", {"name": "str", "return": "LoadCase"}, (None,), None),
        (pv.LoadInterface.create_domain_linear,
         "(self, load_case, domain, load, *, component, point_1, point_2, point_3, "
         "distribution_type=<DistributionType.GLOBAL: 0>, load_on_hole=False)",
         {"load_case": "LoadCase", "domain": "Domain", "load": T3, "component": "Load.Axis", "point_1": T3,
          "point_2": T3, "point_3": T3, "distribution_type": "Load.DistributionType", "load_on_hole": "bool",
          "return": "Load"},
         None, {"distribution_type": pv.Load.DistributionType.GLOBAL, "load_on_hole": False}),
        (pv.LoadInterface.create_domain_constant,
         "(self, load_case, domain, load, *, distribution_type=<SurfaceDistributionType.SURFACE: 0>, "
         "system=<System.GLOBAL: 0>)",
         {"load_case": "LoadCase", "domain": "Domain", "load": T3,
          "distribution_type": "Load.SurfaceDistributionType", "system": "Load.System", "return": "Load"},
         None, {"distribution_type": pv.Load.SurfaceDistributionType.SURFACE, "system": pv.Load.System.GLOBAL}),
        (pv.LoadInterface.create_domain_self_weight, "(self, load_case, domain)",
         {"load_case": "LoadCase", "domain": "Domain", "return": "Load"}, None, None),
        (pv.LoadInterface.create_beam_self_weight, "(self, load_case, member)",
         {"load_case": "LoadCase", "member": "Member", "return": "Load"}, None, None),
        (pv.LoadCombinationInterface.create, "(self, combination_type, load_case_factors, *, name=None)",
         {"combination_type": "LoadCombination.Type", "load_case_factors": "Dict[LoadCase, float]",
          "name": "str", "return": "LoadCombination"}, None, {"name": None}),
        (pv.SectionInterface.create, "(self, start_point, end_point, normal_vector, *, name=None)",
         {"start_point": T3, "end_point": T3, "normal_vector": T3, "name": "str", "return": "Section"},
         None, {"name": None}),
        (pv.ResultInterface.__init__, "(self, nodes, node_supports, lines, sections)",
         {"nodes": "NodeInterface", "node_supports": "NodeSupportInterface", "lines": "LineInterface",
          "sections": "SectionInterface", "return": "None"}, None, None),
        (pv.ResultInterface.nodal_displacements, "(self, nodes=None, *, by_load_case=True)",
         {"nodes": "List[Node]", "by_load_case": "bool", "return": "None"}, (None,), {"by_load_case": True}),
        (pv.ResultInterface.nodal_support_forces, "(self, node_supports=None, *, by_load_case=True)",
         {"node_supports": "List[NodeSupport]", "by_load_case": "bool", "return": "None"},
         (None,), {"by_load_case": True}),
        (pv.ResultInterface.line_forces, "(self, members=None, *, by_load_case=True)",
         {"members": "List[Member]", "by_load_case": "bool", "return": "None"}, (None,), {"by_load_case": True}),
        (pv.ResultInterface.section_surface_forces, "(self, sections, cases, chain_index=1)",
         {"sections": "List[Section]", "cases": "List[LoadCombination]", "chain_index": "int", "return": "None"},
         (1,), None),
        (pv.ResultInterface.section_surface_stresses, "(self, sections, cases, chain_index=1)",
         {"sections": "List[Section]", "cases": "List[LoadCombination]", "chain_index": "int", "return": "None"},
         (1,), None),
        (pv.ResultInterface._serialize, "(self)", {"return": "dict"}, None, None),
        (pv._CalculationInterface.__init__, "(self)", {"return": "None"}, None, None),
        (pv._CalculationInterface.create_linear_analysis, "(self)", {"return": "None"}, None, None),
        (pv._CalculationInterface._serialize, "(self)", {"return": "dict"}, None, None),
        (pv.Model.__init__, "(self)", {"return": "None"}, None, None),
        (pv.Model._serialize, "(self)", {"return": "dict"}, None, None),
    ]


def test_declarations(pv):
    for fn, signature, annotations, defaults, kwdefaults in declarations(pv):
        assert signature_text(fn) == signature, fn.__qualname__
        assert fn.__annotations__ == annotations and list(fn.__annotations__) == list(annotations), fn.__qualname__
        assert fn.__defaults__ == defaults, fn.__qualname__
        assert fn.__kwdefaults__ == kwdefaults, fn.__qualname__
        if kwdefaults:
            assert list(fn.__kwdefaults__) == list(kwdefaults)
            assert all(fn.__kwdefaults__[k] is v for k, v in kwdefaults.items() if not isinstance(v, float))
            assert all(type(fn.__kwdefaults__[k]) is type(v) for k, v in kwdefaults.items())
        assert fn.__module__ == "kelmora.external.pelvor"


@pytest.mark.parametrize("cls, members", [
    ("ResultInterface", ["__init__", "nodal_displacements", "nodal_support_forces", "line_forces",
                         "section_surface_forces", "section_surface_stresses", "_serialize"]),
    ("_CalculationInterface", ["__init__", "create_linear_analysis", "_serialize"]),
    ("Model", ["__init__"] + [name for name, _ in PROPERTIES] + ["_serialize"]),
])
def test_plain_classes(pv, cls, members):
    klass = getattr(pv, cls)
    assert klass.__bases__ == (object,) and type(klass) is type and klass.__doc__ is None
    assert [k for k in vars(klass) if not k.startswith("__") or k == "__init__"] == members


def test_documentation(pv):
    assert "PelvorAnalysis" in pv.Model.__init__.__doc__ and "model.nodes" in pv.Model.__init__.__doc__
    for fn in (pv.DomainInterface.create, pv.DomainInterface.generate_mesh_on_domains,
               pv.DomainInterface.set_eccentricity, pv.NodeSupportInterface.create_relative_to_member,
               pv.LineSupportInterface.create_on_member, pv.LoadCaseInterface.create,
               pv.LoadInterface.create_domain_linear, pv.LoadCombinationInterface.create, pv.SectionInterface.create,
               pv.ResultInterface.nodal_displacements, pv.ResultInterface.section_surface_forces):
        assert fn.__doc__, fn.__qualname__
    for fn in (pv.Model._serialize, pv._CalculationInterface.create_linear_analysis, pv.ResultInterface.__init__,
               pv.ResultInterface._serialize):
        assert fn.__doc__ is None, fn.__qualname__


def _leak_model():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    model._serialize()
    model._serialize()
    calculation = pv._CalculationInterface()
    calculation.create_linear_analysis()
    calculation._serialize()
    for name, _ in PROPERTIES:
        getattr(model, name)
    try:
        model.nodes = None
    except AttributeError:
        pass


LEAK_CASES = [_leak_model]
