# Plain-Python twin of module kelmora.external.pelvor: the same imports, classes, nested
# enumerations, signatures, defaults, annotation texts and docstrings, written as an ordinary
# Python module (no module docstring, as the module has none). bench_pelvor.py times its
# recording (and a Cython build of it) against the extension module; bench_import.py times its
# import; twin_check.py lists where its declarations differ from the module's.
from __future__ import annotations

globals().pop("annotations", None)  # the module's globals: only what it imports and creates

import base64
from abc import ABC, abstractmethod
from typing import List, Tuple, Any, Dict, Optional, Iterator, Union
from enum import Enum, auto
from io import BytesIO
from kelmora.external.external_program import ExternalProgram, _JobContent, _get_file_body
from kelmora.core import File
from kelmora.errors import ModelError
import pelvor_plain_enums as _annotated  # the annotated enumerations, bound in their owners

__all__ = ['PelvorAnalysis', 'CircleArc', 'CrossSection', 'CrossSectionInterface', 'Domain', 'DomainInterface', 'Line', 'LineInterface', 'LineSupport', 'LineSupportInterface', 'Load', 'LoadCase', 'LoadCaseInterface', 'LoadCombination', 'LoadCombinationInterface', 'LoadInterface', 'Material', 'MaterialInterface', 'Member', 'Model', 'Node', 'NodeInterface', 'NodeSupport', 'NodeSupportInterface', 'Object', 'Reference', 'ReferenceInterface', 'ResultInterface', 'Section', 'SectionInterface']


class PelvorAnalysis(ExternalProgram):
    """Perform an analysis using PELVOR on a third-party worker. To start an analysis call the method
    :meth:`~.ExternalProgram.execute`, with an appropriate timeout (in seconds).

    To retrieve the results call the method :meth:`get_results`, after :meth:`~.ExternalProgram.execute`. The
    model file can be retrieved by calling :meth:`get_model_file` and the result file by calling
    :meth:`get_result_file`.

    Usage:

    .. code-block:: python

        model = Model()
        ...
        analysis = PelvorAnalysis(model, return_results=True, return_model=True)
        analysis.execute(timeout=10)
        results = analysis.get_results()
        model_file = analysis.get_model_file()
        result_file = analysis.get_result_file()

    Exceptions which can be raised during calculation:

        - :class:`~kelmora.errors.ExecutionError`: generic error. Error message provides more information
    """

    def __init__(self, model: 'Model', *, return_results: bool = True, return_model: bool = False, report_template: Union[BytesIO, File] = None):
        """:param model: PELVOR model (:class:`Model`).
        :param return_results: if True, an analysis will be run and the result file is returned.
        :param return_model: if True, the model file is returned.
        :param report_template: optional report template, which is added to the PELVOR file.
        """
        super().__init__(queue_name="pelvor", version=1)
        self._model = model
        self._return_results = return_results
        self._return_model = return_model
        self._report_template = report_template

    def _generate_job_content(self) -> _JobContent:
        if self._return_results and self._return_model:
            command = "RunReturnModel"
        elif self._return_results and not self._return_model:
            command = "Run"
        elif not self._return_results and self._return_model:
            command = "CreateModel"
        else:
            raise ValueError("At least one of 'return_results' or 'return_model' should be True.")
        results = {
            "LoadCombinations": [c.id for c in self._model.load_combinations],
            "LoadCases": [c.id for c in self._model.load_cases],
        }
        for key, value in self._model.results._serialize().items():
            results[key] = value
        if self._report_template:
            if isinstance(self._report_template, BytesIO):
                data = self._report_template.getvalue()
            else:
                data = self._report_template.getvalue_binary()
            model = self._model._serialize()
            text = base64.b64encode(data).decode("utf-8")
            return _JobContent(Model=model, Results=results, command=command, report_template=text)
        return _JobContent(Model=self._model._serialize(), Results=results, command=command)

    def get_results(self) -> dict:
        """Get the results of the analysis (only available if return_results = True, after :meth:`~.ExternalProgram.execute`).

        :returns: dict with members 'Forces', 'Displacements' and 'Sections'.
        """
        return {k: v for k, v in self._get_result_content().items() if k not in ("ModelFile", "ResultFile")}

    def get_model_file(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        """Get the model file (only available if return_model = True, after :meth:`~.ExternalProgram.execute`).

        :param as_file: return as BytesIO (default) or File.
        """
        if not self._return_model:
            raise ValueError("The model is not available when return_model = False")
        body = _get_file_body(self._get_result_content()["ModelFile"])
        if body and as_file:
            return File.from_data(body.getvalue())
        return body

    def get_result_file(self, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        """Get the result file (only available if return_results = True, after :meth:`~.ExternalProgram.execute`).

        :param as_file: return as BytesIO (default) or File.
        """
        if not self._return_results:
            raise ValueError("The result file is not available when return_results = False")
        body = _get_file_body(self._get_result_content()["ResultFile"])
        if body and as_file:
            return File.from_data(body.getvalue())
        return body


class _Point3D:
    def __init__(self, x: float, y: float, z: float):
        self.x = x
        self.y = y
        self.z = z

    @classmethod
    def from_tuple(cls, xyz: Tuple[float, float, float]) -> '_Point3D':
        return cls(xyz[0], xyz[1], xyz[2])

    def serialize(self) -> dict:
        return {"x": self.x, "y": self.y, "z": self.z}


class CircleArc:
    def __init__(self, center: Tuple[float, float, float], normal_vector: Tuple[float, float, float], alpha: float):
        """Circular arc defined by its center, normal vector and angle.
        The arc is used in various methods, together with a start and end point.

        :param center: (x, y, z) position [m] of the arc's center point.
        :param normal_vector: (x, y, z) component [m] of the arc plane's normal vector.
        :param alpha: signed angle [rad]. Positive angle is counterclockwise, from the start point.
        """
        self.center = center
        self.normal_vector = normal_vector
        self.alpha = alpha

    def _serialize(self) -> dict:
        return {"Center": _Point3D.from_tuple(self.center).serialize(),
                "NormalVector": _Point3D.from_tuple(self.normal_vector).serialize(),
                "Alfa": self.alpha}


class _InstructionList:
    def __init__(self) -> None:
        self._functions = []
        self._properties = []

    def add_function(self, name: str, parameters: dict) -> None:
        self._functions.append((name, parameters))

    def add_property(self, name: str, value: Any) -> None:
        self._properties.append((name, value))

    def serialize(self) -> dict:
        return {"Functions": self._functions, "Properties": self._properties}


class Object(ABC):
    """Abstract base class of all Pelvor objects. Do not use this __init__ directly."""

    def __init__(self, id_: int):
        self._id = id_

    @property
    def id(self) -> int:
        """ Object id. """
        return self._id


class Reference(Object, ABC):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    _Type = _annotated.Reference._Type

    @property
    @abstractmethod
    def _type(self) -> '_Type':
        raise NotImplementedError

    @abstractmethod
    def _serialize(self) -> dict:
        raise NotImplementedError


class _ReferencePoint(Reference):
    _type = Reference._Type.POINT

    def __init__(self, id_: int, x: float, y: float, z: float):
        super().__init__(id_)
        self.x = x
        self.y = y
        self.z = z

    def _serialize(self) -> dict:
        return _ReferenceData(point=self).serialize()


class _ReferenceVector(Reference):
    _type = Reference._Type.VECTOR

    def __init__(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2

    def _serialize(self) -> dict:
        return _ReferenceData(vector=self).serialize()


class _ReferenceAxis(Reference):
    _type = Reference._Type.AXIS

    def __init__(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2

    def _serialize(self) -> dict:
        return _ReferenceData(axis=self).serialize()


class _ReferencePlane(Reference):
    _type = Reference._Type.PLANE

    def __init__(self, id_: int, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], point_3: Tuple[float, float, float]):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2
        self.point_3 = point_3

    def _serialize(self) -> dict:
        return _ReferenceData(plane=self).serialize()


class _ReferenceAngle(Reference):
    _type = Reference._Type.ANGLE

    def __init__(self, id_: int, angle: float):
        super().__init__(id_)
        self.angle = angle

    def _serialize(self) -> dict:
        return _ReferenceData(angle=self).serialize()


class _ReferenceData:
    def __init__(self, point: _ReferencePoint = None, vector: _ReferenceVector = None, axis: _ReferenceAxis = None, plane: _ReferencePlane = None, angle: _ReferenceAngle = None):
        zero = (0.0, 0.0, 0.0)
        self.point = point if point else _ReferencePoint(0, 0.0, 0.0, 0.0)
        self.vector = vector if vector else _ReferenceVector(0, zero, zero)
        self.axis = axis if axis else _ReferenceAxis(0, zero, zero)
        self.plane = plane if plane else _ReferencePlane(0, zero, zero, zero)
        self.angle = angle if angle else _ReferenceAngle(0, 0.0)

    def serialize(self) -> dict:
        return {
            "Point": {"P": _Point3D(self.point.x, self.point.y, self.point.z).serialize()},
            "Vector": {"P1": _Point3D.from_tuple(self.vector.point_1).serialize(),
                       "P2": _Point3D.from_tuple(self.vector.point_2).serialize()},
            "Axis": {"P1": _Point3D.from_tuple(self.axis.point_1).serialize(),
                     "P2": _Point3D.from_tuple(self.axis.point_2).serialize()},
            "Plane": {"P1": _Point3D.from_tuple(self.plane.point_1).serialize(),
                      "P2": _Point3D.from_tuple(self.plane.point_2).serialize(),
                      "P3": _Point3D.from_tuple(self.plane.point_3).serialize()},
            "Beta": {"Beta": self.angle.angle},
        }


class Material(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    DesignCode = _annotated.Material.DesignCode

    def __init__(self, id_: int, name: str):
        super().__init__(id_)
        self._name = name

    @property
    def name(self) -> str:
        """ Name of the material. """
        return self._name


class Node(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    def __init__(self, id_: int, x: float, y: float, z: float):
        super().__init__(id_)
        self._x = x
        self._y = y
        self._z = z

    @property
    def x(self) -> float:
        """ X-coordinate. """
        return self._x

    @property
    def y(self) -> float:
        """ Y-coordinate. """
        return self._y

    @property
    def z(self) -> float:
        """ Z-coordinate. """
        return self._z


class CrossSection(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    Process = _annotated.CrossSection.Process

    def __init__(self, id_: int, name: str):
        super().__init__(id_)
        self._name = name

    @property
    def name(self) -> str:
        """ Name of the cross-section. """
        return self._name


class Line(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    _GeomType = _annotated.Line._GeomType

    def __init__(self, id_: int, interface: 'LineInterface', node1: Node, node2: Node):
        super().__init__(id_)
        self._interface = interface
        self._node1 = node1
        self._node2 = node2

    @property
    def start_node(self) -> Node:
        """ Start node. """
        return self._node1

    @property
    def end_node(self) -> Node:
        """ End node. """
        return self._node2

    def define_as_beam(self, material: Material, css_start: CrossSection, css_end: CrossSection = None, *, local_z_reference: Reference = None) -> 'Member':
        """Define the line as beam.

        :param material: material of the beam.
        :param css_start: cross-section at the start node.
        :param css_end: cross-section at the end node (default: same as css_start).
        :param local_z_reference: local z reference, must be of type 'vector' (default: automatic).
        """
        return self._interface.define_as_beam(self, material, css_start, css_end,
                                              local_z_reference=local_z_reference)

    def split_by_number(self, n: int) -> None:
        """Split the line into n equal parts.

        :param n: number of parts after the split.
        """
        self._interface.split_by_number(self, n)


class Member(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    _Type = _annotated.Member._Type

    def __init__(self, line: Line, type_: _Type):
        super().__init__(line.id)
        self._line = line
        self._type = type_


class Domain(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    SurfaceType = _annotated.Domain.SurfaceType

    MeshType = _annotated.Domain.MeshType

    MeshGeometry = _annotated.Domain.MeshGeometry

    EccentricityType = _annotated.Domain.EccentricityType

    def __init__(self, id_: int, interface: 'DomainInterface'):
        super().__init__(id_)
        self._interface = interface

    def generate_mesh(self, mesh_geometry: MeshGeometry, mesh_size: float, *, mesh_type: MeshType = MeshType.UNIFORM, fit_to_point_loads: float = None, fit_to_line_loads: float = None, fit_to_surface_loads: float = None, quad_mesh_quality: int = 2) -> None:
        """Generate the mesh of the domain.

        :param mesh_geometry: mesh geometry type.
        :param mesh_size: average mesh size [m].
        :param mesh_type: contour division method.
        :param fit_to_point_loads: fit the mesh to point loads (default: no fitting).
        :param fit_to_line_loads: fit the mesh to line loads (default: no fitting).
        :param fit_to_surface_loads: fit the mesh to surface loads (default: no fitting).
        :param quad_mesh_quality: smoothing quality, 1 to 6.
        """
        self._interface.generate_mesh_on_domains(
            [self], mesh_geometry, mesh_size, mesh_type=mesh_type, fit_to_point_loads=fit_to_point_loads,
            fit_to_line_loads=fit_to_line_loads, fit_to_surface_loads=fit_to_surface_loads,
            quad_mesh_quality=quad_mesh_quality)

    def set_eccentricity(self, eccentricity_type: EccentricityType, *, ecc_1: float = None, p1: Tuple[float, float, float] = None, ecc_2: float = None, p2: Tuple[float, float, float] = None, ecc_3: float = None, p3: Tuple[float, float, float] = None) -> None:
        """Set the eccentricity of the domain.

        :param eccentricity_type: type of eccentricity.
        :param ecc_1: eccentricity [m] at reference point 1.
        :param p1: (x, y, z) position [m] of reference point 1.
        :param ecc_2: eccentricity [m] at reference point 2.
        :param p2: (x, y, z) position [m] of reference point 2.
        :param ecc_3: eccentricity [m] at reference point 3.
        :param p3: (x, y, z) position [m] of reference point 3.
        """
        self._interface.set_eccentricity(self, eccentricity_type, ecc_1=ecc_1, p1=p1, ecc_2=ecc_2, p2=p2,
                                         ecc_3=ecc_3, p3=p3)


class NodeSupport(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""


class LineSupport(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    NonLinearity = _annotated.LineSupport.NonLinearity


class LoadCase(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    _Type = _annotated.LoadCase._Type

    def __init__(self, id_: int, name: str):
        super().__init__(id_)
        self._name = name

    @property
    def name(self) -> str:
        """ Name of the load case. """
        return self._name


class Load(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    DistributionType = _annotated.Load.DistributionType

    SurfaceDistributionType = _annotated.Load.SurfaceDistributionType

    System = _annotated.Load.System

    _LoadDistributionType = _annotated.Load._LoadDistributionType

    Axis = _annotated.Load.Axis


class LoadCombination(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    Type = _annotated.LoadCombination.Type

    def __init__(self, id_: int, name: str):
        super().__init__(id_)
        self._name = name

    @property
    def name(self) -> str:
        """ Name of the load combination. """
        return self._name


class _Calculation(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    UserInteraction = _annotated._Calculation.UserInteraction


class Section(Object):
    """Do not use this __init__ directly, but create the object from :class:`Model`"""

    _Type = _annotated.Section._Type

    def __init__(self, id_: int, interface: 'SectionInterface', name: str):
        super().__init__(id_)
        self._interface = interface
        self._name = name

    @property
    def name(self) -> str:
        """ Name of the section. """
        return self._name


class _Interface(ABC):
    def __init__(self) -> None:
        self._instructions = _InstructionList()
        self._objects = []

    @abstractmethod
    def __contains__(self, o: object) -> bool:
        raise NotImplementedError

    @abstractmethod
    def __getitem__(self, i: int):
        raise NotImplementedError

    @abstractmethod
    def __iter__(self):
        raise NotImplementedError

    @abstractmethod
    def __len__(self) -> int:
        raise NotImplementedError

    def _serialize(self) -> dict:
        return self._instructions.serialize()


class ReferenceInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.references`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Reference:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Reference]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create_point(self, x: float, y: float, z: float) -> Reference:
        """Create a reference point.

        :param x: x-position [m].
        :param y: y-position [m].
        :param z: z-position [m].
        """
        id_ = len(self._objects) + 1
        reference = _ReferencePoint(id_, x, y, z)
        self._add_reference(reference)
        return reference

    def create_vector(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]) -> Reference:
        """Create a reference vector.

        :param point_1: (x, y, z) position [m] of the start point.
        :param point_2: (x, y, z) position [m] of the end point.
        """
        id_ = len(self._objects) + 1
        reference = _ReferenceVector(id_, point_1, point_2)
        self._add_reference(reference)
        return reference

    def create_axis(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float]) -> Reference:
        """Create a reference axis.

        :param point_1: (x, y, z) position [m] of the start point.
        :param point_2: (x, y, z) position [m] of the end point.
        """
        id_ = len(self._objects) + 1
        reference = _ReferenceAxis(id_, point_1, point_2)
        self._add_reference(reference)
        return reference

    def create_plane(self, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], point_3: Tuple[float, float, float]) -> Reference:
        """Create a reference plane.

        :param point_1: (x, y, z) position [m] of point 1.
        :param point_2: (x, y, z) position [m] of point 2.
        :param point_3: (x, y, z) position [m] of point 3.
        """
        id_ = len(self._objects) + 1
        reference = _ReferencePlane(id_, point_1, point_2, point_3)
        self._add_reference(reference)
        return reference

    def create_angle(self, angle: float) -> Reference:
        """Create a reference angle.

        :param angle: angle [rad].
        """
        id_ = len(self._objects) + 1
        reference = _ReferenceAngle(id_, angle)
        self._add_reference(reference)
        return reference

    def _add_reference(self, reference: Reference) -> None:
        self._instructions.add_function(
            "Add", {"Item": {"ReferenceType": reference._type.value, "ReferenceData": reference._serialize()}})
        self._objects.append(reference)


class MaterialInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.materials`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Material:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Material]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create_concrete_eurocode(self, *, e_x: float, e_y: float = None, e_z: float = None, nu_x: float, nu_y: float = None, nu_z: float = None, alpha_x: float = 0.0, alpha_y: float = None, alpha_z: float = None, rho: float, f_ck: float, gamma_c: float, alpha_cc: float, phi_t: float = 0.0, material_code: str = None, name: str = None) -> Material:
        """Create a concrete material according to the Eurocode.

        :param e_x: Young's modulus of elasticity in local x-direction [kN/m2].
        :param e_y: Young's modulus of elasticity in local y-direction [kN/m2] (default: e_x).
        :param e_z: Young's modulus of elasticity in local z-direction [kN/m2] (default: e_x).
        :param nu_x: Poisson's ratio in local x-direction [-] (0 <= nu_x <= 0.5).
        :param nu_y: Poisson's ratio in local y-direction [-] (default: nu_x).
        :param nu_z: Poisson's ratio in local z-direction [-] (default: nu_x).
        :param alpha_x: thermal expansion coefficient in local x-direction [1/C] (default: 0.0).
        :param alpha_y: thermal expansion coefficient in local y-direction [1/C] (default: alpha_x).
        :param alpha_z: thermal expansion coefficient in local z-direction [1/C] (default: alpha_x).
        :param rho: density [kg/m3].
        :param f_ck: characteristic compressive cylinder strength at 28 days [kN/m2].
        :param gamma_c: safety factor [-].
        :param alpha_cc: concrete strength-reduction factor for sustained loading [-].
        :param phi_t: creeping factor [-] (default: 0.0).
        :param material_code: material code name, as shown in PELVOR (default: automatic).
        :param name: material name, as shown in PELVOR, must be unique (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Material with name '{name}' already exists")
        self._instructions.add_function("AddConcrete_EuroCode", {
            "NationalDesignName": "",
            "MaterialDesignName": material_code if material_code else "",
            "Name": name,
            "FillColour": 0,
            "ContourColour": 0,
            "Ex": e_x,
            "Ey": e_x if e_y is None else e_y,
            "Ez": e_x if e_z is None else e_z,
            "Nux": nu_x,
            "Nuy": nu_x if nu_y is None else nu_y,
            "Nuz": nu_x if nu_z is None else nu_z,
            "Alfax": alpha_x,
            "Alfay": alpha_x if alpha_y is None else alpha_y,
            "Alfaz": alpha_x if alpha_z is None else alpha_z,
            "Rho": rho,
            "Fck": f_ck,
            "GammaC": gamma_c,
            "Alfacc": alpha_cc,
            "Fit": phi_t,
        })
        material = Material(id_, name)
        self._objects.append(material)
        return material

    def add_from_catalog(self, name: str, national_design_code: Material.DesignCode) -> Material:
        """Adds a material from the catalog.

        :param name: name of the material, must exist in the given national design code.
        :param national_design_code: national design code in which the material resides.
        """
        self._instructions.add_function(
            "AddFromCatalog", {"NationalDesignCode": national_design_code.value, "MaterialName": name})
        id_ = len(self._objects) + 1
        material = Material(id_, name)
        self._objects.append(material)
        return material


class NodeInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.nodes`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Node:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Node]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create(self, x: float, y: float, z: float) -> Node:
        """Create a node at the given position and with given degree-of-freedom.

        :param x: x-position [m].
        :param y: y-position [m].
        :param z: z-position [m].
        """
        self._instructions.add_function("Add", {"x": x, "y": y, "z": z})
        id_ = len(self._objects) + 1
        node = Node(id_, x, y, z)
        self._objects.append(node)
        return node


class CrossSectionInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.cross_sections`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> CrossSection:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[CrossSection]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create_circular(self, diameter: float, *, name: str = None) -> CrossSection:
        """Create a circular cross-section with given diameter.

        :param diameter: diameter [m].
        :param name: name of the cross-section, must be unique (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Cross-section with name '{name}' already exists")
        self._instructions.add_function("AddCircle", {"Name": name, "d": diameter})
        section = CrossSection(id_, name)
        self._objects.append(section)
        return section

    def create_rectangular(self, width: float, height: float, *, process: CrossSection.Process = CrossSection.Process.OTHER, name: str = None) -> CrossSection:
        """Create a rectangular cross-section with given width and height.

        :param width: width [m].
        :param height: height [m].
        :param process: manufacturing process of the section (default: other).
        :param name: name of the cross-section, must be unique (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Cross-section with name '{name}' already exists")
        self._instructions.add_function("AddRectangular",
                                        {"Name": name, "b": width, "h": height, "Process": process.value})
        section = CrossSection(id_, name)
        self._objects.append(section)
        return section


class LineInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.lines`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Line:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Line]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def __init__(self) -> None:
        super().__init__()
        self._members = {}

    def create(self, start_node: Node, end_node: Node, circle_arc: CircleArc = None) -> Line:
        """Create a line between two nodes.

        :param start_node: start node of the line.
        :param end_node: end node of the line.
        :param circle_arc: circular arc between the nodes (default: straight line).
        """
        arc = circle_arc if circle_arc else CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0)
        parameters = {
            "StartNode": start_node.id,
            "EndNode": end_node.id,
            "GeomType": (Line._GeomType.CIRCLE_ARC if circle_arc else Line._GeomType.STRAIGHT_LINE).value,
            "GeomData": {
                "CircleArc": arc._serialize(),
                "EllipseArc": {"Center": _Point3D(0, 0, 0).serialize(), "NormalVector": _Point3D(0, 0, 0).serialize(),
                               "Alfa": 0.0, "Ratio": 0.0, "StartAlfa": 0.0, "EndAlfa": 0.0},
            },
        }
        self._instructions.add_function("Add", parameters)
        id_ = len(self._objects) + 1
        line = Line(id_, self, start_node, end_node)
        self._objects.append(line)
        return line

    def define_as_beam(self, line: Line, material: Material, css_start: CrossSection, css_end: CrossSection = None, *, local_z_reference: Reference = None) -> Member:
        """Define a line as beam.

        :param line: line to define as beam.
        :param material: material of the beam.
        :param css_start: cross-section at the start of the beam.
        :param css_end: cross-section at the end of the beam (default: same as css_start).
        :param local_z_reference: local z reference, must be of type 'vector' (default: automatic).
        """
        parameters = {
            "MaterialIndex": material.id,
            "StartCrossSectionIndex": css_start.id,
            "EndCrossSectionIndex": css_end.id if css_end else css_start.id,
            "StartEccentricity": _Point3D(0.0, 0.0, 0.0).serialize(),
            "EndEccentricity": _Point3D(0.0, 0.0, 0.0).serialize(),
            "LineIndex": line.id,
        }
        if local_z_reference:
            self._set_reference(line, local_z_reference)
        self._instructions.add_function("DefineAsBeam", parameters)
        member = Member(line, Member._Type.BEAM)
        self._members[line.id] = member
        return member

    def split_by_number(self, line: Line, n: int) -> None:
        """Split a line into n equal parts.

        :param line: line to split.
        :param n: number of parts after the split.
        """
        self._instructions.add_function("SplitByN", {"N": n, "LineIndex": line.id})

    def _set_reference(self, line: Line, reference: Reference) -> None:
        if not isinstance(reference, _ReferenceVector):
            raise ModelError("reference must be of type 'vector'")
        self._instructions.add_property("Reference", {"ReferenceIndex": reference.id, "LineIndex": line.id})


class DomainInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.domains`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Domain:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Domain]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create(self, lines: List[Line], *, surface_type: Domain.SurfaceType, thickness: float, material: Material) -> Domain:
        """Create a domain from the given lines, which must form a closed loop.

        :param lines: lines which form a closed loop.
        :param surface_type: finite element surface type.
        :param thickness: thickness of the surface [m].
        :param material: material of the surface.
        """
        parameters = {
            "LineIds": [line.id for line in lines],
            "SurfaceAttr": {
                "Thickness": thickness,
                "SurfaceType": surface_type.value,
                "RefZId": 0,
                "RefXId": 0,
                "MaterialId": material.id,
                "ElasticFoundation": _Point3D(0.0, 0.0, 0.0).serialize(),
                "NonLinearity": {"x": 0, "y": 0, "z": 0},
                "Resistance": _Point3D(0.0, 0.0, 0.0).serialize(),
                "Characteristics": 0,
            },
        }
        self._instructions.add_function("Add", parameters)
        id_ = len(self._objects) + 1
        domain = Domain(id_, self)
        self._objects.append(domain)
        return domain

    def generate_mesh_on_domains(self, domains: List[Domain], mesh_geometry: Domain.MeshGeometry, mesh_size: float, *, mesh_type: Domain.MeshType = Domain.MeshType.UNIFORM, fit_to_point_loads: float = None, fit_to_line_loads: float = None, fit_to_surface_loads: float = None, quad_mesh_quality: int = 2) -> None:
        """Generate a mesh on one or more domains.

        :param domains: domains to generate the mesh on.
        :param mesh_geometry: mesh geometry type.
        :param mesh_size: average mesh size [m].
        :param mesh_type: contour division method (default: uniform).
        :param fit_to_point_loads: fit the mesh to point loads (default: off).
        :param fit_to_line_loads: fit the mesh to line loads (default: off).
        :param fit_to_surface_loads: fit the mesh to surface loads (default: off).
        :param quad_mesh_quality: smoothing quality, 1 to 6 (default: 2).
        """
        if not 1 <= quad_mesh_quality <= 6:
            raise ModelError("'quad_mesh_quality' must be in range 1-6")
        parameters = {
            "MeshParameters": {
                "MeshSize": mesh_size,
                "MeshType": mesh_type.value,
                "IsFitToPointLoad": 1 if fit_to_point_loads is not None else 0,
                "FitToPointLoadValue": fit_to_point_loads if fit_to_point_loads else 0.0,
                "IsFitToLineLoad": 1 if fit_to_line_loads is not None else 0,
                "FitToLineLoadValue": fit_to_line_loads if fit_to_line_loads else 0.0,
                "IsFitToSurfaceLoad": 1 if fit_to_surface_loads is not None else 0,
                "FitToSurfaceLoadValue": fit_to_surface_loads if fit_to_surface_loads else 0.0,
                "MeshGeometryType": mesh_geometry.value,
                "QuadMeshQuality": quad_mesh_quality,
            },
            "DomainIds": [domain.id for domain in domains],
        }
        self._instructions.add_function("GenerateMeshOnSelectedDomains", parameters)

    def set_eccentricity(self, domain: Domain, eccentricity_type: Domain.EccentricityType, *, ecc_1: float = None, p1: Tuple[float, float, float] = None, ecc_2: float = None, p2: Tuple[float, float, float] = None, ecc_3: float = None, p3: Tuple[float, float, float] = None) -> None:
        """Set the eccentricity of a domain.

        :param domain: domain to set the eccentricity of.
        :param eccentricity_type: type of eccentricity.
        :param ecc_1: eccentricity [m] at reference point 1.
        :param p1: (x, y, z) position [m] of reference point 1.
        :param ecc_2: eccentricity [m] at reference point 2.
        :param p2: (x, y, z) position [m] of reference point 2.
        :param ecc_3: eccentricity [m] at reference point 3.
        :param p3: (x, y, z) position [m] of reference point 3.
        """
        kinds = Domain.EccentricityType
        if (eccentricity_type == kinds.CONSTANT or eccentricity_type == kinds.ONE_WAY
                or eccentricity_type == kinds.TWO_WAY):
            if ecc_1 is None:
                raise ModelError(f"'ecc_1' must be set for eccentricity_type = {eccentricity_type.name}")
        if eccentricity_type == kinds.ONE_WAY or eccentricity_type == kinds.TWO_WAY:
            for name, value in (("ecc_2", ecc_2), ("p1", p1), ("p2", p2)):
                if value is None:
                    raise ModelError(f"'{name}' must be set for eccentricity_type = {eccentricity_type.name}")
        if eccentricity_type == kinds.TWO_WAY:
            for name, value in (("ecc_3", ecc_3), ("p3", p3)):
                if value is None:
                    raise ModelError(f"'{name}' must be set for eccentricity_type = {eccentricity_type.name}")
        zero = (0.0, 0.0, 0.0)
        parameters = {
            "Index": domain.id,
            "DomainExcentricity": {
                "ExcentricityType": eccentricity_type.value,
                "exc1": ecc_1 if ecc_1 else 0.0,
                "exc2": ecc_2 if ecc_2 else 0.0,
                "exc3": ecc_3 if ecc_3 else 0.0,
                "P1": _Point3D.from_tuple(p1 if p1 else zero).serialize(),
                "P2": _Point3D.from_tuple(p2 if p2 else zero).serialize(),
                "P3": _Point3D.from_tuple(p3 if p3 else zero).serialize(),
                "GroupID": 0,
            },
        }
        self._instructions.add_function("SetExcentricity", parameters)


class NodeSupportInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.node_supports`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> NodeSupport:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[NodeSupport]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def __init__(self, lines: LineInterface):
        super().__init__()
        self._lines = lines

    def _find_node_member(self, node: Node) -> Member:
        nodes = []
        for member in self._lines._members.values():
            nodes.append(member._line._node1)
            nodes.append(member._line._node2)
        count = nodes.count(node)
        if count == 0:
            raise ModelError("node is not part of a member (line)")
        if count >= 2:
            raise ModelError("cannot create a nodal support on a node that is part of 2 or more members")
        return list(self._lines._members.values())[int(nodes.index(node) / 2)]

    def create_relative_to_member(self, node: Node, *, stiffness_x: float = 0.0, stiffness_y: float = 0.0, stiffness_z: float = 0.0, stiffness_xx: float = 0.0, stiffness_yy: float = 0.0, stiffness_zz: float = 0.0, resistance_x: float = 0.0, resistance_y: float = 0.0, resistance_z: float = 0.0, resistance_xx: float = 0.0, resistance_yy: float = 0.0, resistance_zz: float = 0.0, non_linearity_x: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_y: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_z: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_xx: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_yy: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_zz: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR) -> NodeSupport:
        """Create a nodal support relative to the member on which the node lies.

        :param node: node to support, must be an end point of a member of type beam or rib.
        :param stiffness_x: translational stiffness in local x-direction [kN/m].
        :param stiffness_y: translational stiffness in local y-direction [kN/m].
        :param stiffness_z: translational stiffness in local z-direction [kN/m].
        :param stiffness_xx: rotational stiffness around local x-direction [kNm/rad].
        :param stiffness_yy: rotational stiffness around local y-direction [kNm/rad].
        :param stiffness_zz: rotational stiffness around local z-direction [kNm/rad].
        :param resistance_x: translational resistance in local x-direction [kN/m].
        :param resistance_y: translational resistance in local y-direction [kN/m].
        :param resistance_z: translational resistance in local z-direction [kN/m].
        :param resistance_xx: rotational resistance around local x-direction [kNm/m].
        :param resistance_yy: rotational resistance around local y-direction [kNm/m].
        :param resistance_zz: rotational resistance around local z-direction [kNm/m].
        :param non_linearity_x: translational non-linearity in local x-direction.
        :param non_linearity_y: translational non-linearity in local y-direction.
        :param non_linearity_z: translational non-linearity in local z-direction.
        :param non_linearity_xx: rotational non-linearity around local x-direction.
        :param non_linearity_yy: rotational non-linearity around local y-direction.
        :param non_linearity_zz: rotational non-linearity around local z-direction.
        """
        member = self._find_node_member(node)
        if member._type != Member._Type.BEAM and member._type != Member._Type.RIB:
            raise ModelError("node is not part of a member of one of following types: (beam, rib)")
        parameters = {
            "Stiffnesses": {"x": stiffness_x, "y": stiffness_y, "z": stiffness_z, "xx": stiffness_xx,
                            "yy": stiffness_yy, "zz": stiffness_zz},
            "NonLinearity": {"x": non_linearity_x.value, "y": non_linearity_y.value, "z": non_linearity_z.value,
                             "xx": non_linearity_xx.value, "yy": non_linearity_yy.value,
                             "zz": non_linearity_zz.value},
            "Resistances": {"x": resistance_x, "y": resistance_y, "z": resistance_z, "xx": resistance_xx,
                            "yy": resistance_yy, "zz": resistance_zz},
            "NodeId": node.id,
            "BeamId": member.id,
        }
        self._instructions.add_function("AddNodalBeamRelative", parameters)
        id_ = len(self._objects) + 1
        support = NodeSupport(id_)
        self._objects.append(support)
        return support


class LineSupportInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.line_supports`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> LineSupport:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[LineSupport]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create_on_member(self, member: Member, k_x: float, k_y: float, k_z: float, *, non_linearity_x: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_y: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, non_linearity_z: LineSupport.NonLinearity = LineSupport.NonLinearity.LINEAR, resistance_fx: float = 0.0, resistance_fy: float = 0.0, resistance_fz: float = 0.0) -> LineSupport:
        """Create a line support on a member of type beam.

        :param member: member of type beam to support.
        :param k_x: stiffness in local x-direction [kN/m/m].
        :param k_y: stiffness in local y-direction [kN/m/m].
        :param k_z: stiffness in local z-direction [kN/m/m].
        :param non_linearity_x: non-linearity in local x-direction.
        :param non_linearity_y: non-linearity in local y-direction.
        :param non_linearity_z: non-linearity in local z-direction.
        :param resistance_fx: resistance in local x-direction [kN/m].
        :param resistance_fy: resistance in local y-direction [kN/m].
        :param resistance_fz: resistance in local z-direction [kN/m].
        """
        if member._type != Member._Type.BEAM:
            raise ModelError("member must be of type 'beam'")
        parameters = {
            "BeamId": member.id,
            "StiffnessesXYZ": {"x": k_x, "y": k_y, "z": k_z},
            "NonLinearityXYZ": {"x": non_linearity_x.value, "y": non_linearity_y.value, "z": non_linearity_z.value},
            "ResistancesXYZ": {"x": resistance_fx, "y": resistance_fy, "z": resistance_fz},
        }
        self._instructions.add_function("AddBeamElasticFoundation", parameters)
        id_ = len(self._objects) + 1
        support = LineSupport(id_)
        self._objects.append(support)
        return support


class LoadCaseInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.load_cases`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> LoadCase:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[LoadCase]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create(self, name: str = None) -> LoadCase:
        """Create a load case.

        :param name: name of the load case (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Load case with name '{name}' already exists")
        self._instructions.add_function("Add", {"Name": name, "LoadCaseType": LoadCase._Type.STANDARD.value})
        load_case = LoadCase(id_, name)
        self._objects.append(load_case)
        return load_case


class LoadInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.loads`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Load:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Load]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create_domain_linear(self, load_case: LoadCase, domain: Domain, load: Tuple[float, float, float], *, component: Load.Axis, point_1: Tuple[float, float, float], point_2: Tuple[float, float, float], point_3: Tuple[float, float, float], distribution_type: Load.DistributionType = Load.DistributionType.GLOBAL, load_on_hole: bool = False) -> Load:
        """Create a linear distributed load on a domain.

        :param load_case: load case of the load.
        :param domain: domain on which the load is applied.
        :param load: magnitudes [kN] of the load at point_1, point_2 and point_3.
        :param component: direction of the load.
        :param point_1: (x, y, z) position [m] of reference point 1.
        :param point_2: (x, y, z) position [m] of reference point 2.
        :param point_3: (x, y, z) position [m] of reference point 3.
        :param distribution_type: distribution type of the load.
        :param load_on_hole: if False, loads disappear on holes.
        """
        if component != Load.Axis.X and component != Load.Axis.Y and component != Load.Axis.Z:
            raise ModelError("'component' must be one of (X, Y, Z)")
        data = {
            "LoadCaseId": load_case.id,
            "DomainId": domain.id,
            "DistributionType": distribution_type.value,
            "LoadDistributionType": Load._LoadDistributionType.LINEAR.value,
            "Component": component.value,
            "P1": load[0], "P2": load[1], "P3": load[2],
            "x1": point_1[0], "y1": point_1[1], "z1": point_1[2],
            "x2": point_2[0], "y2": point_2[1], "z2": point_2[2],
            "x3": point_3[0], "y3": point_3[1], "z3": point_3[2],
            "WindowLoad": 0 if load_on_hole else 1,
        }
        self._instructions.add_function("AddDomainLinear", {"Data": data})
        id_ = len(self._objects) + 1
        load = Load(id_)
        self._objects.append(load)
        return load

    def create_domain_constant(self, load_case: LoadCase, domain: Domain, load: Tuple[float, float, float], *, distribution_type: Load.SurfaceDistributionType = Load.SurfaceDistributionType.SURFACE, system: Load.System = Load.System.GLOBAL) -> Load:
        """Create a constant distributed load on a domain.

        :param load_case: load case of the load.
        :param domain: domain on which the load is applied.
        :param load: (x, y, z) components [kN] of the load.
        :param distribution_type: distribution type of the load.
        :param system: coordinate system of the load.
        """
        data = {
            "LoadCaseId": load_case.id,
            "DomainId": domain.id,
            "qx": load[0], "qy": load[1], "qz": load[2],
            "DistributionType": distribution_type.value,
            "SystemGLR": system.value,
        }
        self._instructions.add_function("AddDomainConstant", {"Data": data})
        id_ = len(self._objects) + 1
        load = Load(id_)
        self._objects.append(load)
        return load

    def create_domain_self_weight(self, load_case: LoadCase, domain: Domain) -> Load:
        """Create the self-weight of a domain.

        :param load_case: load case of the load.
        :param domain: domain of which the self-weight is applied.
        """
        self._instructions.add_function("AddDomainSelfWeight", {"DomainId": domain.id, "LoadCaseId": load_case.id})
        id_ = len(self._objects) + 1
        load = Load(id_)
        self._objects.append(load)
        return load

    def create_beam_self_weight(self, load_case: LoadCase, member: Member) -> Load:
        """Create the self-weight of a beam.

        :param load_case: load case of the load.
        :param member: member of which the self-weight is applied.
        """
        self._instructions.add_function("AddBeamSelfWeight", {"LineId": member.id, "LoadCaseId": load_case.id})
        id_ = len(self._objects) + 1
        load = Load(id_)
        self._objects.append(load)
        return load


class LoadCombinationInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.load_combinations`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> LoadCombination:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[LoadCombination]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create(self, combination_type: LoadCombination.Type, load_case_factors: Dict[LoadCase, float], *, name: str = None) -> LoadCombination:
        """Create a load combination from the given load cases and factors.

        :param combination_type: load combination type.
        :param load_case_factors: factorised load cases: {load case: factor}.
        :param name: name of the load combination (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Load combination with name '{name}' already exists")
        parameters = {
            "Name": name,
            "CombinationType": combination_type.value,
            "Factors": list(load_case_factors.values()),
            "LoadCaseIds": [load_case.id for load_case in load_case_factors.keys()],
        }
        self._instructions.add_function("Add", parameters)
        combination = LoadCombination(id_, name)
        self._objects.append(combination)
        return combination


class SectionInterface(_Interface):
    """Do not use this __init__ directly, but use :attr:`Model.sections`"""

    def __contains__(self, o: object) -> bool:
        return self._objects.__contains__(o)

    def __getitem__(self, i: int) -> Section:
        return self._objects.__getitem__(i)

    def __iter__(self) -> Iterator[Section]:
        return self._objects.__iter__()

    def __len__(self) -> int:
        return self._objects.__len__()

    def create(self, start_point: Tuple[float, float, float], end_point: Tuple[float, float, float], normal_vector: Tuple[float, float, float], *, name: str = None) -> Section:
        """Create a section.

        :param start_point: (x, y, z) position [m] of the start point.
        :param end_point: (x, y, z) position [m] of the end point.
        :param normal_vector: (x, y, z) components of the section plane's normal vector.
        :param name: name of the section (default: automatic).
        """
        id_ = len(self._objects) + 1
        if not name:
            name = str(id_)
        if name in [o.name for o in self._objects]:
            raise ModelError(f"Section with name '{name}' already exists")
        parameters = {"Section": {
            "SectionType": Section._Type.SEGMENT.value,
            "Name": name,
            "Visible": 0,
            "P": _Point3D.from_tuple(start_point).serialize(),
            "N": _Point3D.from_tuple(normal_vector).serialize(),
            "SegmentEndP": _Point3D.from_tuple(end_point).serialize(),
            "InAllResultBlocks": 1,
            "ResultBlock": {"AnalysisType": 0, "CombinationType": 0, "EnvelopeUID": 0, "LoadCaseId": 1,
                            "LoadCombinationId": 1, "LoadLevel": 1, "MinMaxType": 2, "ResultType": 1},
            "ForAllResultComponents": 1,
            "ResultComponent": 0,
            "DisplayMode": 0,
            "L": 0,
            "R": 0,
            "DiagOnBothSide": 0,
            "DiagInPlane": 0,
        }}
        self._instructions.add_function("Add", parameters)
        section = Section(id_, self, name)
        self._objects.append(section)
        return section


class ResultInterface:
    def __init__(self, nodes: NodeInterface, node_supports: NodeSupportInterface, lines: LineInterface, sections: SectionInterface) -> None:
        self._nodes = nodes
        self._node_supports = node_supports
        self._lines = lines
        self._sections = sections
        self._force_instructions = _InstructionList()
        self._displacement_instructions = _InstructionList()

    def nodal_displacements(self, nodes: List[Node] = None, *, by_load_case: bool = True) -> None:
        """Request nodal displacements.

        :param nodes: nodes to request the displacements for (default: all nodes).
        :param by_load_case: if True, the results are requested for all load cases, otherwise for all load combinations.
        """
        nodes = list(self._nodes) if nodes is None else nodes
        name = "NodalDisplacementByLoadCaseId" if by_load_case else "NodalDisplacementByLoadCombinationId"
        for node in nodes:
            self._displacement_instructions.add_function(name, {"NodeId": node.id})

    def nodal_support_forces(self, node_supports: List[NodeSupport] = None, *, by_load_case: bool = True) -> None:
        """Request nodal support forces.

        :param node_supports: node supports to request the forces for (default: all node supports).
        :param by_load_case: if True, the results are requested for all load cases, otherwise for all load combinations.
        """
        supports = list(self._node_supports) if node_supports is None else node_supports
        name = "NodalSupportForceByLoadCaseId" if by_load_case else "NodalSupportForceByLoadCombinationId"
        for support in supports:
            self._force_instructions.add_function(name, {"NodalSupportId": support.id})

    def line_forces(self, members: List[Member] = None, *, by_load_case: bool = True) -> None:
        """Request line forces.

        :param members: members to request the forces for (default: all members).
        :param by_load_case: if True, the results are requested for all load cases, otherwise for all load combinations.
        """
        members = list(self._lines._members.values()) if members is None else members
        name = "LineForcesByLoadCaseId" if by_load_case else "LineForcesByLoadCombinationId"
        for member in members:
            self._force_instructions.add_function(name, {"LineId": member.id})

    def section_surface_forces(self, sections: List[Section], cases: List[LoadCombination], chain_index: int = 1) -> None:
        """Request surface forces on sections.

        :param sections: sections to request the results for (None: all sections).
        :param cases: load combinations to request the results for.
        :param chain_index: index of the segment chain (default: 1).
        """
        sections = list(self._sections) if sections is None else sections
        for case in cases:
            for section in sections:
                self._sections._instructions.add_function("GetSegmentChainSurfaceForcesByLoadCombinationId", {
                    "Index": section.id, "ChainIndex": chain_index, "LoadCombinationId": case.id,
                    "LoadLevelOrModeShapeOrTimeStep": 1, "AnalysisType": 0})

    def section_surface_stresses(self, sections: List[Section], cases: List[LoadCombination], chain_index: int = 1) -> None:
        """Request surface stresses on sections.

        :param sections: sections to request the results for (None: all sections).
        :param cases: load combinations to request the results for.
        :param chain_index: index of the segment chain (default: 1).
        """
        sections = list(self._sections) if sections is None else sections
        for case in cases:
            for section in sections:
                self._sections._instructions.add_function("GetSegmentChainSurfaceStressesByLoadCombinationId", {
                    "Index": section.id, "ChainIndex": chain_index, "LoadCombinationId": case.id,
                    "LoadLevelOrModeShapeOrTimeStep": 1, "AnalysisType": 0})

    def _serialize(self) -> dict:
        return {"Forces": self._force_instructions.serialize(),
                "Displacements": self._displacement_instructions.serialize(),
                "Sections": self._sections._instructions.serialize()}


class _CalculationInterface:
    def __init__(self) -> None:
        self.instructions = _InstructionList()

    def create_linear_analysis(self) -> None:
        self.instructions.add_function(
            "LinearAnalysis", {"UserInteraction": _Calculation.UserInteraction.AUTO_CORRECT.value})

    def _serialize(self) -> dict:
        return self.instructions.serialize()


class Model:
    def __init__(self) -> None:
        """A Model is used to construct a PELVOR model, which can be used as input of :class:`PelvorAnalysis`.

        Objects can be created and modified through the methods of the corresponding interfaces, which are
        available as properties of the model. Every interface offers the following basic actions (shown on
        the node interface):

        - conversion to list: list(model.nodes) -> List[Node]
        - indexing: model.nodes[1] -> Node
        - slicing: model.nodes[1:3] -> List[Node]
        - iteration: for node in model.nodes: ...
        - length: len(model.nodes) -> int
        - membership: node in model.nodes -> bool

        Usage:

        .. code-block:: python

            model = Model()
            material = model.materials.add_from_catalog('C12/15', Material.DesignCode.EURO_CODE)
            cross_section = model.cross_sections.create_rectangular(0.01, 0.01)
            node_1 = model.nodes.create(0, 0, 0)
            node_2 = model.nodes.create(1, 0, 0)
            line = model.lines.create(node_1, node_2)
            member = line.define_as_beam(material, cross_section)
            model.node_supports.create_relative_to_member(node_1, stiffness_x=1e10, stiffness_y=1e10,
                                                          stiffness_z=1e10, stiffness_xx=1e10,
                                                          stiffness_yy=1e10, stiffness_zz=1e10)
            load_case = model.load_cases.create()
            model.loads.create_beam_self_weight(load_case, member)
            model.results.nodal_displacements([node_2])
        """
        self._references = ReferenceInterface()
        self._materials = MaterialInterface()
        self._nodes = NodeInterface()
        self._cross_sections = CrossSectionInterface()
        self._lines = LineInterface()
        self._domains = DomainInterface()
        self._node_supports = NodeSupportInterface(self._lines)
        self._line_supports = LineSupportInterface()
        self._load_cases = LoadCaseInterface()
        self._loads = LoadInterface()
        self._load_combinations = LoadCombinationInterface()
        self._calculations = _CalculationInterface()
        self._sections = SectionInterface()
        self._results = ResultInterface(self._nodes, self._node_supports, self._lines, self._sections)

    @property
    def references(self) -> ReferenceInterface:
        """ Interface for creating reference points, vectors, axes, planes and angles. """
        return self._references

    @property
    def materials(self) -> MaterialInterface:
        """ Interface for creating materials. """
        return self._materials

    @property
    def nodes(self) -> NodeInterface:
        """ Interface for creating nodes. """
        return self._nodes

    @property
    def cross_sections(self) -> CrossSectionInterface:
        """ Interface for creating cross-sections. """
        return self._cross_sections

    @property
    def lines(self) -> LineInterface:
        """ Interface for creating lines, beams, etc. """
        return self._lines

    @property
    def domains(self) -> DomainInterface:
        """ Interface for creating domains. """
        return self._domains

    @property
    def node_supports(self) -> NodeSupportInterface:
        """ Interface for creating node supports. """
        return self._node_supports

    @property
    def line_supports(self) -> LineSupportInterface:
        """ Interface for creating line supports. """
        return self._line_supports

    @property
    def load_cases(self) -> LoadCaseInterface:
        """ Interface for creating load cases. """
        return self._load_cases

    @property
    def loads(self) -> LoadInterface:
        """ Interface for creating loads. """
        return self._loads

    @property
    def load_combinations(self) -> LoadCombinationInterface:
        """ Interface for creating load combinations. """
        return self._load_combinations

    @property
    def sections(self) -> SectionInterface:
        """ Interface for creating sections, on which results can be obtained. """
        return self._sections

    @property
    def results(self) -> ResultInterface:
        """ Interface for requesting results from the worker (only requested results are returned). """
        return self._results

    def _serialize(self) -> dict:
        self._calculations.create_linear_analysis()
        return {
            "References": self._references._serialize(),
            "Materials": self._materials._serialize(),
            "Nodes": self._nodes._serialize(),
            "CrossSections": self._cross_sections._serialize(),
            "Lines": self._lines._serialize(),
            "Domains": self._domains._serialize(),
            "NodesSupports": self._node_supports._serialize(),
            "LineSupports": self._line_supports._serialize(),
            "LoadCases": self._load_cases._serialize(),
            "Loads": self._loads._serialize(),
            "LoadCombinations": self._load_combinations._serialize(),
            "Calculation": self._calculations._serialize(),
        }

del _annotated
