"""Reference-leak check, run under the debug interpreter.

Every test module may define LEAK_CASES: zero-argument callables that exercise
construction, serialisation and refused calls. Each case runs a few times to
warm caches, then many times more; the total reference count must not grow.
"""
import gc
import importlib.util
import pathlib
import sys

WARMUP, ROUNDS = 200, 400


def load_cases(folder):
    for path in sorted(pathlib.Path(folder).glob("test_*.py")):
        found = importlib.util.spec_from_file_location(f"leak_{path.stem}", path)
        module = importlib.util.module_from_spec(found)
        found.loader.exec_module(module)
        for case in getattr(module, "LEAK_CASES", ()):
            yield f"{path.stem}:{getattr(case, '__name__', repr(case))}", case


def growth(case):
    for _ in range(WARMUP):
        case()
    gc.collect()
    before = sys.gettotalrefcount()
    for _ in range(ROUNDS):
        case()
    gc.collect()
    return sys.gettotalrefcount() - before


def main(folder):
    if not hasattr(sys, "gettotalrefcount"):
        sys.exit("needs a debug build of the interpreter")
    sys.path.insert(0, str(folder))
    failures, count = [], 0
    # A case marked run_last changes the modules for good (it takes their
    # looked-up roads), so it runs after every other case.
    cases = sorted(load_cases(folder), key=lambda item: getattr(item[1], "run_last", False))
    for name, case in cases:
        count += 1
        # A leak grows with every round; caches and free lists settle after a
        # while, some only after a few thousand rounds. Only growth that shows
        # in six runs in a row counts.
        delta = growth(case)
        for _ in range(5):
            if delta <= ROUNDS // 10:
                break
            delta = min(delta, growth(case))
        if delta > ROUNDS // 10:
            failures.append((name, delta))
    for name, delta in failures:
        print(f"LEAK {name}: +{delta} references over {ROUNDS} rounds")
    print(f"{count} leak cases checked, {len(failures)} leaking")
    sys.exit(1 if failures or not count else 0)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent))
