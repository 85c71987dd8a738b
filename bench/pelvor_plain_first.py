"""Plain-Python equivalents of the first pelvor creation interfaces (nodes, materials,
cross-sections, lines) and their records, written as a careful Python developer would,
for side-by-side timing."""
from abc import ABC, abstractmethod
from enum import Enum


class ModelError(Exception):
    pass


class _Point3D:
    def __init__(self, x, y, z):
        self.x = x; self.y = y; self.z = z

    @classmethod
    def from_tuple(cls, xyz):
        return cls(xyz[0], xyz[1], xyz[2])

    def serialize(self):
        return {"x": self.x, "y": self.y, "z": self.z}


class CircleArc:
    def __init__(self, center, normal_vector, alpha):
        self.center = center; self.normal_vector = normal_vector; self.alpha = alpha

    def _serialize(self):
        return {"Center": _Point3D.from_tuple(self.center).serialize(),
                "NormalVector": _Point3D.from_tuple(self.normal_vector).serialize(), "Alfa": self.alpha}


class _InstructionList:
    def __init__(self):
        self._functions = []; self._properties = []

    def add_function(self, name, parameters):
        self._functions.append((name, parameters))

    def add_property(self, name, value):
        self._properties.append((name, value))

    def serialize(self):
        return {"Functions": self._functions, "Properties": self._properties}


class Object(ABC):
    def __init__(self, id_):
        self._id = id_

    @property
    def id(self):
        return self._id


class Material(Object):
    class DesignCode(Enum):
        OTHER = 0
        EURO_CODE = 2

    def __init__(self, id_, name):
        super().__init__(id_); self._name = name

    @property
    def name(self):
        return self._name


class Node(Object):
    def __init__(self, id_, x, y, z):
        super().__init__(id_); self._x = x; self._y = y; self._z = z


class CrossSection(Object):
    class Process(Enum):
        OTHER = 0

    def __init__(self, id_, name):
        super().__init__(id_); self._name = name

    @property
    def name(self):
        return self._name


class Line(Object):
    class _GeomType(Enum):
        STRAIGHT_LINE = 0
        CIRCLE_ARC = 1

    def __init__(self, id_, interface, node1, node2):
        super().__init__(id_); self._interface = interface; self._node1 = node1; self._node2 = node2

    def define_as_beam(self, material, css_start, css_end=None, *, local_z_reference=None):
        return self._interface.define_as_beam(self, material, css_start, css_end, local_z_reference=local_z_reference)


class Member(Object):
    class _Type(Enum):
        BEAM = 1

    def __init__(self, line, type_):
        super().__init__(line.id); self._line = line; self._type = type_


class _Interface(ABC):
    def __init__(self):
        self._instructions = _InstructionList(); self._objects = []

    def __len__(self):
        return self._objects.__len__()


class NodeInterface(_Interface):
    def create(self, x, y, z):
        self._instructions.add_function("Add", {"x": x, "y": y, "z": z})
        id_ = len(self._objects) + 1
        node = Node(id_, x, y, z)
        self._objects.append(node)
        return node


class MaterialInterface(_Interface):
    def add_from_catalog(self, name, national_design_code):
        self._instructions.add_function("AddFromCatalog", {"NationalDesignCode": national_design_code.value,
                                                           "MaterialName": name})
        m = Material(len(self._objects) + 1, name)
        self._objects.append(m)
        return m


class CrossSectionInterface(_Interface):
    def create_rectangular(self, width, height, *, process=CrossSection.Process.OTHER, name=None):
        id_ = len(self._objects) + 1
        name = name if name else str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Cross-section with name '{name}' already exists")
        self._instructions.add_function("AddRectangular", {"Name": name, "b": width, "h": height,
                                                           "Process": process.value})
        c = CrossSection(id_, name)
        self._objects.append(c)
        return c


class LineInterface(_Interface):
    def __init__(self):
        super().__init__(); self._members = {}

    def create(self, start_node, end_node, circle_arc=None):
        arc = circle_arc if circle_arc else CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0)
        params = {"StartNode": start_node.id, "EndNode": end_node.id,
                  "GeomType": (Line._GeomType.CIRCLE_ARC if circle_arc else Line._GeomType.STRAIGHT_LINE).value,
                  "GeomData": {"CircleArc": arc._serialize(),
                               "EllipseArc": {"Center": _Point3D(0, 0, 0).serialize(),
                                              "NormalVector": _Point3D(0, 0, 0).serialize(), "Alfa": 0.0,
                                              "Ratio": 0.0, "StartAlfa": 0.0, "EndAlfa": 0.0}}}
        self._instructions.add_function("Add", params)
        line = Line(len(self._objects) + 1, self, start_node, end_node)
        self._objects.append(line)
        return line

    def define_as_beam(self, line, material, css_start, css_end=None, *, local_z_reference=None):
        params = {"MaterialIndex": material.id, "StartCrossSectionIndex": css_start.id,
                  "EndCrossSectionIndex": css_end.id if css_end else css_start.id,
                  "StartEccentricity": _Point3D(0.0, 0.0, 0.0).serialize(),
                  "EndEccentricity": _Point3D(0.0, 0.0, 0.0).serialize(), "LineIndex": line.id}
        self._instructions.add_function("DefineAsBeam", params)
        member = Member(line, Member._Type.BEAM)
        self._members[line.id] = member
        return member
