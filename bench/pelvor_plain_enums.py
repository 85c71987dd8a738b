# The nested enumerations of pelvor_plain.py, each body annotating its members as the
# host's class statement compiles it: pelvor_plain.py postpones every annotation
# (`from __future__ import annotations`), under which a class body would bind them as a
# dict instead of ending with its `__annotate__`. pelvor_plain.py binds each in its owner.
from enum import Enum, auto


class Reference:
    class _Type(Enum):
        POINT: "'Reference._Type'" = 1
        VECTOR: "'Reference._Type'" = 2
        AXIS: "'Reference._Type'" = 3
        PLANE: "'Reference._Type'" = 4
        ANGLE: "'Reference._Type'" = 5


class Material:
    class DesignCode(Enum):
        """ National design code. """
        OTHER: "'Material.DesignCode'" = 0
        HUNGARIAN_MSZ: "'Material.DesignCode'" = 1
        EURO_CODE: "'Material.DesignCode'" = 2
        ROMANIAN_STAS: "'Material.DesignCode'" = 4
        DUTCH_NEN: "'Material.DesignCode'" = 5
        GERMAN_DIN1045_1: "'Material.DesignCode'" = 6
        SWISS_SIA26X: "'Material.DesignCode'" = 7
        EURO_CODE_GER: "'Material.DesignCode'" = 8
        ITALIAN: "'Material.DesignCode'" = 9
        EURO_CODE_AUSTRIAN: "'Material.DesignCode'" = 10
        EURO_CODE_UK: "'Material.DesignCode'" = 11
        EURO_CODE_NL: "'Material.DesignCode'" = 12
        EURO_CODE_FIN: "'Material.DesignCode'" = 13
        EURO_CODE_RO: "'Material.DesignCode'" = 14
        EURO_CODE_HU: "'Material.DesignCode'" = 15
        EURO_CODE_CZ: "'Material.DesignCode'" = 16
        EURO_CODE_B: "'Material.DesignCode'" = 17
        EURO_CODE_PL: "'Material.DesignCode'" = 18
        EURO_CODE_DK: "'Material.DesignCode'" = 19
        EURO_CODE_S: "'Material.DesignCode'" = 20
        US: "'Material.DesignCode'" = 21
        CA_NBCC: "'Material.DesignCode'" = 22
        CA_ONTARIO: "'Material.DesignCode'" = 23
        CA_BRIDGE: "'Material.DesignCode'" = 24
        EURO_CODE_SK: "'Material.DesignCode'" = 25


class CrossSection:
    class Process(Enum):
        """ Manufacturing process. """
        OTHER: "'CrossSection.Process'" = 0
        ROLLED: "'CrossSection.Process'" = 1
        WELDED: "'CrossSection.Process'" = 2
        COLD_FORMED: "'CrossSection.Process'" = 3


class Line:
    class _GeomType(Enum):
        STRAIGHT_LINE: "'Line._GeomType'" = 0
        CIRCLE_ARC: "'Line._GeomType'" = 1


class Member:
    class _Type(Enum):
        BEAM: "'Member._Type'" = auto()
        RIB: "'Member._Type'" = auto()


class Domain:
    class SurfaceType(Enum):
        """ Finite element type. """
        HOLE: "'Domain.SurfaceType'" = 0
        MEMBRANE_STRESS: "'Domain.SurfaceType'" = 1
        MEMBRANE_STRAIN: "'Domain.SurfaceType'" = 2
        PLATE: "'Domain.SurfaceType'" = 3
        SHELL: "'Domain.SurfaceType'" = 4

    class MeshType(Enum):
        """ Contour division method. """
        ADAPTIVE: "'Domain.MeshType'" = 0
        UNIFORM: "'Domain.MeshType'" = 1

    class MeshGeometry(Enum):
        """ Mesh geometry type. """
        TRIANGLE: "'Domain.MeshGeometry'" = 0
        QUAD: "'Domain.MeshGeometry'" = 1
        MIXED: "'Domain.MeshGeometry'" = 2

    class EccentricityType(Enum):
        """ Type of eccentricity. """
        CONSTANT: "'Domain.EccentricityType'" = 1
        ONE_WAY: "'Domain.EccentricityType'" = 2
        TWO_WAY: "'Domain.EccentricityType'" = 3
        TOP_ALIGNED: "'Domain.EccentricityType'" = 4
        BOTTOM_ALIGNED: "'Domain.EccentricityType'" = 5


class LineSupport:
    class NonLinearity(Enum):
        """ Type of non-linear behaviour. """
        LINEAR: "'LineSupport.NonLinearity'" = 0
        TENSION_ONLY: "'LineSupport.NonLinearity'" = 1
        COMPRESSION_ONLY: "'LineSupport.NonLinearity'" = 2


class LoadCase:
    class _Type(Enum):
        STANDARD: "'LoadCase._Type'" = 0


class Load:
    class DistributionType(Enum):
        GLOBAL: "'Load.DistributionType'" = 0
        LOCAL: "'Load.DistributionType'" = 1
        PROJECTED: "'Load.DistributionType'" = 2

    class SurfaceDistributionType(Enum):
        SURFACE: "'Load.SurfaceDistributionType'" = 0
        PROJECTED: "'Load.SurfaceDistributionType'" = 1

    class System(Enum):
        GLOBAL: "'Load.System'" = 0
        LOCAL: "'Load.System'" = 1
        REFERENCE: "'Load.System'" = 2

    class _LoadDistributionType(Enum):
        CONSTANT: "'Load._LoadDistributionType'" = 0
        LINEAR: "'Load._LoadDistributionType'" = 1

    class Axis(Enum):
        X: "'Load.Axis'" = 0
        Y: "'Load.Axis'" = 1
        Z: "'Load.Axis'" = 2
        XX: "'Load.Axis'" = 3
        YY: "'Load.Axis'" = 4
        ZZ: "'Load.Axis'" = 5


class LoadCombination:
    class Type(Enum):
        OTHER: "'LoadCombination.Type'" = 0
        SLS_1: "'LoadCombination.Type'" = 1
        SLS_CHAR: "'LoadCombination.Type'" = 1
        SLS_2: "'LoadCombination.Type'" = 2
        SLS_FREQ: "'LoadCombination.Type'" = 2
        SLS_3: "'LoadCombination.Type'" = 3
        SLS_QUASI: "'LoadCombination.Type'" = 3
        ULS_1: "'LoadCombination.Type'" = 4
        ULS: "'LoadCombination.Type'" = 4
        ULS_2: "'LoadCombination.Type'" = 5
        ULS_SEISMIC: "'LoadCombination.Type'" = 5
        ULS_3: "'LoadCombination.Type'" = 6
        ULS_EXCEPTIONAL: "'LoadCombination.Type'" = 6
        ULS_ALL: "'LoadCombination.Type'" = 7
        ULS_AB: "'LoadCombination.Type'" = 8
        ULS_A: "'LoadCombination.Type'" = 9
        ULS_B: "'LoadCombination.Type'" = 10
        ULS_ALL_AB: "'LoadCombination.Type'" = 11
        ULS_A1: "'LoadCombination.Type'" = 12
        ULS_A2: "'LoadCombination.Type'" = 13
        ULS_A3: "'LoadCombination.Type'" = 14
        ULS_A4: "'LoadCombination.Type'" = 15
        ULS_A5: "'LoadCombination.Type'" = 16
        ULS_A6: "'LoadCombination.Type'" = 17
        ULS_A7: "'LoadCombination.Type'" = 18
        ULS_A8: "'LoadCombination.Type'" = 19


class _Calculation:
    class UserInteraction(Enum):
        USER_INTERACTION: "'_Calculation.UserInteraction'" = 0
        AUTO_CORRECT: "'_Calculation.UserInteraction'" = 1
        NO_AUTO_CORRECT: "'_Calculation.UserInteraction'" = 2
        AUTO_CORRECT_NO_SHOW: "'_Calculation.UserInteraction'" = 3
        NO_AUTO_CORRECT_NO_SHOW: "'_Calculation.UserInteraction'" = 4


class Section:
    class _Type(Enum):
        PLANE: "'Section._Type'" = 0
        SEGMENT: "'Section._Type'" = 1
