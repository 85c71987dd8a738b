"""The bodies read their own object's attributes in the order, and only under the
tests, of the plain twins of bench/: every read of the object (each through a
class whose __getattribute__ logs it) while the object module's classes are
constructed and written, while the struva Model creates every kind of object and
writes its document, and while a pelvor model is recorded and its job content
made. Where a twin's writer reads an optional key's value a second time after
testing it (`if self.x is not None: out[k] = self.x`), and where it reads the
class's own enumeration once per member, the repeated read is not compared:
the twins differ among themselves in that, and the modules read it once."""
import pathlib
import sys

import pytest

from fresh import run_python
from twins import BENCH, bench_module, own_copy

import model_world
import test_model_loads
import test_model_supports
import test_store_order_loads as loads
import test_store_order_structure as structure
from kelmora.external.struva import object as o
from kelmora.external.struva import struva as s


def logging(cls, log, name=None):
    """A subclass of `cls` that logs every attribute read of its instances."""
    def __getattribute__(self, attr):
        log.append(attr)
        return object.__getattribute__(self, attr)
    return type(name or cls.__name__, (cls,), {"__getattribute__": __getattribute__})


def collapsed(reads):
    """The reads with each immediate repetition of one read, or of a pair of reads, taken as one."""
    reads = [r for r in reads if r != "_KEYS"]  # a class attribute of the twins' own writers
    changed = True
    while changed:
        changed = False
        for n in (1, 2):
            out, i = [], 0
            while i < len(reads):
                if reads[i:i + n] == reads[i + n:i + 2 * n]:
                    out.extend(reads[i:i + n])
                    i += 2 * n
                    changed = True
                else:
                    out.append(reads[i])
                    i += 1
            reads = out
    return reads


def object_reads(module, name, args, kwargs):
    log = []
    made = logging(getattr(module, name), log)(*args, **kwargs)
    construction = list(log)
    log.clear()
    made._serialize()
    return collapsed(construction), collapsed(log)


STRUCTURE_CASES = [case for case in structure.CASES if case != "PointSupportLine-bare"]


@pytest.mark.parametrize("case", STRUCTURE_CASES)
def test_structural_objects_read_as_their_twins(case):
    twin = bench_module("plain_structure")
    name, args = structure.CASES[case]
    reads = []
    for module in (o, twin):
        a, kw = args(module, structure.world(module))
        reads.append(object_reads(module, name, a, kw))
    assert reads[0] == reads[1]


def test_point_support_on_beam_reads_its_members_through_the_class():
    # The stiffness check compares with PointSupportLine.Freedom.FLEXIBLE, the class read as the
    # module global it is: the object is not read (the twin reads self.Freedom).
    name, args = structure.CASES["PointSupportLine-bare"]
    a, kw = args(o, structure.world(o))
    assert object_reads(o, name, a, kw)[0] == []


@pytest.mark.parametrize("case", loads.OBJECTS, ids=list(loads._object_ids(loads.OBJECTS)))
def test_loading_objects_read_as_their_twins(case):
    name, given = case
    reads = []
    for module in (o, loads.LOADS):
        a, kw = loads._arguments(getattr(module, name), given, module, True)
        reads.append(object_reads(module, name, a, kw))
    assert reads[0] == reads[1]


@pytest.fixture(scope="module")
def twin_model():
    """The struva Model's twin with the plain twins of the structural classes in scope."""
    twin = bench_module("plain_structure")
    module = own_copy("struva_model_twin.py", "struva_model_twin_reads")
    for name in twin.__all__:
        if name in vars(module):
            setattr(module, name, getattr(twin, name))
    return module


def model_reads(module, model_class, make):
    log = []
    model = logging(model_class, log, "Model")()
    world = structure.model_world(module, model)
    log.clear()
    try:
        make(module, model, world)
    except Exception as e:  # the reads up to a refusal count as well
        log.append(f"{type(e).__name__}: {e}")
    return log


@pytest.mark.parametrize("case", list(structure.MODEL_CASES))
def test_model_creation_reads_as_its_twin(case, twin_model):
    make = structure.MODEL_CASES[case]
    ours = model_reads(o, s.Model, make)
    plain = model_reads(bench_module("plain_structure"), twin_model.Model, make)
    assert ours == plain


LOAD_SPECS = {**test_model_loads.SPECS, **getattr(test_model_supports, "SPECS", {})}


@pytest.mark.parametrize("method", list(LOAD_SPECS))
def test_model_load_and_support_creation_reads_as_its_twin(method, monkeypatch):
    spec = LOAD_SPECS[method]
    twin = own_copy("struva_model_twin.py", "struva_model_twin_load_reads")
    reads = []
    for module, model_class in ((s, s.Model), (twin, twin.Model)):
        log = []
        world = model_world.World.__new__(model_world.World)
        world.m, world.own = logging(model_class, log, "Model")(), {}
        world.own.update(model_world.populate(world.m))
        args = spec.arguments(world)
        monkeypatch.setattr(module, spec.cls, lambda *a, **k: object())
        log.clear()
        getattr(world.m, method)(**args)
        monkeypatch.undo()
        reads.append(log)
    assert reads[0] == reads[1]


def test_model_document_reads_as_its_twin(twin_model):
    reads = []
    for module, model_class in ((o, s.Model), (bench_module("plain_structure"), twin_model.Model)):
        log = []
        model = logging(model_class, log, "Model")()
        structure.model_world(module, model)
        log.clear()
        model._serialize()
        reads.append(log)
    assert reads[0] == reads[1]


# Rebinds the module's classes (its in-place roads are then left): a fresh interpreter.
PELVOR_READS = f"""
import sys
sys.path[:0] = [{str(pathlib.Path(__file__).parent)!r}, {str(BENCH)!r}]
from twins import own_copy
import test_pelvor_fast_paths as paths
from kelmora.external import pelvor as ours
plain = own_copy("pelvor_plain.py", "pelvor_plain_reads")

def logged(module, log):
    for name, cls in list(vars(module).items()):
        if isinstance(cls, type) and cls.__module__ == module.__name__ and (
                name.endswith("Interface") or name in ("Model", "PelvorAnalysis")):
            def __getattribute__(self, attr, _name=name):
                log.append(_name + "." + attr)
                return object.__getattribute__(self, attr)
            setattr(module, name, type(name, (cls,), {{"__getattribute__": __getattribute__}}))

reads = []
for module in (ours, plain):
    log = []
    logged(module, log)
    paths.build(module)
    reads.append(log)
print(len(reads[0]) > 100, reads[0] == reads[1])
"""


def test_pelvor_recording_and_job_content_read_as_the_twin():
    run = run_python(PELVOR_READS)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True True\n"
