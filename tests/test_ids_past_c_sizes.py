"""An object id is `len(<list>) + 1` in Python integers: a list whose `__len__` gives
sys.maxsize numbers the next object sys.maxsize + 1, past what a C size holds, and a
default name carries that number. Every struva creation method and every pelvor
creation interface is compared with its plain-Python twin (bench/struva_model_twin.py,
bench/pelvor_plain.py) on such lists; the case script runs in fresh interpreters (the
debug one too, when set up) and prints what plain Python prints."""
import inspect
import os
import subprocess
import sys
import textwrap

import pytest

from pelvor_hostile_calls import calls
from test_store_order_loads import _struva_run
from twins import bench_module

from kelmora.external import pelvor
from kelmora.external.struva import object as o
from kelmora.external.struva import struva

PELVOR = bench_module("pelvor_plain")
MODEL = bench_module("struva_model_twin")
TWIN_FILE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "bench", "struva_model_twin.py"))
DEBUG_PYTHON = os.environ.get("KELMORA_DEBUG_PYTHON")


class Huge(list):
    def __len__(self):
        return sys.maxsize


class HugeDict(dict):
    def __len__(self):
        return sys.maxsize


# ----- the case: a model list whose __len__ is sys.maxsize ---------------------------------

HUGE_LEN_CASE = """
import sys
from kelmora.external.struva.struva import Model
from kelmora.external.struva import object as o

class Huge(list):
    def __len__(self):
        return sys.maxsize

class HugeDict(dict):
    def __len__(self):
        return sys.maxsize

m = Model()
m._nodes = Huge()
n = m.create_node("n", 0, 0, 0)
print("node id", n.object_id)
m._beams = Huge()
n2 = m.create_node("n2", 1, 0, 0)
cs = m.create_circular_cross_section("c", o.Material(1, "C"), 1)
b = m.create_beam(n, n, cs)
print("beam", b.object_id, b.name)
m._layers = HugeDict()
l = m.create_layer()
print("layer", l.object_id, l.name)
m._planes = Huge([object()])
m._nodes = [n]
p = m.create_circular_plane(n, 2, 0.2, material=o.Material(1, "C"))
print("plane", p.object_id, p.name)
"""
# What plain Python prints (the twin in place of the module, below).
HUGE_LEN_PRINTS = """\
node id 9223372036854775808
beam 9223372036854775808 B9223372036854775808
layer 9223372036854775808 Layer9223372036854775808
plane 9223372036854775808 S9223372036854775808
"""
TWIN_IN_PLACE = f"""
import importlib.util, sys
import kelmora.external.struva
_spec = importlib.util.spec_from_file_location("struva_model_twin", {TWIN_FILE!r})
_twin = importlib.util.module_from_spec(_spec); _spec.loader.exec_module(_twin)
sys.modules["kelmora.external.struva.struva"] = kelmora.external.struva.struva = _twin
"""

INTERPRETERS = {"ours": sys.executable, "ours, debug interpreter": DEBUG_PYTHON, "plain": sys.executable}


@pytest.mark.parametrize("which", INTERPRETERS)
def test_the_next_id_after_a_list_of_sys_maxsize_is_a_python_int(which):
    if not INTERPRETERS[which]:
        pytest.skip("KELMORA_DEBUG_PYTHON names no debug interpreter")
    code = (TWIN_IN_PLACE if which == "plain" else "") + textwrap.dedent(HUGE_LEN_CASE)
    run = subprocess.run([INTERPRETERS[which], "-c", code], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == HUGE_LEN_PRINTS


# ----- every struva creation method ----------------------------------------------------------

class WithHugeLists:
    """A struva module whose models start with every object list (and the layer mapping) sized sys.maxsize."""

    def __init__(self, module):
        self.module = module

    def Model(self, **kwargs):
        m = self.module.Model(**kwargs)
        for key, value in vars(m).items():
            if type(value) is list:
                setattr(m, key, Huge(value))
            elif type(value) is dict:
                setattr(m, key, HugeDict(value))
        return m


def numbered(made, *attributes):
    """Each object made, by the key it was made under, with the attributes named."""
    return {f"{key} {i}": tuple(getattr(v, a, None) for a in attributes)
            for key, value in made.items() for i, v in enumerate(value if isinstance(value, list) else [value])}


@pytest.fixture(scope="module")
def huge_struva_runs():
    return _struva_run(WithHugeLists(struva)), _struva_run(WithHugeLists(MODEL))


def test_struva_creation_methods_number_past_sys_maxsize_as_python_does(huge_struva_runs):
    ours, twin = huge_struva_runs
    got = numbered(ours, "object_id", "name")
    assert got == numbered(twin, "object_id", "name")
    ids = {oid for oid, _ in got.values() if oid is not None}
    assert ids == {sys.maxsize + 1, 7}  # 7: the concrete material update's own id
    assert got["beam 2 0"] == (sys.maxsize + 1, f"B{sys.maxsize + 1}")


def test_struva_documents_with_ids_past_sys_maxsize_are_pythons(huge_struva_runs):
    ours, twin = (run["model"] for run in huge_struva_runs)
    assert ours._serialize() == twin._serialize()
    assert [f.getvalue() for f in ours.generate_xml_input()] == [f.getvalue() for f in twin.generate_xml_input()]


# ----- every pelvor creation interface -------------------------------------------------------

def pelvor_rows(module):
    """(label, row of pelvor_hostile_calls.calls, unnamed) for each call of an interface that keeps the
    objects it creates; once more unnamed, with `name` None, where a name is optional."""
    rows = []
    for row, (label, call, args, kwargs) in enumerate(calls(module)[1]):
        owner = getattr(call, "__self__", None)
        if owner is None or not hasattr(owner, "_objects"):
            continue
        rows.append((label, row, False))
        name = inspect.signature(call).parameters.get("name")
        if name is not None and name.default is None:  # named by the id when not given
            rows.append((f"{label} unnamed", row, True))
    return rows


PELVOR_ROWS = pelvor_rows(pelvor)


def pelvor_outcome(module, row, unnamed):
    model, table = calls(module)
    _, call, args, kwargs = table[row]
    bound = inspect.signature(call).bind(*args, **kwargs)
    if unnamed:
        bound.arguments["name"] = None
    call.__self__._objects = Huge(call.__self__._objects)
    try:
        made = call(*bound.args, **bound.kwargs)
        answer = (getattr(made, "id", None), getattr(made, "name", None))
    except Exception as exc:
        answer = (type(exc).__name__, str(exc))
    return answer, model._serialize()


def test_the_pelvor_rows_cover_every_interface_that_numbers_by_a_count():
    labels = {label.split(".")[0] for label, _, _ in PELVOR_ROWS}
    assert labels == {"nodes", "materials", "cross_sections", "lines", "references", "domains", "node_supports",
                      "line_supports", "load_cases", "load_combinations", "loads", "sections"}
    assert len([1 for label, _, unnamed in PELVOR_ROWS if unnamed]) == 6


@pytest.mark.parametrize("label, row, unnamed", PELVOR_ROWS, ids=[r[0] for r in PELVOR_ROWS])
def test_pelvor_interfaces_number_past_sys_maxsize_as_python_does(label, row, unnamed):
    ours, plain = pelvor_outcome(pelvor, row, unnamed), pelvor_outcome(PELVOR, row, unnamed)
    assert ours == plain
    if unnamed:
        assert ours[0] == (sys.maxsize + 1, str(sys.maxsize + 1))


# ----- reference counts on the way (run under the debug interpreter by leakcheck.py) ----------

def _struva_huge_ids():
    m = WithHugeLists(struva).Model()
    n = m.create_node("n", 0, 0, 0)
    cs = m.create_circular_cross_section("c", o.Material(1, "C"), 1)
    m.create_beam(n, n, cs)
    m.create_layer()
    m.create_circular_plane(n, 2, 0.2, material=o.Material(1, "C"))


def _pelvor_huge_ids():
    m = pelvor.Model()
    for interface in (m.load_cases, m.materials, m.sections, m.nodes):
        interface._objects = Huge()
    m.load_cases.create()
    m.materials.create_concrete_eurocode(e_x=1, nu_x=0.2, rho=2, f_ck=3, gamma_c=1.5, alpha_cc=1)
    m.sections.create((0, 0, 0), (1, 0, 0), (0, 0, 1))
    m.nodes.create(0, 0, 0)


LEAK_CASES = [_struva_huge_ids, _pelvor_huge_ids]


def test_leak_cases_run():
    for case in LEAK_CASES:
        case()
