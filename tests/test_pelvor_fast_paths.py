"""The faster roads of pelvor's bodies give what the plain-Python twin
(bench/pelvor_plain.py) gives: records whose dicts have the tables a dict display
makes (same sizes), the member search comparing end nodes as `list.count` and
`list.index` compare them, and keyword-only arguments bound alike whether all of
them are given in order or not."""
import sys

import pytest

from twins import own_copy



@pytest.fixture(scope="module")
def plain():
    return own_copy("pelvor_plain.py", "pelvor_plain_fast_paths")


@pytest.fixture(scope="module")
def ours():
    from kelmora.external import pelvor
    return pelvor


def build(m):
    """A small model touching the records of six keys or more (beams, arcs, supports,
    domains and their loads, sections), serialised as the job content."""
    model = m.Model()
    steel = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
    column = model.cross_sections.create_rectangular(0.3, 0.3)
    up = model.references.create_vector((0.0, 0.0, 0.0), (1.0, 0.0, 0.0))
    dead = model.load_cases.create("Dead")
    edges = []
    for k in range(4):
        base = model.nodes.create(float(k), 0.0, 0.0)
        top = model.nodes.create(float(k), 0.0, 3.0)
        line = model.lines.create(base, top)
        member = line.define_as_beam(steel, column, local_z_reference=up if k % 2 else None)
        model.line_supports.create_on_member(member, 1e4, 1e4, 2e4, resistance_fz=50.0)
        model.loads.create_beam_self_weight(dead, member)
        edges.append(line)
    model.node_supports.create_relative_to_member(base, stiffness_x=1e10)
    domain = model.domains.create(edges, surface_type=m.Domain.SurfaceType.SHELL, thickness=0.25, material=steel)
    model.loads.create_domain_constant(dead, domain, (0.0, 0.0, -2.5))
    model.loads.create_domain_linear(dead, domain, (1.0, 2.0, 3.0), component=m.Load.Axis.Y,
                                     point_1=(0.0, 0.0, 0.0), point_2=(0.0, 0.0, 3.0), point_3=(3.0, 0.0, 0.0))
    model.sections.create((0.0, -1.0, 1.5), (0.0, 1.0, 1.5), (1.0, 0.0, 0.0))
    return m.PelvorAnalysis(model, return_model=True)._generate_job_content().to_dict()


def dict_sizes(value, path="", out=None):
    """(path, len, sys.getsizeof) of every dict in a document."""
    out = [] if out is None else out
    if isinstance(value, dict):
        out.append((path, len(value), sys.getsizeof(value)))
        for k, v in value.items():
            dict_sizes(v, f"{path}/{k}", out)
    elif isinstance(value, (list, tuple)):
        for i, v in enumerate(value):
            dict_sizes(v, f"{path}[{i}]", out)
    return out


def test_records_have_the_tables_of_dict_displays(ours, plain):
    mine, theirs = build(ours), build(plain)
    assert mine == theirs
    assert dict_sizes(mine) == dict_sizes(theirs)
    assert any(n >= 6 for _, n, _ in dict_sizes(mine))


def beam_chain(m, n):
    model = m.Model()
    steel = model.materials.add_from_catalog("S235", m.Material.DesignCode.EURO_CODE)
    css = model.cross_sections.create_rectangular(0.3, 0.5)
    nodes = [model.nodes.create(float(i), 0.0, 0.0) for i in range(n + 1)]
    lines = [model.lines.create(nodes[i], nodes[i + 1]) for i in range(n)]
    for line in lines:
        line.define_as_beam(steel, css)
    return model, nodes, lines


@pytest.mark.parametrize("searches", [1, 12])  # member by member, then (for ours) from the index
def test_member_search_compares_end_nodes_as_list_count_does(ours, plain, searches):
    calls = {}

    def run(m):
        log = []

        class Loud:
            """An end node that answers `==` itself (never equal) and notes each time it is asked."""
            def __eq__(self, other):
                log.append(type(other).__name__)
                return False

            __hash__ = object.__hash__

        model, nodes, lines = beam_chain(m, 3)
        search = model.node_supports._find_node_member
        for _ in range(searches):
            search(nodes[3])
        lines[0]._node2 = Loud()
        found = search(nodes[3])
        calls[m] = list(log)
        return found.id, [f[0] for f in model.node_supports._serialize()["Functions"]]

    assert run(ours) == run(plain)
    assert calls[ours] == calls[plain] and calls[ours]  # count, then index, each asked the loud end node


@pytest.mark.parametrize("call", [
    "create_on_member(member, 1.0, 2.0, 3.0)",
    "create_on_member(member, 1.0, 2.0, 3.0, resistance_fz=5.0)",
    "create_on_member(member, 1.0, 2.0, 3.0, non_linearity_x=NL.LINEAR, non_linearity_y=NL.COMPRESSION_ONLY, "
    "non_linearity_z=NL.LINEAR, resistance_fx=1.0, resistance_fy=2.0, resistance_fz=3.0)",
    "create_on_member(member, 1.0, 2.0, 3.0, resistance_fz=3.0, resistance_fy=2.0, resistance_fx=1.0, "
    "non_linearity_z=NL.LINEAR, non_linearity_y=NL.COMPRESSION_ONLY, non_linearity_x=NL.LINEAR)",
    "create_on_member(member, 1.0, 2.0, 3.0, **{'non_linearity_x': NL.LINEAR, 'non_linearity_y': NL.LINEAR, "
    "'non_linearity_z': NL.LINEAR, 'resistance_fx': 1.0, 'resistance_fy': 2.0, 'resistance_f' + 'z': 3.0})",
])
def test_keyword_only_arguments_bind_alike(ours, plain, call):
    def run(m):
        model, nodes, lines = beam_chain(m, 1)
        member = lines[0].define_as_beam(model.materials[0], model.cross_sections[0])
        env = {"member": member, "NL": m.LineSupport.NonLinearity}
        eval("model.line_supports." + call, {"model": model}, env)
        return model.line_supports._serialize()

    assert run(ours) == run(plain)
