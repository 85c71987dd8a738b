"""The wheel holds the four compiled modules alone, each at its place in the
platform's package tree; installed beside the platform (here its stand-in, a
distribution of its own) it changes none of the platform's files."""
import hashlib
import os
import pathlib
import subprocess
import zipfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
VENV_PYTHON = ROOT / ".venv" / "bin" / "python"
BUILD_DIR = ROOT / "build" / "release"
MODULES = ("kelmora/external/struva/object", "kelmora/external/struva/struva", "kelmora/external/pelvor",
           "kelmora/external/drivlo")

pytestmark = pytest.mark.skipif(not (VENV_PYTHON.exists() and BUILD_DIR.is_dir()),
                                reason="needs the release environment and build that scripts/setup.sh makes")


def clean_env():
    """The environment without the sanitizer run's preloads: the wheels are built and installed by the
    release environment's tools."""
    return {k: v for k, v in os.environ.items()
            if k not in ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "UBSAN_OPTIONS", "PYTHONPATH")}


def run(*args):
    result = subprocess.run([str(a) for a in args], capture_output=True, text=True, timeout=600, env=clean_env())
    assert result.returncode == 0, result.stdout[-3000:] + result.stderr[-3000:]
    return result.stdout


def python_value(python, expression):
    return run(python, "-c", f"import sys, sysconfig; print({expression})").strip()


@pytest.fixture(scope="module")
def wheels(tmp_path_factory):
    """The wheel of this project (built in the release build folder, so only what changed is rebuilt) and the
    wheel of the platform stand-in."""
    out = tmp_path_factory.mktemp("wheels")
    pip = (VENV_PYTHON, "-m", "pip", "wheel", "-q", "--no-build-isolation", "--no-deps", "-w", out)
    run(*pip, f"--config-settings=build-dir={BUILD_DIR}", ROOT)
    run(*pip, ROOT / "platform")
    ours, = out.glob("kelmora_external-*.whl")
    standin, = out.glob("kelmora_platform_standin-*.whl")
    return ours, standin


@pytest.fixture(scope="module")
def suffix():
    return python_value(VENV_PYTHON, 'sysconfig.get_config_var("EXT_SUFFIX")')


def test_wheel_holds_the_four_modules_and_its_metadata(wheels, suffix):
    names = zipfile.ZipFile(wheels[0]).namelist()
    modules = sorted(n for n in names if not n.startswith("kelmora_external-0.1.0.dist-info/"))
    assert modules == sorted(m + suffix for m in MODULES)
    metadata = sorted(n.rsplit("/", 1)[1] for n in names if n not in modules)
    assert metadata == ["METADATA", "RECORD", "WHEEL"]


def test_standin_wheel_holds_the_platform_packages(wheels):
    names = set(zipfile.ZipFile(wheels[1]).namelist())
    for package in ("kelmora", "kelmora/external", "kelmora/external/struva", "kelmora/_local"):
        assert f"{package}/__init__.py" in names
    assert {"kelmora/core.py", "kelmora/errors.py", "kelmora/geometry.py",
            "kelmora/external/external_program.py"} <= names
    assert not [n for n in names if n.endswith((".so", ".pyc"))]


def site_files(site):
    """Path under site-packages: hash of its content, for every file but compiled bytecode."""
    return {str(p.relative_to(site)): hashlib.sha256(p.read_bytes()).hexdigest()
            for p in sorted(site.rglob("*")) if p.is_file() and "__pycache__" not in p.parts}


def test_installing_beside_the_standin_changes_none_of_its_files(wheels, suffix, tmp_path):
    ours, standin = wheels
    base = python_value(VENV_PYTHON, "sys._base_executable")
    env = tmp_path / "env"
    run(base, "-m", "venv", "--without-pip", env)
    python = env / "bin" / "python"
    site = pathlib.Path(python_value(python, 'sysconfig.get_path("purelib")'))
    pip = (VENV_PYTHON, "-m", "pip", "--python", python)

    run(*pip, "install", "-q", "--no-deps", "--no-index", standin)
    platform_files = site_files(site)
    assert "kelmora/external/struva/__init__.py" in platform_files

    run(*pip, "install", "-q", "--no-deps", "--no-index", ours)
    after = site_files(site)
    assert {k: v for k, v in after.items() if k in platform_files} == platform_files
    added = sorted(k for k in after if k not in platform_files)
    assert [k for k in added if not k.startswith("kelmora_external-0.1.0.dist-info/")] == sorted(
        m + suffix for m in MODULES)

    # The modules load from the platform's packages and work with them.
    out = run(python, "-c", """if True:
        import kelmora, kelmora.core
        from kelmora.external.struva import object, struva
        from kelmora.external import drivlo, pelvor
        model = pelvor.Model()
        model.nodes.create(0.0, 0.0, 1.0)
        print(kelmora.__file__)
        print(*(m.__file__ for m in (object, struva, pelvor, drivlo)), sep="\\n")
        print(struva.File is kelmora.core.File, len(model._serialize()) > 0)""").splitlines()
    assert out == [str(site / "kelmora" / "__init__.py"), *(str(site / (m + suffix)) for m in MODULES), "True True"]

    # Removing the modules again leaves the platform as it was.
    run(*pip, "uninstall", "-q", "-y", "kelmora-external")
    assert site_files(site) == platform_files
