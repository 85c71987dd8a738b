"""The bodies read their own object's attributes in the order, and only under the
tests, of the plain twins of bench/: every read of the object (each through a
class whose __getattribute__ logs it) while the object module's classes are
constructed and written, while the struva Model creates every kind of object and
writes its document, and while a pelvor model is recorded and its job content
made. Where a twin's writer reads an optional key's value a second time after
testing it (`if self.x is not None: out[k] = self.x`), and where it reads the
class's own enumeration once per member, the repeated read is not compared:
the twins differ among themselves in that, and the modules read it once."""
import inspect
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


# ----- where the bodies read the module globals they construct ------------------------------------
#
# A global read is not seen as an attribute read is; where it falls among the other reads is found by
# rebinding the global at each of them in turn: the class the call constructs is the rebound one
# exactly when the rebinding came before the body read the name. The reads traced are the model's
# attribute reads and the truth tests of the name and of the lists that the text tests for truth.

class Made:
    def __init__(self, tag):
        self.tag = tag


def made_by(tag):
    return lambda *args, **kwargs: Made(tag)


class Trace:
    """The reads of one call; at read number `swap_at` the module global `cls` is rebound."""

    def __init__(self, module, cls, swap_at=None):
        self.module, self.cls, self.swap_at = module, cls, swap_at
        self.events, self.on = [], False

    def event(self, what):
        if self.on:
            self.events.append(what)
            if len(self.events) - 1 == self.swap_at:
                setattr(self.module, self.cls, made_by("late"))


class Name(str):
    """A name whose truth test is traced."""
    trace = None

    def __bool__(self):
        Name.trace.event("bool(name)")
        return len(self) > 0


class Given(list):
    """A list argument whose truth test is traced."""

    def __init__(self, param, items, trace):
        super().__init__(items)
        self.param, self.trace = param, trace

    def __bool__(self):
        self.trace.event(f"bool({self.param})")
        return len(self) > 0


def traced_model(model_class, trace):
    def __getattribute__(self, attr):
        trace.event(attr)
        return object.__getattribute__(self, attr)
    return type("Model", (model_class,), {"__getattribute__": __getattribute__})


def extras(model):
    """The model objects that model_world.populate does not make."""
    return {
        "layer": model.create_layer("L"),
        "ortho": model.create_orthotropy("O", model_world.MATERIAL, 0.2),
        "span": model.create_arbitrary_profile_span(1.0, o.ArbitraryProfileSpan.TypeOfCss.PRISMATIC,
                                                    model.cross_sections[0], model.cross_sections[0],
                                                    o.ArbitraryProfileSpan.Alignment.DEFAULT),
        "polygon": model.create_general_cross_section_element("P", o.GeneralCrossSectionElement.Type.POLYGON,
                                                              [(0, 0), (1, 0), (1, 1)], material=model_world.MATERIAL),
    }


MAT = model_world.MATERIAL
# method: (class constructed, keyword arguments from the model's objects `w`, the name `n` and the trace `t`)
STRUVA_CALLS = {
    "create_layer": ("Layer", lambda w, n, t: dict(name=n, comment="c")),
    "update_concrete_material": ("Concrete", lambda w, n, t: dict(object_id=3, name=n, part=o.Concrete.ECPart.GENERAL)),
    "create_nonlinear_function": ("NonLinearFunction", lambda w, n, t: dict(
        name=n, function_type=None, positive_end=None, negative_end=None, impulse=[])),
    "create_subsoil": ("Subsoil", lambda w, n, t: dict(name=n, stiffness=1.0, nonlinear_function=w["fn"])),
    "create_orthotropy": ("Orthotropy", lambda w, n, t: dict(name=n, material=MAT, thickness=0.2)),
    "create_selection": ("Selection", lambda w, n, t: dict(name=n, objects=[w["n1"], w["b"]])),
    "create_arbitrary_profile_span": ("ArbitraryProfileSpan", lambda w, n, t: dict(
        length=1.0, type_of_css=None, cross_section_start=w["cs"], cross_section_end=w["cs"], alignment=None)),
    "create_rectangular_cross_section": ("RectangularCrossSection", lambda w, n, t: dict(
        name=n, material=MAT, width=0.2, height=0.3)),
    "create_circular_cross_section": ("CircularCrossSection", lambda w, n, t: dict(name=n, material=MAT, diameter=1)),
    "create_circular_hollow_cross_section": ("CircularHollowCrossSection", lambda w, n, t: dict(
        name=n, material=MAT, diameter=1, thickness=0.1)),
    "create_circular_composed_cross_section": ("CircularComposedCrossSection", lambda w, n, t: dict(
        name=n, material=MAT, material_2=MAT, diameter=1, thickness=0.1)),
    "create_numerical_cross_section": ("NumericalCrossSection", lambda w, n, t: dict(name=n, material=MAT, A=1.0)),
    "create_library_cross_section": ("LibraryCrossSection", lambda w, n, t: dict(
        section=None, profile="IPE200", material=MAT, name=n)),
    "create_general_cross_section_element": ("GeneralCrossSectionElement", lambda w, n, t: dict(
        name=n, element_type=None, points=[], material=MAT)),
    "create_general_cross_section": ("GeneralCrossSection", lambda w, n, t: dict(elements=[w["polygon"]], name=n)),
    "create_node": ("Node", lambda w, n, t: dict(name=n, x=0, y=1, z=2)),
    "create_beam": ("Beam", lambda w, n, t: dict(
        begin_node=w["n1"], end_node=w["n2"], cross_section=w["cs"], name=n, layer=w["layer"])),
    "create_cross_link": ("CrossLink", lambda w, n, t: dict(beam_1=w["b"], beam_2=w["b"], name=n)),
    "create_arbitrary_profile": ("ArbitraryProfile", lambda w, n, t: dict(
        name=n, beam=w["b"], c_def=None, cross_section=w["cs"], spans=[w["span"]])),
    "create_hinge_on_beam": ("HingeOnBeam", lambda w, n, t: dict(beam=w["b"], position=None, name=n)),
    "create_section_on_beam": ("SectionOnBeam", lambda w, n, t: dict(
        name=n, beam=w["b"], c_def=None, position_x=0.5, origin=None, repeat=1, delta_x=0)),
    "create_section_on_plane": ("SectionOnPlane", lambda w, n, t: dict(point_1=(0, 0, 0), point_2=(1, 0, 0), name=n)),
    "create_rigid_arm": ("RigidArm", lambda w, n, t: dict(
        name=n, master_node=w["n1"], slave_node=w["n2"], hinge_on_master=True, hinge_on_slave=False)),
    "create_plane": ("Plane", lambda w, n, t: dict(
        corner_nodes=[w["n1"], w["n2"], w["n3"]], thickness=0.2, material=MAT, name=n, layer=w["layer"],
        internal_nodes=Given("internal_nodes", [w["n4"]], t), orthotropy=w["ortho"])),
    "create_circular_plane": ("Plane", lambda w, n, t: dict(
        center_node=w["n1"], diameter=2.0, thickness=0.2, material=MAT, name=n,
        internal_nodes=Given("internal_nodes", [], t))),
    "create_open_slab": ("OpenSlab", lambda w, n, t: dict(name=n, plane=w["p"], corner_nodes=[w["n1"], w["n2"]])),
    "create_internal_edge": ("InternalEdge", lambda w, n, t: dict(plane=w["p"], node_1=w["n1"], node_2=w["n2"], name=n)),
    "create_integration_strip": ("IntegrationStrip", lambda w, n, t: dict(
        plane=w["p"], point_1=(0, 0, 0), point_2=(1, 0, 0), width=0.5)),
    "create_averaging_strip": ("AveragingStrip", lambda w, n, t: dict(
        plane=w["p"], strip_type=None, point_1=(0, 0, 0), width=1, length=2, angle=0, direction=None, name=n)),
    "create_result_class": ("ResultClass", lambda w, n, t: dict(
        name=n, combinations=Given("combinations", [w["combo"]], t),
        nonlinear_combinations=Given("nonlinear_combinations", [], t))),
    "create_free_surface_load": ("FreeSurfaceLoad", lambda w, n, t: dict(
        name=n, load_case=w["lc"], direction=None, q1=1.0, selection=Given("selection", [w["p"]], t))),
}


def _spec_call(spec):
    def arguments(w, n, t):
        world = model_world.World.__new__(model_world.World)
        world.own = w
        return {**spec.arguments(world), "name": n}
    return spec.cls, arguments


for _method, _spec in LOAD_SPECS.items():
    STRUVA_CALLS.setdefault(_method, _spec_call(_spec))


def test_the_global_read_table_covers_every_creation_method():
    assert sorted(STRUVA_CALLS) == sorted(n for n in vars(s.Model) if n.startswith("create_")
                                          or n == "update_concrete_material")


@pytest.fixture(scope="module")
def twin_globals():
    return own_copy("struva_model_twin.py", "struva_model_twin_globals")


def traced_call(module, method, name, swap_at=None):
    cls, arguments = STRUVA_CALLS[method]
    trace = Name.trace = Trace(module, cls, swap_at)
    model = traced_model(module.Model, trace)()
    own = {**model_world.populate(model), **extras(model)}
    kwargs = arguments(own, Name(name), trace)
    if "name" not in inspect.signature(getattr(module.Model, method)).parameters:
        kwargs.pop("name", None)
    call = getattr(model, method)
    saved = getattr(module, cls)
    setattr(module, cls, made_by("early"))
    trace.on = True
    try:
        made = call(**kwargs)
    finally:
        trace.on = False
        setattr(module, cls, saved)
    return trace.events, made.tag


def global_read_trace(module, method, name):
    """The traced reads of one call with the constructed class's global read in its place."""
    events, tag = traced_call(module, method, name)
    assert tag == "early"
    tags = [traced_call(module, method, name, k)[1] for k in range(len(events))]
    read_at = tags.count("late")
    assert tags == ["late"] * read_at + ["early"] * (len(events) - read_at)
    return events[:read_at] + ["<" + STRUVA_CALLS[method][0] + ">"] + events[read_at:]


@pytest.mark.parametrize("name", ["given", ""])
@pytest.mark.parametrize("method", sorted(STRUVA_CALLS))
def test_model_creation_reads_its_class_where_the_twin_does(method, name, twin_globals):
    ours = global_read_trace(s, method, name)
    assert ours == global_read_trace(twin_globals, method, name)
    assert f"<{STRUVA_CALLS[method][0]}>" in ours


class FalseName(str):
    def __bool__(self):
        raise LookupError("the name's truth")


@pytest.mark.parametrize("method", sorted(STRUVA_CALLS))
def test_a_missing_class_and_a_failing_name_fail_as_the_twin(method, twin_globals):
    # the class is read before the name's truth: NameError, though the name would fail as well
    outcome = []
    for module in (s, twin_globals):
        cls, arguments = STRUVA_CALLS[method]
        model = module.Model()
        own = {**model_world.populate(model), **extras(model)}
        kwargs = arguments(own, FalseName("x"), Trace(module, cls))
        if "name" not in inspect.signature(getattr(module.Model, method)).parameters:
            kwargs.pop("name", None)
        saved = getattr(module, cls)
        delattr(module, cls)
        try:
            getattr(model, method)(**kwargs)
            outcome.append("made")
        except (NameError, LookupError) as e:
            outcome.append(f"{type(e).__name__}: {e}")
        finally:
            setattr(module, cls, saved)
    assert outcome[0] == outcome[1]
    # create_layer alone settles the name (and tests it in the layer mapping) before the class call
    assert outcome[0] == ("LookupError: the name's truth" if method == "create_layer" else
                          f"NameError: name '{STRUVA_CALLS[method][0]}' is not defined")


class Unread:
    """An item whose attribute `attr` fails to read."""
    def __init__(self, attr):
        self.attr = attr

    def __getattr__(self, name):
        if name == self.attr:
            raise LookupError("unread " + name)
        raise AttributeError(name)


DELETED = object()
# A comprehension whose test reads a module global's member for each item, after the item's own
# attribute: [e for e in elements if e._element_type == GeneralCrossSectionElement.Type.POLYGON],
# [c for c in self._concrete_materials if c.ec_part == Concrete.ECPart.GENERAL]. Each row: the model
# list walked, the item's attribute, the global (deleted, or bound to an object without the member),
# the call, and what it gives when no item is there to read the global for.
MEMBER_READ_PER_ITEM = {
    "polygon elements": ("_general_cross_section_elements", "_element_type", "GeneralCrossSectionElement", DELETED,
                         lambda model, items: model.create_general_cross_section(items),
                         "ValueError: GeneralCrossSection should contain (only) one element of type POLYGON"),
    "concrete parts": ("_concrete_materials", "ec_part", "Concrete", object(), lambda model, items: model._serialize(),
                       "written"),
}


@pytest.mark.parametrize("with_item", [False, True], ids=["no items", "item's attribute unread"])
@pytest.mark.parametrize("row", list(MEMBER_READ_PER_ITEM))
def test_a_global_member_is_read_for_each_item_after_its_attribute(row, with_item, twin_globals):
    attr_list, attr, name, bound, call, without_items = MEMBER_READ_PER_ITEM[row]
    items = [Unread(attr)] if with_item else []
    outcome = []
    for module in (s, twin_globals):
        model = module.Model()
        setattr(model, attr_list, items)
        saved = getattr(module, name)
        if bound is DELETED:
            delattr(module, name)
        else:
            setattr(module, name, bound)
        try:
            call(model, items)
            outcome.append("written")
        except Exception as e:
            outcome.append(f"{type(e).__name__}: {e}")
        finally:
            setattr(module, name, saved)
    assert outcome[0] == outcome[1]
    assert outcome[0] == (f"LookupError: unread {attr}" if with_item else without_items)



# The pelvor creation methods, in a fresh interpreter (rebinding the module's classes leaves its
# in-place roads): where each reads its handle class among the interface's attribute reads and the
# truth test of the name; and which error comes out when the class is missing and the name fails.
PELVOR_CALLS = {
    # label: (interface, method, handle class, arguments from the module `m`, the objects `w`, the name `n`)
    "references.create_point": ("references", "create_point", "_ReferencePoint", "(1.0, 2.0, 3.0), {}"),
    "references.create_vector": ("references", "create_vector", "_ReferenceVector", "((0, 0, 0), (0, 0, 1)), {}"),
    "references.create_axis": ("references", "create_axis", "_ReferenceAxis", "((0, 0, 0), (1, 0, 0)), {}"),
    "references.create_plane": ("references", "create_plane", "_ReferencePlane",
                                "((0, 0, 0), (1, 0, 0), (0, 1, 0)), {}"),
    "references.create_angle": ("references", "create_angle", "_ReferenceAngle", "(0.5,), {}"),
    "materials.create_concrete_eurocode": ("materials", "create_concrete_eurocode", "Material",
                                           "(), dict(e_x=1, nu_x=0.2, rho=1, f_ck=1, gamma_c=1.5, alpha_cc=1, name=n)"),
    "materials.add_from_catalog": ("materials", "add_from_catalog", "Material",
                                   "(n, m.Material.DesignCode.EURO_CODE), {}"),
    "nodes.create": ("nodes", "create", "Node", "(0, 1, 2), {}"),
    "cross_sections.create_circular": ("cross_sections", "create_circular", "CrossSection", "(0.3,), dict(name=n)"),
    "cross_sections.create_rectangular": ("cross_sections", "create_rectangular", "CrossSection",
                                          "(0.3, 0.5), dict(name=n)"),
    "lines.create": ("lines", "create", "Line", "(w['a'], w['b']), {}"),
    "lines.define_as_beam": ("lines", "define_as_beam", "Member", "(w['line'], w['mat'], w['cs']), {}"),
    "domains.create": ("domains", "create", "Domain",
                       "([w['line']],), dict(surface_type=m.Domain.SurfaceType.PLATE, thickness=0.2, material=w['mat'])"),
    "node_supports.create_relative_to_member": ("node_supports", "create_relative_to_member", "NodeSupport",
                                                "(w['a'],), {}"),
    "line_supports.create_on_member": ("line_supports", "create_on_member", "LineSupport", "(w['member'], 1, 1, 1), {}"),
    "load_cases.create": ("load_cases", "create", "LoadCase", "(n,), {}"),
    "loads.create_domain_linear": ("loads", "create_domain_linear", "Load",
                                   "(w['lc'], w['dom'], (1, 2, 3)), dict(component=m.Load.Axis.X, point_1=(0, 0, 0), "
                                   "point_2=(1, 0, 0), point_3=(0, 1, 0))"),
    "loads.create_domain_constant": ("loads", "create_domain_constant", "Load", "(w['lc'], w['dom'], (1, 2, 3)), {}"),
    "loads.create_domain_self_weight": ("loads", "create_domain_self_weight", "Load", "(w['lc'], w['dom']), {}"),
    "loads.create_beam_self_weight": ("loads", "create_beam_self_weight", "Load", "(w['lc'], w['member']), {}"),
    "load_combinations.create": ("load_combinations", "create", "LoadCombination",
                                 "(m.LoadCombination.Type.ULS, {w['lc']: 1.0}), dict(name=n)"),
    "sections.create": ("sections", "create", "Section", "((0, 0, 0), (1, 0, 0), (0, 0, 1)), dict(name=n)"),
}

PELVOR_GLOBALS = f"""
import json, sys
sys.path[:0] = [{str(pathlib.Path(__file__).parent)!r}, {str(BENCH)!r}]
from twins import own_copy
from kelmora.external import pelvor as ours
plain = own_copy("pelvor_plain.py", "pelvor_plain_globals")
CALLS = {{label: (i, meth, cls, eval("lambda m, w, n: (" + args + ")")) for label, (i, meth, cls, args) in
         {PELVOR_CALLS!r}.items()}}
CURRENT = [None]

def event(what):
    if CURRENT[0] is not None:
        CURRENT[0].event(what)

class Trace:
    def __init__(self, module, cls, real, swap_at):
        self.module, self.cls, self.real, self.swap_at, self.events = module, cls, real, swap_at, []
    def event(self, what):
        self.events.append(what)
        if len(self.events) - 1 == self.swap_at:
            setattr(self.module, self.cls, tagged(self.real, "late"))

def tagged(real, tag):
    return type(real.__name__, (real,), {{"tag": tag}})

class Name(str):
    def __bool__(self):
        event("bool(name)")
        return len(self) > 0

class FalseName(str):
    def __bool__(self):
        raise LookupError("the name's truth")

for module in (ours, plain):
    for name, cls in list(vars(module).items()):
        if isinstance(cls, type) and cls.__module__ == module.__name__ and name.endswith("Interface"):
            def __getattribute__(self, attr, _name=name):
                event(_name + "." + attr)
                return object.__getattribute__(self, attr)
            setattr(module, name, type(name, (cls,), {{"__getattribute__": __getattribute__}}))

def world(m):
    model = m.Model()
    a, b = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    mat = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
    cs = model.cross_sections.create_circular(0.3)
    line = model.lines.create(a, b)
    member = model.lines.define_as_beam(line, mat, cs)
    dom = model.domains.create([line], surface_type=m.Domain.SurfaceType.PLATE, thickness=0.2, material=mat)
    lc = model.load_cases.create("LC")
    return model, dict(a=a, b=b, mat=mat, cs=cs, line=line, member=member, dom=dom, lc=lc)

def run(module, label, name, swap_at=None, missing=False):
    attr, method, cls, arguments = CALLS[label]
    model, w = world(module)
    args, kwargs = arguments(module, w, name)
    call = getattr(getattr(model, attr), method)
    real = getattr(module, cls)
    trace = Trace(module, cls, real, swap_at)
    if missing:
        delattr(module, cls)
    else:
        setattr(module, cls, tagged(real, "early"))
    CURRENT[0] = trace
    try:
        made = call(*args, **kwargs)
        return trace.events, made.tag if not missing else "made"
    except (NameError, LookupError) as e:
        return trace.events, f"{{type(e).__name__}}: {{e}}"
    finally:
        CURRENT[0] = None
        setattr(module, cls, real)

def global_read_trace(module, label, name):
    events, tag = run(module, label, name)
    assert tag == "early", tag
    tags = [run(module, label, name, k)[1] for k in range(len(events))]
    at = tags.count("late")
    assert tags == ["late"] * at + ["early"] * (len(events) - at), tags
    return events[:at] + ["<" + CALLS[label][2] + ">"] + events[at:]

out = {{}}
for label in CALLS:
    out[label] = [[global_read_trace(module, label, Name(name)) for name in ("given", "")]
                  + [run(module, label, FalseName("x"), missing=True)[1]] for module in (ours, plain)]
print(json.dumps(out))
"""


@pytest.fixture(scope="module")
def pelvor_global_reads():
    run = run_python(PELVOR_GLOBALS)
    assert run.returncode == 0, run.stderr
    import json
    return json.loads(run.stdout)


@pytest.mark.parametrize("label", list(PELVOR_CALLS))
def test_pelvor_creation_reads_its_handle_class_where_the_twin_does(label, pelvor_global_reads):
    ours, plain = pelvor_global_reads[label]
    assert ours == plain
    # id_ = len(self._objects) + 1 ... Cls(id_, ...): the object list counted before the class is read
    interface, method, cls, _ = PELVOR_CALLS[label]
    for trace in ours[:2]:
        if method != "define_as_beam":
            read = trace.index(f"<{cls}>")
            assert any(r.endswith("._objects") for r in trace[:read]) and trace[read + 1:][-1].endswith("._objects")


# ----- the same roads in-process, for the leak check ------------------------------------

def _leak_class_read_before_the_name():
    touched = ("Beam", "Node", "InternalEdge", "Plane", "GeneralCrossSectionElement")
    real = {cls: getattr(s, cls) for cls in touched}

    def restore():
        for cls, value in real.items():
            setattr(s, cls, value)

    model = s.Model()
    node = model.create_node("a", 0, 0, 0)
    section = model.create_circular_cross_section("c", MAT, 0.3)
    plane = model.create_plane([node, node, node], 0.2, material=MAT)

    class Rebinding(str):
        def __bool__(self):
            s.Beam = s.Plane = made_by("late")
            return False

    calls = [lambda n: model.create_beam(node, node, section, name=n),
             lambda n: model.create_node(n, 0, 0, 0),
             lambda n: model.create_internal_edge(plane, node, node, name=n),
             lambda n: model.create_circular_plane(node, 2.0, 0.2, material=MAT, name=n)]
    try:
        for name in (FalseName("x"), Rebinding("")):
            for cls in touched[:4]:
                for call in calls:
                    delattr(s, cls)
                    try:
                        call(name)
                    except (NameError, LookupError):
                        pass
                    restore()
            for call in calls:
                try:
                    call(name)
                except LookupError:
                    pass
                restore()
        del s.GeneralCrossSectionElement
        for elements in ([], [Unread("_element_type")]):
            try:
                model.create_general_cross_section(elements)
            except (ValueError, LookupError):
                pass
    finally:
        restore()


def _leak_pelvor_class_read_after_the_count():
    from kelmora.external import pelvor as pv
    model = pv.Model()
    a, b = model.nodes.create(0, 0, 0), model.nodes.create(1, 0, 0)
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_circular(0.3)
    line = model.lines.create(a, b)
    member = model.lines.define_as_beam(line, material, section)
    case = model.load_cases.create()
    code = pv.Material.DesignCode.EURO_CODE
    calls = {"Node": lambda: model.nodes.create(0, 0, 0), "Line": lambda: model.lines.create(a, b),
             "_ReferencePoint": lambda: model.references.create_point(0, 0, 0),
             "Load": lambda: model.loads.create_beam_self_weight(case, member),
             "Material": lambda: model.materials.add_from_catalog("S", code)}
    for cls, call in calls.items():
        saved = getattr(pv, cls)
        delattr(pv, cls)
        try:
            call()
        except NameError:
            pass
        setattr(pv, cls, saved)
        call()


_leak_pelvor_class_read_after_the_count.run_last = True  # the module's short cuts are off from then on

LEAK_CASES = [_leak_class_read_before_the_name, _leak_pelvor_class_read_after_the_count]
