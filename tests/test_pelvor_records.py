"""Pelvor records: points, arcs, the instruction list, references and the reference interface."""
import pytest

from kelmora.errors import ModelError
from kelmora.external import pelvor as P
from pelvor_shared import F0, typed


def test_point_records_keep_values():
    assert typed(P._Point3D(0, 0, 0).serialize()) == typed({"x": 0, "y": 0, "z": 0})
    assert typed(P._Point3D.from_tuple((0.0, 0.0, 0.0)).serialize()) == typed(F0)
    p = P._Point3D.from_tuple([1, 2, 3, 4])
    assert (p.x, p.y, p.z) == (1, 2, 3)
    with pytest.raises(IndexError):
        P._Point3D.from_tuple([1, 2])
    with pytest.raises(TypeError):
        P._Point3D.from_tuple(5)


def test_circle_arc():
    arc = P.CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 1.5)
    assert arc._serialize() == {"Center": F0, "NormalVector": {"x": 0.0, "y": 0.0, "z": 1.0}, "Alfa": 1.5}
    assert list(arc._serialize()) == ["Center", "NormalVector", "Alfa"]
    assert typed(P.CircleArc((0, 0, 0), [0, 0, 1], 2)._serialize()["NormalVector"]) == typed({"x": 0, "y": 0, "z": 1})
    short = P.CircleArc((0, 0), (0, 0, 1), 0.0)
    with pytest.raises(IndexError):
        short._serialize()


def test_instruction_list_is_live():
    il = P._InstructionList()
    first = il.serialize()
    assert first == {"Functions": [], "Properties": []} and list(first) == ["Functions", "Properties"]
    p, v = {"a": 1}, object()
    assert il.add_function("Add", p) is None
    il.add_property("Reference", v)
    il.add_function("Add", p)
    record = il.serialize()
    assert record == {"Functions": [("Add", p), ("Add", p)], "Properties": [("Reference", v)]}
    assert record["Functions"][0][1] is p and record["Functions"][1][1] is p
    assert first["Functions"] is il._functions and len(first["Functions"]) == 2
    assert record is not il.serialize()


def test_object_and_reference_kinds():
    assert P.Object(7).id == 7 and P.Object("x")._id == "x"
    o = P.Object(1)
    assert o == o and o != P.Object(1) and bool(o)
    kinds = [P._ReferencePoint, P._ReferenceVector, P._ReferenceAxis, P._ReferencePlane, P._ReferenceAngle]
    assert [k._type for k in kinds] == list(P.Reference._Type)
    v = P._ReferenceVector(3, (1, 2, 3), [4, 5, 6])
    assert (v.id, v.point_1, v.point_2) == (3, (1, 2, 3), [4, 5, 6])


def test_placeholder_record():
    record = P._ReferenceData().serialize()
    assert list(record) == ["Point", "Vector", "Axis", "Plane", "Beta"]
    assert typed(record) == typed({"Point": {"P": F0}, "Vector": {"P1": F0, "P2": F0}, "Axis": {"P1": F0, "P2": F0},
                                   "Plane": {"P1": F0, "P2": F0, "P3": F0}, "Beta": {"Beta": 0.0}})


@pytest.mark.parametrize("reference, part, value", [
    (P._ReferencePoint(1, 1, 2, 3), "Point", {"P": {"x": 1, "y": 2, "z": 3}}),
    (P._ReferenceVector(1, (1, 2, 3), (4, 5, 6, 7)), "Vector",
     {"P1": {"x": 1, "y": 2, "z": 3}, "P2": {"x": 4, "y": 5, "z": 6}}),
    (P._ReferenceAxis(1, [1, 2, 3], (4, 5, 6)), "Axis",
     {"P1": {"x": 1, "y": 2, "z": 3}, "P2": {"x": 4, "y": 5, "z": 6}}),
    (P._ReferencePlane(1, (1, 0, 0), (0, 1, 0), (0, 0, 1)), "Plane",
     {"P1": {"x": 1, "y": 0, "z": 0}, "P2": {"x": 0, "y": 1, "z": 0}, "P3": {"x": 0, "y": 0, "z": 1}}),
    (P._ReferenceAngle(1, 0.5), "Beta", {"Beta": 0.5}),
])
def test_reference_record(reference, part, value):
    record = reference._serialize()
    expected = P._ReferenceData().serialize()
    expected[part] = value
    assert typed(record) == typed(expected)
    assert record == reference._serialize() and record is not reference._serialize()


def test_reference_data_failures():
    with pytest.raises(AttributeError):
        P._ReferenceData(point=5).serialize()
    with pytest.raises(IndexError):
        P._ReferenceVector(1, (0, 0), (0, 0, 0))._serialize()
    assert P._ReferenceData(point=0).point.id == 0  # a false part is a placeholder


def test_reference_interface():
    refs = P.Model().references
    point = refs.create_point(1.0, 2.0, 3.0)
    vector = refs.create_vector((0, 0, 0), (0, 0, 1))
    axis = refs.create_axis((0, 0, 0), (0, 0, 1))
    plane = refs.create_plane((0, 0, 0), (1, 0, 0), (0, 1, 0))
    angle = refs.create_angle(0.25)
    assert [r.id for r in refs] == [1, 2, 3, 4, 5] and refs[0] is point and refs[-1] is angle
    assert [type(r) for r in refs] == [P._ReferencePoint, P._ReferenceVector, P._ReferenceAxis,
                                       P._ReferencePlane, P._ReferenceAngle]
    functions = refs._serialize()["Functions"]
    assert [(name, p["Item"]["ReferenceType"]) for name, p in functions] == [("Add", t) for t in range(1, 6)]
    assert functions[0][1] == {"Item": {"ReferenceType": 1, "ReferenceData": point._serialize()}}
    assert list(functions[0][1]["Item"]) == ["ReferenceType", "ReferenceData"]
    assert functions[0][1]["Item"]["ReferenceData"]["Point"] == {"P": {"x": 1.0, "y": 2.0, "z": 3.0}}
    assert functions[1][1]["Item"]["ReferenceData"]["Vector"] == functions[2][1]["Item"]["ReferenceData"]["Axis"]
    assert functions[4][1]["Item"]["ReferenceData"]["Beta"] == {"Beta": 0.25}
    assert refs._serialize()["Properties"] == []
    assert vector.id == 2 and axis.id == 3 and plane.id == 4


def test_failed_reference_takes_no_id():
    refs = P.Model().references
    with pytest.raises(IndexError):
        refs.create_vector((0, 0), (0, 0, 1))
    assert len(refs) == 0 and refs._serialize()["Functions"] == []
    assert refs.create_angle(1.0).id == 1


def test_reference_creation_uses_module_names():
    import subprocess
    import sys

    code = """
from kelmora.external import pelvor as P
made = []
class Spy(P._ReferencePoint):
    def __init__(self, *args):
        made.append(args)
        super().__init__(*args)
P._ReferencePoint = Spy
point = P.ReferenceInterface().create_point(1, 2, 3)
print(type(point).__name__, made)
"""
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True).stdout
    assert out == "Spy [(1, 1, 2, 3)]\n"


def _leak_looked_up():
    # Rebinding a module name (to another object: storing the same one changes
    # nothing) makes every body look its names up from then on, so this case
    # runs after all the others and covers those roads too.
    kept = P._Point3D
    P._Point3D = None
    P._Point3D = kept
    model = P.Model()
    n = model.nodes.create(0, 0, 0)
    line = model.lines.create(n, n)
    model.lines.create(n, n, P.CircleArc((0, 0, 0), (0, 0, 1), 1.0))
    pytest.raises(IndexError, model.lines.create, n, n, P.CircleArc((0,), (0, 0, 1), 1.0))
    material = model.materials.add_from_catalog("C", P.Material.DesignCode.US)
    css = model.cross_sections.create_circular(0.3)
    pytest.raises(ModelError, model.cross_sections.create_circular, 0.3, name="1")
    line.define_as_beam(material, css, local_z_reference=model.references.create_vector((0, 0, 0), (0, 0, 1)))
    model.references.create_plane((0, 0, 0), (1, 0, 0), (0, 1, 0))
    return model._serialize()


_leak_looked_up.run_last = True

LEAK_CASES = [
    lambda: P.CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 1.5)._serialize(),
    lambda: P._ReferenceData().serialize(),
    lambda: P._ReferencePlane(1, (1, 0, 0), (0, 1, 0), (0, 0, 1))._serialize(),
    lambda: pytest.raises(IndexError, P._ReferenceVector(1, (0, 0), (0, 0, 0))._serialize),
    lambda: pytest.raises(IndexError, P._Point3D.from_tuple, [1]),
    lambda: [P.ReferenceInterface().create_angle(0.5) for _ in range(3)],
    lambda: pytest.raises(IndexError, P.ReferenceInterface().create_plane, (0, 0, 0), (0, 0, 0), (0,)),
    _leak_looked_up,
]
