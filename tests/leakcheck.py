"""Reference-leak check, run under the debug interpreter.

Every test module may define LEAK_CASES: zero-argument callables that exercise
construction, serialisation and refused calls. Each case runs a few times to
warm caches, then many times more; the total reference count must not grow.
A case that walks the whole heap on every call (the collector's
get_objects/get_referrers) says how many rounds it needs in `rounds`.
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


def growth(case, rounds):
    for _ in range(WARMUP * rounds // ROUNDS):
        case()
    gc.collect()
    before = sys.gettotalrefcount()
    for _ in range(rounds):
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
        rounds = getattr(case, "rounds", ROUNDS)
        delta = growth(case, rounds)
        for _ in range(5):
            if delta <= rounds // 10:
                break
            delta = min(delta, growth(case, rounds))
        if delta > rounds // 10:
            failures.append((name, delta, rounds))
    for name, delta, rounds in failures:
        print(f"LEAK {name}: +{delta} references over {rounds} rounds")
    print(f"{count} leak cases checked, {len(failures)} leaking")
    sys.exit(1 if failures or not count else 0)


if __name__ == "__main__":
    main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent))
