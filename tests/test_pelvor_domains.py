"""Pelvor domain interface: domains, meshes and eccentricities, and the forwarding methods of a domain."""
import pytest

from kelmora.errors import ModelError
from pelvor_shared import functions

ZERO = {"x": 0.0, "y": 0.0, "z": 0.0}


@pytest.fixture
def model(pv):
    return pv.Model()


def square(pv, model):
    """A material and four lines around a square."""
    material = model.materials.add_from_catalog("C30/37", pv.Material.DesignCode.EURO_CODE)
    nodes = [model.nodes.create(x, y, 0.0) for x, y in ((0, 0), (1, 0), (1, 1), (0, 1))]
    lines = [model.lines.create(nodes[i], nodes[(i + 1) % 4]) for i in range(4)]
    return material, lines


def test_create_records_add_and_returns_numbered_domains(pv, model):
    material, lines = square(pv, model)
    first = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    second = model.domains.create((line for line in lines[:2]), surface_type=pv.Domain.SurfaceType.PLATE,
                                  thickness=1, material=material)
    assert (first.id, second.id) == (1, 2)
    assert type(first) is pv.Domain and first._interface is model.domains
    assert len(model.domains) == 2 and model.domains[0] is first and list(model.domains) == [first, second]
    assert first in model.domains and second in model.domains and object() not in model.domains
    assert model.domains[0:2] == [first, second] and model.domains[-1] is second
    assert model.domains._serialize() == {"Functions": [
        ("Add", {"LineIds": [1, 2, 3, 4], "SurfaceAttr": {
            "Thickness": 0.2, "SurfaceType": 4, "RefZId": 0, "RefXId": 0, "MaterialId": 1,
            "ElasticFoundation": ZERO, "NonLinearity": {"x": 0, "y": 0, "z": 0}, "Resistance": ZERO,
            "Characteristics": 0}}),
        ("Add", {"LineIds": [1, 2], "SurfaceAttr": {
            "Thickness": 1, "SurfaceType": 3, "RefZId": 0, "RefXId": 0, "MaterialId": 1,
            "ElasticFoundation": ZERO, "NonLinearity": {"x": 0, "y": 0, "z": 0}, "Resistance": ZERO,
            "Characteristics": 0}}),
    ], "Properties": []}
    attr = functions(model.domains)[0][1]["SurfaceAttr"]
    assert [type(attr[k]) for k in ("RefZId", "RefXId", "Characteristics")] == [int] * 3
    assert [type(v) for v in attr["NonLinearity"].values()] == [int] * 3
    assert [type(v) for v in [*attr["ElasticFoundation"].values(), *attr["Resistance"].values()]] == [float] * 6
    assert attr["ElasticFoundation"] is not attr["Resistance"]


def test_create_with_no_lines(pv, model):
    material, _ = square(pv, model)
    domain = model.domains.create([], surface_type=pv.Domain.SurfaceType.HOLE, thickness=0.1, material=material)
    assert domain.id == 1 and functions(model.domains)[0][1]["LineIds"] == []


@pytest.mark.parametrize("change, error", [
    ({"material": object()}, AttributeError),
    ({"surface_type": 4}, AttributeError),
    ({"lines": [object()]}, AttributeError),
    ({"lines": None}, TypeError),
])
def test_refused_create_records_nothing_and_takes_no_id(pv, model, change, error):
    material, lines = square(pv, model)
    arguments = {"lines": lines, "surface_type": pv.Domain.SurfaceType.SHELL, "thickness": 0.2, "material": material}
    with pytest.raises(error):
        model.domains.create(**(arguments | change))
    assert len(model.domains) == 0 and functions(model.domains) == []
    assert model.domains.create(**arguments).id == 1


def test_create_keywords_are_required(pv, model):
    material, lines = square(pv, model)
    with pytest.raises(TypeError, match=r"takes 2 positional arguments but 5 were given"):
        model.domains.create(lines, pv.Domain.SurfaceType.SHELL, 0.2, material)
    with pytest.raises(TypeError, match=r"missing 1 required keyword-only argument: 'material'"):
        model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2)


def mesh_parameters(size, mesh_type=1, point=(0, 0.0), line=(0, 0.0), surface=(0, 0.0), geometry=1, quality=2):
    return {"MeshSize": size, "MeshType": mesh_type, "IsFitToPointLoad": point[0], "FitToPointLoadValue": point[1],
            "IsFitToLineLoad": line[0], "FitToLineLoadValue": line[1], "IsFitToSurfaceLoad": surface[0],
            "FitToSurfaceLoadValue": surface[1], "MeshGeometryType": geometry, "QuadMeshQuality": quality}


@pytest.mark.parametrize("options, expected", [
    ({}, mesh_parameters(0.5)),
    ({"fit_to_line_loads": 0.5}, mesh_parameters(0.5, line=(1, 0.5))),
    ({"fit_to_point_loads": 0}, mesh_parameters(0.5, point=(1, 0.0))),
    ({"fit_to_surface_loads": 0.25, "quad_mesh_quality": 6, "mesh_type": "ADAPTIVE"},
     mesh_parameters(0.5, mesh_type=0, surface=(1, 0.25), quality=6)),
    ({"quad_mesh_quality": 1}, mesh_parameters(0.5, quality=1)),
    ({"quad_mesh_quality": 3.5}, mesh_parameters(0.5, quality=3.5)),
])
def test_generate_mesh_on_domains(pv, model, options, expected):
    material, lines = square(pv, model)
    domains = [model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2,
                                    material=material) for _ in range(2)]
    if "mesh_type" in options:
        options["mesh_type"] = pv.Domain.MeshType[options["mesh_type"]]
    result = model.domains.generate_mesh_on_domains([domains[1], domains[0], domains[1]],
                                                    pv.Domain.MeshGeometry.QUAD, 0.5, **options)
    assert result is None
    name, parameters = functions(model.domains)[-1]
    assert name == "GenerateMeshOnSelectedDomains"
    assert parameters == {"MeshParameters": expected, "DomainIds": [2, 1, 2]}
    assert list(parameters["MeshParameters"]) == list(expected)
    assert [type(v) for v in parameters["MeshParameters"].values()] == [type(v) for v in expected.values()]
    assert len(model.domains) == 2


@pytest.mark.parametrize("quality", [0, 7, -1, 6.5])
def test_mesh_quality_out_of_range_is_refused(pv, model, quality):
    with pytest.raises(ModelError, match=r"^'quad_mesh_quality' must be in range 1-6$"):
        model.domains.generate_mesh_on_domains(None, None, 0.5, quad_mesh_quality=quality)
    assert functions(model.domains) == []


def test_mesh_quality_that_does_not_compare(pv, model):
    with pytest.raises(TypeError):
        model.domains.generate_mesh_on_domains([], pv.Domain.MeshGeometry.QUAD, 0.5, quad_mesh_quality="2")
    assert functions(model.domains) == []


def test_domain_generate_mesh_forwards(pv, model):
    material, lines = square(pv, model)
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    assert domain.generate_mesh(pv.Domain.MeshGeometry.TRIANGLE, 0.25) is None
    model.domains.generate_mesh_on_domains([domain], pv.Domain.MeshGeometry.TRIANGLE, 0.25)
    one, two = functions(model.domains)[1:]
    assert one == two == ("GenerateMeshOnSelectedDomains",
                          {"MeshParameters": mesh_parameters(0.25, geometry=0), "DomainIds": [1]})
    with pytest.raises(ModelError, match="quad_mesh_quality"):
        domain.generate_mesh(pv.Domain.MeshGeometry.TRIANGLE, 0.25, quad_mesh_quality=9)
    with pytest.raises(TypeError):
        domain.generate_mesh(pv.Domain.MeshGeometry.TRIANGLE, 0.25, pv.Domain.MeshType.UNIFORM)
    assert len(functions(model.domains)) == 3


def excentricity(kind, exc=(0.0, 0.0, 0.0), points=(ZERO, ZERO, ZERO)):
    return {"ExcentricityType": kind, "exc1": exc[0], "exc2": exc[1], "exc3": exc[2],
            "P1": points[0], "P2": points[1], "P3": points[2], "GroupID": 0}


P = {"x": 1, "y": 2, "z": 3}


@pytest.mark.parametrize("kind, values, expected", [
    ("CONSTANT", {"ecc_1": 0.1}, excentricity(1, (0.1, 0.0, 0.0))),
    ("CONSTANT", {"ecc_1": 0}, excentricity(1)),
    ("TOP_ALIGNED", {}, excentricity(4)),
    ("BOTTOM_ALIGNED", {}, excentricity(5)),
    ("ONE_WAY", {"ecc_1": 0.1, "ecc_2": 0.2, "p1": [1, 2, 3], "p2": ()},
     excentricity(2, (0.1, 0.2, 0.0), (P, ZERO, ZERO))),
    ("TWO_WAY", {"ecc_1": 1, "ecc_2": 2, "ecc_3": 3, "p1": (1, 2, 3, 4), "p2": (1, 2, 3), "p3": (1, 2, 3)},
     excentricity(3, (1, 2, 3), (P, P, P))),
    ("TOP_ALIGNED", {"ecc_3": 0.5, "p2": (1, 2, 3)}, excentricity(4, (0.0, 0.0, 0.5), (ZERO, P, ZERO))),
])
def test_set_eccentricity(pv, model, kind, values, expected):
    material, lines = square(pv, model)
    domains = [model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2,
                                    material=material) for _ in range(2)]
    kind = pv.Domain.EccentricityType[kind]
    assert model.domains.set_eccentricity(domains[1], kind, **values) is None
    domains[1].set_eccentricity(kind, **values)
    one, two = functions(model.domains)[2:]
    assert one == two == ("SetExcentricity", {"Index": 2, "DomainExcentricity": expected})
    record = one[1]["DomainExcentricity"]
    assert [type(v) for v in record.values()] == [type(v) for v in expected.values()]
    assert [type(v) for p in ("P1", "P2", "P3") for v in record[p].values()] == \
        [type(v) for p in ("P1", "P2", "P3") for v in expected[p].values()]
    assert one[1] is not two[1]


@pytest.mark.parametrize("kind, values, missing", [
    ("TWO_WAY", {}, "ecc_1"),
    ("CONSTANT", {"p1": (0, 0, 0)}, "ecc_1"),
    ("ONE_WAY", {"ecc_1": 0.1}, "ecc_2"),
    ("ONE_WAY", {"ecc_1": 0.1, "ecc_2": 0.2}, "p1"),
    ("ONE_WAY", {"ecc_1": 0.1, "ecc_2": 0.2, "p1": (0, 0, 0)}, "p2"),
    ("TWO_WAY", {"ecc_1": 0.1, "ecc_2": 0.2, "p1": (0, 0, 0), "p2": (0, 0, 0)}, "ecc_3"),
    ("TWO_WAY", {"ecc_1": 0.1, "ecc_2": 0.2, "p1": (0, 0, 0), "p2": (0, 0, 0), "ecc_3": 0.3}, "p3"),
])
def test_eccentricity_values_the_type_requires(pv, model, kind, values, missing):
    material, lines = square(pv, model)
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    for call in (lambda: model.domains.set_eccentricity(domain, pv.Domain.EccentricityType[kind], **values),
                 lambda: domain.set_eccentricity(pv.Domain.EccentricityType[kind], **values)):
        with pytest.raises(ModelError) as caught:
            call()
        assert str(caught.value) == f"'{missing}' must be set for eccentricity_type = {kind}"
    assert len(functions(model.domains)) == 1


@pytest.mark.parametrize("point, error", [((1, 2), IndexError), (5, TypeError)])
def test_eccentricity_point_that_cannot_be_read(pv, model, point, error):
    material, lines = square(pv, model)
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    with pytest.raises(error):
        domain.set_eccentricity(pv.Domain.EccentricityType.CONSTANT, ecc_1=0.1, p3=point)
    assert len(functions(model.domains)) == 1


def test_eccentricity_of_a_value_that_is_no_member(pv, model):
    class Kind:
        value, name = 9, "OTHER"
    material, lines = square(pv, model)
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    domain.set_eccentricity(Kind())
    assert functions(model.domains)[-1] == ("SetExcentricity", {"Index": 1, "DomainExcentricity": excentricity(9)})


def _leak_domains():
    from kelmora.external import pelvor as pv

    model = pv.Model()
    material = model.materials.add_from_catalog("C30/37", pv.Material.DesignCode.EURO_CODE)
    nodes = [model.nodes.create(x, 0.0, 0.0) for x in range(3)]
    lines = [model.lines.create(nodes[0], nodes[1]), model.lines.create(nodes[1], nodes[2])]
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    domain.generate_mesh(pv.Domain.MeshGeometry.QUAD, 0.5, fit_to_line_loads=0.1)
    domain.set_eccentricity(pv.Domain.EccentricityType.TWO_WAY, ecc_1=1, ecc_2=2, ecc_3=3, p1=(0, 0, 0),
                            p2=[1, 1, 1], p3=(2, 2, 2))
    for call in (lambda: model.domains.generate_mesh_on_domains([domain], 0, 0.5, quad_mesh_quality=0),
                 lambda: domain.set_eccentricity(pv.Domain.EccentricityType.ONE_WAY, ecc_1=1),
                 lambda: domain.set_eccentricity(pv.Domain.EccentricityType.CONSTANT, ecc_1=1, p1=(1,)),
                 lambda: model.domains.create(lines, surface_type=1, thickness=0.2, material=material)):
        try:
            call()
        except (ModelError, IndexError, AttributeError):
            pass


LEAK_CASES = [_leak_domains]
