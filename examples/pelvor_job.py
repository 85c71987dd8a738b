"""Records a small pelvor model (a portal frame on a slab), runs its analysis on
the platform's pelvor worker and prints a table per result (per support, node,
beam or section, a row per load case or load combination), then the sizes of
the model and result files that came back."""
import sys

from kelmora.external.pelvor import (
    CrossSection, Domain, Load, LoadCombination, Material, Model, PelvorAnalysis)


# Names of the load cases, load combinations and sections, in the order of
# their creation: the results name them by that number, from 1.
LOAD_CASES = ("Dead", "Live")
COMBINATIONS = ("ULS",)
SECTIONS = ("mid-span",)

# A result request (its name without the "ByLoadCaseId"/"ByLoadCombinationId"
# end): the title of its table, the parameter that names its object and what
# that object is.
REQUESTS = {
    "NodalSupportForce": ("Support forces", "NodalSupportId", "support"),
    "NodalDisplacement": ("Displacements", "NodeId", "node"),
    "LineForces": ("Beam forces", "LineId", "beam"),
    "GetSegmentChainSurfaceForces": ("Surface forces", "Index", "section"),
    "GetSegmentChainSurfaceStresses": ("Surface stresses", "Index", "section"),
}


def build():
    model = Model()
    concrete = model.materials.create_concrete_eurocode(e_x=3.3e7, nu_x=0.2, rho=2500.0, f_ck=3.0e4,
                                                        gamma_c=1.5, alpha_cc=1.0, name="C30/37")
    steel = model.materials.add_from_catalog("S235", Material.DesignCode.EURO_CODE)
    column = model.cross_sections.create_rectangular(0.3, 0.3, name="column")
    girder = model.cross_sections.create_rectangular(0.3, 0.6, process=CrossSection.Process.WELDED, name="girder")

    # Two columns and a girder over them.
    a, b = model.nodes.create(0.0, 0.0, 0.0), model.nodes.create(0.0, 0.0, 3.0)
    c, d = model.nodes.create(6.0, 0.0, 3.0), model.nodes.create(6.0, 0.0, 0.0)
    left = model.lines.create(a, b).define_as_beam(steel, column)
    top = model.lines.create(b, c).define_as_beam(steel, girder)
    right = model.lines.create(c, d).define_as_beam(steel, column)
    for foot in (a, d):
        model.node_supports.create_relative_to_member(
            foot, **{f"stiffness_{axis}": 1e10 for axis in ("x", "y", "z", "xx", "yy", "zz")})
    model.line_supports.create_on_member(top, 0.0, 0.0, 5e3)

    # A slab beside the frame, on its own four edges.
    corners = [model.nodes.create(x, y, 0.0) for x, y in ((0.0, 1.0), (6.0, 1.0), (6.0, 5.0), (0.0, 5.0))]
    edges = [model.lines.create(corners[i], corners[(i + 1) % 4]) for i in range(4)]
    slab = model.domains.create(edges, surface_type=Domain.SurfaceType.PLATE, thickness=0.2, material=concrete)
    slab.generate_mesh(Domain.MeshGeometry.QUAD, 0.5)

    dead, live = (model.load_cases.create(name) for name in LOAD_CASES)
    for member in (left, top, right):
        model.loads.create_beam_self_weight(dead, member)
    model.loads.create_domain_self_weight(dead, slab)
    model.loads.create_domain_constant(live, slab, (0.0, 0.0, -2.5))
    uls = model.load_combinations.create(LoadCombination.Type.ULS, {dead: 1.35, live: 1.5}, name=COMBINATIONS[0])

    cut = model.sections.create((3.0, 1.0, 0.0), (3.0, 5.0, 0.0), (1.0, 0.0, 0.0), name=SECTIONS[0])
    model.results.nodal_displacements([b, c])
    model.results.nodal_support_forces(by_load_case=False)
    model.results.line_forces([top])
    model.results.section_surface_forces([cut], [uls])
    return model


def print_tables(results, out=sys.stdout):
    """A table per result entry: its object in the title, a row per load case or load combination."""
    for kind in ("Forces", "Displacements", "Sections"):
        for entry in results[kind].values():
            request = entry["Function"].removesuffix("ByLoadCaseId").removesuffix("ByLoadCombinationId")
            title, parameter, what = REQUESTS[request]
            number = entry["Parameters"][parameter]
            label = f"{what} {SECTIONS[number - 1]!r}" if what == "section" else f"{what} {number}"
            rows = entry["Results"]
            print(f"{title}, {label}", file=out)
            if not rows:
                print("  (no rows)", file=out)
                continue
            case_key, *components = rows[0]
            names = LOAD_CASES if case_key == "LoadCaseId" else COMBINATIONS
            heading = "load case" if case_key == "LoadCaseId" else "combination"
            print("  " + " | ".join((f"{heading:>11}", *(f"{c:>7}" for c in components))), file=out)
            for row in rows:
                cells = (f"{names[row[case_key] - 1]:>11}", *(f"{row[c]:>7}" for c in components))
                print("  " + " | ".join(cells), file=out)


def main(out=sys.stdout):
    analysis = PelvorAnalysis(build(), return_results=True, return_model=True)
    analysis.execute(timeout=60)
    print_tables(analysis.get_results(), out)
    print(f"model file: {len(analysis.get_model_file().getvalue())} bytes, "
          f"result file: {len(analysis.get_result_file().getvalue())} bytes", file=out)


if __name__ == "__main__":
    main()
