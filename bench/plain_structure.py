"""Plain-Python twins of the structural classes of the struva object module that
plain.py leaves out, written as a careful Python developer would: the same
constructors (the same stores in the same order, the same checks), properties and
object forms. The bases and the classes plain.py has are taken from there; the
nested enumerations are those of the object module itself."""
from abc import abstractmethod
from typing import List, Optional, Sequence, Tuple, Union

from kelmora.external.struva import object as _ours
from plain import (Beam, HingeOnBeam, Layer, LineSupport, LineSupportLine, Material, Node, NonLinearFunction, Plane,
                   Selection, StruvaObject)
from plain import Subsoil

__all__ = [
    "StruvaObject", "Material", "Layer", "Selection", "NonLinearFunction", "Subsoil", "Orthotropy", "CrossSection",
    "RectangularCrossSection", "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection",
    "CircularComposedCrossSection", "LibraryCrossSection", "NumericalCrossSection", "GeneralCrossSectionElement",
    "GeneralCrossSection", "Node", "Beam", "CrossLink", "ArbitraryProfileSpan", "ArbitraryProfile", "HingeOnBeam",
    "Plane", "HingeOnPlane", "SurfaceSupportSurface", "OpenSlab", "InternalEdge", "LineSupport", "LineSupportLine",
    "LineSupportSurface", "PointSupport", "PointSupportLine", "RigidArm", "SectionOnBeam",
]


# ----- subsoils and orthotropy -----------------------------------------------------

class Orthotropy(StruvaObject):
    _Type = _ours.Orthotropy._Type
    _KEYS = ("D11", "D22", "D12", "D33", "D44", "D55", "d11", "d22", "d12", "d33", "kxy", "kyx")

    def __init__(self, object_id: int, name: str, material: Material, thickness: float, D11: float = None,
                 D22: float = None, D12: float = None, D33: float = None, D44: float = None, D55: float = None,
                 d11: float = None, d22: float = None, d12: float = None, d33: float = None, kxy: float = None,
                 kyx: float = None):
        super().__init__(object_id, name)
        self._type = Orthotropy._Type.STANDARD
        self._material = material
        self.thickness = thickness
        self.D11 = D11
        self.D22 = D22
        self.D12 = D12
        self.D33 = D33
        self.D44 = D44
        self.D55 = D55
        self.d11 = d11
        self.d22 = d22
        self.d12 = d12
        self.d33 = d33
        self.kxy = kxy
        self.kyx = kyx

    def _serialize_properties(self) -> dict:
        out = {"type": self._type.value, "material": self._material, "thickness": self.thickness}
        for key in self._KEYS:
            value = getattr(self, key)
            if value is not None:
                out[key] = value
        return out


# ----- cross-sections ----------------------------------------------------------------

class CrossSection(StruvaObject):
    @abstractmethod
    def __init__(self, object_id: int, name: str, material: Material):
        super().__init__(object_id, name)
        self.material = material


class RectangularCrossSection(CrossSection):
    def __init__(self, object_id: int, name: str, material: Material, width: float, height: float):
        super().__init__(object_id, name, material)
        self.width = width
        self.height = height

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "width": self.width, "height": self.height}


class CircularCrossSection(CrossSection):
    def __init__(self, object_id: int, name: str, material: Material, diameter: float):
        super().__init__(object_id, name, material)
        self.diameter = diameter

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "diameter": self.diameter}


class CircularHollowCrossSection(CrossSection):
    def __init__(self, object_id: int, name: str, material: Material, diameter: float, thickness: float):
        super().__init__(object_id, name, material)
        self.diameter = diameter
        self.thickness = thickness

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "diameter": self.diameter, "thickness": self.thickness}


class ComposedCrossSection(CrossSection):
    @abstractmethod
    def __init__(self, object_id: int, name: str, material: Material, material_2: Material):
        super().__init__(object_id, name, material)
        self.material_2 = material_2


class CircularComposedCrossSection(ComposedCrossSection):
    def __init__(self, object_id: int, name: str, material: Material, material_2: Material, diameter: float,
                 thickness: float):
        super().__init__(object_id, name, material, material_2)
        self.diameter = diameter
        self.thickness = thickness

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "material_2": self.material_2, "diameter": self.diameter,
                "thickness": self.thickness}


class LibraryCrossSection(CrossSection):
    Section = _ours.LibraryCrossSection.Section

    def __init__(self, object_id: int, name: str, material: Material, section: Section, profile: str):
        super().__init__(object_id, name, material)
        self.section = section
        self.profile = profile

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "section": self.section.value, "profile": self.profile}


class NumericalCrossSection(CrossSection):
    _KEYS = ("A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply", "Wplz",
             "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y", "beta_z")

    def __init__(self, object_id: int, name: str, material: Material, *, A: float = None, Ay: float = None,
                 Az: float = None, AL: float = None, AD: float = None, cYUCS: float = None, cZUCS: float = None,
                 alpha: float = None, Iy: float = None, Iz: float = None, Wely: float = None, Welz: float = None,
                 Wply: float = None, Wplz: float = None, Mply_plus: float = None, Mply_min: float = None,
                 Mplz_plus: float = None, Mplz_min: float = None, dy: float = None, dz: float = None,
                 It: float = None, Iw: float = None, beta_y: float = None, beta_z: float = None):
        super().__init__(object_id, name, material)
        self.A = A
        self.Ay = Ay
        self.Az = Az
        self.AL = AL
        self.AD = AD
        self.cYUCS = cYUCS
        self.cZUCS = cZUCS
        self.alpha = alpha
        self.Iy = Iy
        self.Iz = Iz
        self.Wely = Wely
        self.Welz = Welz
        self.Wply = Wply
        self.Wplz = Wplz
        self.Mply_plus = Mply_plus
        self.Mply_min = Mply_min
        self.Mplz_plus = Mplz_plus
        self.Mplz_min = Mplz_min
        self.dy = dy
        self.dz = dz
        self.It = It
        self.Iw = Iw
        self.beta_y = beta_y
        self.beta_z = beta_z

    def _serialize_properties(self) -> dict:
        out = {"material": self.material}
        for key in self._KEYS:
            value = getattr(self, key)
            if value is not None:
                out[key] = value
        return out


class GeneralCrossSectionElement:
    Type = _ours.GeneralCrossSectionElement.Type

    def __init__(self, name: str, element_type: Type, points: Sequence[Tuple[float, float]], *,
                 material: Material = None):
        if element_type == GeneralCrossSectionElement.Type.POLYGON and material is None:
            raise ValueError("GeneralCrossSectionElement of type Polygon should be assigned a material")
        if element_type == GeneralCrossSectionElement.Type.OPENING and material is not None:
            raise ValueError("GeneralCrossSectionElement of type Opening cannot have a material assigned")
        self._name = name
        self._element_type = element_type
        self._points = points
        self._material = material

    def _serialize(self) -> dict:
        return {"name": self._name, "element_type": self._element_type.value, "points": self._points,
                "material": self._material}


class GeneralCrossSection(CrossSection):
    def __init__(self, object_id: int, name: str, material: Material,
                 elements: Sequence[GeneralCrossSectionElement]):
        super().__init__(object_id, name, material)
        self._elements = elements

    def _serialize_properties(self) -> dict:
        return {"material": self.material, "elements": self._elements}


# ----- cross links and arbitrary profiles ----------------------------------------------

class CrossLink(StruvaObject):
    def __init__(self, object_id: int, name: str, beam_1: Beam, beam_2: Beam):
        super().__init__(object_id, name)
        self.beam_1 = beam_1
        self.beam_2 = beam_2

    def _serialize_properties(self) -> dict:
        return {"beam_1": self.beam_1.object_id, "beam_2": self.beam_2.object_id}


class ArbitraryProfileSpan:
    TypeOfCss = _ours.ArbitraryProfileSpan.TypeOfCss
    Alignment = _ours.ArbitraryProfileSpan.Alignment

    def __init__(self, length: float, type_of_css: TypeOfCss, cross_section_start: CrossSection,
                 cross_section_end: CrossSection, alignment: Alignment):
        self.length = length
        self.type_of_css = type_of_css
        self._cross_section_start = cross_section_start
        self._cross_section_end = cross_section_end
        self.alignment = alignment

    @property
    def cross_section_start(self) -> CrossSection:
        return self._cross_section_start

    @property
    def cross_section_end(self) -> CrossSection:
        return self._cross_section_end

    def _serialize(self) -> dict:
        return {"length": self.length, "type_of_css": self.type_of_css.value,
                "cross_section_start": self._cross_section_start.object_id,
                "cross_section_end": self._cross_section_end.object_id, "alignment": self.alignment.value}


class ArbitraryProfile(StruvaObject):
    CDef = _ours.ArbitraryProfile.CDef

    def __init__(self, object_id: int, name: str, beam: Beam, c_def: CDef, cross_section: CrossSection,
                 spans: List[ArbitraryProfileSpan]):
        super().__init__(object_id, name)
        self._beam = beam
        self.c_def = c_def
        self._cross_section = cross_section
        self._spans = spans

    @property
    def beam(self) -> Beam:
        return self._beam

    @property
    def cross_section(self) -> CrossSection:
        return self._cross_section

    @property
    def spans(self) -> List[ArbitraryProfileSpan]:
        return list(self._spans)

    def _serialize_properties(self) -> dict:
        return {"beam": self._beam.object_id, "spans": self._spans, "c_def": self.c_def.value,
                "cross_section": self._cross_section.object_id}


# ----- plane edges and hinges on planes --------------------------------------------------

def _check_edge(edge) -> None:
    if isinstance(edge, tuple):
        plane, n = edge[0], edge[1]
        if not 0 < n <= len(plane.corner_nodes):
            raise ValueError(f"edge must be between 1 and number of edges on plane ({len(plane.corner_nodes)}).")


def _plane_of(edge):
    return edge[0] if isinstance(edge, tuple) else edge.plane


def _written_edge(edge):
    return (edge[0].object_id, edge[1]) if isinstance(edge, tuple) else edge.object_id


class HingeOnPlane(StruvaObject):
    CDef = _ours.HingeOnPlane.CDef
    Freedom = _ours.HingeOnPlane.Freedom
    Origin = _ours.HingeOnPlane.Origin

    def __init__(self, object_id: int, name: str, edge: Union[Tuple['Plane', int], 'InternalEdge'],
                 ux: Freedom = None, stiffness_ux: float = None, uy: Freedom = None, stiffness_uy: float = None,
                 uz: Freedom = None, stiffness_uz: float = None, fix: Freedom = None, stiffness_fix: float = None,
                 c_def: CDef = None, position_x1: float = None, position_x2: float = None, origin: Origin = None):
        super().__init__(object_id=object_id, name=name)
        _check_edge(edge)
        if c_def == HingeOnPlane.CDef.ABSOLUTE and (position_x1 is None or position_x2 is None):
            raise ValueError(f"position_x1 and position_x2 must be set if c_def = {c_def}")
        self._edge = edge
        self._ux = ux
        self._uy = uy
        self._uz = uz
        self._fix = fix
        self._stiffness_ux = stiffness_ux
        self._stiffness_uy = stiffness_uy
        self._stiffness_uz = stiffness_uz
        self._stiffness_fix = stiffness_fix
        self._c_def = c_def
        self._position_x1 = position_x1
        self._position_x2 = position_x2
        self._origin = origin

    @property
    def plane(self) -> 'Plane':
        return _plane_of(self._edge)

    def _serialize_properties(self) -> dict:
        out = {"edge": _written_edge(self._edge)}
        for key, value, enum in (("ux", self._ux, True), ("stiffness_ux", self._stiffness_ux, False),
                                 ("uy", self._uy, True), ("stiffness_uy", self._stiffness_uy, False),
                                 ("uz", self._uz, True), ("stiffness_uz", self._stiffness_uz, False),
                                 ("fix", self._fix, True), ("stiffness_fix", self._stiffness_fix, False),
                                 ("c_def", self._c_def, True), ("position_x1", self._position_x1, False),
                                 ("position_x2", self._position_x2, False), ("origin", self._origin, True)):
            if value is not None:
                out[key] = value.value if enum else value
        return out


# ----- openings, internal edges and surface supports -----------------------------------------

class SurfaceSupportSurface(StruvaObject):
    def __init__(self, object_id: int, name: str, plane: Plane, subsoil: Subsoil):
        super().__init__(object_id, name)
        self._plane = plane
        self._subsoil = subsoil

    @property
    def plane(self) -> Plane:
        return self._plane

    @property
    def subsoil(self) -> Subsoil:
        return self._subsoil

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "subsoil": self._subsoil.object_id}


class OpenSlab(StruvaObject):
    def __init__(self, object_id: int, name: str, plane: Plane, corner_nodes: List[Node]):
        super().__init__(object_id, name)
        self._plane = plane
        self._corner_nodes = corner_nodes

    @property
    def plane(self) -> Plane:
        return self._plane

    @property
    def corner_nodes(self) -> List[Node]:
        return list(self._corner_nodes)

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "corner_nodes": [n.object_id for n in self._corner_nodes]}


class InternalEdge(StruvaObject):
    def __init__(self, object_id: int, name: str, plane: Plane, node_1: Node, node_2: Node):
        super().__init__(object_id, name)
        nodes = plane.corner_nodes + plane.internal_nodes
        if node_1 not in nodes:
            raise ValueError("Node 1 is not found as a corner or internal node of the plane")
        if node_2 not in nodes:
            raise ValueError("Node 2 is not found as a corner or internal node of the plane")
        self._plane = plane
        self._node_1 = node_1
        self._node_2 = node_2

    @property
    def plane(self) -> Plane:
        return self._plane

    @property
    def node_1(self) -> Node:
        return self._node_1

    @property
    def node_2(self) -> Node:
        return self._node_2

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "node_1": self._node_1.object_id, "node_2": self._node_2.object_id}


# ----- line supports on plane edges -----------------------------------------------------------

class LineSupportSurface(LineSupport):
    def __init__(self, object_id: int, name: str, edge: Union[Tuple[Plane, int], 'InternalEdge'],
                 x=None, stiffness_x=None, y=None, stiffness_y=None, z=None, stiffness_z=None,
                 rx=None, stiffness_rx=None, ry=None, stiffness_ry=None, rz=None, stiffness_rz=None,
                 c_sys=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        super().__init__(object_id, name, x, stiffness_x, None, y, stiffness_y, None, z, stiffness_z, None,
                         rx, stiffness_rx, None, ry, stiffness_ry, None, rz, stiffness_rz, None,
                         c_sys, c_def, position_x1, position_x2, origin)
        _check_edge(edge)
        if c_def == self.CDef.ABSOLUTE and (position_x1 is None or position_x2 is None):
            raise ValueError(f"position_x1 and position_x2 must be set if c_def = {c_def}")
        self._edge = edge

    @property
    def plane(self) -> Plane:
        return _plane_of(self._edge)

    def _serialize_properties(self) -> dict:
        out = {"edge": _written_edge(self._edge)}
        freedom = [f.value if f is not None else None for f in (self._x, self._y, self._z, self._rx, self._ry,
                                                                 self._rz)]
        if any(f is not None for f in freedom):
            out["freedom"] = freedom
        stiffness = self.stiffness
        if any(s is not None for s in stiffness):
            out["stiffness"] = stiffness
        if self.c_sys is not None:
            out["c_sys"] = self.c_sys.value
        if self.c_def is not None:
            out["c_def"] = self.c_def.value
        if self.position_x1 is not None:
            out["position_x1"] = self.position_x1
        if self.position_x2 is not None:
            out["position_x2"] = self.position_x2
        if self.origin is not None:
            out["origin"] = self.origin.value
        return out


# ----- point supports ----------------------------------------------------------------------

class PointSupport(StruvaObject):
    Constraint = _ours.PointSupport.Constraint
    Type = _ours.PointSupport.Type
    Freedom = _ours.PointSupport.Freedom
    CSys = _ours.PointSupport.CSys

    def __init__(self, object_id: int, name: str, node: Node, spring_type: Type,
                 freedom: Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom],
                 stiffness: Tuple[float, float, float, float, float, float], c_sys: CSys,
                 default_size: float = 0.2, angle: Tuple[float, float, float] = None):
        super().__init__(object_id, name)
        self._node = node
        self.spring_type = spring_type
        self.freedom = freedom
        self.stiffness = stiffness
        self.default_size = default_size
        self.c_sys = c_sys
        self._angle = angle

    @property
    def node(self) -> Node:
        return self._node

    @property
    def constraint(self) -> 'PointSupport.Constraint':
        return self.Constraint.CUSTOM

    def _serialize_properties(self) -> dict:
        out = {"node": self._node.object_id, "constraint": self.constraint.value,
               "spring_type": self.spring_type.value, "freedom": tuple(f.value for f in self.freedom),
               "stiffness": self.stiffness, "default_size": self.default_size, "c_sys": self.c_sys.value}
        if self._angle:
            out["angle"] = self._angle
        return out


class PointSupportLine(StruvaObject):
    Freedom = _ours.PointSupportLine.Freedom
    CSys = _ours.PointSupportLine.CSys
    CDef = _ours.PointSupportLine.CDef
    Origin = _ours.PointSupportLine.Origin

    def __init__(self, object_id: int, name: str, beam: Beam, x: 'PointSupportLine.Freedom' = None,
                 stiffness_x: float = None, y: 'PointSupportLine.Freedom' = None, stiffness_y: float = None,
                 z: 'PointSupportLine.Freedom' = None, stiffness_z: float = None,
                 rx: 'PointSupportLine.Freedom' = None, stiffness_rx: float = None,
                 ry: 'PointSupportLine.Freedom' = None, stiffness_ry: float = None,
                 rz: 'PointSupportLine.Freedom' = None, stiffness_rz: float = None, default_size: float = None,
                 c_sys: 'PointSupportLine.CSys' = None, c_def: 'PointSupportLine.CDef' = None,
                 position_x: float = None, origin: 'PointSupportLine.Origin' = None, repeat: int = None,
                 delta_x: float = None):
        super().__init__(object_id, name)
        for key, freedom, stiffness in (("x", x, stiffness_x), ("y", y, stiffness_y), ("z", z, stiffness_z),
                                        ("rx", rx, stiffness_rx), ("ry", ry, stiffness_ry),
                                        ("rz", rz, stiffness_rz)):
            if stiffness is None and freedom == self.Freedom.FLEXIBLE:
                raise ValueError(f"stiffness_{key} must be defined when {key} = {freedom}")
        if repeat is not None and repeat < 1:
            raise ValueError("repeat must be higher than 0")
        if repeat is not None and repeat > 1 and delta_x is None:
            raise ValueError("delta_x must be defined when repeat is higher than 1")
        self._beam = beam
        self._x = x
        self._y = y
        self._z = z
        self._rx = rx
        self._ry = ry
        self._rz = rz
        self._stiffness_x = stiffness_x
        self._stiffness_y = stiffness_y
        self._stiffness_z = stiffness_z
        self._stiffness_rx = stiffness_rx
        self._stiffness_ry = stiffness_ry
        self._stiffness_rz = stiffness_rz
        self._default_size = default_size
        self._c_sys = c_sys
        self._c_def = c_def
        self._position_x = position_x
        self._origin = origin
        self._repeat = repeat
        self._delta_x = delta_x

    def _serialize_properties(self) -> dict:
        out = {"beam": self._beam.object_id}
        freedom = [f.value if f is not None else None for f in (self._x, self._y, self._z, self._rx, self._ry,
                                                                 self._rz)]
        if any(f is not None for f in freedom):
            out["freedom"] = freedom
        stiffness = [self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx,
                     self._stiffness_ry, self._stiffness_rz]
        if any(s is not None for s in stiffness):
            out["stiffness"] = stiffness
        if self._default_size is not None:
            out["default_size"] = self._default_size
        if self._c_sys is not None:
            out["c_sys"] = self._c_sys.value
        if self._c_def is not None:
            out["c_def"] = self._c_def.value
        if self._position_x is not None:
            out["position_x"] = self._position_x
        if self._origin is not None:
            out["origin"] = self._origin.value
        if self._repeat is not None:
            out["repeat"] = self._repeat
        if self._delta_x is not None:
            out["delta_x"] = self._delta_x
        return out


# ----- rigid arms and sections on beams ------------------------------------------------------

class RigidArm(StruvaObject):
    def __init__(self, object_id: int, name: str, master_node: Node, slave_node: Node, hinge_on_master: bool,
                 hinge_on_slave: bool):
        if name is None:
            name = f"N{object_id}"
        super().__init__(object_id, name)
        self._master_node = master_node
        self._slave_node = slave_node
        self.hinge_on_master = hinge_on_master
        self.hinge_on_slave = hinge_on_slave

    @property
    def master_node(self) -> Node:
        return self._master_node

    @property
    def slave_node(self) -> Node:
        return self._slave_node

    def _serialize_properties(self) -> dict:
        return {"master_node": self._master_node.object_id, "slave_node": self._slave_node.object_id,
                "hinge_on_master": self.hinge_on_master, "hinge_on_slave": self.hinge_on_slave}


class SectionOnBeam(StruvaObject):
    CDef = _ours.SectionOnBeam.CDef
    Origin = _ours.SectionOnBeam.Origin

    def __init__(self, object_id: int, name: str, beam: Beam, c_def: CDef, position_x: float, origin: Origin,
                 repeat: int, delta_x: float):
        super().__init__(object_id=object_id, name=name)
        self._beam = beam
        self.c_def = c_def
        self.position_x = position_x
        self.origin = origin
        self.repeat = repeat
        self.delta_x = delta_x

    @property
    def beam(self) -> Beam:
        return self._beam

    def _serialize_properties(self) -> dict:
        return {"beam": self._beam.object_id, "c_def": self.c_def.value, "position_x": self.position_x,
                "origin": self.origin.value, "repeat": self.repeat, "delta_x": self.delta_x}
