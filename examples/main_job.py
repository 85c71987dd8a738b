"""The main job: a struva analysis from model to result table, then a pelvor
and a drivlo run, each on a local worker of the platform."""
import importlib
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))

STEPS = ("struva_job", "pelvor_job", "drivlo_job")


def main():
    ran = 0
    for name in STEPS:
        if not (pathlib.Path(__file__).parent / f"{name}.py").exists():
            continue
        print(f"=== {name.replace('_', ' ')}")
        importlib.import_module(name).main()
        ran += 1
    if not ran:
        importlib.import_module("object_forms").main()


if __name__ == "__main__":
    main()
