"""Set-up of module kelmora.external.struva.struva: imports in order, __all__, the
five classes, __test__, and the guards around a second set-up."""

import base64
import enum
import gzip
import importlib
import io
import json
import sys
import typing
import xml.etree.ElementTree

from fresh import run_python
from kelmora import core, errors, geometry
from kelmora.external import external_program
from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s

TYPING = ["Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast", "Sequence"]
OBJECT_CLASSES = [
    "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam", "CrossSection",
    "RectangularCrossSection", "CircularCrossSection", "LineSupportLine", "LineSupportSurface", "OpenSlab",
    "RigidArm", "Plane", "Node", "PointSupport", "LineLoad", "PointLoad", "SurfaceLoad", "ThermalLoad",
    "ThermalSurfaceLoad", "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad", "LoadGroup", "LoadCase",
    "LoadCombination", "ResultClass", "PermanentLoadCase", "VariableLoadCase", "IntegrationStrip", "MeshSetup",
    "PointMomentNode", "HingeOnBeam", "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction", "Subsoil",
    "SurfaceSupportSurface", "CircularHollowCrossSection", "CircularComposedCrossSection", "HingeOnPlane",
    "Orthotropy", "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane", "InternalEdge", "Layer",
    "PointSupportLine", "NumericalCrossSection", "PointLoadNode", "SolverSetup", "LibraryCrossSection", "ProjectData",
    "CrossLink", "Selection", "StruvaObject", "AveragingStrip", "GeneralCrossSection", "GeneralCrossSectionElement",
]
CLASSES = ["CalcSetting", "ResultType", "StruvaAnalysis", "Model", "OutputFileParser"]


def test_names_are_bound_in_order():
    # In a fresh interpreter: other tests replace and restore module attributes.
    run = run_python('''
        import kelmora.external.struva.struva as s
        for k in vars(s):
            if not (k.startswith("__") and k.endswith("__")) or k in ("__all__", "__test__"):
                print(k)
    ''')
    assert run.returncode == 0, run.stderr
    expected = (["base64", "gzip", "json", "ET", "Enum", "BytesIO"] + TYPING +
                ["_post_on_addon_endpoint", "File", "ExecutionError", "InternalError", "StruvaParsingError", "Vector",
                 "ExternalProgram", "_StreamedDict"] + OBJECT_CLASSES + ["__all__"] + CLASSES + ["__test__"])
    assert run.stdout.split() == expected
    assert s.__all__ == ["CalcSetting", "Model", "OutputFileParser", "ResultType", "StruvaAnalysis"]
    assert type(s.__all__) is list and s.__test__ == {} and type(s.__test__) is dict
    assert s.__doc__ is None


def test_imported_names_are_the_objects_themselves():
    assert (s.base64, s.gzip, s.json, s.ET) == (base64, gzip, json, xml.etree.ElementTree)
    assert s.Enum is enum.Enum and s.BytesIO is io.BytesIO
    assert all(getattr(s, n) is getattr(typing, n) for n in TYPING)
    assert s._post_on_addon_endpoint is core._post_on_addon_endpoint and s.File is core.File
    assert (s.ExecutionError, s.InternalError, s.StruvaParsingError) == (
        errors.ExecutionError, errors.InternalError, errors.StruvaParsingError)
    assert s.Vector is geometry.Vector
    assert s.ExternalProgram is external_program.ExternalProgram and s._StreamedDict is external_program._StreamedDict
    assert all(getattr(s, n) is getattr(o, n) for n in OBJECT_CLASSES)
    assert not any(hasattr(s, n) for n in ("ComposedCrossSection", "FreeLoad", "LineSupport"))


def test_classes():
    for name in CLASSES:
        cls = getattr(s, name)
        assert (cls.__module__, cls.__qualname__, cls.__name__) == ("kelmora.external.struva.struva", name, name)
        assert isinstance(cls.__doc__, str) and cls.__doc__
    assert s.Model.__bases__ == (object,) and s.OutputFileParser.__bases__ == (object,)
    assert s.CalcSetting.__bases__ == (enum.Enum,) and s.StruvaAnalysis.__bases__ == (s.ExternalProgram,)


def test_reload_gives_the_same_module():
    classes = [getattr(s, n) for n in CLASSES]
    assert importlib.reload(s) is s
    assert [getattr(s, n) for n in CLASSES] == classes


def test_import_after_removal_gives_the_same_module():
    classes = [getattr(s, n) for n in CLASSES]
    del sys.modules["kelmora.external.struva.struva"]
    try:
        again = importlib.import_module("kelmora.external.struva.struva")
    finally:
        sys.modules["kelmora.external.struva.struva"] = s
    assert again is s and [getattr(again, n) for n in CLASSES] == classes


def test_imports_are_relative_to_the_package():
    run = run_python('''
        import sys
        import kelmora.external.struva.struva as s
        print(s.__package__, s.ET.__name__, "kelmora.external.struva.object" in sys.modules)
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["kelmora.external.struva", "xml.etree.ElementTree", "True"]


def test_a_second_interpreter_is_refused():
    run = run_python('''
        import _interpreters
        import kelmora.external.struva.struva
        other = _interpreters.create(_interpreters.new_config("legacy"))
        failure = _interpreters.run_string(other, "import kelmora.external.struva.struva")
        _interpreters.destroy(other)
        print(failure.type.__name__, failure.msg)
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout == ("ImportError Interpreter change detected - this module can only be loaded into one "
                          "interpreter per process.\n")


def test_a_failing_model_default_stops_the_set_up_until_the_next_import():
    # The enumeration defaults of Model are read while its class is created.
    run = run_python('''
        import sys
        import kelmora.external.struva.object as o
        saved = o.HingeOnBeam
        o.HingeOnBeam = type("HingeOnBeam", (), {})
        try:
            import kelmora.external.struva.struva
        except AttributeError as e:
            print(e)
        print("kelmora.external.struva.struva" in sys.modules)
        o.HingeOnBeam = saved
        import kelmora.external.struva.struva as s
        print(s.HingeOnBeam is saved, s.Model.create_hinge_on_beam.__kwdefaults__["freedom_fiy"] is saved.Freedom.FREE)
    ''')
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines() == ["type object 'HingeOnBeam' has no attribute 'Freedom'", "False", "True True"]


def _leak_reload():
    importlib.reload(s)


LEAK_CASES = [_leak_reload]
