"""The main job runs its three steps, each printing what a user reads."""
import pathlib
import subprocess
import sys

MAIN_JOB = pathlib.Path(__file__).resolve().parent.parent / "examples" / "main_job.py"


def test_main_job_runs_its_steps_in_order():
    run = subprocess.run([sys.executable, str(MAIN_JOB)], capture_output=True, text=True, timeout=300)
    assert (run.returncode, run.stderr) == (0, "")
    lines = run.stdout.splitlines()
    heads = [i for i, line in enumerate(lines) if line.startswith("=== ")]
    assert [lines[i] for i in heads] == ["=== struva job", "=== pelvor job", "=== drivlo job"]
    struva, pelvor, drivlo = (lines[a + 1:b] for a, b in zip(heads, heads[1:] + [len(lines)]))
    assert struva[0] == "Reactions (load case LC1)" and struva[-1].startswith("updated project file: ")
    assert pelvor[0] == "Support forces, support 1" and pelvor[-1].startswith("model file: ")
    assert len(pelvor) == 22 and not any(line.lstrip().startswith(("{", "}", '"')) for line in pelvor)
    assert drivlo[0] == "DRIVLO OUTPUT" and drivlo[-1].startswith("sha256: ")
    assert run.stdout.endswith("\n")
