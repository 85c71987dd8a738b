"""The model-side interfaces give the same records whether they work in place (the
module as set up) or look every name up and call it (after a module name was set
again); each case runs in a process of its own."""
import subprocess
import sys
import textwrap

import pytest

RECIPE = """
import json
from kelmora.external import pelvor as pv

def build():
    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    lines = [model.lines.create(nodes[i], nodes[i + 1]) for i in range(3)]
    members = [line.define_as_beam(material, section) for line in lines]
    model.node_supports.create_relative_to_member(nodes[0], stiffness_x=1.0,
                                                  non_linearity_y=pv.LineSupport.NonLinearity.TENSION_ONLY)
    model.node_supports.create_relative_to_member(nodes[3])
    for call in (lambda: model.node_supports.create_relative_to_member(nodes[1]),
                 lambda: model.line_supports.create_on_member(pv.Member(lines[0], pv.Member._Type.RIB), 1, 2, 3),
                 lambda: model.loads.create_domain_linear(None, None, (1, 2, 3), component=pv.Load.Axis.XX,
                                                          point_1=0, point_2=0, point_3=0)):
        try:
            call()
        except pv.ModelError as exc:
            print("refused:", exc)
    model.line_supports.create_on_member(members[1], 1, 2, 3, resistance_fz=4.0)
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2, material=material)
    domain.generate_mesh(pv.Domain.MeshGeometry.QUAD, 0.5, fit_to_point_loads=0)
    domain.set_eccentricity(pv.Domain.EccentricityType.ONE_WAY, ecc_1=1, ecc_2=2, p1=(1, 2, 3), p2=[4, 5, 6])
    dead, live = model.load_cases.create(), model.load_cases.create("Live")
    model.loads.create_domain_linear(dead, domain, (1, 2, 3), component=pv.Load.Axis.Z, point_1=(0, 0, 0),
                                     point_2=(1, 0, 0), point_3=(0, 1, 0), load_on_hole=True)
    model.loads.create_domain_constant(live, domain, (0, 0, -1), system=pv.Load.System.LOCAL)
    model.loads.create_domain_self_weight(dead, domain)
    model.loads.create_beam_self_weight(dead, members[2])
    uls = model.load_combinations.create(pv.LoadCombination.Type.ULS, {dead: 1.35, live: 1.5})
    cut = model.sections.create((0, 0, 0), (1, 0, 0), (0, 1, 0), name="cut")
    model.results.nodal_displacements()
    model.results.nodal_support_forces(by_load_case=False)
    model.results.line_forces()
    model.results.section_surface_forces(None, [uls])
    model.results.section_surface_stresses([cut], [uls], 2)
    content = pv.PelvorAnalysis(model, return_model=True)._generate_job_content()
    return json.dumps(content.to_dict(), sort_keys=False)

before = build()
"""


@pytest.mark.parametrize("change", [
    "kept = pv.Node; pv.Node = None; pv.Node = kept",
    "kept = pv.Load; del pv.Load; pv.Load = kept",
    "pv.Member._Type = pv.Member._Type",
    "pv._InstructionList.serialize = pv._InstructionList.serialize",
])
def test_same_records_on_both_roads(change):
    script = RECIPE + textwrap.dedent(f"""
        {change}
        after = build()
        assert after == before, (before, after)
        print("same")
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.count("refused:") == 6 and run.stdout.endswith("same\n")


def test_replaced_handle_class_is_called():
    script = RECIPE + textwrap.dedent("""
        made = []
        class Load(pv.Load):
            def __init__(self, id_):
                made.append(id_)
                super().__init__(id_)
        pv.Load = Load
        model = pv.Model()
        case = model.load_cases.create()
        load = model.loads.create_domain_self_weight(case, pv.Domain(1, model.domains))
        assert type(load) is Load and made == [1] and load.id == 1
        print("called")
    """)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.endswith("called\n")


SETUP = """
from kelmora.external import pelvor as pv

def beams(pairs):
    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.OTHER)
    section = model.cross_sections.create_circular(0.1)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    lines = [model.lines.create(nodes[a], nodes[b]) for a, b in pairs]
    return model, nodes, lines, [line.define_as_beam(material, section) for line in lines]

def outcome(call):
    try:
        return call()
    except Exception as e:
        return type(e).__name__

class Reads:
    \"\"\"An object whose id runs `act` first.\"\"\"
    def __init__(self, id_, act=lambda: None):
        self.id_, self.act = id_, act
    @property
    def id(self):
        self.act()
        return self.id_
"""


# Calls whose arguments run code while the call works; each gives the same on both roads.
@pytest.mark.parametrize("case, expected", [
    # the line's id switches the road, then fails
    ("""
     model, nodes, lines, members = beams([])
     reads = []
     def act():
         reads.append(1)
         if len(reads) == 2:
             kept = pv.Node; pv.Node = None; pv.Node = kept
             raise KeyError("second read")
     print(outcome(lambda: model.lines.define_as_beam(Reads(1, act), model.materials[0], model.cross_sections[0])))
     """, "KeyError"),
    # the start node's id changes the arc class: the arc is written by the changed class
    ("""
     model, nodes, lines, members = beams([])
     def patch(): pv.CircleArc._serialize = lambda self: "patched"
     for arc in (None, pv.CircleArc((0, 0, 0), (0, 0, 1), 1.0)):
         model.lines.create(Reads(1, patch), nodes[1], arc)
     print([parameters["GeomData"]["CircleArc"] for name, parameters in model.lines._serialize()["Functions"]])
     """, "['patched', 'patched']"),
    # requests go to the instruction list and add_function as the statement reads them,
    # before the id (the plain twin gives the same)
    ("""
     model, nodes, lines, members = beams([])
     target = model.results._displacement_instructions
     def replace(): target._functions = []
     model.results.nodal_displacements([Reads(1, replace), Reads(2)])
     patched, kept = [], pv._InstructionList.add_function
     def patch(): pv._InstructionList.add_function = lambda self, name, parameters: patched.append(parameters)
     model.results.line_forces([Reads(1, patch), Reads(2)])
     pv._InstructionList.add_function = kept
     sections = model.sections
     section = sections.create((0, 0, 0), (1, 0, 0), (0, 0, 1))
     def fresh(): model.sections._instructions = pv._InstructionList()
     model.results.section_surface_forces([section, section], [Reads(1, fresh)])
     print(len(target._functions), patched, len(sections._instructions._functions))
     """, "2 [{'LineId': 2}] 0"),
    # the member search after a change no watcher reports: beams 0-1 and 2-3, then
    # an attribute mapping replaced while the old one lives on, or a class replaced
    ("""
     def searches(change):
         model, nodes, lines, members = beams([(0, 1), (2, 3)])
         search = model.node_supports._find_node_member
         search(nodes[1])
         kept = change(nodes, lines, members)
         return [outcome(lambda: members.index(search(node))) for node in nodes]
     def replaced(o, **new):
         kept = o.__dict__
         o.__dict__ = {**kept, **new}
         return kept
     def new_class(o, **attributes):
         o.__class__ = type("Changed", (type(o),), attributes)
     class EqualToAll(pv.Node):
         __eq__ = lambda self, other: True
         __hash__ = pv.Node.__hash__
     for change in (lambda n, l, m: replaced(l[0], _node1=n[3]), lambda n, l, m: replaced(m[1], _line=l[0]),
                    lambda n, l, m: new_class(l[0], _node1=property(lambda self: n[2])),
                    lambda n, l, m: new_class(m[1], _line=property(lambda self: l[0])),
                    lambda n, l, m: setattr(n[3], "__class__", EqualToAll)):
         print(searches(change))
     """, "['ModelError', 0, 1, 'ModelError']\n['ModelError', 'ModelError', 'ModelError', 'ModelError']\n"
          "['ModelError', 0, 'ModelError', 1]\n['ModelError', 'ModelError', 'ModelError', 'ModelError']\n"
          "['ModelError', 'ModelError', 'ModelError', 'ModelError']"),
    # a model error class that makes no exception is raised as the statement would
    ("""
     model, nodes, lines, members = beams([])
     for made in (lambda text: text, lambda text: KeyError):
         pv.ModelError = made
         print(outcome(lambda: model.node_supports._find_node_member(nodes[0])))
     """, "TypeError\nKeyError"),
    # the requests of a replaced result interface are merged pair by pair from their items()
    ("""
     class Pairs:
         def __init__(self, pairs):
             self.pairs = pairs
         def items(self):
             return self.pairs
     class Filtered(dict):
         def items(self):
             return [(k, v) for k, v in super().items() if k != "Sections"]
     for requests in (Pairs([("Forces", 1)]), [("Forces", 1)], None, Pairs([("Forces", 1, 2)]),
                      Filtered(Forces=3, Sections=4)):
         model = pv.Model()
         model._results = type("Results", (), {"_serialize": lambda self: requests})()
         print(outcome(lambda: pv.PelvorAnalysis(model)._generate_job_content().Results))
     """, "{'LoadCombinations': [], 'LoadCases': [], 'Forces': 1}\nAttributeError\nAttributeError\nValueError\n"
          "{'LoadCombinations': [], 'LoadCases': [], 'Forces': 3}"),
])
@pytest.mark.parametrize("road", ["in place", "looked up"])
def test_calls_that_run_code_on_both_roads(case, expected, road):
    switch = "kept = pv.Load; pv.Load = None; pv.Load = kept\n" if road == "looked up" else ""
    script = SETUP + switch + textwrap.dedent(case)
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout == expected + "\n"


def _leak_code_run_during_calls():
    from kelmora.external import pelvor as pv
    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.OTHER)
    section = model.cross_sections.create_circular(0.1)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    lines = [model.lines.create(nodes[a], nodes[b]) for a, b in [(0, 1), (2, 3)]]
    members = [line.define_as_beam(material, section) for line in lines]
    search = model.node_supports._find_node_member
    search(nodes[1])
    kept = lines[0].__dict__
    lines[0].__dict__ = {**kept, "_node1": nodes[3]}
    pytest.raises(pv.ModelError, search, nodes[3])
    members[1].__class__ = type("Changed", (pv.Member,), {"_line": property(lambda self: lines[0])})
    pytest.raises(pv.ModelError, search, nodes[1])
    target = model.results._force_instructions

    class Replaces:
        id = property(lambda self: setattr(target, "_functions", []) or 1)

    model.results.line_forces([Replaces(), members[0]])


def _leak_replaced_names():
    # Rebinds module names: the looked-up road from then on, so this case runs last.
    from kelmora.external import pelvor as pv
    kept = pv.ModelError
    try:
        for made in (lambda text: text, lambda text: KeyError):
            pv.ModelError = made
            pytest.raises((TypeError, KeyError), pv.Model().node_supports._find_node_member, None)
    finally:
        pv.ModelError = kept
    model = pv.Model()
    pairs = type("Pairs", (), {"items": lambda self: [("Forces", 1)]})
    for requests in (pairs(), [("Forces", 1)], None):
        model._results = type("Results", (), {"_serialize": lambda self: requests})()
        try:
            pv.PelvorAnalysis(model)._generate_job_content()
        except AttributeError:
            pass


_leak_replaced_names.run_last = True

LEAK_CASES = [_leak_code_run_during_calls, _leak_replaced_names]
