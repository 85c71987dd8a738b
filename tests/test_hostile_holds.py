"""Hostile code against what the modules remember or walk: pelvor's member index while
__del__ methods run by the collector change the members mapping, the members, their
lines and the interfaces that built the index, and the struva document walk through
objects whose `_serialize` makes another object with no frame in between. Nothing is
read after it was freed, and a loop ends in RecursionError as the plain twin's does."""
import os
import subprocess
import sys

import pytest

from fresh import run_python
from twins import as_twin

# Searches of the member index while collections run __del__ methods that change what
# the index read (or the interfaces owning it, or the mapping itself); the script
# prints only the kinds of outcome, then "done".
INDEX_CHURN = """
import gc, random
from kelmora.external import pelvor as pv
random.seed(SEED)
m = pv.Model()
mat = m.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
cs = m.cross_sections.create_rectangular(0.3, 0.3, name="c")
nodes = [m.nodes.create(float(i), 0.0, 0.0) for i in range(8)]
lines = [m.lines.create(nodes[i], nodes[i + 1]) for i in range(7)]
mems = [line.define_as_beam(mat, cs) for line in lines]
members = m.lines._members
ifaces = [m.node_supports]
NS = type(m.node_supports)

class Key:
    def __hash__(self):
        return hash(random.choice(["_node1", "_line", "_node2"]))
    def __eq__(self, other):
        return random.random() < 0.2 and other in ("_node1", "_node2", "_line")

class Churn:
    keys = 0
    def __init__(self):
        self.cycle = self
    def __del__(self):
        act = random.randrange(9)
        try:
            if act == 0 and ifaces:
                ifaces.pop(random.randrange(len(ifaces)))
            elif act == 1:
                members[random.randrange(1000, 1050)] = random.choice(mems)
            elif act == 2 and len(members) > 3:
                members.pop(next(iter(members)))
            elif act == 3:
                random.choice(lines)._node1 = random.choice(nodes)
            elif act == 4:
                random.choice(mems)._line = random.choice(lines)
            elif act == 5 and ifaces:
                ifaces[0]._find_node_member(random.choice(nodes))
            elif act == 6:
                random.choice(mems).__dict__ = dict(random.choice(mems).__dict__)
            elif act == 7 and Churn.keys < 20:
                Churn.keys += 1
                random.choice(lines).__dict__[Key()] = 0
            elif act == 8:
                m.lines._members = random.choice([members, dict(members)])
        except Exception:
            pass

gc.set_threshold(3, 1, 1)
seen = set()
for _ in range(400):
    if not ifaces or random.random() < 0.05:
        made = object.__new__(NS)
        made.__dict__.update(m.node_supports.__dict__)
        ifaces.append(made)
    Churn()
    try:
        found = random.choice(ifaces)._find_node_member(random.choice(nodes))
        seen.add(type(found).__name__)
    except Exception as exc:
        seen.add(type(exc).__name__)
gc.set_threshold(700, 10, 10)
print(seen <= {"AttributeError", "IndexError", "Member", "ModelError", "RuntimeError"}, "done")
"""


def _run(python, code):
    return subprocess.run([python, "-c", code], capture_output=True, text=True, timeout=300)


@pytest.mark.parametrize("seed", [1, 2, 3])
def test_member_index_while_the_collector_changes_what_it_read(seed):
    run = run_python(INDEX_CHURN.replace("SEED", str(seed)))
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True done\n"


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
def test_member_index_churn_under_debug_interpreter():
    run = _run(os.environ["KELMORA_DEBUG_PYTHON"], INDEX_CHURN.replace("SEED", "4"))
    assert run.returncode == 0, run.stderr
    assert run.stdout == "True done\n"


# A key of a member's attribute mapping that shares `_line`'s hash: its comparison, at
# the k-th look-up, replaces the attribute mapping of the member or of its line, so that
# a mapping the index just read from is let go while the search still compares it.
REPLACED_MID_LOOKUP = """
from kelmora.external.pelvor import Model, Material
for k in range(1, 41):
    m = Model()
    mat = m.materials.add_from_catalog("C12/15", Material.DesignCode.EURO_CODE)
    cs = m.cross_sections.create_rectangular(0.1, 0.2)
    nodes = [m.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    member = m.lines.create(nodes[0], nodes[1]).define_as_beam(mat, cs)
    m.lines.create(nodes[2], nodes[3]).define_as_beam(mat, cs)
    replaced = member._line if "TARGET" == "line" else member
    calls = 0
    class Key(str):
        def __hash__(self):
            return hash("_line")
        def __eq__(self, other):
            global calls
            calls += 1
            if calls == k:
                replaced.__dict__ = dict(replaced.__dict__)
            return False
    member.__dict__ = {Key("_key"): 1, **member.__dict__}
    for _ in range(8):
        found = [m.node_supports._find_node_member(node) for node in nodes]
        assert found == [member, member, found[2], found[2]] and found[2] is not member
print("done")
"""


@pytest.mark.parametrize("python", ["this", "debug"])
@pytest.mark.parametrize("target", ["line", "member"])
def test_member_index_when_a_key_comparison_replaces_an_attribute_mapping(target, python):
    if python == "debug" and not os.environ.get("KELMORA_DEBUG_PYTHON"):
        pytest.skip("KELMORA_DEBUG_PYTHON names no debug interpreter")
    run = _run(os.environ["KELMORA_DEBUG_PYTHON"] if python == "debug" else sys.executable,
               REPLACED_MID_LOOKUP.replace("TARGET", target))
    assert run.returncode == 0, run.stderr
    assert run.stdout == "done\n"


# A document object whose `_serialize` is its own class: each form is another such
# object, with no frame in between, through the walk and then the encoder.
DOCUMENT_LOOP = """
from kelmora.external.struva import struva as s
class X:
    pass
X._serialize = X
m = s.Model()
m._mesh_setup = X()
try:
    m._serialize()
except RecursionError:
    print("RecursionError")
print("survived")
"""

TWIN = ("kelmora.external.struva.struva", "struva_model_twin")


@pytest.mark.parametrize("road", ["module", "plain twin"])
def test_document_loop_without_frames_ends_in_recursion_error(road):
    run = run_python((as_twin(*TWIN) if road == "plain twin" else "") + DOCUMENT_LOOP)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "RecursionError\nsurvived\n"


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
def test_document_loop_under_debug_interpreter():
    run = _run(os.environ["KELMORA_DEBUG_PYTHON"], DOCUMENT_LOOP)
    assert run.returncode == 0, run.stderr
    assert run.stdout == "RecursionError\nsurvived\n"


def _leak_member_index_churn():
    exec(compile(INDEX_CHURN.replace("SEED", "5").replace("range(400)", "range(60)"), "<churn>", "exec"), {})


LEAK_CASES = [_leak_member_index_churn]
