"""Plain-Python twins of the struva loading and settings classes that plain.py does not hold,
written as a careful Python developer would: same constructors, checks, stores in the same
order, properties and object forms. The store-order tests build these beside the module's
classes and compare what each instance holds."""
from abc import abstractmethod
from enum import Enum
from typing import Dict, List, Optional, Tuple

from plain import FreeLoad, FreePointLoad, StruvaObject

__all__ = ['LoadGroup', 'LoadCase', 'PermanentLoadCase', 'VariableLoadCase', 'LoadCombination',
           'NonLinearLoadCombination', 'ResultClass', 'IntegrationStrip', 'AveragingStrip', 'SectionOnPlane',
           'Concrete', 'ProjectData', 'MeshSetup', 'SolverSetup', 'FreeLoad', 'FreeLineLoad', 'FreePointLoad',
           'FreeSurfaceLoad', 'LineLoad', 'LineMomentOnBeam', 'LineMomentOnPlane', 'LineForceSurface',
           'PointLoadNode', 'PointLoad', 'PointMomentNode', 'SurfaceLoad', 'ThermalLoad', 'ThermalSurfaceLoad']


def _value(member):
    return None if member is None else member.value


class LoadGroup(StruvaObject):
    class LoadOption(Enum):
        __annotations__ = {
            "PERMANENT": "'LoadGroup.LoadOption'", "VARIABLE": "'LoadGroup.LoadOption'",
            "ACCIDENTAL": "'LoadGroup.LoadOption'", "SEISMIC": "'LoadGroup.LoadOption'"
        }
        PERMANENT = 0
        VARIABLE = 1
        ACCIDENTAL = 2
        SEISMIC = 3

    class RelationOption(Enum):
        __annotations__ = {
            "STANDARD": "'LoadGroup.RelationOption'", "EXCLUSIVE": "'LoadGroup.RelationOption'",
            "TOGETHER": "'LoadGroup.RelationOption'"
        }
        STANDARD = 0
        EXCLUSIVE = 1
        TOGETHER = 2

    class LoadTypeOption(Enum):
        __annotations__ = {
            "CAT_A": "'LoadGroup.LoadTypeOption'", "CAT_B": "'LoadGroup.LoadTypeOption'",
            "CAT_C": "'LoadGroup.LoadTypeOption'", "CAT_D": "'LoadGroup.LoadTypeOption'",
            "CAT_E": "'LoadGroup.LoadTypeOption'", "CAT_F": "'LoadGroup.LoadTypeOption'",
            "CAT_G": "'LoadGroup.LoadTypeOption'", "CAT_H": "'LoadGroup.LoadTypeOption'",
            "SNOW": "'LoadGroup.LoadTypeOption'", "WIND": "'LoadGroup.LoadTypeOption'",
            "TEMPERATURE": "'LoadGroup.LoadTypeOption'", "RAIN_WATER": "'LoadGroup.LoadTypeOption'",
            "CONSTRUCTION_LOADS": "'LoadGroup.LoadTypeOption'"
        }
        CAT_A = 0
        CAT_B = 1
        CAT_C = 2
        CAT_D = 3
        CAT_E = 4
        CAT_F = 5
        CAT_G = 6
        CAT_H = 7
        SNOW = 8
        WIND = 11
        TEMPERATURE = 12
        RAIN_WATER = 20
        CONSTRUCTION_LOADS = 21

    def __init__(self, object_id: int, name: str, load_option: 'LoadGroup.LoadOption',
                 relation: 'LoadGroup.RelationOption' = None, load_type: 'LoadGroup.LoadTypeOption' = None):
        super().__init__(object_id, name)
        self.load_option = load_option
        if load_option == LoadGroup.LoadOption.PERMANENT:
            self._relation = None
            self._load_type = None
        elif load_option == LoadGroup.LoadOption.VARIABLE:
            if relation not in LoadGroup.RelationOption:
                raise ValueError(f"Relation type '{relation}' is not a valid option'")
            self._relation = relation
            if load_type not in LoadGroup.LoadTypeOption:
                raise ValueError(f"Load type '{load_type}' is not a valid option'")
            self._load_type = load_type
        elif load_option == LoadGroup.LoadOption.ACCIDENTAL:
            self._relation = LoadGroup.RelationOption.EXCLUSIVE
            self._load_type = None
        elif load_option == LoadGroup.LoadOption.SEISMIC:
            if relation != LoadGroup.RelationOption.EXCLUSIVE and relation != LoadGroup.RelationOption.TOGETHER:
                raise ValueError(f"Relation type '{relation}' is not valid in combination with load type 'seismic'")
            self._relation = relation
            self._load_type = None
        else:
            raise ValueError(f"Load option '{load_option}' is currently not implemented")

    @property
    def relation(self) -> Optional['LoadGroup.RelationOption']:
        return self._relation

    @property
    def load_type(self) -> Optional['LoadGroup.LoadTypeOption']:
        return self._load_type

    def _serialize_properties(self) -> dict:
        return {"relation": _value(self.relation), "load_option": self.load_option.value,
                "load_type": _value(self.load_type)}


class LoadCase(StruvaObject):
    """ Abstract base class of all load cases. """

    class ActionType(Enum):
        __annotations__ = {"PERMANENT": "'LoadCase.ActionType'", "VARIABLE": "'LoadCase.ActionType'"}
        PERMANENT = 0
        VARIABLE = 1

    class PermanentLoadType(Enum):
        __annotations__ = {
            "SELF_WEIGHT": "'LoadCase.PermanentLoadType'", "STANDARD": "'LoadCase.PermanentLoadType'",
            "PRIMARY_EFFECT": "'LoadCase.PermanentLoadType'"
        }
        SELF_WEIGHT = 0
        STANDARD = 1
        PRIMARY_EFFECT = 2

    class VariableLoadType(Enum):
        __annotations__ = {"STATIC": "'LoadCase.VariableLoadType'", "PRIMARY_EFFECT": "'LoadCase.VariableLoadType'"}
        STATIC = 0
        PRIMARY_EFFECT = 1

    class Specification(Enum):
        __annotations__ = {
            "STANDARD": "'LoadCase.Specification'", "TEMPERATURE": "'LoadCase.Specification'",
            "STATIC_WIND": "'LoadCase.Specification'", "EARTHQUAKE": "'LoadCase.Specification'",
            "SNOW": "'LoadCase.Specification'"
        }
        STANDARD = 100
        TEMPERATURE = 101
        STATIC_WIND = 102
        EARTHQUAKE = 103
        SNOW = 104

    class Duration(Enum):
        __annotations__ = {
            "LONG": "'LoadCase.Duration'", "MEDIUM": "'LoadCase.Duration'", "SHORT": "'LoadCase.Duration'",
            "INSTANTANEOUS": "'LoadCase.Duration'"
        }
        LONG = 0
        MEDIUM = 1
        SHORT = 2
        INSTANTANEOUS = 3

    class Direction(Enum):
        __annotations__ = {
            "NEG_Z": "'LoadCase.Direction'", "POS_Z": "'LoadCase.Direction'", "NEG_Y": "'LoadCase.Direction'",
            "POS_Y": "'LoadCase.Direction'", "NEG_X": "'LoadCase.Direction'", "POS_X": "'LoadCase.Direction'"
        }
        NEG_Z = 0
        POS_Z = 1
        NEG_Y = 2
        POS_Y = 3
        NEG_X = 4
        POS_X = 5

    @abstractmethod
    def __init__(self, object_id: int, name: str, description: str, action_type: 'LoadCase.ActionType',
                 load_group: LoadGroup):
        super().__init__(object_id, name)
        self.description = description
        self._load_group = load_group
        self.action_type = action_type

    @property
    def load_group(self) -> LoadGroup:
        return self._load_group


class PermanentLoadCase(LoadCase):
    def __init__(self, object_id: int, name: str, description: str, load_group: LoadGroup,
                 load_type: LoadCase.PermanentLoadType, direction: LoadCase.Direction = None,
                 primary_effect: LoadCase = None):
        super().__init__(object_id, name, description, LoadCase.ActionType.PERMANENT, load_group)
        self._load_type = load_type
        if load_type == LoadCase.PermanentLoadType.SELF_WEIGHT:
            self._direction = direction
            self._primary_effect = None
        elif load_type == LoadCase.PermanentLoadType.PRIMARY_EFFECT:
            if primary_effect is None:
                raise ValueError("Primary effect must be a valid load case'")
            self._direction = None
            self._primary_effect = primary_effect
        else:
            self._direction = None
            self._primary_effect = None

    @property
    def load_type(self) -> LoadCase.PermanentLoadType:
        return self._load_type

    @property
    def direction(self) -> Optional[LoadCase.Direction]:
        return self._direction

    @property
    def specification(self) -> None:
        return None

    @property
    def duration(self) -> None:
        return None

    @property
    def master(self) -> None:
        return None

    @property
    def primary_effect(self) -> Optional['LoadCase']:
        return self._primary_effect

    def _serialize_properties(self) -> dict:
        out = {"action_type": self.action_type.value, "description": self.description,
               "load_group": self._load_group.object_id, "load_type": self.load_type.value}
        if self.direction is not None:
            out["direction"] = self.direction.value
        if self.primary_effect is not None:
            out["primary_effect"] = self.primary_effect.object_id
        return out


class VariableLoadCase(LoadCase):
    def __init__(self, object_id: int, name: str, description: str, load_group: LoadGroup,
                 load_type: LoadCase.VariableLoadType, specification: LoadCase.Specification = None,
                 duration: LoadCase.Duration = None, primary_effect: LoadCase = None, master: str = None):
        super().__init__(object_id, name, description, LoadCase.ActionType.VARIABLE, load_group)
        self._load_type = load_type
        self._master = master
        self._primary_effect = None
        self._duration = None
        if load_type == LoadCase.VariableLoadType.PRIMARY_EFFECT:
            if primary_effect is None:
                raise ValueError("Primary effect must be a valid load case'")
            self._primary_effect = primary_effect
            self._specification = LoadCase.Specification.STANDARD
        else:
            if specification is None:
                raise ValueError(f"Specification '{specification}' is not a valid option'")
            self._specification = specification
        if specification == LoadCase.Specification.STANDARD:
            if duration is None:
                raise ValueError(f"Duration '{duration}' is not a valid option'")
            self._duration = duration

    @property
    def load_type(self) -> LoadCase.VariableLoadType:
        return self._load_type

    @property
    def master(self) -> Optional[str]:
        return self._master

    @property
    def specification(self) -> Optional[LoadCase.Specification]:
        return self._specification

    @property
    def duration(self) -> Optional[LoadCase.Duration]:
        return self._duration

    @property
    def direction(self) -> None:
        return None

    @property
    def primary_effect(self) -> Optional['LoadCase']:
        return self._primary_effect

    def _serialize_properties(self) -> dict:
        out = {"action_type": self.action_type.value, "description": self.description,
               "load_group": self._load_group.object_id, "load_type": self.load_type.value}
        if self.specification is not None:
            out["specification"] = self.specification.value
        if self.duration is not None:
            out["duration"] = self.duration.value
        if self.master is not None:
            out["master"] = self.master
        if self.primary_effect is not None:
            out["primary_effect"] = self.primary_effect.object_id
        return out


class LoadCombination(StruvaObject):
    class Type(Enum):
        __annotations__ = {
            "ENVELOPE_ULTIMATE": "'LoadCombination.Type'", "ENVELOPE_SERVICEABILITY": "'LoadCombination.Type'",
            "LINEAR_ULTIMATE": "'LoadCombination.Type'", "LINEAR_SERVICEABILITY": "'LoadCombination.Type'",
            "EN_ULS_SET_B": "'LoadCombination.Type'", "EN_ACC_ONE": "'LoadCombination.Type'",
            "EN_ACC_TWO": "'LoadCombination.Type'", "EN_SEISMIC": "'LoadCombination.Type'",
            "EN_SLS_CHAR": "'LoadCombination.Type'", "EN_SLS_FREQ": "'LoadCombination.Type'",
            "EN_SLS_QUASI": "'LoadCombination.Type'", "EN_ULS_SET_C": "'LoadCombination.Type'"
        }
        ENVELOPE_ULTIMATE = 0
        ENVELOPE_SERVICEABILITY = 1
        LINEAR_ULTIMATE = 2
        LINEAR_SERVICEABILITY = 3
        EN_ULS_SET_B = 4
        EN_ACC_ONE = 5
        EN_ACC_TWO = 6
        EN_SEISMIC = 7
        EN_SLS_CHAR = 8
        EN_SLS_FREQ = 9
        EN_SLS_QUASI = 10
        EN_ULS_SET_C = 11

    def __init__(self, object_id: int, name: str, combination_type: 'LoadCombination.Type',
                 load_cases: Dict[LoadCase, float], *, description: str = None):
        super().__init__(object_id, name)
        self.combination_type = combination_type
        self._load_cases = load_cases
        self._description = description

    @property
    def load_cases(self) -> Dict[LoadCase, float]:
        return dict(self._load_cases)

    def _serialize_properties(self) -> dict:
        out = {"combination_type": self.combination_type.value,
               "load_cases": [(case.object_id, factor) for case, factor in self._load_cases.items()]}
        if self._description is not None:
            out["description"] = self._description
        return out


class NonLinearLoadCombination(StruvaObject):
    class Type(Enum):
        __annotations__ = {
            "ULTIMATE": "'NonLinearLoadCombination.Type'", "SERVICEABILITY": "'NonLinearLoadCombination.Type'"
        }
        ULTIMATE = 0
        SERVICEABILITY = 1

    def __init__(self, object_id: int, name: str, combination_type: 'NonLinearLoadCombination.Type',
                 load_cases: Dict[LoadCase, float], *, description: str = None):
        super().__init__(object_id, name)
        self.combination_type = combination_type
        self._load_cases = load_cases
        self._description = description

    @property
    def load_cases(self) -> Dict[LoadCase, float]:
        return dict(self._load_cases)

    def _serialize_properties(self) -> dict:
        out = {"combination_type": self.combination_type.value,
               "load_cases": [(case.object_id, factor) for case, factor in self._load_cases.items()]}
        if self._description is not None:
            out["description"] = self._description
        return out


class ResultClass(StruvaObject):
    def __init__(self, object_id: int, name: str, combinations: List[LoadCombination],
                 nonlinear_combinations: List[NonLinearLoadCombination]):
        super().__init__(object_id, name)
        if not combinations and not nonlinear_combinations:
            raise ValueError("A result class should at least consist of 'combinations' or 'nonlinear_combinations'.")
        if len(combinations) != len(set(combinations)):
            raise ValueError("A result class can only consist of a unique set of load combinations.")
        if len(nonlinear_combinations) != len(set(nonlinear_combinations)):
            raise ValueError("A result class can only consist of a unique set of nonlinear load combinations.")
        self._combinations = combinations
        self._nonlinear_combinations = nonlinear_combinations

    @property
    def combinations(self) -> List[LoadCombination]:
        return list(self._combinations)

    @property
    def nonlinear_combinations(self) -> List[NonLinearLoadCombination]:
        return list(self._nonlinear_combinations)

    def _serialize_properties(self) -> dict:
        out = {}
        if self._combinations:
            out["combinations"] = [c.object_id for c in self._combinations]
        if self._nonlinear_combinations:
            out["nonlinear_combinations"] = [c.object_id for c in self._nonlinear_combinations]
        return out


class IntegrationStrip(StruvaObject):
    class _EffectiveWidthGeometry(Enum):
        __annotations__ = {
            "CONSTANT_SYMMETRIC": "'IntegrationStrip._EffectiveWidthGeometry'",
            "CONSTANT_ASYMMETRIC": "'IntegrationStrip._EffectiveWidthGeometry'"
        }
        CONSTANT_SYMMETRIC = 0
        CONSTANT_ASYMMETRIC = 1

    class _EffectiveWidthDefinition(Enum):
        __annotations__ = {
            "WIDTH": "'IntegrationStrip._EffectiveWidthDefinition'",
            "NUMBER_OF_THICKNESS": "'IntegrationStrip._EffectiveWidthDefinition'"
        }
        WIDTH = 0
        NUMBER_OF_THICKNESS = 1

    def __init__(self, object_id: int, name: str, plane, point_1: Tuple[float, float, float],
                 point_2: Tuple[float, float, float], width: float,
                 effective_width_geometry: _EffectiveWidthGeometry = _EffectiveWidthGeometry(0),
                 effective_width_definition: _EffectiveWidthDefinition = _EffectiveWidthDefinition(0)):
        super().__init__(object_id, name)
        self._plane = plane
        self.point_1 = point_1
        self.point_2 = point_2
        self.width = width
        self._effective_width_geometry = effective_width_geometry
        self._effective_width_definition = effective_width_definition

    @property
    def plane(self):
        return self._plane

    def _serialize_properties(self) -> dict:
        return {"effective_width_geometry": self._effective_width_geometry.value,
                "effective_width_definition": self._effective_width_definition.value,
                "width": self.width, "plane": self._plane.object_id,
                "point_1": self.point_1, "point_2": self.point_2}


class AveragingStrip(StruvaObject):
    class Type(Enum):
        __annotations__ = {"POINT": "'AveragingStrip.POINT'"}
        POINT = 1

    class Direction(Enum):
        __annotations__ = {
            "LONGITUDINAL": "'AveragingStrip.Direction'", "PERPENDICULAR": "'AveragingStrip.Direction'",
            "BOTH": "'AveragingStrip.Direction'", "NONE": "'AveragingStrip.Direction'"
        }
        LONGITUDINAL = 0
        PERPENDICULAR = 1
        BOTH = 2
        NONE = 3

    def __init__(self, object_id: int, name: str, plane, strip_type: 'AveragingStrip.Type',
                 point_1: Tuple[float, float, float], width: float, length: float, angle: float,
                 direction: 'AveragingStrip.Direction'):
        super().__init__(object_id, name)
        self._plane = plane
        self._type = strip_type
        self.point_1 = point_1
        self.width = width
        self.length = length
        self.angle = angle
        self.direction = direction

    @property
    def plane(self):
        return self._plane

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "type": self._type.value, "point_1": self.point_1,
                "width": self.width, "length": self.length, "angle": self.angle,
                "direction": self.direction.value}


class SectionOnPlane(StruvaObject):
    class Draw(Enum):
        __annotations__ = {
            "UPRIGHT_TO_ELEMENT": "'SectionOnPlane.Draw'", "ELEMENT_PLANE": "'SectionOnPlane.Draw'",
            "X_DIRECTION": "'SectionOnPlane.Draw'", "Y_DIRECTION": "'SectionOnPlane.Draw'",
            "Z_DIRECTION": "'SectionOnPlane.Draw'"
        }
        UPRIGHT_TO_ELEMENT = 0
        ELEMENT_PLANE = 1
        X_DIRECTION = 2
        Y_DIRECTION = 3
        Z_DIRECTION = 4

    def __init__(self, object_id: int, name: str, point_1: Tuple[float, float, float],
                 point_2: Tuple[float, float, float], draw: 'SectionOnPlane.Draw' = None,
                 direction_of_cut: Tuple[float, float, float] = None):
        super().__init__(object_id=object_id, name=name)
        self.point_1 = point_1
        self.point_2 = point_2
        self._draw = draw
        self._direction_of_cut = direction_of_cut

    def _serialize_properties(self) -> dict:
        out = {"point_1": self.point_1, "point_2": self.point_2}
        if self._draw is not None:
            out["draw"] = self._draw.value
        if self._direction_of_cut is not None:
            out["direction_of_cut"] = self._direction_of_cut
        return out


class Concrete(StruvaObject):
    class ECPart(Enum):
        __annotations__ = {"GENERAL": "'Concrete.ECPart'", "BRIDGES": "'Concrete.ECPart'"}
        GENERAL = 0  #: concrete EN 1992-1-1
        BRIDGES = 1  #: concrete EN 1992-2

    def __init__(self, object_id: int, name: str, part: 'Concrete.ECPart', thermal_expansion: float = None,
                 unit_mass: float = None, wet_density: float = None, e_modulus: float = None,
                 poisson: float = None, g_modulus: float = None, log_decrement: float = None,
                 specific_heat: float = None, thermal_conductivity: float = None, *, fck: float = None):
        super().__init__(object_id, name)
        self._part = part
        self.thermal_expansion = thermal_expansion
        self.unit_mass = unit_mass
        self.wet_density = wet_density
        self.e_modulus = e_modulus
        self.poisson = poisson
        self.g_modulus = g_modulus
        self.log_decrement = log_decrement
        self.specific_heat = specific_heat
        self.thermal_conductivity = thermal_conductivity
        self.fck = fck

    @property
    def ec_part(self) -> 'Concrete.ECPart':
        return self._part

    def _serialize_properties(self) -> dict:
        return {"part": self._part.value, "thermal_expansion": self.thermal_expansion,
                "unit_mass": self.unit_mass, "wet_density": self.wet_density, "e_modulus": self.e_modulus,
                "poisson": self.poisson, "g_modulus": self.g_modulus, "log_decrement": self.log_decrement,
                "specific_heat": self.specific_heat, "thermal_conductivity": self.thermal_conductivity,
                "fck": self.fck}


class ProjectData(StruvaObject):
    def __init__(self, *, name: str = None, part: str = None, description: str = None, author: str = None,
                 date: str = None):
        super().__init__(1, "")
        self.name_ = name
        self.part = part
        self.description = description
        self.author = author
        self.date = date

    def _serialize_properties(self) -> dict:
        values = {"name_": self.name_, "part": self.part, "description": self.description,
                  "author": self.author, "date": self.date}
        return {key: value for key, value in values.items() if value is not None}


class MeshSetup(StruvaObject):
    def __init__(self, *, average_1d: float = 1.0, average_2d: float = 1.0, division_2d_1d: int = 50):
        super().__init__(1, "")
        self.average_1d = average_1d
        self.average_2d = average_2d
        self.division_2d_1d = division_2d_1d

    def _serialize_properties(self) -> dict:
        return {"division_2d_1d": self.division_2d_1d, "average_2d": self.average_2d,
                "average_1d": self.average_1d}


class SolverSetup(StruvaObject):
    def __init__(self, *, neglect_shear_force_deformation: bool = None, bending_theory: str = None,
                 solver_type: str = None, number_of_sections: float = None,
                 reinforcement_coefficient: float = None):
        super().__init__(1, "")
        if bending_theory and bending_theory not in ("mindlin", "kirchhoff"):
            raise ValueError("'bending_theory' should be one of 'mindlin' | 'kirchhoff'")
        if solver_type and solver_type not in ("direct", "iterative"):
            raise ValueError("'solver_type' should be one of 'direct' | 'iterative'")
        self.neglect_shear_force_deformation = neglect_shear_force_deformation
        self.bending_theory = bending_theory
        self.solver_type = solver_type
        self.number_of_sections = number_of_sections
        self.reinforcement_coefficient = reinforcement_coefficient

    def _serialize_properties(self) -> dict:
        values = {"neglect_shear_force_deformation": self.neglect_shear_force_deformation,
                  "bending_theory": self.bending_theory, "solver_type": self.solver_type,
                  "number_of_sections": self.number_of_sections,
                  "reinforcement_coefficient": self.reinforcement_coefficient}
        return {key: value for key, value in values.items() if value is not None}


class FreeLineLoad(FreeLoad):
    class Distribution(Enum):
        __annotations__ = {"UNIFORM": "'FreeLineLoad.Distribution'", "TRAPEZOIDAL": "'FreeLineLoad.Distribution'"}
        UNIFORM = 0
        TRAPEZOIDAL = 1

    def __init__(self, object_id: int, name: str, load_case, point_1: Tuple[float, float],
                 point_2: Tuple[float, float], direction: FreeLoad.Direction, magnitude_1: float,
                 magnitude_2: float, distribution: 'FreeLineLoad.Distribution' = Distribution.TRAPEZOIDAL,
                 validity: FreeLoad.Validity = FreeLoad.Validity(0), load_type: FreeLoad.Type = FreeLoad.Type(0),
                 select: FreeLoad.Select = FreeLoad.Select(0), system: FreeLoad.CSys = FreeLoad.CSys(0),
                 location: FreeLoad.Location = FreeLoad.Location(0)):
        super().__init__(object_id, name, load_case, direction, select, validity, load_type, system)
        self.point_1 = point_1
        self.point_2 = point_2
        self.magnitude_1 = magnitude_1
        self.magnitude_2 = magnitude_2
        self._distribution = distribution
        self._location = location

    def _serialize_properties(self) -> dict:
        out = {"point_1": self.point_1, "point_2": self.point_2, "load_case": self._load_case.object_id,
               "direction": self.direction.value, "distribution": self._distribution.value,
               "magnitude_1": self.magnitude_1, "magnitude_2": self.magnitude_2, "select": self._select.value,
               "location": self._location.value}
        if self._load_type is not None:
            out["load_type"] = self._load_type.value
        if self._validity is not None:
            out["validity"] = self._validity.value
        if self._c_sys is not None:
            out["c_sys"] = self._c_sys.value
        return out


class FreeSurfaceLoad(FreeLoad):
    class Distribution(Enum):
        __annotations__ = {
            "UNIFORM": "'FreeSurfaceLoad.Distribution'", "DIR_X": "'FreeSurfaceLoad.Distribution'",
            "DIR_Y": "'FreeSurfaceLoad.Distribution'", "POINTS": "'FreeSurfaceLoad.Distribution'"
        }
        UNIFORM = 0
        DIR_X = 1
        DIR_Y = 2
        POINTS = 3

    def __init__(self, object_id: int, name: str, load_case, direction: FreeLoad.Direction, q1: float,
                 q2: float = None, q3: float = None, points: List[Tuple[float, float]] = None,
                 distribution: 'FreeSurfaceLoad.Distribution' = None, load_type: FreeLoad.Type = None,
                 validity: FreeLoad.Validity = None, system: FreeLoad.CSys = None,
                 location: FreeLoad.Location = None, selection: list = None):
        if len(points or ()) < 3:
            raise ValueError("Polygon must have at least 3 points")
        select = FreeLoad.Select.SELECT if selection else FreeLoad.Select.AUTO
        super().__init__(object_id, name, load_case, direction, select, validity, load_type, system)
        self.q1 = q1
        self._q2 = q2
        self._q3 = q3
        self._points = points
        self._distribution = distribution
        self._location = location
        self._selection = selection
        if q2 is None and self.distribution in (FreeSurfaceLoad.Distribution.DIR_X,
                                                FreeSurfaceLoad.Distribution.DIR_Y,
                                                FreeSurfaceLoad.Distribution.POINTS):
            raise ValueError(f"q2 should be defined with distribution = {distribution}.")
        if q3 is None and self.distribution == FreeSurfaceLoad.Distribution.POINTS:
            raise ValueError(f"q3 should be defined with distribution = {distribution}.")

    @property
    def q2(self) -> Optional[float]:
        return self._q2

    @property
    def q3(self) -> Optional[float]:
        return self._q3

    @property
    def points(self) -> Optional[List[Tuple[float, float]]]:
        return list(self._points or [])

    @property
    def distribution(self) -> 'FreeSurfaceLoad.Distribution':
        return self._distribution or FreeSurfaceLoad.Distribution.POINTS

    @property
    def selection(self) -> Optional[list]:
        return list(self._selection or [])

    def _serialize_properties(self) -> dict:
        out = {"load_case": self._load_case.object_id, "direction": self.direction.value, "q1": self.q1,
               "points": self._points}
        if self._q2 is not None:
            out["q2"] = self._q2
        if self._q3 is not None:
            out["q3"] = self._q3
        if self._load_type is not None:
            out["load_type"] = self._load_type.value
        if self._distribution is not None:
            out["distribution"] = self.distribution.value
        if self._validity is not None:
            out["validity"] = self._validity.value
        if self._selection:
            out["selection"] = [plane.object_id for plane in self._selection]
        if self._c_sys is not None:
            out["c_sys"] = self._c_sys.value
        if self._location is not None:
            out["location"] = self._location.value
        return out


class LineLoad(StruvaObject):
    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'LineLoad.CSys'", "LOCAL": "'LineLoad.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'LineLoad.CDef'", "RELATIVE": "'LineLoad.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Direction(Enum):
        __annotations__ = {"X": "'LineLoad.Direction'", "Y": "'LineLoad.Direction'", "Z": "'LineLoad.Direction'"}
        X = 0
        Y = 1
        Z = 2

    class Distribution(Enum):
        __annotations__ = {"UNIFORM": "'LineLoad.Distribution'", "TRAPEZOIDAL": "'LineLoad.Distribution'"}
        UNIFORM = 0
        TRAPEZOIDAL = 1

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'LineLoad.Origin'", "FROM_END": "'LineLoad.Origin'"}
        FROM_START = 0
        FROM_END = 1

    class Type(Enum):
        __annotations__ = {"FORCE": "'LineLoad.Type'", "SELF_WEIGHT": "'LineLoad.Type'"}
        FORCE = 0
        SELF_WEIGHT = 1

    def __init__(self, object_id: int, name: str, load_case, beam, load_type: 'LineLoad.Type',
                 distribution: 'LineLoad.Distribution', load_start: float, load_end: float,
                 direction: 'LineLoad.Direction', c_sys: 'LineLoad.CSys', position_start: float,
                 position_end: float, c_def: 'LineLoad.CDef', origin: 'LineLoad.Origin', ey: float, ez: float):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._beam = beam
        self.load_type = load_type
        self.distribution = distribution
        self.load_start = load_start
        self.load_end = load_end
        self.direction = direction
        self.c_sys = c_sys
        self.position_start = position_start
        self.position_end = position_end
        self.c_def = c_def
        self.origin = origin
        self.ey = ey
        self.ez = ez

    @property
    def beam(self):
        return self._beam

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        return {"beam": self._beam.object_id, "load_type": self.load_type.value,
                "load_case": self._load_case.object_id, "direction": self.direction.value,
                "distribution": self.distribution.value, "load_start": self.load_start,
                "load_end": self.load_end, "c_sys": self.c_sys.value, "position_start": self.position_start,
                "position_end": self.position_end, "c_def": self.c_def.value, "origin": self.origin.value,
                "ey": self.ey, "ez": self.ez}


def _position_rule(c_def, absolute, position_x1, position_x2):
    if c_def == absolute and (position_x1 is None or position_x2 is None):
        raise ValueError(f"position_x1 and position_x2 must be set if c_def = {c_def}")


def _optional(out, **values):
    for key, value in values.items():
        if value is not None:
            out[key] = value
    return out


class LineMomentOnBeam(StruvaObject):
    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'LineMomentOnBeam.CDef'", "RELATIVE": "'LineMomentOnBeam.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Direction(Enum):
        __annotations__ = {
            "X": "'LineMomentOnBeam.Direction'", "Y": "'LineMomentOnBeam.Direction'",
            "Z": "'LineMomentOnBeam.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'LineMomentOnBeam.Origin'", "FROM_END": "'LineMomentOnBeam.Origin'"}
        FROM_START = 0
        FROM_END = 1

    def __init__(self, object_id: int, name: str, beam, load_case, m1: float, m2: float = None,
                 direction: 'LineMomentOnBeam.Direction' = None, c_def: 'LineMomentOnBeam.CDef' = None,
                 position_x1: float = None, position_x2: float = None, origin: 'LineMomentOnBeam.Origin' = None):
        super().__init__(object_id, name)
        _position_rule(c_def, LineMomentOnBeam.CDef.ABSOLUTE, position_x1, position_x2)
        self._beam = beam
        self._load_case = load_case
        self.m1 = m1
        self.m2 = m2
        self._direction = direction
        self._c_def = c_def
        self._position_x1 = position_x1
        self._position_x2 = position_x2
        self._origin = origin

    def _serialize_properties(self) -> dict:
        out = {"beam": self._beam.object_id, "load_case": self._load_case.object_id, "m1": self.m1}
        return _optional(out, m2=self.m2, direction=_value(self._direction), c_def=_value(self._c_def),
                         position_x1=self._position_x1, position_x2=self._position_x2,
                         origin=_value(self._origin))


def _edge_plane(edge):
    return edge[0] if isinstance(edge, tuple) else edge.plane


def _edge_number_test(edge):
    plane, n = edge[0], edge[1]
    count = len(plane.corner_nodes)
    if not 0 < n <= count:
        raise ValueError(f"edge must be between 1 and number of edges on plane ({count}).")


def _edge_form(edge):
    return [edge[0].object_id, edge[1]] if isinstance(edge, tuple) else edge.object_id


class LineMomentOnPlane(StruvaObject):
    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'LineMomentOnPlane.CDef'", "RELATIVE": "'LineMomentOnPlane.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Direction(Enum):
        __annotations__ = {
            "X": "'LineMomentOnPlane.Direction'", "Y": "'LineMomentOnPlane.Direction'",
            "Z": "'LineMomentOnPlane.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'LineMomentOnPlane.Origin'", "FROM_END": "'LineMomentOnPlane.Origin'"}
        FROM_START = 0
        FROM_END = 1

    def __init__(self, object_id: int, name: str, edge, load_case, m1: float, m2: float = None,
                 direction: 'LineMomentOnPlane.Direction' = None, c_def: 'LineMomentOnPlane.CDef' = None,
                 position_x1: float = None, position_x2: float = None, origin: 'LineMomentOnPlane.Origin' = None):
        super().__init__(object_id, name)
        if isinstance(edge, tuple):
            _edge_number_test(edge)
        _position_rule(c_def, LineMomentOnPlane.CDef.ABSOLUTE, position_x1, position_x2)
        self._edge = edge
        self._load_case = load_case
        self.m1 = m1
        self.m2 = m2
        self._direction = direction
        self._c_def = c_def
        self._position_x1 = position_x1
        self._position_x2 = position_x2
        self._origin = origin

    @property
    def plane(self):
        return _edge_plane(self._edge)

    def _serialize_properties(self) -> dict:
        out = {"edge": _edge_form(self._edge), "load_case": self._load_case.object_id, "m1": self.m1}
        return _optional(out, m2=self.m2, direction=_value(self._direction), c_def=_value(self._c_def),
                         position_x1=self._position_x1, position_x2=self._position_x2,
                         origin=_value(self._origin))


class LineForceSurface(StruvaObject):
    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'LineForceSurface.CSys'", "LOCAL": "'LineForceSurface.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class Direction(Enum):
        __annotations__ = {
            "X": "'LineForceSurface.Direction'", "Y": "'LineForceSurface.Direction'",
            "Z": "'LineForceSurface.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    class Distribution(Enum):
        __annotations__ = {
            "UNIFORM": "'LineForceSurface.Distribution'", "TRAPEZOIDAL": "'LineForceSurface.Distribution'"
        }
        UNIFORM = 0
        TRAPEZOIDAL = 1

    class Location(Enum):
        __annotations__ = {"LENGTH": "'LineForceSurface.Location'", "PROJECTION": "'LineForceSurface.Location'"}
        LENGTH = 0
        PROJECTION = 1

    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'LineForceSurface.CDef'", "RELATIVE": "'LineForceSurface.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'LineForceSurface.Origin'", "FROM_END": "'LineForceSurface.Origin'"}
        FROM_START = 0
        FROM_END = 1

    def __init__(self, object_id: int, name: str, edge, load_case, p1: float, p2: float = None,
                 direction: 'LineForceSurface.Direction' = None, location: 'LineForceSurface.Location' = None,
                 c_sys: 'LineForceSurface.CSys' = None, c_def: 'LineForceSurface.CDef' = None,
                 position_x1: float = None, position_x2: float = None, origin: 'LineForceSurface.Origin' = None):
        super().__init__(object_id, name)
        if isinstance(edge, tuple) and edge[0]._corner_nodes:
            _edge_number_test(edge)
        _position_rule(c_def, LineForceSurface.CDef.ABSOLUTE, position_x1, position_x2)
        if c_sys == LineForceSurface.CSys.LOCAL and location != LineForceSurface.Location.LENGTH:
            raise ValueError(f"location must be {LineForceSurface.Location.LENGTH} with c_sys = {c_sys}.")
        self._edge = edge
        self._load_case = load_case
        self.direction = direction
        self.p1 = p1
        self.p2 = p2
        self._c_sys = c_sys
        self._location = location
        self._c_def = c_def
        self._position_x1 = position_x1
        self._position_x2 = position_x2
        self._origin = origin

    @property
    def plane(self):
        return _edge_plane(self._edge)

    @property
    def load_case(self):
        return self._load_case

    @property
    def c_sys(self) -> 'LineForceSurface.CSys':
        return self._c_sys or LineForceSurface.CSys.LOCAL

    @property
    def location(self) -> 'LineForceSurface.Location':
        return self._location or LineForceSurface.Location.LENGTH

    @property
    def distribution(self) -> 'LineForceSurface.Distribution':
        if self.p2 is None:
            return LineForceSurface.Distribution.UNIFORM
        return LineForceSurface.Distribution.TRAPEZOIDAL

    @property
    def c_def(self) -> 'LineForceSurface.CDef':
        return self._c_def or LineForceSurface.CDef.RELATIVE

    @property
    def position_x1(self) -> Optional[float]:
        return self._position_x1

    @property
    def position_x2(self) -> Optional[float]:
        return self._position_x2

    @property
    def origin(self) -> 'LineForceSurface.Origin':
        return self._origin or LineForceSurface.Origin.FROM_START

    def _serialize_properties(self) -> dict:
        out = {"edge": _edge_form(self._edge), "load_case": self._load_case.object_id, "p1": self.p1}
        return _optional(out, p2=self.p2, direction=_value(self.direction), c_sys=_value(self._c_sys),
                         location=_value(self._location), c_def=_value(self._c_def),
                         position_x1=self._position_x1, position_x2=self._position_x2,
                         origin=_value(self._origin))


class PointLoadNode(StruvaObject):
    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'PointLoadNode.CSys'", "LOCAL": "'PointLoadNode.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class Direction(Enum):
        __annotations__ = {
            "X": "'PointLoadNode.Direction'", "Y": "'PointLoadNode.Direction'", "Z": "'PointLoadNode.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    def __init__(self, object_id: int, name: str, node, load_case, load: float,
                 direction: 'PointLoadNode.Direction' = None, c_sys: 'PointLoadNode.CSys' = None,
                 angle: Tuple[float, float, float] = None):
        super().__init__(object_id, name)
        self._node = node
        self._load_case = load_case
        self.load = load
        self.direction = direction
        self.c_sys = c_sys
        self.angle = angle

    @property
    def node(self):
        return self._node

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        out = {"node": self._node.object_id, "load_case": self._load_case.object_id, "load": self.load}
        return _optional(out, direction=_value(self.direction), c_sys=_value(self.c_sys), angle=self.angle)


class PointLoad(StruvaObject):
    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'PointLoad.CSys'", "LOCAL": "'PointLoad.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'PointLoad.CDef'", "RELATIVE": "'PointLoad.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Direction(Enum):
        __annotations__ = {"X": "'PointLoad.Direction'", "Y": "'PointLoad.Direction'", "Z": "'PointLoad.Direction'"}
        X = 0
        Y = 1
        Z = 2

    class Distribution(Enum):
        __annotations__ = {"UNIFORM": "'PointLoad.Distribution'", "TRAPEZOIDAL": "'PointLoad.Distribution'"}
        UNIFORM = 0
        TRAPEZOIDAL = 1

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'PointLoad.Origin'", "FROM_END": "'PointLoad.Origin'"}
        FROM_START = 0
        FROM_END = 1

    class Type(Enum):
        __annotations__ = {"FORCE": "'PointLoad.Type'"}
        FORCE = 0

    def __init__(self, object_id: int, name: str, load_case, beam, direction: 'PointLoad.Direction',
                 load_type: 'PointLoad.Type', load_value: float, c_sys: 'PointLoad.CSys' = None,
                 c_def: 'PointLoad.CDef' = None, position_x: float = None, origin: 'PointLoad.Origin' = None,
                 repeat: int = None, ey: float = None, ez: float = None, *,
                 angle: Tuple[float, float, float] = None):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._beam = beam
        self.direction = direction
        self.load_type = load_type
        self.load_value = load_value
        self.c_sys = c_sys
        self.c_def = c_def
        self.position_x = position_x
        self.origin = origin
        self.repeat = repeat
        self.ey = ey
        self.ez = ez
        self.angle = angle

    @property
    def beam(self):
        return self._beam

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        out = {"beam": self._beam.object_id, "load_case": self._load_case.object_id,
               "direction": self.direction.value, "load_type": self.load_type.value,
               "load_value": self.load_value}
        return _optional(out, c_sys=_value(self.c_sys), c_def=_value(self.c_def), position_x=self.position_x,
                         origin=_value(self.origin), repeat=self.repeat, ey=self.ey, ez=self.ez,
                         angle=self.angle)


class PointMomentNode(StruvaObject):
    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'PointMomentNode.CSys'", "LOCAL": "'PointMomentNode.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class Direction(Enum):
        __annotations__ = {
            "X": "'PointMomentNode.Direction'", "Y": "'PointMomentNode.Direction'", "Z": "'PointMomentNode.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    def __init__(self, object_id: int, name: str, node, load_case, load: float,
                 direction: 'PointMomentNode.Direction', c_sys: 'PointMomentNode.CSys'):
        super().__init__(object_id, name)
        self._node = node
        self._load_case = load_case
        self.load = load
        self.direction = direction
        self.c_sys = c_sys

    @property
    def node(self):
        return self._node

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        return {"node": self._node.object_id, "load_case": self._load_case.object_id, "load": self.load,
                "direction": self.direction.value, "c_sys": self.c_sys.value}


class SurfaceLoad(StruvaObject):
    class Direction(Enum):
        __annotations__ = {
            "X": "'SurfaceLoad.Direction'", "Y": "'SurfaceLoad.Direction'", "Z": "'SurfaceLoad.Direction'"
        }
        X = 0
        Y = 1
        Z = 2

    class Type(Enum):
        __annotations__ = {"FORCE": "'SurfaceLoad.Type'", "SELF_WEIGHT": "'SurfaceLoad.Type'"}
        FORCE = 0
        SELF_WEIGHT = 1

    class CSys(Enum):
        __annotations__ = {"GLOBAL": "'SurfaceLoad.CSys'", "LOCAL": "'SurfaceLoad.CSys'"}
        GLOBAL = 0
        LOCAL = 1

    class Location(Enum):
        __annotations__ = {"LENGTH": "'SurfaceLoad.Location'", "PROJECTION": "'SurfaceLoad.Location'"}
        LENGTH = 0
        PROJECTION = 1

    def __init__(self, object_id: int, name: str, load_case, plane, direction: 'SurfaceLoad.Direction',
                 load_type: 'SurfaceLoad.Type', load_value: float, c_sys: 'SurfaceLoad.CSys',
                 location: 'SurfaceLoad.Location'):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._plane = plane
        self.direction = direction
        self.load_type = load_type
        self.load_value = load_value
        self.c_sys = c_sys
        self.location = location

    @property
    def plane(self):
        return self._plane

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "load_case": self._load_case.object_id,
                "direction": self.direction.value, "load_type": self.load_type.value,
                "load_value": self.load_value, "c_sys": self.c_sys.value, "location": self.location.value}


class ThermalLoad(StruvaObject):
    class Distribution(Enum):
        __annotations__ = {"CONSTANT": "'ThermalLoad.Distribution'", "LINEAR": "'ThermalLoad.Distribution'"}
        CONSTANT = 0
        LINEAR = 1

    class CDef(Enum):
        __annotations__ = {"ABSOLUTE": "'ThermalLoad.CDef'", "RELATIVE": "'ThermalLoad.CDef'"}
        ABSOLUTE = 0
        RELATIVE = 1

    class Origin(Enum):
        __annotations__ = {"FROM_START": "'ThermalLoad.Origin'", "FROM_END": "'ThermalLoad.Origin'"}
        FROM_START = 0
        FROM_END = 1

    def __init__(self, object_id: int, name: str, load_case, beam, distribution: 'ThermalLoad.Distribution',
                 delta: float, left_delta: float, right_delta: float, top_delta: float, bottom_delta: float,
                 position_start: float, position_end: float, c_def: 'ThermalLoad.CDef',
                 origin: 'ThermalLoad.Origin'):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._beam = beam
        self.distribution = distribution
        self.delta = delta
        self.left_delta = left_delta
        self.right_delta = right_delta
        self.top_delta = top_delta
        self.bottom_delta = bottom_delta
        self.position_start = position_start
        self.position_end = position_end
        self.c_def = c_def
        self.origin = origin

    @property
    def beam(self):
        return self._beam

    @property
    def load_case(self):
        return self._load_case

    def _serialize_properties(self) -> dict:
        return {"beam": self._beam.object_id, "load_case": self._load_case.object_id,
                "distribution": self.distribution.value, "delta": self.delta, "left_delta": self.left_delta,
                "right_delta": self.right_delta, "top_delta": self.top_delta, "bottom_delta": self.bottom_delta,
                "c_def": self.c_def.value, "position_start": self.position_start,
                "position_end": self.position_end, "origin": self.origin.value}


class ThermalSurfaceLoad(StruvaObject):
    class Distribution(Enum):
        __annotations__ = {
            "CONSTANT": "'ThermalSurfaceLoad.Distribution'", "LINEAR": "'ThermalSurfaceLoad.Distribution'"
        }
        CONSTANT = 0
        LINEAR = 1

    def __init__(self, object_id: int, name: str, load_case, plane, delta: float = None, top_delta: float = None,
                 bottom_delta: float = None):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._plane = plane
        self.delta = delta
        self.top_delta = top_delta
        self.bottom_delta = bottom_delta
        if delta is not None:
            self._distribution = ThermalSurfaceLoad.Distribution.CONSTANT
        elif top_delta is None or bottom_delta is None:
            raise ValueError("top_delta and bottom_delta must be defined if delta = None")
        else:
            self._distribution = ThermalSurfaceLoad.Distribution.LINEAR

    def _serialize_properties(self) -> dict:
        return {"plane": self._plane.object_id, "load_case": self._load_case.object_id, "delta": self.delta,
                "top_delta": self.top_delta, "bottom_delta": self.bottom_delta}
