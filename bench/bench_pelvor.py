"""Times recording a pelvor model of 10,000 instructions and serialising it (the
job content that PelvorAnalysis hands the platform), side by side: the extension
module, its plain-Python twin (pelvor_plain.py) and a Cython build of that twin.

Run: .venv/bin/python bench/bench_pelvor.py
(installs Cython into the running environment when it is missing, and builds the
twin with it under build/bench-cython/)
"""
import gc
import importlib
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import timeit

HERE = pathlib.Path(__file__).parent
BUILD = HERE.parent / "build" / "bench-cython"
INSTRUCTIONS = 10_000


def build_cython():
    """The twin compiled by Cython (annotations not taken as types), imported as pelvor_cython."""
    try:
        import Cython  # noqa: F401
    except ImportError:
        subprocess.run([sys.executable, "-m", "pip", "install", "-q", "--disable-pip-version-check", "cython"],
                       check=True)
    BUILD.mkdir(parents=True, exist_ok=True)
    source = BUILD / "pelvor_cython.py"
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


def once(m, units, extra):
    """The time of one recording; the model is freed after it is timed."""
    kept = []
    t = timeit.timeit(lambda: kept.append(record(m, units, extra)), number=1)
    del kept
    gc.collect()
    return t


def best(implementations, units, extra, rounds=40):
    """The best time of each, the implementations taking turns so that a busy
    machine slows all of them alike."""
    times = {name: [] for name in implementations}
    for _ in range(rounds):
        for name, m in implementations.items():
            times[name].append(once(m, units, extra))
    return {name: min(t) for name, t in times.items()}


def main():
    from kelmora.external import pelvor as ours
    sys.path.insert(0, str(HERE))
    import pelvor_plain as plain
    cython = build_cython()
    units, extra = plan(plain)
    for m in (plain, cython, ours):
        model, content = record(m, units, extra)
        assert count(model) == INSTRUCTIONS, (m.__name__, count(model))
    # The three give the same job content.
    same = [record(m, units, extra)[1].to_dict() for m in (plain, cython, ours)]
    assert same[0] == same[1] == same[2]
    times = best({"plain Python": plain, "Cython": cython, "extension": ours}, units, extra)
    print(f"recording and serialising a pelvor model of {INSTRUCTIONS:,} instructions "
          f"({units} columns, {len(ours.Model().__dict__)} interfaces)")
    print(f"{'implementation':16} {'time':>10} {'per instruction':>16} {'extension speed-up':>19}")
    for name, t in times.items():
        print(f"{name:16} {t * 1e3:7.2f} ms {t / INSTRUCTIONS * 1e9:13.0f} ns {t / times['extension']:18.2f}x")


if __name__ == "__main__":
    main()
