"""Plain-Python twin of module kelmora.external.pelvor: the same classes and
records, written as an ordinary Python module. The benchmark times it (and a
Cython build of it) against the extension module."""
import base64
from abc import ABC, abstractmethod
from enum import Enum, auto
from io import BytesIO

from kelmora.core import File
from kelmora.errors import ModelError
from kelmora.external.external_program import ExternalProgram, _get_file_body, _JobContent


class PelvorAnalysis(ExternalProgram):
    def __init__(self, model, *, return_results=True, return_model=False, report_template=None):
        super().__init__(queue_name="pelvor", version=1)
        self._model = model
        self._return_results = return_results
        self._return_model = return_model
        self._report_template = report_template

    def _generate_job_content(self):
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
        results.update(self._model.results._serialize())
        if self._report_template:
            if isinstance(self._report_template, BytesIO):
                data = self._report_template.getvalue()
            else:
                data = self._report_template.getvalue_binary()
            model = self._model._serialize()
            text = base64.b64encode(data).decode("utf-8")
            return _JobContent(Model=model, Results=results, command=command, report_template=text)
        return _JobContent(Model=self._model._serialize(), Results=results, command=command)

    def get_results(self):
        return {k: v for k, v in self._get_result_content().items() if k not in ("ModelFile", "ResultFile")}

    def get_model_file(self, *, as_file=False):
        if not self._return_model:
            raise ValueError("The model is not available when return_model = False")
        body = _get_file_body(self._get_result_content()["ModelFile"])
        if body and as_file:
            return File.from_data(body.getvalue())
        return body

    def get_result_file(self, *, as_file=False):
        if not self._return_results:
            raise ValueError("The result file is not available when return_results = False")
        body = _get_file_body(self._get_result_content()["ResultFile"])
        if body and as_file:
            return File.from_data(body.getvalue())
        return body


class _Point3D:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    @classmethod
    def from_tuple(cls, xyz):
        return cls(xyz[0], xyz[1], xyz[2])

    def serialize(self):
        return {"x": self.x, "y": self.y, "z": self.z}


class CircleArc:
    def __init__(self, center, normal_vector, alpha):
        self.center = center
        self.normal_vector = normal_vector
        self.alpha = alpha

    def _serialize(self):
        return {"Center": _Point3D.from_tuple(self.center).serialize(),
                "NormalVector": _Point3D.from_tuple(self.normal_vector).serialize(),
                "Alfa": self.alpha}


class _InstructionList:
    def __init__(self):
        self._functions = []
        self._properties = []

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


class Reference(Object, ABC):
    class _Type(Enum):
        POINT = 1
        VECTOR = 2
        AXIS = 3
        PLANE = 4
        ANGLE = 5

    @property
    @abstractmethod
    def _type(self):
        raise NotImplementedError

    @abstractmethod
    def _serialize(self):
        raise NotImplementedError


class _ReferencePoint(Reference):
    _type = Reference._Type.POINT

    def __init__(self, id_, x, y, z):
        super().__init__(id_)
        self.x = x
        self.y = y
        self.z = z

    def _serialize(self):
        return _ReferenceData(point=self).serialize()


class _ReferenceVector(Reference):
    _type = Reference._Type.VECTOR

    def __init__(self, id_, point_1, point_2):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2

    def _serialize(self):
        return _ReferenceData(vector=self).serialize()


class _ReferenceAxis(Reference):
    _type = Reference._Type.AXIS

    def __init__(self, id_, point_1, point_2):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2

    def _serialize(self):
        return _ReferenceData(axis=self).serialize()


class _ReferencePlane(Reference):
    _type = Reference._Type.PLANE

    def __init__(self, id_, point_1, point_2, point_3):
        super().__init__(id_)
        self.point_1 = point_1
        self.point_2 = point_2
        self.point_3 = point_3

    def _serialize(self):
        return _ReferenceData(plane=self).serialize()


class _ReferenceAngle(Reference):
    _type = Reference._Type.ANGLE

    def __init__(self, id_, angle):
        super().__init__(id_)
        self.angle = angle

    def _serialize(self):
        return _ReferenceData(angle=self).serialize()


class _ReferenceData:
    def __init__(self, point=None, vector=None, axis=None, plane=None, angle=None):
        zero = (0.0, 0.0, 0.0)
        self.point = point if point else _ReferencePoint(0, 0.0, 0.0, 0.0)
        self.vector = vector if vector else _ReferenceVector(0, zero, zero)
        self.axis = axis if axis else _ReferenceAxis(0, zero, zero)
        self.plane = plane if plane else _ReferencePlane(0, zero, zero, zero)
        self.angle = angle if angle else _ReferenceAngle(0, 0.0)

    def serialize(self):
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
    class DesignCode(Enum):
        OTHER = 0
        EURO_CODE = 2

    def __init__(self, id_, name):
        super().__init__(id_)
        self._name = name

    @property
    def name(self):
        return self._name


class Node(Object):
    def __init__(self, id_, x, y, z):
        super().__init__(id_)
        self._x = x
        self._y = y
        self._z = z

    @property
    def x(self):
        return self._x

    @property
    def y(self):
        return self._y

    @property
    def z(self):
        return self._z


class CrossSection(Object):
    class Process(Enum):
        OTHER = 0
        ROLLED = 1
        WELDED = 2
        COLD_FORMED = 3

    def __init__(self, id_, name):
        super().__init__(id_)
        self._name = name

    @property
    def name(self):
        return self._name


class Line(Object):
    class _GeomType(Enum):
        STRAIGHT_LINE = 0
        CIRCLE_ARC = 1

    def __init__(self, id_, interface, node1, node2):
        super().__init__(id_)
        self._interface = interface
        self._node1 = node1
        self._node2 = node2

    @property
    def start_node(self):
        return self._node1

    @property
    def end_node(self):
        return self._node2

    def define_as_beam(self, material, css_start, css_end=None, *, local_z_reference=None):
        return self._interface.define_as_beam(self, material, css_start, css_end,
                                              local_z_reference=local_z_reference)

    def split_by_number(self, n):
        self._interface.split_by_number(self, n)


class Member(Object):
    class _Type(Enum):
        BEAM = auto()
        RIB = auto()

    def __init__(self, line, type_):
        super().__init__(line.id)
        self._line = line
        self._type = type_


class Domain(Object):
    class SurfaceType(Enum):
        HOLE = 0
        MEMBRANE_STRESS = 1
        MEMBRANE_STRAIN = 2
        PLATE = 3
        SHELL = 4

    class MeshType(Enum):
        ADAPTIVE = 0
        UNIFORM = 1

    class MeshGeometry(Enum):
        TRIANGLE = 0
        QUAD = 1
        MIXED = 2

    class EccentricityType(Enum):
        CONSTANT = 1
        ONE_WAY = 2
        TWO_WAY = 3
        TOP_ALIGNED = 4
        BOTTOM_ALIGNED = 5

    def __init__(self, id_, interface):
        super().__init__(id_)
        self._interface = interface

    def generate_mesh(self, mesh_geometry, mesh_size, *, mesh_type=MeshType.UNIFORM, fit_to_point_loads=None,
                      fit_to_line_loads=None, fit_to_surface_loads=None, quad_mesh_quality=2):
        self._interface.generate_mesh_on_domains(
            [self], mesh_geometry, mesh_size, mesh_type=mesh_type, fit_to_point_loads=fit_to_point_loads,
            fit_to_line_loads=fit_to_line_loads, fit_to_surface_loads=fit_to_surface_loads,
            quad_mesh_quality=quad_mesh_quality)

    def set_eccentricity(self, eccentricity_type, *, ecc_1=None, p1=None, ecc_2=None, p2=None, ecc_3=None,
                         p3=None):
        self._interface.set_eccentricity(self, eccentricity_type, ecc_1=ecc_1, p1=p1, ecc_2=ecc_2, p2=p2,
                                         ecc_3=ecc_3, p3=p3)


class NodeSupport(Object):
    pass


class LineSupport(Object):
    class NonLinearity(Enum):
        LINEAR = 0
        TENSION_ONLY = 1
        COMPRESSION_ONLY = 2


class LoadCase(Object):
    class _Type(Enum):
        STANDARD = 0

    def __init__(self, id_, name):
        super().__init__(id_)
        self._name = name

    @property
    def name(self):
        return self._name


class Load(Object):
    class DistributionType(Enum):
        GLOBAL = 0
        LOCAL = 1
        PROJECTED = 2

    class SurfaceDistributionType(Enum):
        SURFACE = 0
        PROJECTED = 1

    class System(Enum):
        GLOBAL = 0
        LOCAL = 1
        REFERENCE = 2

    class _LoadDistributionType(Enum):
        CONSTANT = 0
        LINEAR = 1

    class Axis(Enum):
        X = 0
        Y = 1
        Z = 2
        XX = 3
        YY = 4
        ZZ = 5


class LoadCombination(Object):
    class Type(Enum):
        OTHER = 0
        SLS_1 = 1
        SLS_CHAR = 1
        ULS_1 = 4
        ULS = 4

    def __init__(self, id_, name):
        super().__init__(id_)
        self._name = name

    @property
    def name(self):
        return self._name


class _Calculation(Object):
    class UserInteraction(Enum):
        USER_INTERACTION = 0
        AUTO_CORRECT = 1


class Section(Object):
    class _Type(Enum):
        PLANE = 0
        SEGMENT = 1

    def __init__(self, id_, interface, name):
        super().__init__(id_)
        self._interface = interface
        self._name = name

    @property
    def name(self):
        return self._name


class _Interface(ABC):
    def __init__(self):
        self._instructions = _InstructionList()
        self._objects = []

    @abstractmethod
    def __contains__(self, o):
        raise NotImplementedError

    @abstractmethod
    def __getitem__(self, i):
        raise NotImplementedError

    @abstractmethod
    def __iter__(self):
        raise NotImplementedError

    @abstractmethod
    def __len__(self):
        raise NotImplementedError

    def _serialize(self):
        return self._instructions.serialize()


class _Container(_Interface):
    """The four container methods every creation interface defines."""

    def __contains__(self, o):
        return self._objects.__contains__(o)

    def __getitem__(self, i):
        return self._objects.__getitem__(i)

    def __iter__(self):
        return self._objects.__iter__()

    def __len__(self):
        return self._objects.__len__()


def _automatic_name(objects, name, id_, what):
    if not name:
        name = str(id_)
    if name in [o.name for o in objects]:
        raise ModelError(f"{what} with name '{name}' already exists")
    return name


class ReferenceInterface(_Container):
    def create_point(self, x, y, z):
        reference = _ReferencePoint(len(self._objects) + 1, x, y, z)
        self._add_reference(reference)
        return reference

    def create_vector(self, point_1, point_2):
        reference = _ReferenceVector(len(self._objects) + 1, point_1, point_2)
        self._add_reference(reference)
        return reference

    def _add_reference(self, reference):
        self._instructions.add_function(
            "Add", {"Item": {"ReferenceType": reference._type.value, "ReferenceData": reference._serialize()}})
        self._objects.append(reference)


class MaterialInterface(_Container):
    def create_concrete_eurocode(self, *, e_x, e_y=None, e_z=None, nu_x, nu_y=None, nu_z=None, alpha_x=0.0,
                                 alpha_y=None, alpha_z=None, rho, f_ck, gamma_c, alpha_cc, phi_t=0.0,
                                 material_code=None, name=None):
        id_ = len(self._objects) + 1
        name = _automatic_name(self._objects, name, id_, "Material")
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

    def add_from_catalog(self, name, national_design_code):
        self._instructions.add_function(
            "AddFromCatalog", {"NationalDesignCode": national_design_code.value, "MaterialName": name})
        material = Material(len(self._objects) + 1, name)
        self._objects.append(material)
        return material


class NodeInterface(_Container):
    def create(self, x, y, z):
        self._instructions.add_function("Add", {"x": x, "y": y, "z": z})
        node = Node(len(self._objects) + 1, x, y, z)
        self._objects.append(node)
        return node


class CrossSectionInterface(_Container):
    def create_rectangular(self, width, height, *, process=CrossSection.Process.OTHER, name=None):
        id_ = len(self._objects) + 1
        name = _automatic_name(self._objects, name, id_, "Cross-section")
        self._instructions.add_function("AddRectangular",
                                        {"Name": name, "b": width, "h": height, "Process": process.value})
        section = CrossSection(id_, name)
        self._objects.append(section)
        return section


class LineInterface(_Container):
    def __init__(self):
        super().__init__()
        self._members = {}

    def create(self, start_node, end_node, circle_arc=None):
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
        line = Line(len(self._objects) + 1, self, start_node, end_node)
        self._objects.append(line)
        return line

    def define_as_beam(self, line, material, css_start, css_end=None, *, local_z_reference=None):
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

    def split_by_number(self, line, n):
        self._instructions.add_function("SplitByN", {"N": n, "LineIndex": line.id})

    def _set_reference(self, line, reference):
        if not isinstance(reference, _ReferenceVector):
            raise ModelError("reference must be of type 'vector'")
        self._instructions.add_property("Reference", {"ReferenceIndex": reference.id, "LineIndex": line.id})


class DomainInterface(_Container):
    def create(self, lines, *, surface_type, thickness, material):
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
        domain = Domain(len(self._objects) + 1, self)
        self._objects.append(domain)
        return domain

    def generate_mesh_on_domains(self, domains, mesh_geometry, mesh_size, *, mesh_type=Domain.MeshType.UNIFORM,
                                 fit_to_point_loads=None, fit_to_line_loads=None, fit_to_surface_loads=None,
                                 quad_mesh_quality=2):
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

    def set_eccentricity(self, domain, eccentricity_type, *, ecc_1=None, p1=None, ecc_2=None, p2=None, ecc_3=None,
                         p3=None):
        kinds = Domain.EccentricityType
        required = []
        if eccentricity_type in (kinds.CONSTANT, kinds.ONE_WAY, kinds.TWO_WAY):
            required.append(("ecc_1", ecc_1))
        if eccentricity_type in (kinds.ONE_WAY, kinds.TWO_WAY):
            required += [("ecc_2", ecc_2), ("p1", p1), ("p2", p2)]
        if eccentricity_type in (kinds.TWO_WAY,):
            required += [("ecc_3", ecc_3), ("p3", p3)]
        for name, value in required:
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


class NodeSupportInterface(_Container):
    def __init__(self, lines):
        super().__init__()
        self._lines = lines

    def _find_node_member(self, node):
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

    def create_relative_to_member(self, node, *, stiffness_x=0.0, stiffness_y=0.0, stiffness_z=0.0,
                                  stiffness_xx=0.0, stiffness_yy=0.0, stiffness_zz=0.0, resistance_x=0.0,
                                  resistance_y=0.0, resistance_z=0.0, resistance_xx=0.0, resistance_yy=0.0,
                                  resistance_zz=0.0, non_linearity_x=LineSupport.NonLinearity.LINEAR,
                                  non_linearity_y=LineSupport.NonLinearity.LINEAR,
                                  non_linearity_z=LineSupport.NonLinearity.LINEAR,
                                  non_linearity_xx=LineSupport.NonLinearity.LINEAR,
                                  non_linearity_yy=LineSupport.NonLinearity.LINEAR,
                                  non_linearity_zz=LineSupport.NonLinearity.LINEAR):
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
        support = NodeSupport(len(self._objects) + 1)
        self._objects.append(support)
        return support


class LineSupportInterface(_Container):
    def create_on_member(self, member, k_x, k_y, k_z, *, non_linearity_x=LineSupport.NonLinearity.LINEAR,
                         non_linearity_y=LineSupport.NonLinearity.LINEAR,
                         non_linearity_z=LineSupport.NonLinearity.LINEAR, resistance_fx=0.0, resistance_fy=0.0,
                         resistance_fz=0.0):
        if member._type != Member._Type.BEAM:
            raise ModelError("member must be of type 'beam'")
        parameters = {
            "BeamId": member.id,
            "StiffnessesXYZ": {"x": k_x, "y": k_y, "z": k_z},
            "NonLinearityXYZ": {"x": non_linearity_x.value, "y": non_linearity_y.value, "z": non_linearity_z.value},
            "ResistancesXYZ": {"x": resistance_fx, "y": resistance_fy, "z": resistance_fz},
        }
        self._instructions.add_function("AddBeamElasticFoundation", parameters)
        support = LineSupport(len(self._objects) + 1)
        self._objects.append(support)
        return support


class LoadCaseInterface(_Container):
    def create(self, name=None):
        id_ = len(self._objects) + 1
        name = _automatic_name(self._objects, name, id_, "Load case")
        self._instructions.add_function("Add", {"Name": name, "LoadCaseType": LoadCase._Type.STANDARD.value})
        load_case = LoadCase(id_, name)
        self._objects.append(load_case)
        return load_case


class LoadInterface(_Container):
    def create_domain_linear(self, load_case, domain, load, *, component, point_1, point_2, point_3,
                             distribution_type=Load.DistributionType.GLOBAL, load_on_hole=False):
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
        return self._record("AddDomainLinear", {"Data": data})

    def create_domain_constant(self, load_case, domain, load, *,
                               distribution_type=Load.SurfaceDistributionType.SURFACE, system=Load.System.GLOBAL):
        data = {
            "LoadCaseId": load_case.id,
            "DomainId": domain.id,
            "qx": load[0], "qy": load[1], "qz": load[2],
            "DistributionType": distribution_type.value,
            "SystemGLR": system.value,
        }
        return self._record("AddDomainConstant", {"Data": data})

    def create_domain_self_weight(self, load_case, domain):
        return self._record("AddDomainSelfWeight", {"DomainId": domain.id, "LoadCaseId": load_case.id})

    def create_beam_self_weight(self, load_case, member):
        return self._record("AddBeamSelfWeight", {"LineId": member.id, "LoadCaseId": load_case.id})

    def _record(self, name, parameters):
        self._instructions.add_function(name, parameters)
        load = Load(len(self._objects) + 1)
        self._objects.append(load)
        return load


class LoadCombinationInterface(_Container):
    def create(self, combination_type, load_case_factors, *, name=None):
        id_ = len(self._objects) + 1
        name = _automatic_name(self._objects, name, id_, "Load combination")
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


class SectionInterface(_Container):
    def create(self, start_point, end_point, normal_vector, *, name=None):
        id_ = len(self._objects) + 1
        name = _automatic_name(self._objects, name, id_, "Section")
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
    def __init__(self, nodes, node_supports, lines, sections):
        self._nodes = nodes
        self._node_supports = node_supports
        self._lines = lines
        self._sections = sections
        self._force_instructions = _InstructionList()
        self._displacement_instructions = _InstructionList()

    def nodal_displacements(self, nodes=None, *, by_load_case=True):
        nodes = list(self._nodes) if nodes is None else nodes
        name = "NodalDisplacementByLoadCaseId" if by_load_case else "NodalDisplacementByLoadCombinationId"
        for node in nodes:
            self._displacement_instructions.add_function(name, {"NodeId": node.id})

    def nodal_support_forces(self, node_supports=None, *, by_load_case=True):
        supports = list(self._node_supports) if node_supports is None else node_supports
        name = "NodalSupportForceByLoadCaseId" if by_load_case else "NodalSupportForceByLoadCombinationId"
        for support in supports:
            self._force_instructions.add_function(name, {"NodalSupportId": support.id})

    def line_forces(self, members=None, *, by_load_case=True):
        members = list(self._lines._members.values()) if members is None else members
        name = "LineForcesByLoadCaseId" if by_load_case else "LineForcesByLoadCombinationId"
        for member in members:
            self._force_instructions.add_function(name, {"LineId": member.id})

    def section_surface_forces(self, sections, cases, chain_index=1):
        self._sections_request("GetSegmentChainSurfaceForcesByLoadCombinationId", sections, cases, chain_index)

    def section_surface_stresses(self, sections, cases, chain_index=1):
        self._sections_request("GetSegmentChainSurfaceStressesByLoadCombinationId", sections, cases, chain_index)

    def _sections_request(self, name, sections, cases, chain_index):
        sections = list(self._sections) if sections is None else sections
        for case in cases:
            for section in sections:
                self._sections._instructions.add_function(name, {
                    "Index": section.id, "ChainIndex": chain_index, "LoadCombinationId": case.id,
                    "LoadLevelOrModeShapeOrTimeStep": 1, "AnalysisType": 0})

    def _serialize(self):
        return {"Forces": self._force_instructions.serialize(),
                "Displacements": self._displacement_instructions.serialize(),
                "Sections": self._sections._instructions.serialize()}


class _CalculationInterface:
    def __init__(self):
        self.instructions = _InstructionList()

    def create_linear_analysis(self):
        self.instructions.add_function(
            "LinearAnalysis", {"UserInteraction": _Calculation.UserInteraction.AUTO_CORRECT.value})

    def _serialize(self):
        return self.instructions.serialize()


class Model:
    def __init__(self):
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
    def references(self):
        return self._references

    @property
    def materials(self):
        return self._materials

    @property
    def nodes(self):
        return self._nodes

    @property
    def cross_sections(self):
        return self._cross_sections

    @property
    def lines(self):
        return self._lines

    @property
    def domains(self):
        return self._domains

    @property
    def node_supports(self):
        return self._node_supports

    @property
    def line_supports(self):
        return self._line_supports

    @property
    def load_cases(self):
        return self._load_cases

    @property
    def loads(self):
        return self._loads

    @property
    def load_combinations(self):
        return self._load_combinations

    @property
    def sections(self):
        return self._sections

    @property
    def results(self):
        return self._results

    def _serialize(self):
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
