"""Times the first pelvor creation interfaces against their plain-Python twin
(pelvor_plain.py, the one bench_pelvor.py times too): recording nodes, lines, beams
and cross-sections; best of interleaved rounds, the cyclic collector running.

Run: .venv/bin/python bench/bench_pelvor_first.py
"""
import pathlib
import sys
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import pelvor_plain as plain  # noqa: E402
from kelmora.external import pelvor as ours  # noqa: E402


def chain(m, n=200):
    """n nodes in a row, a line between each two, each line defined as a beam."""
    nodes, lines = m.NodeInterface(), m.LineInterface()
    material = m.MaterialInterface().add_from_catalog("C", m.Material.DesignCode.EURO_CODE)
    css = m.CrossSectionInterface().create_rectangular(0.3, 0.5)
    prev = nodes.create(0.0, 0.0, 0.0)
    for i in range(n):
        node = nodes.create(float(i), 0.0, 0.0)
        lines.create(prev, node).define_as_beam(material, css)
        prev = node


def sections(m, n=50):
    css = m.CrossSectionInterface()
    for _ in range(n):
        css.create_rectangular(0.3, 0.5)


def cases(m):
    nodes, lines = m.NodeInterface(), m.LineInterface()
    n1, n2 = nodes.create(0.0, 0.0, 0.0), nodes.create(1.0, 0.0, 0.0)
    line = lines.create(n1, n2)
    material = m.MaterialInterface().add_from_catalog("C", m.Material.DesignCode.EURO_CODE)
    css = m.CrossSectionInterface().create_rectangular(0.3, 0.5)
    return {
        "nodes.create": lambda: nodes.create(1.0, 2.0, 3.0),
        "lines.create": lambda: lines.create(n1, n2),
        "line.define_as_beam": lambda: line.define_as_beam(material, css),
        "200-beam chain": chain,
        "50 rectangular sections": sections,
    }


def best(peers, number, rounds=11):
    """The best time per call of each peer, in rounds where the peers take turns
    (a different one first); timeit pauses the collector, the set-up turns it on."""
    timers = {k: timeit.Timer(fn, "import gc; gc.enable()") for k, fn in peers.items()}
    times = {k: float("inf") for k in peers}
    labels = list(peers)
    for r in range(rounds):
        shift = r % len(labels)
        for k in labels[shift:] + labels[:shift]:
            times[k] = min(times[k], timers[k].timeit(number) / number)
    return times


def main():
    print(f"{'case':28s} {'plain':>10s} {'ours':>10s} {'speed-up':>9s}   (collector running)")
    theirs, mine = cases(plain), cases(ours)
    for name in mine:
        number = 20 if name[0].isdigit() else 20000
        whole = name[0].isdigit()
        t = best({"plain": (lambda: theirs[name](plain)) if whole else theirs[name],
                  "ours": (lambda: mine[name](ours)) if whole else mine[name]}, number)
        t_plain, t_ours = t["plain"], t["ours"]
        unit, scale = ("us", 1e6) if name[0].isdigit() else ("ns", 1e9)
        print(f"{name:28s} {t_plain * scale:8.0f}{unit} {t_ours * scale:8.0f}{unit} {t_plain / t_ours:8.2f}x")


if __name__ == "__main__":
    main()
