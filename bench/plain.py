"""Plain-Python twins of the struva object classes the benchmark times, written
as a careful Python developer would: same constructors, checks, properties and
object forms. The benchmark also compiles this file with Cython."""
from abc import ABC, abstractmethod
from enum import Enum
from typing import List, Optional, Tuple


class StruvaObject(ABC):
    def __init__(self, object_id: int, name: str):
        self._object_id = object_id
        self._name = name

    @property
    def object_id(self) -> int:
        return self._object_id

    @property
    def name(self) -> str:
        return self._name

    @abstractmethod
    def _serialize_properties(self) -> dict:
        raise NotImplementedError

    def _serialize(self) -> dict:
        return {self.__class__.__name__: {"object_id": self._object_id, "name": self._name,
                                          **self._serialize_properties()}}


class Material:
    def __init__(self, object_id: int, name: str):
        self.object_id = object_id
        self.name = name

    def _serialize(self) -> dict:
        return {"id": self.object_id, "name": self.name}


class Layer(StruvaObject):
    def __init__(self, object_id: int, name: str, comment: str = None, structural_model_only: bool = None,
                 current_used_activity: bool = None):
        super().__init__(object_id, name)
        self._comment = comment
        self._structural_model_only = structural_model_only
        self._current_used_activity = current_used_activity

    def _serialize_properties(self) -> dict:
        out = {}
        if self._comment is not None:
            out["comment"] = self._comment
        if self._structural_model_only is not None:
            out["structural_model_only"] = self._structural_model_only
        if self._current_used_activity is not None:
            out["current_used_activity"] = self._current_used_activity
        return out


class Node(StruvaObject):
    def __init__(self, object_id: int, name: str, x: float, y: float, z: float):
        super().__init__(object_id, name)
        self.x = x
        self.y = y
        self.z = z

    def _serialize_properties(self) -> dict:
        return {"x": self.x, "y": self.y, "z": self.z}


class NonLinearFunction(StruvaObject):
    class Type(Enum):
        __annotations__ = {
            "TRANSLATION": "'NonLinearFunction.Type'", "ROTATION": "'NonLinearFunction.Type'",
            "NONLINEAR_SUBSOIL": "'NonLinearFunction.Type'"
        }
        TRANSLATION = 0
        ROTATION = 1
        NONLINEAR_SUBSOIL = 2

    class Support(Enum):
        __annotations__ = {
            "RIGID": "'NonLinearFunction.Support'", "FREE": "'NonLinearFunction.Support'",
            "FLEXIBLE": "'NonLinearFunction.Support'"
        }
        RIGID = 0
        FREE = 1
        FLEXIBLE = 2

    def __init__(self, object_id: int, name: str, function_type: Type, positive_end: Support,
                 negative_end: Support, impulse: List[Tuple[float, float]]):
        super().__init__(object_id, name)
        self.function_type = function_type
        self.positive_end = positive_end
        self.negative_end = negative_end
        self._impulse = impulse

    @property
    def impulse(self) -> List[Tuple[float, float]]:
        return list(self._impulse)

    def _serialize_properties(self) -> dict:
        return {"function_type": self.function_type.value, "positive_end": self.positive_end.value,
                "negative_end": self.negative_end.value, "impulse": self.impulse}


class Subsoil(StruvaObject):
    class C1z(Enum):
        __annotations__ = {"FLEXIBLE": "'Subsoil.C1z'", "NONLINEAR_FUNCTION": "'Subsoil.C1z'"}
        FLEXIBLE = 0
        NONLINEAR_FUNCTION = 1

    def __init__(self, object_id: int, name: str, stiffness: float, c1x: float = None, c1y: float = None,
                 c1z: C1z = None, nonlinear_function: NonLinearFunction = None, c2x: float = None,
                 c2y: float = None, is_drained: bool = None, water_air_in_clay_subgrade: bool = None,
                 specific_weight: float = None, fi: float = None, sigma_oc: float = None, c: float = None,
                 cu: float = None):
        if c1z == Subsoil.C1z.NONLINEAR_FUNCTION and nonlinear_function is None:
            raise ValueError("nonlinear_function must be set with c1z = NONLINEAR_FUNCTION")
        super().__init__(object_id, name)
        self.c1x = c1x
        self.c1y = c1y
        self.c1z = c1z
        self.stiffness = stiffness
        self._nonlinear_function = nonlinear_function
        self.c2x = c2x
        self.c2y = c2y
        self.is_drained = is_drained
        self.water_air_in_clay_subgrade = water_air_in_clay_subgrade
        self.specific_weight = specific_weight
        self.fi = fi
        self.sigma_oc = sigma_oc
        self.c = c
        self.cu = cu

    @property
    def nonlinear_function(self) -> Optional[NonLinearFunction]:
        return self._nonlinear_function

    def _serialize_properties(self) -> dict:
        out = {"stiffness": self.stiffness}
        if self.c1x is not None:
            out["c1x"] = self.c1x
        if self.c1y is not None:
            out["c1y"] = self.c1y
        if self.c1z is not None:
            out["c1z"] = self.c1z.value
        if self._nonlinear_function is not None:
            out["nonlinear_function"] = self._nonlinear_function.object_id
        if self.c2x is not None:
            out["c2x"] = self.c2x
        if self.c2y is not None:
            out["c2y"] = self.c2y
        if self.is_drained is not None:
            out["is_drained"] = self.is_drained
        if self.water_air_in_clay_subgrade is not None:
            out["water_air_in_clay_subgrade"] = self.water_air_in_clay_subgrade
        if self.specific_weight is not None:
            out["specific_weight"] = self.specific_weight
        if self.fi is not None:
            out["fi"] = self.fi
        if self.sigma_oc is not None:
            out["sigma_oc"] = self.sigma_oc
        if self.c is not None:
            out["c"] = self.c
        if self.cu is not None:
            out["cu"] = self.cu
        return out


class Selection(StruvaObject):
    def __init__(self, object_id: int, name: str, objects: List[dict]):
        super().__init__(object_id, name)
        if len(objects) == 0:
            raise ValueError("Selection must have at least 1 object")
        self._objects = objects

    def _serialize_properties(self) -> dict:
        return {"objects": self._objects}


class Beam(StruvaObject):
    def __init__(self, object_id: int, name: str, begin_node: Node, end_node: Node, cross_section,
                 ez: float = None, lcs_rotation: float = None, layer: Layer = None):
        super().__init__(object_id, name)
        self._begin_node = begin_node
        self._end_node = end_node
        self._cross_section = cross_section
        self._ez = ez
        self.lcs_rotation = lcs_rotation
        self._layer = layer

    @property
    def begin_node(self) -> Node:
        return self._begin_node

    @property
    def end_node(self) -> Node:
        return self._end_node

    @property
    def cross_section(self):
        return self._cross_section

    @property
    def ez(self) -> float:
        return self._ez if self._ez else 0.0

    def _serialize_properties(self) -> dict:
        out = {"begin_node": self._begin_node.object_id, "end_node": self._end_node.object_id,
               "cross_section": self._cross_section.object_id}
        if self._ez is not None:
            out["ez"] = self._ez
        if self.lcs_rotation is not None:
            out["lcs_rotation"] = self.lcs_rotation
        if self._layer is not None:
            out["layer"] = self._layer.object_id
        return out


class HingeOnBeam(StruvaObject):
    class Position(Enum):
        __annotations__ = {
            "BEGIN": "'HingeOnBeam.Position'", "END": "'HingeOnBeam.Position'", "BOTH": "'HingeOnBeam.Position'"
        }
        BEGIN = 0
        END = 1
        BOTH = 2

    class Freedom(Enum):
        __annotations__ = {
            "FREE": "'HingeOnBeam.Freedom'", "RIGID": "'HingeOnBeam.Freedom'", "FLEXIBLE": "'HingeOnBeam.Freedom'"
        }
        FREE = 0
        RIGID = 1
        FLEXIBLE = 2

    def __init__(self, object_id: int, name: str, beam: Beam, position: Position,
                 freedom_ux: Freedom = Freedom.FREE, freedom_uy: Freedom = Freedom.FREE,
                 freedom_uz: Freedom = Freedom.FREE, freedom_fix: Freedom = Freedom.FREE,
                 freedom_fiy: Freedom = Freedom.FREE, freedom_fiz: Freedom = Freedom.FREE,
                 stiffness_ux: float = 0, stiffness_uy: float = 0, stiffness_uz: float = 0,
                 stiffness_fix: float = 0, stiffness_fiy: float = 0, stiffness_fiz: float = 0):
        super().__init__(object_id=object_id, name=name)
        self._beam = beam
        self.position = position
        self._freedom = [freedom_ux, freedom_uy, freedom_uz, freedom_fix, freedom_fiy, freedom_fiz]
        self._stiffness = [stiffness_ux, stiffness_uy, stiffness_uz, stiffness_fix, stiffness_fiy, stiffness_fiz]

    @property
    def beam(self) -> Beam:
        return self._beam

    @property
    def freedom(self):
        return tuple(self._freedom[0:6])

    @property
    def stiffness(self):
        return tuple(self._stiffness[0:6])

    def _serialize_properties(self) -> dict:
        return {"beam": self._beam.object_id, "position": self.position.value,
                "freedom": [f.value for f in self._freedom], "stiffness": self._stiffness}


class FreeLoad(StruvaObject):
    class Direction(Enum):
        __annotations__ = {"X": "'FreeLoad.Direction'", "Y": "'FreeLoad.Direction'", "Z": "'FreeLoad.Direction'"}
        X = 0
        Y = 1
        Z = 2

    class Select(Enum):
        __annotations__ = {"AUTO": "'FreeLoad.Select'", "SELECT": "'FreeLoad.Select'"}
        AUTO = 0
        SELECT = 1

    class Type(Enum):
        __annotations__ = {"FORCE": "'FreeLoad.Type'"}
        FORCE = 0

    class Validity(Enum):
        __annotations__ = {
            "ALL": "'FreeLoad.Validity'", "NEG_Z": "'FreeLoad.Validity'", "POS_Z": "'FreeLoad.Validity'",
            "FROM_TO": "'FreeLoad.Validity'", "ZERO_Z": "'FreeLoad.Validity'", "NEG_Z_INCL_ZERO": "'FreeLoad.Validity'",
            "POS_Z_INCL_ZERO": "'FreeLoad.Validity'"
        }
        ALL = 0
        NEG_Z = 1
        POS_Z = 2
        FROM_TO = 3
        ZERO_Z = 4
        NEG_Z_INCL_ZERO = 5
        POS_Z_INCL_ZERO = 6

    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'FreeLoad.CSys'", "MEMBER_LCS": "'FreeLoad.CSys'", "LOAD_LCS": "'FreeLoad.CSys'"}
        GLOBAL = 0
        MEMBER_LCS = 1
        LOAD_LCS = 2

    class Location(Enum):
        __annotations__ = {"LENGTH": "'FreeLoad.Location'", "PROJECTION": "'FreeLoad.Location'"}
        LENGTH = 0
        PROJECTION = 1

    @abstractmethod
    def __init__(self, object_id: int, name: str, load_case, direction: Direction, select: Select,
                 validity: Validity = None, load_type: Type = None, c_sys: CSys = None):
        super().__init__(object_id, name)
        self._load_case = load_case
        self.direction = direction
        self._validity = validity
        self._load_type = load_type
        self._select = select
        self._c_sys = c_sys

    @property
    def load_case(self):
        return self._load_case


class FreePointLoad(FreeLoad):
    def __init__(self, object_id: int, name: str, load_case, direction: FreeLoad.Direction, magnitude: float,
                 position: Tuple[float, float], load_type: FreeLoad.Type = FreeLoad.Type(0),
                 validity: FreeLoad.Validity = FreeLoad.Validity(0), select: FreeLoad.Select = FreeLoad.Select(0),
                 system: FreeLoad.CSys = FreeLoad.CSys(0)):
        super().__init__(object_id, name, load_case, direction, select, validity, load_type, system)
        self.magnitude = magnitude
        self.position = position

    def _serialize_properties(self) -> dict:
        out = {"load_case": self._load_case.object_id, "direction": self.direction.value,
               "select": self._select.value, "magnitude": self.magnitude, "position": self.position}
        if self._load_type is not None:
            out["load_type"] = self._load_type.value
        if self._validity is not None:
            out["validity"] = self._validity.value
        if self._c_sys is not None:
            out["c_sys"] = self._c_sys.value
        return out


class LineSupport(StruvaObject):
    class Constraint(Enum):
        __annotations__ = {
            "FIXED": "'LineSupport.Constraint'", "HINGED": "'LineSupport.Constraint'",
            "SLIDING": "'LineSupport.Constraint'", "CUSTOM": "'LineSupport.Constraint'"
        }
        FIXED = 0
        HINGED = 1
        SLIDING = 2
        CUSTOM = 3

    class Type(Enum):
        __annotations__ = {
            "LINE": "'LineSupport.Type'", "FOUNDATION_STRIP": "'LineSupport.Type'", "WALL": "'LineSupport.Type'"
        }
        LINE = 0
        FOUNDATION_STRIP = 1
        WALL = 2

    class Freedom(Enum):
        __annotations__ = {
            "FREE": "'LineSupport.Freedom'", "RIGID": "'LineSupport.Freedom'", "FLEXIBLE": "'LineSupport.Freedom'",
            "RIGID_PRESS_ONLY": "'LineSupport.Freedom'", "RIGID_TENSION_ONLY": "'LineSupport.Freedom'",
            "FLEXIBLE_PRESS_ONLY": "'LineSupport.Freedom'", "FLEXIBLE_TENSION_ONLY": "'LineSupport.Freedom'",
            "NONLINEAR": "'LineSupport.Freedom'"
        }
        FREE = 0
        RIGID = 1
        FLEXIBLE = 2
        RIGID_PRESS_ONLY = 3
        RIGID_TENSION_ONLY = 4
        FLEXIBLE_PRESS_ONLY = 5
        FLEXIBLE_TENSION_ONLY = 6
        NONLINEAR = 7

    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'LineSupport.CSys'", "LOCAL": "'LineSupport.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'LineSupport.CDef'", "RELATIVE": "'LineSupport.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Extent(Enum):
        __annotations__ = {"FULL": "'LineSupport.Extent'", "SPAN": "'LineSupport.Extent'"}
        FULL = 0
        SPAN = 1

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'LineSupport.Origin'", "FROM_END": "'LineSupport.Origin'"}
        FROM_START = 0
        FROM_END = 1

    @abstractmethod
    def __init__(self, object_id: int, name: str,
                 x=None, stiffness_x=None, function_x=None, y=None, stiffness_y=None, function_y=None,
                 z=None, stiffness_z=None, function_z=None, rx=None, stiffness_rx=None, function_rx=None,
                 ry=None, stiffness_ry=None, function_ry=None, rz=None, stiffness_rz=None, function_rz=None,
                 c_sys=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        super().__init__(object_id, name)
        rotation = (self.Freedom.FREE, self.Freedom.RIGID, self.Freedom.FLEXIBLE, self.Freedom.NONLINEAR)
        if rx and rx not in rotation:
            raise ValueError("rx must be of type FREE | RIGID | FLEXIBLE | NONLINEAR")
        if ry and ry not in rotation:
            raise ValueError("ry must be of type FREE | RIGID | FLEXIBLE | NONLINEAR")
        if rz and rz not in rotation:
            raise ValueError("rz must be of type FREE | RIGID | FLEXIBLE | NONLINEAR")
        needs_stiffness = (self.Freedom.FLEXIBLE, self.Freedom.FLEXIBLE_PRESS_ONLY,
                           self.Freedom.FLEXIBLE_TENSION_ONLY, self.Freedom.NONLINEAR)
        for key, freedom, stiffness in (("x", x, stiffness_x), ("y", y, stiffness_y), ("z", z, stiffness_z),
                                        ("rx", rx, stiffness_rx), ("ry", ry, stiffness_ry),
                                        ("rz", rz, stiffness_rz)):
            if stiffness is None and freedom in needs_stiffness:
                raise ValueError(f"stiffness_{key} must be defined when {key} = {freedom}")
        nonlinear = self.Freedom.NONLINEAR
        for key, freedom, function in (("x", x, function_x), ("y", y, function_y), ("z", z, function_z),
                                       ("rx", rx, function_rx), ("ry", ry, function_ry),
                                       ("rz", rz, function_rz)):
            if function is None and freedom == nonlinear:
                raise ValueError(f"function_{key} must be defined when {key} = {freedom}")
        self._x, self._y, self._z, self._rx, self._ry, self._rz = x, y, z, rx, ry, rz
        self._stiffness_x = stiffness_x
        self._stiffness_y = stiffness_y
        self._stiffness_z = stiffness_z
        self._stiffness_rx = stiffness_rx
        self._stiffness_ry = stiffness_ry
        self._stiffness_rz = stiffness_rz
        self._function_x = function_x
        self._function_y = function_y
        self._function_z = function_z
        self._function_rx = function_rx
        self._function_ry = function_ry
        self._function_rz = function_rz
        self.c_sys = c_sys
        self.c_def = c_def
        self.position_x1 = position_x1
        self.position_x2 = position_x2
        self.origin = origin

    @property
    def constraint(self):
        return self.Constraint.CUSTOM

    @property
    def freedom(self):
        rigid = self.Freedom.RIGID
        return (self._x or rigid, self._y or rigid, self._z or rigid, self._rx or rigid, self._ry or rigid,
                self._rz or rigid)

    @property
    def stiffness(self):
        return (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx, self._stiffness_ry,
                self._stiffness_rz)

    @property
    def function_x(self):
        return self._function_x

    @property
    def function_y(self):
        return self._function_y

    @property
    def function_z(self):
        return self._function_z

    @property
    def function_rx(self):
        return self._function_rx

    @property
    def function_ry(self):
        return self._function_ry

    @property
    def function_rz(self):
        return self._function_rz


class LineSupportLine(LineSupport):
    def __init__(self, object_id: int, name: str, beam: Beam,
                 x=None, stiffness_x=None, function_x=None, y=None, stiffness_y=None, function_y=None,
                 z=None, stiffness_z=None, function_z=None, rx=None, stiffness_rx=None, function_rx=None,
                 ry=None, stiffness_ry=None, function_ry=None, rz=None, stiffness_rz=None, function_rz=None,
                 c_sys=None, extent=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        super().__init__(object_id, name, x, stiffness_x, function_x, y, stiffness_y, function_y,
                         z, stiffness_z, function_z, rx, stiffness_rx, function_rx, ry, stiffness_ry, function_ry,
                         rz, stiffness_rz, function_rz, c_sys, c_def, position_x1, position_x2, origin)
        self._beam = beam
        self.extent = extent

    @property
    def beam(self) -> Beam:
        return self._beam

    @property
    def spring_type(self):
        return self.Type.LINE

    def _serialize_properties(self) -> dict:
        out = {"beam": self._beam.object_id, "freedom": [f.value for f in self.freedom]}
        stiffness = self.stiffness
        if any(s is not None for s in stiffness):
            out["stiffness"] = stiffness
        for key in ("function_x", "function_y", "function_z", "function_rx", "function_ry", "function_rz"):
            function = getattr(self, key)
            if function:
                out[key] = function.object_id
        if self.c_sys is not None:
            out["c_sys"] = self.c_sys.value
        if self.extent is not None:
            out["extent"] = self.extent.value
        if self.c_def is not None:
            out["c_def"] = self.c_def.value
        if self.position_x1 is not None:
            out["position_x1"] = self.position_x1
        if self.position_x2 is not None:
            out["position_x2"] = self.position_x2
        if self.origin is not None:
            out["origin"] = self.origin.value
        return out


class Plane(StruvaObject):
    class FEMModel(Enum):
        __annotations__ = {"ISOTROPIC": "'Plane.FEMModel'", "ORTHOTROPIC": "'Plane.FEMModel'"}
        ISOTROPIC = 0
        ORTHOTROPIC = 1

    class Type(Enum):
        __annotations__ = {"PLATE": "'Plane.Type'", "WALL": "'Plane.Type'", "SHELL": "'Plane.Type'"}
        PLATE = 0
        WALL = 1
        SHELL = 2

    def __init__(self, object_id: int, name: str, thickness: float, material: Material, *, plane_type=None,
                 layer=None, corner_nodes=None, internal_nodes=None, swap_orientation=None, lcs_rotation=None,
                 fem_model=None, orthotropy=None, center_node=None, vertex_node=None, axis=None):
        super().__init__(object_id, name)
        if orthotropy is None and fem_model == Plane.FEMModel.ORTHOTROPIC:
            raise ValueError(f"orthotropy must be defined when fem_model = {fem_model}")
        self._layer = layer
        self.material = material
        self.plane_type = plane_type
        self.thickness = thickness
        self._corner_nodes = corner_nodes if corner_nodes else []
        self._internal_nodes = internal_nodes if internal_nodes else []
        self._swap_orientation = swap_orientation
        self._lcs_rotation = lcs_rotation
        self._fem_model = fem_model
        self._orthotropy = orthotropy
        self._center_node = center_node
        self._vertex_node = vertex_node
        self._axis = axis

    @property
    def corner_nodes(self):
        return list(self._corner_nodes)

    @property
    def internal_nodes(self):
        return list(self._internal_nodes)

    def _serialize_properties(self) -> dict:
        out = {"material": self.material, "thickness": self.thickness,
               "corner_nodes": [n.object_id for n in self._corner_nodes],
               "internal_nodes": [n.object_id for n in self._internal_nodes]}
        if self._layer is not None:
            out["layer"] = self._layer.object_id
        if self.plane_type is not None:
            out["plane_type"] = self.plane_type.value
        if self._swap_orientation is not None:
            out["swap_orientation"] = self._swap_orientation
        if self._lcs_rotation is not None:
            out["lcs_rotation"] = self._lcs_rotation
        if self._fem_model is not None:
            out["fem_model"] = self._fem_model.value
        if self._orthotropy is not None:
            out["orthotropy"] = self._orthotropy.object_id
        if self._center_node is not None:
            out["center_node"] = self._center_node.object_id
        if self._vertex_node is not None:
            out["vertex_node"] = self._vertex_node.object_id
        if self._axis is not None:
            out["axis"] = list(self._axis)
        return out
