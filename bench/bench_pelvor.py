"""Times recording pelvor models and their documents, and importing the module,
side by side in one run with the cyclic collector running as it does for users:
the extension module, its plain-Python twin (pelvor_plain.py), a Cython build of
that twin and, where one is defined, a floor (the least any implementation must
do: the same document built by literals).

Workloads:
- a chain of 400 nodes: lines between them defined as beams, two supports
  relative to members, 399 self-weight loads, a combination, the model document;
- a model of 10,000 instructions with domains, sections and result requests,
  serialised as the job content that PelvorAnalysis hands the platform;
- the import of the module in fresh interpreters, once with nothing imported
  before it and once after the modules both implementations import.

Each figure is the best of N rounds; a round times a loop of calls of each
implementation in turn (a different one first each round), the collector on.

Run: .venv/bin/python bench/bench_pelvor.py [--rounds N] [--imports N]
(installs Cython into the running environment when it is missing, and builds the
twin with it under build/bench-cython/)
"""
import argparse
import gc
import importlib
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import time

import fresh_import

HERE = pathlib.Path(__file__).resolve().parent
BUILD = HERE.parent / "build" / "bench-cython"
INSTRUCTIONS = 10_000
CHAIN = 400


def build_cython():
    """The twin compiled by Cython (annotations not taken as types), imported as pelvor_cython."""
    try:
        import Cython  # noqa: F401
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "cython"],
                       check=True)
    BUILD.mkdir(parents=True, exist_ok=True)
    source = BUILD / "pelvor_cython.py"
    if not source.exists() or source.read_text() != (HERE / "pelvor_plain.py").read_text():
        shutil.copyfile(HERE / "pelvor_plain.py", source)
    target = BUILD / ("pelvor_cython" + sysconfig.get_config_var("EXT_SUFFIX"))
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        c_file = BUILD / "pelvor_cython.c"
        subprocess.run([sys.executable, "-m", "cython", "-3", "-X", "annotation_typing=False", str(source),
                        "-o", str(c_file)], check=True)
        subprocess.run(["gcc", "-O3", "-shared", "-fPIC", "-I", sysconfig.get_paths()["include"], str(c_file),
                        "-o", str(target)], check=True)
    sys.path.insert(0, str(BUILD))
    return importlib.import_module("pelvor_cython")


# ----- the 400-node chain --------------------------------------------------------------

def chain(m, n=CHAIN):
    """n nodes in a row, a line between each two defined as a beam, a support
    relative to the first and the last member, a self-weight load per beam, one
    combination; the model document."""
    model = m.Model()
    steel = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
    css = model.cross_sections.create_rectangular(0.3, 0.5)
    dead = model.load_cases.create("Dead")
    nodes, lines, loads = model.nodes, model.lines, model.loads
    first = prev = nodes.create(0.0, 0.0, 0.0)
    members = []
    for i in range(1, n):
        node = nodes.create(float(i), 0.0, 0.0)
        members.append(lines.create(prev, node).define_as_beam(steel, css))
        prev = node
    supports = model.node_supports
    supports.create_relative_to_member(first, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    supports.create_relative_to_member(prev, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10)
    for member in members:
        loads.create_beam_self_weight(dead, member)
    model.load_combinations.create(m.LoadCombination.Type.ULS, {dead: 1.35})
    return model._serialize()


def chain_floor(n=CHAIN):
    """The same document built by literals, without objects or checks."""
    empty = {"Functions": [], "Properties": []}
    nodes = [("Add", {"x": float(i), "y": 0.0, "z": 0.0}) for i in range(n)]
    lines = []
    for i in range(1, n):
        lines.append(("Add", {"StartNode": i, "EndNode": i + 1, "GeomType": 0, "GeomData": {
            "CircleArc": {"Center": {"x": 0.0, "y": 0.0, "z": 0.0}, "NormalVector": {"x": 0.0, "y": 0.0, "z": 0.0},
                          "Alfa": 0.0},
            "EllipseArc": {"Center": {"x": 0, "y": 0, "z": 0}, "NormalVector": {"x": 0, "y": 0, "z": 0},
                           "Alfa": 0.0, "Ratio": 0.0, "StartAlfa": 0.0, "EndAlfa": 0.0}}}))
        lines.append(("DefineAsBeam", {"MaterialIndex": 1, "StartCrossSectionIndex": 1, "EndCrossSectionIndex": 1,
                                       "StartEccentricity": {"x": 0.0, "y": 0.0, "z": 0.0},
                                       "EndEccentricity": {"x": 0.0, "y": 0.0, "z": 0.0}, "LineIndex": i}))
    supports = [("AddNodalBeamRelative", {
        "Stiffnesses": {"x": 1e10, "y": 1e10, "z": 1e10, "xx": 0.0, "yy": 0.0, "zz": 0.0},
        "NonLinearity": {"x": 0, "y": 0, "z": 0, "xx": 0, "yy": 0, "zz": 0},
        "Resistances": {"x": 0.0, "y": 0.0, "z": 0.0, "xx": 0.0, "yy": 0.0, "zz": 0.0},
        "NodeId": node, "BeamId": beam}) for node, beam in ((1, 1), (n, n - 1))]
    loads = [("AddBeamSelfWeight", {"LineId": i, "LoadCaseId": 1}) for i in range(1, n)]
    return {
        "References": {"Functions": [], "Properties": []},
        "Materials": {"Functions": [("AddFromCatalog", {"NationalDesignCode": 2, "MaterialName": "S235"})],
                      "Properties": []},
        "Nodes": {"Functions": nodes, "Properties": []},
        "CrossSections": {"Functions": [("AddRectangular", {"Name": "1", "b": 0.3, "h": 0.5, "Process": 0})],
                          "Properties": []},
        "Lines": {"Functions": lines, "Properties": []},
        "Domains": dict(empty, Functions=[], Properties=[]),
        "NodesSupports": {"Functions": supports, "Properties": []},
        "LineSupports": {"Functions": [], "Properties": []},
        "LoadCases": {"Functions": [("Add", {"Name": "Dead", "LoadCaseType": 0})], "Properties": []},
        "Loads": {"Functions": loads, "Properties": []},
        "LoadCombinations": {"Functions": [("Add", {"Name": "1", "CombinationType": 4, "Factors": [1.35],
                                                    "LoadCaseIds": [1]})], "Properties": []},
        "Calculation": {"Functions": [("LinearAnalysis", {"UserInteraction": 1})], "Properties": []},
    }


# ----- the 10,000-instruction model ---------------------------------------------------

def count(model):
    """Every instruction recorded in the model, results and sections included."""
    lists = [getattr(model, name)._instructions for name in (
        "references", "materials", "nodes", "cross_sections", "lines", "domains", "node_supports",
        "line_supports", "load_cases", "loads", "load_combinations", "sections")]
    lists += [model._calculations.instructions, model.results._force_instructions,
              model.results._displacement_instructions]
    return sum(len(i._functions) + len(i._properties) for i in lists)


def record(m, units, extra):
    """A model of `units` columns with their supports and loads, domains every ten
    columns and result sections every twenty-five; the results asked for as a user
    does, for all nodes, supports and members at once, then `extra` displacement
    requests; serialised at the end as the job content."""
    model = m.Model()
    concrete = model.materials.create_concrete_eurocode(e_x=3.3e7, nu_x=0.2, rho=2500.0, f_ck=3.0e4, gamma_c=1.5,
                                                        alpha_cc=1.0)
    steel = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
    column = model.cross_sections.create_rectangular(0.3, 0.3)
    beam = model.cross_sections.create_rectangular(0.3, 0.6, process=m.CrossSection.Process.WELDED)
    up = model.references.create_vector((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))
    dead, live, wind = (model.load_cases.create(name) for name in ("Dead", "Live", "Wind"))
    uls = model.load_combinations.create(m.LoadCombination.Type.ULS, {dead: 1.35, live: 1.5})
    sls = model.load_combinations.create(m.LoadCombination.Type.SLS_CHAR, {dead: 1.0, live: 1.0, wind: 0.6})
    nodes, loads, lines, domains, results = model.nodes, model.loads, model.lines, model.domains, model.results
    NL = m.LineSupport.NonLinearity
    edges, sections = [], []
    for k in range(units):
        x = float(k)
        base = nodes.create(x, 0.0, 0.0)
        top = nodes.create(x, 0.0, 3.0)
        line = lines.create(base, top)
        member = line.define_as_beam(steel if k % 2 else concrete, column, beam, local_z_reference=up)
        if k % 10 == 0:
            model.node_supports.create_relative_to_member(base, stiffness_x=1e10, stiffness_y=1e10, stiffness_z=1e10,
                                                          non_linearity_z=NL.COMPRESSION_ONLY)
        model.line_supports.create_on_member(member, 1e4, 1e4, 2e4, resistance_fz=50.0)
        loads.create_beam_self_weight(dead, member)
        edges.append(line)
        if k % 10 == 9:
            domain = domains.create(edges, surface_type=m.Domain.SurfaceType.SHELL, thickness=0.25,
                                    material=concrete)
            domain.generate_mesh(m.Domain.MeshGeometry.QUAD, 0.5, fit_to_line_loads=0.1)
            domain.set_eccentricity(m.Domain.EccentricityType.CONSTANT, ecc_1=0.05)
            loads.create_domain_self_weight(dead, domain)
            loads.create_domain_constant(live, domain, (0.0, 0.0, -2.5))
            loads.create_domain_linear(wind, domain, (1.0, 2.0, 3.0), component=m.Load.Axis.Y,
                                       point_1=(x, 0.0, 0.0), point_2=(x, 0.0, 3.0), point_3=(x - 9.0, 0.0, 0.0))
            edges = []
        if k % 25 == 24:
            sections.append(model.sections.create((x, -1.0, 1.5), (x, 1.0, 1.5), (1.0, 0.0, 0.0)))
    results.nodal_displacements()
    results.nodal_support_forces()
    results.nodal_support_forces(by_load_case=False)
    results.line_forces()
    results.line_forces(by_load_case=False)
    results.section_surface_forces(None, [uls, sls])
    results.section_surface_stresses(sections, [uls], 2)
    for node in nodes[:extra]:
        results.nodal_displacements([node], by_load_case=False)
    return model, m.PelvorAnalysis(model, return_model=True)._generate_job_content()


def plan(m):
    """The number of columns and of extra requests that make exactly INSTRUCTIONS."""
    units = 1
    while count(record(m, units + 1, 0)[0]) <= INSTRUCTIONS:
        units += 1
    return units, INSTRUCTIONS - count(record(m, units, 0)[0])


# ----- timing -------------------------------------------------------------------------

def loop(fn, calls):
    """The time of `calls` calls of fn, with the collector running as it does for users."""
    assert gc.isenabled()
    start = time.perf_counter()
    for _ in range(calls):
        fn()
    return (time.perf_counter() - start) / calls


def best(peers, rounds, calls):
    """The best time per call of each peer; the peers take turns, a different
    one first in each round, so that a busy machine slows all of them alike."""
    times = {name: float("inf") for name in peers}
    names = list(peers)
    for r in range(rounds):
        shift = r % len(names)
        for name in names[shift:] + names[:shift]:
            times[name] = min(times[name], loop(peers[name], calls))
    return times


def bench_import(count):
    """Median import time of each implementation, in fresh interpreters: cold
    (nothing imported before), and after the modules both implementations import.
    The twin's bytecode is written first and each timed import checked to read it
    (fresh_import)."""
    # __future__: what the twin's `from __future__ import annotations` imports
    deps = ("import base64, abc, typing, enum, io, kelmora.core, kelmora.errors, kelmora.external.external_program, "
            "__future__")
    cases = {"ours": "kelmora.external.pelvor", "plain": "pelvor_plain", "cython": "pelvor_cython"}
    env = fresh_import.env_with_path(HERE, BUILD)
    fresh_import.write_bytecode(HERE / "pelvor_plain.py")
    fresh_import.write_bytecode(HERE / "pelvor_plain_enums.py")  # what the twin imports beside it
    assert any(BUILD.glob("pelvor_cython*.so")), "the Cython build is made first"
    return {mode: fresh_import.median_imports(cases, count, env, pre)
            for mode, pre in (("cold", ""), ("after dependencies", deps))}


def fmt(seconds):
    return f"{seconds * 1e3:.2f} ms" if seconds >= 1e-3 else f"{seconds * 1e6:.0f} us"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--imports", type=int, default=21)
    args = parser.parse_args()
    gc.enable()

    from kelmora.external import pelvor as ours
    sys.path.insert(0, str(HERE))
    import pelvor_plain as plain
    cython = build_cython()
    impls = {"ours": ours, "plain": plain, "cython": cython}

    # The implementations record the same documents.
    docs = [chain(m) for m in impls.values()]
    assert docs[0] == docs[1] == docs[2] == chain_floor()
    units, extra = plan(plain)
    for m in impls.values():
        model, content = record(m, units, extra)
        assert count(model) == INSTRUCTIONS, (m.__name__, count(model))
    same = [record(m, units, extra)[1].to_dict() for m in impls.values()]
    assert same[0] == same[1] == same[2]
    del docs, model, content, same  # the timing starts on a heap without these
    gc.collect()

    rows = []
    peers = {k: (lambda m=m: chain(m)) for k, m in impls.items()}
    peers["floor"] = chain_floor
    rows.append((f"record a {CHAIN}-node beam chain + document", best(peers, args.rounds, 10)))
    peers = {k: (lambda m=m: record(m, units, extra)) for k, m in impls.items()}
    rows.append((f"record {INSTRUCTIONS:,} instructions + job content", best(peers, args.rounds, 2)))
    imports = bench_import(args.imports)
    for mode, t in imports.items():
        rows.append((f"import ({mode})", t))

    print(f"collector running; calls: best of {args.rounds} interleaved rounds; "
          f"imports: median of {args.imports} fresh interpreters")
    print(f"{'workload':46} {'ours':>9} {'plain':>9} {'cython':>9} {'floor':>9}  {'vs plain':>8} {'vs cython':>9}"
          f" {'to floor':>8}")
    for name, t in rows:
        o, p, c, f = t["ours"], t["plain"], t["cython"], t.get("floor")
        print(f"{name:46} {fmt(o):>9} {fmt(p):>9} {fmt(c):>9} {fmt(f) if f else '':>9}  {p / o:7.2f}x {c / o:8.2f}x "
              + (f"{o / f:7.2f}x" if f else ""))


if __name__ == "__main__":
    main()
