"""What the modules keep beyond a call never keeps alive what plain Python frees: a pelvor
model whose node supports were searched often enough for its members to be indexed is
freed by the collector once it is dropped, whatever leads from its parts back to it; an
enumeration deleted from its class and a replaced base64 that drivlo's job called are let
go; and the enumerations whose bodies annotate their members leave their class dicts as
the host's class statement does (`__annotate_func__`, no `__annotations__` until read)."""
import os
import subprocess
import textwrap

import pytest

from fresh import run_python
from twins import BENCH, as_twin

PELVOR = ("kelmora.external.pelvor", "pelvor_plain")

# Each way a model's parts can lead back to it: the search indexes the members after a few
# rounds, and the index names every member, line and end node.
BACK_REFERENCES = {
    "node attribute": "nodes[0].model = m",
    "member attribute": "member.model = m",
    "line interface attribute": "m.lines.model = m",
    "callback closing over the model": "nodes[3].on_change = lambda: m.nodes",
}

MODELS = """
import gc, weakref
from kelmora.external.pelvor import Model, Material

def build():
    m = Model()
    mat = m.materials.add_from_catalog("C12/15", Material.DesignCode.EURO_CODE)
    cs = m.cross_sections.create_rectangular(0.1, 0.2)
    nodes = [m.nodes.create(float(k), 0.0, 0.0) for k in range(4)]
    member = m.lines.create(nodes[0], nodes[1]).define_as_beam(mat, cs)
    m.lines.create(nodes[2], nodes[3]).define_as_beam(mat, cs)
    BACK
    for _ in range(6):
        for node in nodes:
            m.node_supports.create_relative_to_member(node)
    return weakref.ref(m)
"""

COUNTED = MODELS + """
refs = [build() for _ in range(50)]
gc.collect()
print("models alive after collection:", sum(r() is not None for r in refs), "of", len(refs))
"""


@pytest.mark.parametrize("road", ["ours", "plain twin"])
@pytest.mark.parametrize("back", list(BACK_REFERENCES))
def test_indexed_model_that_refers_back_is_freed(back, road):
    code = COUNTED.replace("BACK", BACK_REFERENCES[back])
    run = run_python((as_twin(*PELVOR) if road == "plain twin" else "") + code)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "models alive after collection: 0 of 50\n"


def test_index_still_answers_for_a_model_kept_alive():
    # Dropped models leave the index of a live one as it was; it still answers from what it read.
    run = run_python(MODELS.replace("BACK", "nodes[0].model = m") + """
keep = Model()
mat = keep.materials.add_from_catalog("C12/15", Material.DesignCode.EURO_CODE)
cs = keep.cross_sections.create_rectangular(0.1, 0.2)
ns = [keep.nodes.create(float(k), 0.0, 0.0) for k in range(6)]
beams = [keep.lines.create(ns[k], ns[k + 1]).define_as_beam(mat, cs) for k in (0, 2, 4)]
for _ in range(6):
    for n in ns:
        keep.node_supports.create_relative_to_member(n)
refs = [build() for _ in range(20)]
gc.collect()
found = [keep.node_supports._find_node_member(n) for n in ns]
print(sum(r() is not None for r in refs), [beams.index(f) for f in found])
beams[1]._line._node2 = ns[0]
try:
    keep.node_supports._find_node_member(ns[0])
except Exception as e:
    print(type(e).__name__, e)
print(beams.index(keep.node_supports._find_node_member(ns[2])))
""")
    assert run.returncode == 0, run.stderr
    assert run.stdout == textwrap.dedent("""\
        0 [0, 0, 1, 1, 2, 2]
        ModelError cannot create a nodal support on a node that is part of 2 or more members
        1
    """)


# Searches answered from the index read no member: unlike the searches before it is built (and after a
# change starts it anew), they make no list of the members' end nodes.
PEAKS = """
import tracemalloc
from kelmora.external.pelvor import Model, Material
m = Model()
mat = m.materials.add_from_catalog("C12/15", Material.DesignCode.EURO_CODE)
cs = m.cross_sections.create_rectangular(0.1, 0.2)
nodes = [m.nodes.create(float(k), 0.0, 0.0) for k in range(400)]
beams = [m.lines.create(nodes[k], nodes[k + 1]).define_as_beam(mat, cs) for k in range(0, 400, 2)]
search = m.node_supports._find_node_member
tracemalloc.start()

def peak():
    tracemalloc.reset_peak()
    base = tracemalloc.get_traced_memory()[0]
    assert search(nodes[0]) is beams[0]
    return tracemalloc.get_traced_memory()[1] - base

scans = [peak() for _ in range(4)]
indexed = [peak() for _ in range(4)][1:]
beams[1]._line = beams[2]._line
anew = peak()
print(min(scans) > 8 * 400, max(indexed) < 200, anew > 8 * 400)
"""


def test_searches_answered_from_the_index_read_no_member():
    run = run_python(PEAKS)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True True True\n"


# The total reference count of the debug interpreter over a loop of such models: flat.
FLAT = MODELS.replace("BACK", "nodes[0].model = m; member.model = m") + """
import sys
for _ in range(10):
    build()
gc.collect()
before = sys.gettotalrefcount()
for _ in range(60):
    build()
gc.collect()
print("grown", sys.gettotalrefcount() - before < 60)
"""


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
def test_indexed_models_leave_the_total_reference_count_flat():
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", FLAT], capture_output=True, text=True,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "grown True\n"


# Enumerations whose bodies annotate their members: nothing under __annotations__ in the class dict
# until it is read, then the host caches what __annotate__ gives under __annotations_cache__ (the
# plain twin's are the host's class statements of the same bodies).
CACHED = """
from kelmora.external.pelvor import Domain, CrossSection, Member
for E in (Domain.MeshType, CrossSection.Process, Member._Type):
    before = "__annotations__" in vars(E)
    annotations = E.__annotations__
    print(E.__qualname__, before, "__annotations__" in vars(E), "__annotations_cache__" in vars(E), list(annotations))
"""


@pytest.mark.parametrize("road", ["ours", "plain twin"])
def test_annotated_enumerations_cache_their_annotations_as_class_statements_do(road):
    run = run_python((as_twin(*PELVOR) if road == "plain twin" else "") + CACHED)
    assert run.returncode == 0, run.stderr
    assert run.stdout == textwrap.dedent("""\
        Domain.MeshType False False True ['ADAPTIVE', 'UNIFORM']
        CrossSection.Process False False True ['OTHER', 'ROLLED', 'WELDED', 'COLD_FORMED']
        Member._Type False False True ['BEAM', 'RIB']
    """)


# drivlo knows the standard encoder its job last called without holding it; a copy of base64 the
# module global named for a while (and what that copy's namespace holds) is freed once the global
# names another.
ENCODER_LET_GO = """
import gc, importlib.util, io, weakref
import base64
from kelmora.external import drivlo

class Payload:
    pass

found = importlib.util.spec_from_file_location("base64", base64.__file__)
copy = importlib.util.module_from_spec(found)
found.loader.exec_module(copy)
copy.payload = Payload()
alive = weakref.ref(copy.payload)
drivlo.base64 = copy
print(drivlo.DrivloAnalysis(io.BytesIO(b"abc"))._generate_job_content())
drivlo.base64 = base64
del copy
print(drivlo.DrivloAnalysis(io.BytesIO(b"abcd"))._generate_job_content())
gc.collect()
print("payload alive:", alive() is not None)
"""


@pytest.mark.parametrize("road", ["ours", "plain twin"])
def test_encoder_of_a_replaced_base64_is_let_go(road):
    prelude = as_twin("kelmora.external.drivlo", "drivlo_twin") if road == "plain twin" else ""
    run = run_python(prelude + ENCODER_LET_GO)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "_JobContent(body='YWJj')\n_JobContent(body='YWJjZA==')\npayload alive: False\n"


# Enumerations of ours deleted from their class: nothing of ours keeps them, not even what a call
# site read last through its class (LoadOption here).
ENUM_DELETED = """
import gc, weakref
import kelmora.external.struva.object as o
options = o.LoadGroup.LoadOption
group = o.LoadGroup(1, "LG1", options.PERMANENT, o.LoadGroup.RelationOption.TOGETHER)
print(group._serialize())
relations = weakref.ref(o.LoadGroup.RelationOption), weakref.ref(o.LoadGroup.LoadTypeOption)
del group, o.LoadGroup.RelationOption, o.LoadGroup.LoadTypeOption
gc.collect()
print("alive:", [r() is not None for r in relations])
"""


@pytest.mark.parametrize("road", ["ours", "plain twin"])
def test_deleted_enumeration_is_freed(road):
    prelude = as_twin("kelmora.external.struva.object", "plain", "plain_loads", "plain_structure") \
        if road == "plain twin" else ""
    run = run_python(prelude + ENUM_DELETED)
    assert run.returncode == 0, run.stderr
    assert run.stdout == textwrap.dedent("""\
        {'LoadGroup': {'object_id': 1, 'name': 'LG1', 'relation': None, 'load_option': 0, 'load_type': None}}
        alive: [False, False]
    """)


# A name one site of ours remembers, bound by the user to a class of theirs, used, then deleted
# from the module: later calls find it in the built-ins or nowhere, and the user's class is
# freed as plain Python frees it, whether or not what the site reads now can be remembered.
STALE_NAME = """
import builtins, gc, io, traceback, weakref
import MODULE as mod
SETUP
class Users(Exception):
    pass
alive = weakref.ref(Users)
mod.NAME = Users
try:
    USE
except Exception:
    pass
del mod.NAME, Users
AFTER
for _ in range(2):
    try:
        USE
        outcome = "returned"
    except Exception as e:
        outcome = f"{type(e).__name__}: {e}"
        if isinstance(e, NameError):  # raised in the def that reads the name
            outcome += " in " + traceback.extract_tb(e.__traceback__)[-1].name
gc.collect()
print(outcome, "| alive:", alive() is not None)
"""

STRUVA = ("kelmora.external.struva.struva", "struva_model_twin")
PELVOR_MODEL = "m = mod.Model()\nline = m.lines.create(m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0))"
STRUVA_JOB = "job = mod.StruvaAnalysis.__new__(mod.StruvaAnalysis)\njob.input_file = job.xml_def_file = job.struva_model = object()"
STALE_SITES = {
    # a path of module globals (raised when a node is part of no member)
    "pelvor ModelError": (PELVOR, "ModelError", PELVOR_MODEL + "\nlone = m.nodes.create(5.0, 0.0, 0.0)",
                          "m.node_supports.create_relative_to_member(lone)"),
    # the class of an isinstance test
    "pelvor _ReferenceVector": (PELVOR, "_ReferenceVector", PELVOR_MODEL, "m.lines._set_reference(line, 1.5)"),
    # a module global read by name
    "struva ExecutionError": (STRUVA, "ExecutionError", STRUVA_JOB,
                              "job._handle_execution_error('Struva execution error: exit status 4')"),
    # the class of an isinstance test, and the test itself
    "struva File": (STRUVA, "File", STRUVA_JOB, "job._write_job_content(io.StringIO())"),
    "struva isinstance": (STRUVA, "isinstance", STRUVA_JOB, "job._write_job_content(io.StringIO())"),
}


# Names the built-ins also bind: each is tried once found there, once found nowhere.
IN_BUILTINS = {"ModelError", "_ReferenceVector", "ExecutionError"}
STALE_CASES = [(site, after) for site, (_, name, _, _) in STALE_SITES.items()
               for after in (["nowhere", "built-ins"] if name in IN_BUILTINS else ["as it stands"])]


@pytest.mark.parametrize("site, after", STALE_CASES)
def test_name_a_site_remembered_is_let_go_once_deleted(site, after):
    spec, name, setup, use = STALE_SITES[site]
    code = (STALE_NAME.replace("MODULE", spec[0]).replace("NAME", name).replace("SETUP", setup).replace("USE", use)
            .replace("AFTER", f"builtins.{name} = LookupError" if after == "built-ins" else ""))
    # The plain text reads the names from its own module: the twin is the module the script changes.
    twin_code = f"import sys\nsys.path.insert(0, {str(BENCH)!r})\n" + code.replace(spec[0], spec[1])
    ours, twin = run_python(code), run_python(twin_code)
    assert ours.returncode == 0 and twin.returncode == 0, ours.stderr + twin.stderr
    assert twin.stdout.endswith("| alive: False\n")
    assert ours.stdout == twin.stdout
