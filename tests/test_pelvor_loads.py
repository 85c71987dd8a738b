"""Pelvor load case, load and load combination interfaces."""
import pytest

from kelmora.errors import ModelError
from pelvor_shared import functions


@pytest.fixture
def model(pv):
    return pv.Model()


class Handle:
    def __init__(self, id_):
        self.id = id_


# ----- load cases ------------------------------------------------------------------------

def test_load_cases_named_and_numbered(pv, model):
    first = model.load_cases.create()
    dead = model.load_cases.create("Dead")
    third = model.load_cases.create(name="")
    fourth = model.load_cases.create(None)
    assert [(c.id, c.name) for c in (first, dead, third, fourth)] == [(1, "1"), (2, "Dead"), (3, "3"), (4, "4")]
    assert all(type(c) is pv.LoadCase for c in model.load_cases)
    assert model.load_cases._serialize() == {"Functions": [
        ("Add", {"Name": "1", "LoadCaseType": 0}), ("Add", {"Name": "Dead", "LoadCaseType": 0}),
        ("Add", {"Name": "3", "LoadCaseType": 0}), ("Add", {"Name": "4", "LoadCaseType": 0})], "Properties": []}
    assert list(model.load_cases) == [first, dead, third, fourth] and model.load_cases[-1] is fourth
    assert model.load_cases[0] is first and model.load_cases[1:3] == [dead, third]
    assert all(c in model.load_cases for c in (first, dead, third))
    other = pv.Model().load_cases.create()
    assert other.id == 1 and other.name == "1" and other not in model.load_cases


@pytest.mark.parametrize("names, message", [
    (["Dead", "Dead"], "Load case with name 'Dead' already exists"),
    (["2", None], "Load case with name '2' already exists"),
])
def test_load_case_name_taken(pv, model, names, message):
    model.load_cases.create(names[0])
    with pytest.raises(ModelError) as caught:
        model.load_cases.create(names[1])
    assert str(caught.value) == message
    assert len(model.load_cases) == 1 and len(functions(model.load_cases)) == 1
    assert model.load_cases.create("live").id == 2


def test_load_case_names_compare_exactly(pv, model):
    model.load_cases.create("Dead")
    assert model.load_cases.create("dead").name == "dead"
    assert model.load_cases.create(7).name == 7
    assert functions(model.load_cases)[-1] == ("Add", {"Name": 7, "LoadCaseType": 0})


def test_load_case_index_errors(pv, model):
    with pytest.raises(IndexError):
        model.load_cases[0]
    with pytest.raises(TypeError):
        model.load_cases["1"]
    assert not model.load_cases


# ----- loads ---------------------------------------------------------------------------------

def targets(pv, model):
    case = model.load_cases.create("Dead")
    domain = pv.Domain(3, model.domains)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(5)]
    for i in range(4):
        model.lines.create(nodes[i], nodes[i + 1])
    member = model.lines[3].define_as_beam(model.materials.add_from_catalog("S235", pv.Material.DesignCode.OTHER),
                                          model.cross_sections.create_rectangular(0.1, 0.1))
    return case, domain, member


def linear(load, points, component=2, distribution=0, window=1):
    data = {"LoadCaseId": 1, "DomainId": 3, "DistributionType": distribution, "LoadDistributionType": 1,
            "Component": component, "P1": load[0], "P2": load[1], "P3": load[2]}
    for n, point in enumerate(points, 1):
        data |= {f"x{n}": point[0], f"y{n}": point[1], f"z{n}": point[2]}
    return ("AddDomainLinear", {"Data": data | {"WindowLoad": window}})


def test_domain_linear_load(pv, model):
    case, domain, _ = targets(pv, model)
    points = {"point_1": (0, 0, 0), "point_2": [1.0, 0, 0, 9], "point_3": (0, 1.0, 0)}
    first = model.loads.create_domain_linear(case, domain, (1, 2, 3), component=pv.Load.Axis.Z, **points)
    second = model.loads.create_domain_linear(case, domain, [-1.0, -2.0, -3.0, 4], component=pv.Load.Axis.X,
                                              distribution_type=pv.Load.DistributionType.PROJECTED,
                                              load_on_hole=True, **points)
    assert (first.id, second.id) == (1, 2) and type(first) is pv.Load
    expected = [((0, 0, 0), (1.0, 0, 0), (0, 1.0, 0))]
    assert model.loads._serialize() == {"Functions": [
        linear((1, 2, 3), *expected),
        linear((-1.0, -2.0, -3.0), *expected, component=0, distribution=2, window=0)], "Properties": []}
    assert list(functions(model.loads)[0][1]["Data"]) == [
        "LoadCaseId", "DomainId", "DistributionType", "LoadDistributionType", "Component", "P1", "P2", "P3",
        "x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3", "WindowLoad"]


@pytest.mark.parametrize("component", ["XX", "YY", "ZZ", None, 2])
def test_domain_linear_load_component_refused(pv, model, component):
    case, domain, _ = targets(pv, model)
    component = getattr(pv.Load.Axis, component) if isinstance(component, str) else component
    with pytest.raises(ModelError) as caught:
        model.loads.create_domain_linear(case, domain, (1, 2, 3), component=component, point_1=None,
                                         point_2=None, point_3=None)
    assert str(caught.value) == "'component' must be one of (X, Y, Z)"
    assert len(model.loads) == 0 and functions(model.loads) == []
    assert model.loads.create_domain_self_weight(case, domain).id == 1


def test_domain_constant_load(pv, model):
    case, domain, _ = targets(pv, model)
    model.loads.create_domain_constant(case, domain, (0, 0, -5))
    model.loads.create_domain_constant(case, domain, [1.0, 2.0, 3.0, 4.0],
                                       distribution_type=pv.Load.SurfaceDistributionType.PROJECTED,
                                       system=pv.Load.System.REFERENCE)
    assert functions(model.loads) == [
        ("AddDomainConstant", {"Data": {"LoadCaseId": 1, "DomainId": 3, "qx": 0, "qy": 0, "qz": -5,
                                        "DistributionType": 0, "SystemGLR": 0}}),
        ("AddDomainConstant", {"Data": {"LoadCaseId": 1, "DomainId": 3, "qx": 1.0, "qy": 2.0, "qz": 3.0,
                                        "DistributionType": 1, "SystemGLR": 2}})]


def test_loads_share_one_numbering(pv, model):
    case, domain, member = targets(pv, model)
    loads = [model.loads.create_domain_self_weight(case, domain), model.loads.create_beam_self_weight(case, member),
             model.loads.create_domain_constant(case, domain, (0, 0, -1))]
    assert [load.id for load in loads] == [1, 2, 3] and list(model.loads) == loads
    assert len(model.loads) == 3 and model.loads[1] is loads[1] and loads[2] in model.loads
    assert [name for name, _ in functions(model.loads)] == [
        "AddDomainSelfWeight", "AddBeamSelfWeight", "AddDomainConstant"]
    assert functions(model.loads)[:2] == [("AddDomainSelfWeight", {"DomainId": 3, "LoadCaseId": 1}),
                                          ("AddBeamSelfWeight", {"LineId": 4, "LoadCaseId": 1})]


@pytest.mark.parametrize("call, error", [
    (lambda m, pv, c, d: m.loads.create_domain_constant(c, d, (1, 2)), IndexError),
    (lambda m, pv, c, d: m.loads.create_domain_constant(c, d, 5), TypeError),
    (lambda m, pv, c, d: m.loads.create_domain_constant(c, d, (1, 2, 3), system=1), AttributeError),
    (lambda m, pv, c, d: m.loads.create_domain_self_weight(c, object()), AttributeError),
    (lambda m, pv, c, d: m.loads.create_beam_self_weight(object(), Handle(1)), AttributeError),
    (lambda m, pv, c, d: m.loads.create_domain_linear(c, d, (1, 2, 3), component=pv.Load.Axis.Y,
                                                      point_1=(0, 0, 0), point_2=(0, 0, 0), point_3=(0, 0)),
     IndexError),
    (lambda m, pv, c, d: m.loads.create_domain_linear(c, d, (1, 2, 3), pv.Load.Axis.Y, (0, 0, 0), (0, 0, 0),
                                                      (0, 0, 0)), TypeError),
    (lambda m, pv, c, d: m.loads.create_domain_linear(c, d, (1, 2, 3), component=pv.Load.Axis.Y,
                                                      point_1=(0, 0, 0), point_2=(0, 0, 0)), TypeError),
])
def test_refused_loads_record_nothing(pv, model, call, error):
    case, domain, _ = targets(pv, model)
    with pytest.raises(error):
        call(model, pv, case, domain)
    assert len(model.loads) == 0 and functions(model.loads) == []


# ----- load combinations --------------------------------------------------------------

def test_load_combinations(pv, model):
    cases = [model.load_cases.create() for _ in range(2)]
    uls = model.load_combinations.create(pv.LoadCombination.Type.ULS, {cases[1]: 1.35, cases[0]: 1.5})
    sls = model.load_combinations.create(combination_type=pv.LoadCombination.Type.SLS_CHAR,
                                         load_case_factors={cases[0]: 1}, name="SLS")
    empty = model.load_combinations.create(pv.LoadCombination.Type.OTHER, {}, name="")
    assert [(c.id, c.name) for c in (uls, sls, empty)] == [(1, "1"), (2, "SLS"), (3, "3")]
    assert type(uls) is pv.LoadCombination and list(model.load_combinations) == [uls, sls, empty]
    assert model.load_combinations._serialize() == {"Functions": [
        ("Add", {"Name": "1", "CombinationType": 4, "Factors": [1.35, 1.5], "LoadCaseIds": [2, 1]}),
        ("Add", {"Name": "SLS", "CombinationType": 1, "Factors": [1], "LoadCaseIds": [1]}),
        ("Add", {"Name": "3", "CombinationType": 0, "Factors": [], "LoadCaseIds": []})], "Properties": []}
    assert type(functions(model.load_combinations)[1][1]["Factors"][0]) is int
    assert model.load_combinations[0] is uls and len(model.load_combinations) == 3
    assert pv.Model().load_combinations.create(pv.LoadCombination.Type.ULS, {}) not in model.load_combinations


def test_load_combination_factors_are_a_new_list(pv, model):
    case = model.load_cases.create()
    factors = {case: 1.0}
    model.load_combinations.create(pv.LoadCombination.Type.ULS, factors)
    factors[case] = 2.0
    assert functions(model.load_combinations)[0][1]["Factors"] == [1.0]


def test_load_combination_automatic_name_taken(pv, model):
    model.load_combinations.create(pv.LoadCombination.Type.ULS, {}, name="2")
    for _ in range(2):
        with pytest.raises(ModelError) as caught:
            model.load_combinations.create(pv.LoadCombination.Type.ULS, {})
        assert str(caught.value) == "Load combination with name '2' already exists"
    assert model.load_combinations.create(pv.LoadCombination.Type.ULS, {}, name="b").id == 2
    with pytest.raises(ModelError, match="^Load combination with name 'b' already exists$"):
        model.load_combinations.create(pv.LoadCombination.Type.ULS, {}, name="b")
    assert len(model.load_combinations) == 2 and len(functions(model.load_combinations)) == 2


@pytest.mark.parametrize("arguments, error", [
    ((4, {}), AttributeError),
    (("ULS", None), AttributeError),
    (("ULS", [(1, 1.0)]), AttributeError),
    (("ULS", {object(): 1.0}), AttributeError),
    (("ULS", {}, "name"), TypeError),
])
def test_refused_load_combinations_record_nothing(pv, model, arguments, error):
    arguments = tuple(pv.LoadCombination.Type.ULS if a == "ULS" else a for a in arguments)
    with pytest.raises(error):
        model.load_combinations.create(*arguments)
    assert len(model.load_combinations) == 0 and functions(model.load_combinations) == []


def _leak_loads():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    case = model.load_cases.create()
    model.load_cases.create("Live")
    domain = pv.Domain(1, model.domains)
    model.loads.create_domain_linear(case, domain, (1, 2, 3), component=pv.Load.Axis.Z, point_1=(0, 0, 0),
                                     point_2=(1, 0, 0), point_3=(0, 1, 0))
    model.loads.create_domain_constant(case, domain, (0, 0, -1))
    model.loads.create_domain_self_weight(case, domain)
    model.load_combinations.create(pv.LoadCombination.Type.ULS, {case: 1.35})
    for call in (lambda: model.load_cases.create("Live"),
                 lambda: model.load_combinations.create(pv.LoadCombination.Type.ULS, {}, name="1"),
                 lambda: model.load_combinations.create(pv.LoadCombination.Type.ULS, {object(): 1}),
                 lambda: model.loads.create_domain_linear(case, domain, (1, 2, 3), component=pv.Load.Axis.XX,
                                                          point_1=0, point_2=0, point_3=0),
                 lambda: model.loads.create_domain_constant(case, domain, (1, 2))):
        try:
            call()
        except (ModelError, AttributeError, IndexError):
            pass


LEAK_CASES = [_leak_loads]
