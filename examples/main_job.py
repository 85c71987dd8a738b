"""The main job: a struva analysis from model to result table, then a pelvor
and a drivlo run, each on a local worker of the platform."""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))

import drivlo_job  # noqa: E402
import pelvor_job  # noqa: E402
import struva_job  # noqa: E402

STEPS = (("struva job", struva_job), ("pelvor job", pelvor_job), ("drivlo job", drivlo_job))


def main():
    for title, step in STEPS:
        print(f"=== {title}")
        step.main()


if __name__ == "__main__":
    main()
