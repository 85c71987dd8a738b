"""A module global patched for a while (as unittest.mock.patch.object does in a test suite), used by
our code, then restored or left patched until the interpreter ends: nothing the modules remember of
what they read keeps the patched-in object alive. Plain Python frees it once the binding lets go
of it, and runs its finalizer at exit when the binding never did; so do the modules."""
import os
import subprocess
import textwrap

import pytest

from fresh import run_python
from twins import BENCH

# The module's name and the twin that stands for it in plain Python.
PELVOR = ("kelmora.external.pelvor", "pelvor_plain")
DRIVLO = ("kelmora.external.drivlo", "drivlo_twin")
STRUVA = ("kelmora.external.struva.struva", "struva_model_twin")
OBJECT = ("kelmora.external.struva.object", None)

PELVOR_MODEL = """
m = mod.Model()
line = m.lines.create(m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0))
lone = m.nodes.create(5.0, 0.0, 0.0)
"""
STRUVA_JOB = """
job = mod.StruvaAnalysis.__new__(mod.StruvaAnalysis)
job.input_file = job.xml_def_file = job.struva_model = object()
"""
DRIVLO_JOB = "job = mod.DrivloAnalysis.__new__(mod.DrivloAnalysis)\n"
# A class with CDef.ABSOLUTE, as the path HingeOnPlane.CDef.ABSOLUTE is read through it.
HINGE = "Hinge = mod.HingeOnPlane\n"

# Each site that remembers a read: the module, the global patched, what the patch puts there
# (built from `Payload`, the object whose life is watched), what sets up a use and the use itself.
SITES = {
    "pelvor ModelError (a module global)": (
        PELVOR, "ModelError", "type('Patched', (Exception,), {'payload': Payload()})", PELVOR_MODEL,
        "m.node_supports.create_relative_to_member(lone)"),
    "pelvor _ReferenceVector (an isinstance test's class)": (
        PELVOR, "_ReferenceVector", "type('Patched', (), {'payload': Payload()})", PELVOR_MODEL,
        "m.lines._set_reference(line, 1.5)"),
    "drivlo ExecutionError (a module global)": (
        DRIVLO, "ExecutionError", "type('Patched', (Exception,), {'payload': Payload()})", DRIVLO_JOB,
        "job._handle_execution_error('DRIVLO analysis error')"),
    "struva ExecutionError (a module global)": (
        STRUVA, "ExecutionError", "type('Patched', (Exception,), {'payload': Payload()})", STRUVA_JOB,
        "job._handle_execution_error('Struva execution error: exit status 4')"),
    "struva File (the road's isinstance class)": (
        STRUVA, "File", "type('Patched', (), {'payload': Payload()})", STRUVA_JOB,
        "job._write_job_content(io.StringIO())"),
    "struva isinstance (the road's test)": (
        STRUVA, "isinstance", "(lambda payload: lambda obj, cls: payload is None)(Payload())", STRUVA_JOB,
        "job._write_job_content(io.StringIO())"),
    "object HingeOnPlane (a path through a class)": (
        OBJECT, "HingeOnPlane",
        "type('Patched', (), {'CDef': type('CDef', (), {'ABSOLUTE': Payload()})})", HINGE,
        "Hinge(1, 'h', object())"),
    "object tuple (an isinstance test's class)": (
        OBJECT, "tuple", "type('Patched', (), {'payload': Payload()})", "",
        "mod.HingeOnPlane(1, 'h', object())"),
}


def script(site, road, body):
    """The script for `site`, importing the module (road "ours") or its twin as `mod`."""
    (module, twin), name, patched, setup, use = SITES[site]
    target = module if road == "ours" else twin
    return textwrap.dedent(f"""\
        import gc, io, os, sys, weakref
        from unittest import mock
        sys.path.insert(0, {str(BENCH)!r})
        import {target} as mod

        class Payload:
            def __del__(self, write=os.write):
                write(1, b"payload finalized\\n")

        def use():
            try:
                {use}
            except Exception as e:
                return type(e).__name__
            return "returned"
        """) + textwrap.dedent(setup) + textwrap.dedent(body).replace("NAME", name).replace("PATCHED", patched)


def roads(site):
    return ["ours", "plain twin"] if SITES[site][0][1] else ["ours"]


# ----- the case: the patch ends, the patched-in object is freed ---------------------------------

CASE_TEXT = textwrap.dedent("""\
    import gc, io, sys, weakref
    from unittest import mock
    sys.path.insert(0, BENCH)
    import PELVOR as pelvor
    import DRIVLO as drivlo
    import STRUVA as struva


    class Payload:
        pass


    def pelvor_model_error():
        m = pelvor.Model()
        m.lines.create(m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0))
        lone = m.nodes.create(5.0, 0.0, 0.0)

        class PatchedError(Exception):
            payload = Payload()
        ref = weakref.ref(PatchedError.payload)
        with mock.patch.object(pelvor, "ModelError", PatchedError):
            try:
                m.node_supports.create_relative_to_member(lone)
            except PatchedError as e:
                print("pelvor raised", type(e).__name__)
        return ref


    def execution_error(label, module, analysis, message):
        job = analysis.__new__(analysis)
        with mock.patch.object(module, "ExecutionError") as patched:
            patched.payload = Payload()
            ref = weakref.ref(patched.payload)
            try:
                job._handle_execution_error(message)
            except BaseException as e:
                print(label, "raised", type(e).__name__)
        return ref


    refs = {
        "pelvor ModelError": pelvor_model_error(),
        "drivlo ExecutionError": execution_error("drivlo", drivlo, drivlo.DrivloAnalysis, "Drivlo execution error"),
        "struva ExecutionError": execution_error("struva", struva, struva.StruvaAnalysis,
                                                 "Struva execution error: exit status 4"),
    }
    gc.collect()
    for name, ref in refs.items():
        print(name, "patched object alive after the patch ended:", ref() is not None)
""")


def test_patched_global_is_freed_once_the_patch_ends():
    ours = run_python(CASE_TEXT.replace("BENCH", repr(str(BENCH))).replace("PELVOR", PELVOR[0])
                      .replace("DRIVLO", DRIVLO[0]).replace("STRUVA", STRUVA[0]))
    twin = run_python(CASE_TEXT.replace("BENCH", repr(str(BENCH))).replace("PELVOR", PELVOR[1])
                      .replace("DRIVLO", DRIVLO[1]).replace("STRUVA", STRUVA[1]))
    assert ours.returncode == 0 and twin.returncode == 0, ours.stderr + twin.stderr
    assert ours.stdout == twin.stdout == textwrap.dedent("""\
        pelvor raised PatchedError
        struva raised TypeError
        pelvor ModelError patched object alive after the patch ended: False
        drivlo ExecutionError patched object alive after the patch ended: False
        struva ExecutionError patched object alive after the patch ended: False
    """)


# ----- each site: the patch restored, or left in place until the interpreter ends ---------------

RESTORED = """
print("first use:", use())
with mock.patch.object(mod, "NAME", PATCHED):
    print("patched use:", use())
gc.collect()
print("collected")
print("after:", use())
"""

LEFT_PATCHED = """
print("first use:", use())
mock.patch.object(mod, "NAME", PATCHED).start()
print("patched use:", use())
print("end of script")
"""


# The patch ended (the patched-in classes freed by the collector: a class refers to itself), or left
# in place: the finalizer runs once, right after the line named, as the plain twin's does.
ENDINGS = {"restored": (RESTORED, "patched use"), "left patched until exit": (LEFT_PATCHED, "end of script")}


@pytest.mark.parametrize("ending", list(ENDINGS))
@pytest.mark.parametrize("site", list(SITES))
def test_finalizer_of_a_patched_global_runs_as_plain_pythons_does(site, ending):
    body, finalized_after = ENDINGS[ending]
    runs = {road: run_python(script(site, road, body)) for road in roads(site)}
    for road, run in runs.items():
        assert run.returncode == 0, (road, run.stderr)
        lines = run.stdout.splitlines()
        assert lines.count("payload finalized") == 1, (road, lines)
        assert lines[lines.index("payload finalized") - 1].startswith(finalized_after), (road, lines)
    if "plain twin" in runs:
        assert runs["ours"].stdout == runs["plain twin"].stdout


# A class attribute of each of the module's classes, put in place after the module is used and left
# until the interpreter ends (a patch never stopped): every one is finalized at exit, as the plain
# classes' are once the host clears the module.
CLASS_ATTRIBUTES_LEFT = """
import os, sys
sys.path.insert(0, BENCH)
import MOD as mod
USE
class Payload:
    def __init__(self, name):
        self.name = name
    def __del__(self, write=os.write):
        write(1, b"finalized " + self.name.encode() + b"\\n")
names = sorted(n for n, v in vars(mod).items() if isinstance(v, type) and v.__module__ == mod.__name__)
for n in names:
    setattr(getattr(mod, n), "patched_payload", Payload(n))
print("classes", len(names))
"""
USES = {
    PELVOR: PELVOR_MODEL + "line.define_as_beam(m.materials.add_from_catalog('C12/15', "
            "mod.Material.DesignCode.EURO_CODE), m.cross_sections.create_rectangular(0.1, 0.2))\n"
            "m.node_supports.create_relative_to_member(line._node1)\n",
    STRUVA: "m = mod.Model()\nm.create_node('N1', 0.0, 0.0, 0.0)\nm._serialize()\n",
    DRIVLO: "import io\nmod.DrivloAnalysis(io.BytesIO(b'x'))._generate_job_content()\n",
    OBJECT: HINGE + "Hinge(1, 'h', object())\n",
}


@pytest.mark.parametrize("module", list(USES), ids=lambda m: m[0])
def test_class_attributes_left_until_exit_are_finalized(module):
    runs = {}
    for road in ["ours", "plain twin"] if module[1] else ["ours"]:
        target = module[0] if road == "ours" else module[1]
        code = CLASS_ATTRIBUTES_LEFT.replace("BENCH", repr(str(BENCH))).replace("MOD", target)
        runs[road] = run = run_python(code.replace("USE", textwrap.dedent(USES[module])))
        assert run.returncode == 0, (road, run.stderr)
        lines = run.stdout.splitlines()
        count = int(lines[0].split()[1])
        assert count > 0 and sorted(lines[1:]) == sorted(set(lines[1:])) and len(lines) == count + 1, (road, lines)
    if "plain twin" in runs:
        assert sorted(runs["ours"].stdout.splitlines()) == sorted(runs["plain twin"].stdout.splitlines())


# pelvor used by finalizers that run at the interpreter's end, after the classes its short cuts kept
# were let go and while the host clears the module: each use answers or raises, none crashes.
USED_AT_EXIT = """
import os, sys
import kelmora.external.pelvor as mod
m = mod.Model()
a, b = m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0)
line = m.lines.create(a, b)
line.define_as_beam(m.materials.add_from_catalog("C12/15", mod.Material.DesignCode.EURO_CODE),
                    m.cross_sections.create_rectangular(0.1, 0.2))
Point3D, CircleArc = mod._Point3D, mod.CircleArc

class Items:
    def __getitem__(self, i):
        return float(i)

class User:
    def __init__(self, where):
        self.where = where
    def __del__(self, write=os.write, m=m, a=a, b=b, Point3D=Point3D, CircleArc=CircleArc, Exception=Exception):
        for use in (lambda: m.nodes.create(2.0, 0.0, 0.0), lambda: m.lines.create(a, b),
                    lambda: m.lines.create(a, b, CircleArc((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 1.0)),
                    lambda: m.node_supports.create_relative_to_member(a), lambda: Point3D.from_tuple(Items())):
            try:
                use()
                answer = "answered"
            except Exception as e:
                answer = "raised"
            write(1, (self.where + " " + answer + "\\n").encode())

mod.user = User("module attribute")
mod.Node.user = User("class attribute")
mod.CircleArc.user = User("arc class attribute")
kept = User("main global")
print("end of script")
"""


def test_pelvor_used_by_finalizers_at_exit_after_its_classes_were_let_go():
    run = run_python(USED_AT_EXIT)
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "end of script"
    for where in ["module attribute", "class attribute", "arc class attribute", "main global"]:
        assert sum(line.startswith(where + " ") for line in lines) == 5, lines


# A finalizer collected at exit, before the host clears the module, whose use of pelvor rebinds the
# class a statement already read (in an id read, in a point's item read): the statement goes on with
# the class it read, as the plain text's does.
REBOUND_BY_A_FINALIZER = """
import os, sys
sys.path.insert(0, BENCH)
import MOD as mod
m = mod.Model()
a, b = m.nodes.create(0.0, 0.0, 0.0), m.nodes.create(1.0, 0.0, 0.0)

class Other:
    def __init__(self, *args):
        pass
    @classmethod
    def from_tuple(cls, items):
        return cls()
    def _serialize(self):
        return "other"
    serialize = _serialize

class Rebinding:  # a start node whose id rebinds CircleArc, read after the default arc's class
    def __init__(self, node):
        self.node = node
    @property
    def id(self):
        mod.CircleArc = Other
        return self.node.id

class Items:  # a centre whose first item rebinds _Point3D, read after from_tuple's class
    def __getitem__(self, i):
        if i == 0:
            mod._Point3D = Other
        return float(i)

def last_arc(m=m):
    return repr(m._serialize()["Lines"]["Functions"][-1][1]["GeomData"]["CircleArc"])

class Finalized:
    def __del__(self, write=os.write, m=m, a=a, b=b, mod=mod, last_arc=last_arc, Rebinding=Rebinding, Items=Items):
        arc_class, point_class = mod.CircleArc, mod._Point3D
        m.lines.create(Rebinding(a), b)
        mod.CircleArc = arc_class
        write(1, ("default arc: " + last_arc() + "\\n").encode())
        arc = arc_class((0.0, 0.0, 0.0), (0.0, 0.0, 1.0), 1.0)
        arc.center = Items()
        m.lines.create(a, b, arc)
        mod._Point3D = point_class
        write(1, ("given arc: " + last_arc() + "\\n").encode())

cycle = [Finalized()]
cycle.append(cycle)
print("end of script")
"""


def test_a_class_rebound_by_a_finalizer_at_exit_is_not_seen_by_a_statement_that_read_it():
    runs = [run_python(REBOUND_BY_A_FINALIZER.replace("BENCH", repr(str(BENCH))).replace("MOD", target))
            for target in PELVOR]
    for run in runs:
        assert run.returncode == 0, run.stderr
    assert runs[0].stdout == runs[1].stdout
    # the default arc made by the class read before the ids; the centre by the class from_tuple was read
    # on (the normal vector's point is read after the rebinding: the other class's)
    assert runs[0].stdout.splitlines()[1:] == [
        "default arc: {'Center': {'x': 0.0, 'y': 0.0, 'z': 0.0}, 'NormalVector': {'x': 0.0, 'y': 0.0, 'z': 0.0}, "
        "'Alfa': 0.0}",
        "given arc: {'Center': {'x': 0.0, 'y': 1.0, 'z': 2.0}, 'NormalVector': 'other', 'Alfa': 1.0}"]


FLAT = """
def patch_and_restore():
    with mock.patch.object(mod, "NAME", PATCHED):
        use()

def settled():
    gc.collect()
    sys._clear_internal_caches()  # the host's attribute cache keeps the names it was asked for
    return sys.gettotalrefcount()

for _ in range(3):
    patch_and_restore()
use()  # the module's own value read again
before = settled()
for _ in range(30):
    patch_and_restore()
print("grown by", settled() - before)
"""


@pytest.mark.skipif(not os.environ.get("KELMORA_DEBUG_PYTHON"), reason="KELMORA_DEBUG_PYTHON names no debug interpreter")
@pytest.mark.parametrize("site", list(SITES))
def test_patching_and_restoring_leaves_the_total_reference_count_flat(site):
    run = subprocess.run([os.environ["KELMORA_DEBUG_PYTHON"], "-c", script(site, "ours", FLAT)],
                         capture_output=True, text=True, timeout=300)
    assert run.returncode == 0, run.stderr
    # (a patched object kept by a site would hold dozens: a class, its dict, its MRO)
    grown = int(run.stdout.split("grown by")[1])
    assert grown < 10, run.stdout
