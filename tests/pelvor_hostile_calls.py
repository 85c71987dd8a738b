"""Every pelvor call with one argument at a time replaced by a hostile stand-in (see hostile.py).

Run as a script: `python pelvor_hostile_calls.py [module]` prints one line per call, "ok" or the
exception's class name, then "done". The module defaults to kelmora.external.pelvor.
"""
import importlib
import io
import sys

from hostile import Hostile, deep


def get(o, name):
    return getattr(o, name, None)


def calls(pv):
    """(label, callable of the arguments, positional arguments, keyword arguments), made afresh per call."""
    model = pv.Model()
    material = model.materials.add_from_catalog("S235", pv.Material.DesignCode.EURO_CODE)
    section = model.cross_sections.create_rectangular(0.2, 0.4, name="r")
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(4)]
    lines = [model.lines.create(nodes[i], nodes[i + 1]) for i in range(3)]
    members = [line.define_as_beam(material, section) for line in lines]
    model.node_supports._find_node_member(nodes[0])  # the member index is built
    domain = model.domains.create(lines, surface_type=pv.Domain.SurfaceType.SHELL, thickness=0.2,
                                  material=material)
    case = model.load_cases.create("dead")
    combination = model.load_combinations.create(pv.LoadCombination.Type.ULS, {case: 1.5}, name="c")
    support = model.node_supports.create_relative_to_member(nodes[3])
    sec = model.sections.create((0, 0, 0), (1, 0, 0), (0, 0, 1), name="s")
    vector = model.references.create_vector((0, 0, 0), (0, 0, 1))
    NL = pv.LineSupport.NonLinearity
    E = pv.Domain.EccentricityType
    p3 = (1.0, 2.0, 3.0)
    table = [
        ("nodes.create", get(model.nodes, "create"), (1.0, 2.0, 3.0), {}),
        ("materials.add_from_catalog", get(model.materials, "add_from_catalog"), ("C30", pv.Material.DesignCode.OTHER), {}),
        ("materials.create_concrete_eurocode", get(model.materials, "create_concrete_eurocode"), (),
         dict(e_x=1.0, e_y=2.0, nu_x=0.2, rho=2.5, f_ck=30.0, gamma_c=1.5, alpha_cc=1.0, material_code="x",
              name="k")),
        ("cross_sections.create_rectangular", get(model.cross_sections, "create_rectangular"), (0.1, 0.2),
         dict(process=pv.CrossSection.Process.WELDED, name="q")),
        ("cross_sections.create_circular", get(model.cross_sections, "create_circular"), (0.1,),
         dict(name="o")),
        ("lines.create", get(model.lines, "create"), (nodes[0], nodes[2]), {}),
        ("lines.create arc", get(model.lines, "create"), (nodes[0], nodes[2], pv.CircleArc(p3, p3, 1.0)), {}),
        ("lines.define_as_beam", get(model.lines, "define_as_beam"), (lines[1], material, section, section),
         dict(local_z_reference=vector)),
        ("line.define_as_beam", get(lines[2], "define_as_beam"), (material, section), {}),
        ("lines.split_by_number", get(model.lines, "split_by_number"), (lines[0], 2), {}),
        ("line.split_by_number", get(lines[0], "split_by_number"), (3,), {}),
        ("references.create_point", get(model.references, "create_point"), (1.0, 2.0, 3.0), {}),
        ("references.create_vector", get(model.references, "create_vector"), (p3, p3), {}),
        ("references.create_axis", get(model.references, "create_axis"), (p3, p3), {}),
        ("references.create_plane", get(model.references, "create_plane"), (p3, p3, p3), {}),
        ("references.create_angle", get(model.references, "create_angle"), (0.5,), {}),
        ("domains.create", get(model.domains, "create"), (lines,),
         dict(surface_type=pv.Domain.SurfaceType.PLATE, thickness=0.3, material=material)),
        ("domains.generate_mesh_on_domains", get(model.domains, "generate_mesh_on_domains"),
         ([domain], pv.Domain.MeshGeometry.QUAD, 0.5),
         dict(mesh_type=pv.Domain.MeshType.ADAPTIVE, fit_to_point_loads=0.1, fit_to_line_loads=None,
              fit_to_surface_loads=0.0, quad_mesh_quality=3)),
        ("domain.generate_mesh", get(domain, "generate_mesh"), (pv.Domain.MeshGeometry.TRIANGLE, 0.5), {}),
        ("domains.set_eccentricity", get(model.domains, "set_eccentricity"), (domain, E.TWO_WAY),
         dict(ecc_1=1.0, p1=p3, ecc_2=2.0, p2=p3, ecc_3=3.0, p3=p3)),
        ("domain.set_eccentricity", get(domain, "set_eccentricity"), (E.CONSTANT,), dict(ecc_1=1.0)),
        ("node_supports._find_node_member", get(model.node_supports, "_find_node_member"), (nodes[1],), {}),
        ("node_supports.create_relative_to_member", get(model.node_supports, "create_relative_to_member"), (nodes[0],),
         dict(stiffness_x=1.0, stiffness_zz=2.0, resistance_y=3.0, non_linearity_x=NL.TENSION_ONLY,
              non_linearity_zz=NL.COMPRESSION_ONLY)),
        ("line_supports.create_on_member", get(model.line_supports, "create_on_member"), (members[1], 1.0, 2.0, 3.0),
         dict(non_linearity_y=NL.TENSION_ONLY, resistance_fz=4.0)),
        ("load_cases.create", get(model.load_cases, "create"), ("live",), {}),
        ("load_combinations.create", get(model.load_combinations, "create"),
         (pv.LoadCombination.Type.SLS_CHAR, {case: 1.0}), dict(name="d")),
        ("loads.create_domain_linear", get(model.loads, "create_domain_linear"), (case, domain, p3),
         dict(component=pv.Load.Axis.Z, point_1=p3, point_2=p3, point_3=p3,
              distribution_type=pv.Load.DistributionType.LOCAL, load_on_hole=True)),
        ("loads.create_domain_constant", get(model.loads, "create_domain_constant"), (case, domain, p3),
         dict(distribution_type=pv.Load.SurfaceDistributionType.SURFACE, system=pv.Load.System.LOCAL)),
        ("loads.create_domain_self_weight", get(model.loads, "create_domain_self_weight"), (case, domain), {}),
        ("loads.create_beam_self_weight", get(model.loads, "create_beam_self_weight"), (case, members[0]), {}),
        ("sections.create", get(model.sections, "create"), (p3, p3, p3), dict(name="t")),
        ("results.nodal_displacements", get(model.results, "nodal_displacements"), (nodes,), dict(by_load_case=False)),
        ("results.nodal_support_forces", get(model.results, "nodal_support_forces"), ([support],), {}),
        ("results.line_forces", get(model.results, "line_forces"), (members,), dict(by_load_case=True)),
        ("results.section_surface_forces", get(model.results, "section_surface_forces"), ([sec], [combination], 2), {}),
        ("results.section_surface_stresses", get(model.results, "section_surface_stresses"), ([sec], [case]), {}),
        ("Member", pv.Member, (lines[0], pv.Member._Type.RIB), {}),
        # a beam between the nodes given, then the search for the first of them over every member
        ("beam and search", lambda s, e: (model.lines.create(s, e).define_as_beam(material, section),
                                          model.node_supports._find_node_member(s)), (nodes[0], nodes[3]), {}),
        ("CircleArc._serialize", lambda arc: arc._serialize(), (pv.CircleArc(p3, p3, 1.0),), {}),
        ("PelvorAnalysis", lambda *a, **k: pv.PelvorAnalysis(*a, **k)._generate_job_content(), (model,),
         dict(return_results=True, return_model=True, report_template=io.BytesIO(b"t"))),
    ]
    return model, [row for row in table if row[1] is not None]


def outcome(call, args, kwargs):
    Hostile.armed = True
    try:
        call(*args, **kwargs)
        return "ok"
    except Exception as exc:
        return type(exc).__name__
    finally:
        Hostile.armed = False


def run(pv):
    count = len(calls(pv)[1])
    for row in range(count):
        label = calls(pv)[1][row][0]
        positions = len(calls(pv)[1][row][2]) + len(calls(pv)[1][row][3])
        for at in range(-1, positions):  # -1: the bound object itself is left alone
            model, table = calls(pv)
            _, call, args, kwargs = table[row]
            args, kwargs = list(args), dict(kwargs)
            if 0 <= at < len(args):
                args[at] = deep(args[at])
            elif at >= len(args):
                key = list(kwargs)[at - len(args)]
                kwargs[key] = deep(kwargs[key])
            print(label, at, outcome(call, args, kwargs))
            # What was recorded is read back whole.
            try:
                model._serialize()
            except Exception as exc:
                print(label, at, "record:", type(exc).__name__)


if __name__ == "__main__":
    sys.path.insert(0, __file__.rsplit("/", 1)[0])
    run(importlib.import_module(sys.argv[1] if len(sys.argv) > 1 else "kelmora.external.pelvor"))
    print("done")
