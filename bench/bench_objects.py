"""Times the struva object classes against plain-Python equivalents, side by
side: construction, refused construction, property reads and serialisation.

Run: .venv/bin/python bench/bench_objects.py
"""
import pathlib
import sys
import timeit

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import plain  # noqa: E402
from kelmora.external.struva import object as ours  # noqa: E402


def cases(m):
    nl = m.NonLinearFunction(1, "f", m.NonLinearFunction.Type.TRANSLATION, m.NonLinearFunction.Support.RIGID,
                             m.NonLinearFunction.Support.FREE, [(0.0, 0.0), (0.01, 5.0)])
    layer = m.Layer(1, "L", "comment", False)
    soil = m.Subsoil(1, "s", 5e7, 1.0, 2.0, m.Subsoil.C1z.NONLINEAR_FUNCTION, nl, is_drained=True, fi=30.0)
    node = m.Node(1, "N1", 0.0, 1.0, 2.0)
    C1z = m.Subsoil.C1z

    def refused():
        try:
            m.Subsoil(1, "s", 5e7, c1z=C1z.NONLINEAR_FUNCTION)
        except ValueError:
            pass

    return {
        "Node(...)": lambda: m.Node(1, "N1", 0.0, 1.0, 2.0),
        "Layer(..., keywords)": lambda: m.Layer(1, "L", comment="c", current_used_activity=True),
        "Subsoil(16 arguments)": lambda: m.Subsoil(1, "s", 5e7, 1.0, 2.0, C1z.FLEXIBLE, None, 3.0, 4.0, True,
                                                   False, 18.0, 30.0, 0.0, 0.0, 0.0),
        "Subsoil refused": refused,
        "node.object_id": lambda: node.object_id,
        "node._serialize()": node._serialize,
        "layer._serialize()": layer._serialize,
        "soil._serialize()": soil._serialize,
        "function._serialize()": nl._serialize,
    }


def best(fn, number):
    return min(timeit.repeat(fn, number=number, repeat=5)) / number * 1e9


def main():
    number = 20000
    rows = []
    for (name, py), (_, cc) in zip(cases(plain).items(), cases(ours).items()):
        rows.append((name, best(py, number), best(cc, number)))
    print(f"{'operation':28} {'plain Python':>14} {'extension':>12} {'speed-up':>9}")
    for name, py, cc in rows:
        print(f"{name:28} {py:11.0f} ns {cc:9.0f} ns {py / cc:8.2f}x")


if __name__ == "__main__":
    main()
