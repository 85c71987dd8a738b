"""Plain-Python equivalents of a few struva object classes, written as a
careful Python developer would, for side-by-side timing."""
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
        TRANSLATION = 0
        ROTATION = 1
        NONLINEAR_SUBSOIL = 2

    class Support(Enum):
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
        self.c1x, self.c1y, self.c1z, self.stiffness = c1x, c1y, c1z, stiffness
        self._nonlinear_function = nonlinear_function
        self.c2x, self.c2y, self.is_drained = c2x, c2y, is_drained
        self.water_air_in_clay_subgrade, self.specific_weight = water_air_in_clay_subgrade, specific_weight
        self.fi, self.sigma_oc, self.c, self.cu = fi, sigma_oc, c, cu

    @property
    def nonlinear_function(self) -> Optional[NonLinearFunction]:
        return self._nonlinear_function

    def _serialize_properties(self) -> dict:
        out = {"stiffness": self.stiffness}
        for key in "c1x", "c1y":
            if getattr(self, key) is not None:
                out[key] = getattr(self, key)
        if self.c1z is not None:
            out["c1z"] = self.c1z.value
        if self._nonlinear_function is not None:
            out["nonlinear_function"] = self._nonlinear_function.object_id
        for key in ("c2x", "c2y", "is_drained", "water_air_in_clay_subgrade", "specific_weight", "fi",
                    "sigma_oc", "c", "cu"):
            value = getattr(self, key)
            if value is not None:
                out[key] = value
        return out
