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


README = MAIN_JOB.parent.parent / "README.md"
# What the README's examples take as given: a struva project file and a drivlo input file.
GIVEN = {"project_bytes": b"STRUVA PROJECT frame.esa\n", "input_bytes": b"NODE 1 0.0 0.0\n"}


def test_readme_examples_run():
    import re

    blocks = re.findall(r"```python\n(.*?)```", README.read_text(), re.S)
    assert len(blocks) == 3
    done = []
    for block in blocks:
        names = dict(GIVEN)
        exec(compile(block, str(README), "exec"), names)
        done.append(names)
    assert done[0]["table"]["Reactions"]["Name"] == ["Sn1"]
    assert list(done[1]["results"]) == ["Forces", "Displacements", "Sections"]
    assert done[1]["model_file"].getvalue().startswith(b"PELVOR MODEL")
    assert done[2]["output"].startswith(b"DRIVLO OUTPUT")
