"""The set-up scripts: the unstable source made from the machine's own Debian
sources, and the one line per step with the step's output in a log."""
import os
import pathlib
import re
import shlex
import subprocess
import textwrap

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENSURE = ROOT / "scripts" / "ensure-python.sh"
STEPS = ROOT / "scripts" / "steps.sh"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


def clean_env(**extra):
    """The environment without the sanitizer run's preloads, which bash and apt have no use for."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("LD_PRELOAD", "PYTHONMALLOC", "ASAN_OPTIONS", "UBSAN_OPTIONS")}
    env.update(extra)
    return env


def bash(script, **env):
    return subprocess.run(["bash", "-c", script], capture_output=True, text=True, timeout=60,
                          env=clean_env(**env))


def apt_folder(tmp_path, files):
    """An apt configuration folder with the given files (name: text) under it."""
    apt = tmp_path / "apt"
    (apt / "sources.list.d").mkdir(parents=True)
    (apt / "preferences.d").mkdir()
    for name, text in files.items():
        (apt / name).write_text(textwrap.dedent(text))
    return apt


def derive(apt, codename=""):
    return bash(f'source "{ENSURE}"; unstable_source "{apt}/sources.list" "{apt}/sources.list.d" "{codename}"')


def stanza(uris, signed_by=KEYRING):
    lines = ["Types: deb", f"URIs: {uris}", "Suites: sid", "Components: main"]
    if signed_by:
        lines.append(f"Signed-By: {signed_by}")
    return "\n".join(lines) + "\n"


DEB822 = """\
    Types: deb
    # an earlier address of the same archive
    URIs: http://mirror.example/debian
    Suites: bookworm bookworm-updates
    Components: main
    Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

    Types: deb
    URIs: http://mirror.example/debian-security
    Suites: bookworm-security
    Components: main
    Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
    """
THIRD_PARTY = """\
    Types: deb
    URIs: https://vendor.example/node_20.x
    Suites: nodistro
    Components: main
    Signed-By: /usr/share/keyrings/vendor.gpg
    """
INLINE_KEY = """\
    Types: deb deb-src
    URIs: http://proxy.example:3142/debian
    Suites: trixie
    Components: main contrib
    Signed-By:
     -----BEGIN PGP PUBLIC KEY BLOCK-----
     .
     mQINBGPL0BUBEADmW5NlOSRt
     -----END PGP PUBLIC KEY BLOCK-----
    """


@pytest.mark.parametrize("files, codename, expected", [
    # deb822 sources: the archive entry's address and keyring, only the suite changed
    ({"sources.list.d/debian.sources": DEB822}, "", stanza("http://mirror.example/debian")),
    # the one-line format, with its options in brackets
    ({"sources.list": """\
        # deb http://old.example/debian bookworm main
        deb [arch=amd64 signed-by=/etc/apt/keyrings/local.gpg] http://proxy.example:3142/debian bookworm main contrib
        deb http://proxy.example:3142/debian-security bookworm-security main
        """}, "", stanza("http://proxy.example:3142/debian", "/etc/apt/keyrings/local.gpg")),
    # no keyring named: none written
    ({"sources.list": "deb http://mirror.example/debian bookworm main\n"}, "", stanza("http://mirror.example/debian", "")),
    # a *.list file in the folder
    ({"sources.list.d/mirror.list": "deb http://mirror.example/debian bookworm main\n"}, "",
     stanza("http://mirror.example/debian", "")),
    # a third-party entry with component main before the archive: the archive is taken
    ({"sources.list.d/a-vendor.sources": THIRD_PARTY, "sources.list.d/debian.sources": DEB822}, "",
     stanza("http://mirror.example/debian")),
    # the entry of this machine's codename comes first
    ({"sources.list": """\
        deb http://one.example/debian bookworm main
        deb http://two.example/debian trixie main
        """}, "trixie", stanza("http://two.example/debian", "")),
    # a keyring given inline is copied whole; sources-only types and other components are left out
    ({"sources.list.d/debian.sources": INLINE_KEY}, "", stanza("http://proxy.example:3142/debian", "\n".join([
        "", " -----BEGIN PGP PUBLIC KEY BLOCK-----", " .", " mQINBGPL0BUBEADmW5NlOSRt",
        " -----END PGP PUBLIC KEY BLOCK-----"]))),
    # files that apt does not read are not read here either
    ({"sources.list.d/old.sources.disabled": THIRD_PARTY.replace("vendor", "old"),
      "sources.list.d/debian.sources": DEB822}, "", stanza("http://mirror.example/debian")),
])
def test_unstable_source_is_the_machines_own_archive_entry(tmp_path, files, codename, expected):
    result = derive(apt_folder(tmp_path, files), codename)
    assert (result.returncode, result.stdout, result.stderr) == (0, expected, "")


@pytest.mark.parametrize("files", [
    {},
    {"sources.list.d/vendor.sources": THIRD_PARTY.replace("Components: main", "Components: contrib")},
    {"sources.list": "deb-src http://mirror.example/debian bookworm main\n"},
    {"sources.list.d/debian.sources": DEB822.replace("Types: deb\n", "Types: deb\n    Enabled: no\n", 1)
     .replace("bookworm-security", "bookworm-security/updates")},
])
def test_no_archive_entry_derives_nothing(tmp_path, files):
    result = derive(apt_folder(tmp_path, files))
    assert (result.returncode, result.stdout) == (1, "")


SID_OLD_SCRIPT = """\
    Types: deb
    URIs: http://mirror.example/debian
    Suites: sid
    Components: main
    Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
    """


@pytest.mark.parametrize("files, present", [
    ({"sources.list.d/debian.sources": DEB822}, False),
    ({"sources.list.d/debian.sources": DEB822, "sources.list.d/sid.sources": SID_OLD_SCRIPT}, True),
    ({"sources.list": "deb http://mirror.example/debian unstable main\n"}, True),
    ({"sources.list": "# deb http://mirror.example/debian sid main\n"}, False),
    ({"sources.list.d/sid.sources": SID_OLD_SCRIPT.replace("Types: deb\n", "Types: deb\n    Enabled: no\n")}, False),
    ({"sources.list.d/sid.sources.disabled": SID_OLD_SCRIPT}, False),
    ({"sources.list.d/debian.sources": DEB822.replace("bookworm bookworm-updates", "bookworm\n     sid")}, True),
])
def test_an_unstable_entry_already_there_is_seen(tmp_path, files, present):
    apt = apt_folder(tmp_path, files)
    result = bash(f'source "{ENSURE}"; has_unstable "{apt}/sources.list" "{apt}/sources.list.d"')
    assert result.returncode == (0 if present else 1)


FAKE_APT = """\
#!/usr/bin/env bash
# Answers like apt-get; the first install from unstable fails with a conflict when CONFLICT is set.
echo "apt-get $*" >> "$CALLS"
echo "Reading package lists... (pages of progress)"
if [ "$1" = install ] && [ "$2" = -y ] && [ "$3" = -t ] && [ -n "$CONFLICT" ] && [ ! -f "$CALLS.mended" ]; then
  echo "E: Unmet dependencies. Try 'apt-get -f install' with no packages"; exit 100
fi
if [ "$1" = -f ]; then touch "$CALLS.mended"; fi
[ "$1" = install ] && [ -n "$BROKEN" ] && { echo "E: the package is broken beyond mending"; exit 100; }
exit 0
"""
PACKAGES = "python3.14-dev python3.14-venv python3-pip-whl python3.14-dbg"


def run_ensure(tmp_path, files, args=("--with-debug",), **env):
    if os.getuid() != 0:
        pytest.skip("the steps run apt-get without sudo only as root")
    apt = apt_folder(tmp_path, files)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "apt-get").write_text(FAKE_APT)
    (bin_dir / "apt-get").chmod(0o755)
    calls = tmp_path / "calls"
    calls.write_text("")
    log = tmp_path / "build" / "setup.log"
    result = subprocess.run(
        ["bash", str(ENSURE), *args], capture_output=True, text=True, timeout=60,
        env=clean_env(PATH=f"{bin_dir}:{os.environ['PATH']}", KELMORA_APT_ROOT=str(apt), KELMORA_PYTHON_MISSING="1",
                      KELMORA_SETUP_LOG=str(log), CALLS=str(calls), **{"CONFLICT": "", "BROKEN": "", **env}))
    return apt, result, calls.read_text().splitlines(), log


def seconds(text):
    """The text with every figure of seconds written as N."""
    return re.sub(r"\d+\.\d\b", "N", text)


def test_install_from_unstable_prints_a_line_per_step(tmp_path):
    apt, result, calls, log = run_ensure(tmp_path, {"sources.list.d/debian.sources": DEB822})
    assert result.returncode == 0, result.stderr
    assert seconds(result.stdout) == (
        f"unstable suite added from this machine's own archive entry ({apt}/sources.list.d/sid.sources)\n"
        "apt: package lists updated (N s)\n"
        f"apt: {PACKAGES} installed from unstable (N s)\n")
    assert calls == ["apt-get update", f"apt-get install -y -t sid {PACKAGES}"]
    assert (apt / "sources.list.d" / "sid.sources").read_text() == stanza("http://mirror.example/debian")
    assert (apt / "preferences.d" / "sid-low").read_text() == "Package: *\nPin: release n=sid\nPin-Priority: 100\n"
    assert log.read_text().count("(pages of progress)") == 2


def test_the_main_job_installs_the_release_interpreter_alone(tmp_path):
    _, result, calls, _ = run_ensure(tmp_path, {"sources.list.d/debian.sources": DEB822}, args=())
    assert result.returncode == 0, result.stderr
    release = PACKAGES.replace(" python3.14-dbg", "")
    assert seconds(result.stdout).splitlines()[-1] == f"apt: {release} installed from unstable (N s)"
    assert calls == ["apt-get update", f"apt-get install -y -t sid {release}"]


def test_a_machine_with_the_unstable_entry_gets_no_second_one(tmp_path):
    files = {"sources.list.d/debian.sources": DEB822, "sources.list.d/sid.sources": SID_OLD_SCRIPT}
    apt, result, calls, _ = run_ensure(tmp_path, files)
    assert result.returncode == 0, result.stderr
    assert "unstable suite added" not in result.stdout
    assert sorted(p.name for p in (apt / "sources.list.d").iterdir()) == ["debian.sources", "sid.sources"]
    assert (apt / "sources.list.d" / "sid.sources").read_text() == textwrap.dedent(SID_OLD_SCRIPT)
    # the low pin is written all the same
    assert (apt / "preferences.d" / "sid-low").read_text() == "Package: *\nPin: release n=sid\nPin-Priority: 100\n"
    assert calls == ["apt-get update", f"apt-get install -y -t sid {PACKAGES}"]


def test_a_conflict_on_the_first_install_is_mended_and_said(tmp_path):
    _, result, calls, _ = run_ensure(tmp_path, {"sources.list.d/debian.sources": DEB822}, CONFLICT="1")
    assert result.returncode == 0, result.stderr
    assert seconds(result.stdout).splitlines()[-1] == (
        f"apt: {PACKAGES} installed from unstable: the first try conflicted with an installed package, "
        "apt-get -f install mended it, the second try worked (N + N + N s)")
    assert calls == ["apt-get update", f"apt-get install -y -t sid {PACKAGES}", "apt-get -f install -y",
                     f"apt-get install -y -t sid {PACKAGES}"]


def test_a_failed_install_prints_the_end_of_the_log(tmp_path):
    _, result, _, log = run_ensure(tmp_path, {"sources.list.d/debian.sources": DEB822}, BROKEN="1")
    assert result.returncode == 100
    first, *tail = result.stderr.splitlines()
    assert seconds(first) == (f"apt: {PACKAGES} installed from unstable (after apt-get -f install): "
                              f"failed (exit status 100, N s); the end of {log}:")
    assert tail[-1] == "  | E: the package is broken beyond mending"
    assert "pages of progress" not in result.stdout


def test_no_archive_entry_stops_the_set_up(tmp_path):
    _, result, calls, _ = run_ensure(tmp_path, {"sources.list.d/vendor.sources": THIRD_PARTY.replace("main", "x")})
    assert (result.returncode, calls) == (1, [])
    assert "no Debian archive entry with component main" in result.stderr


@pytest.mark.parametrize("command, status, out, err", [
    ("echo quiet; echo noisy >&2", 0, "making it (N s)\n", ""),
    ("echo page 1; echo page 2; echo the reason >&2; exit 3", 3, "",
     "making it: failed (exit status 3, N s); the end of {log}:\n"
     "  | \n  | === DATE: bash -c {command}\n  | page 1\n  | page 2\n  | the reason\n"),
])
def test_a_step_prints_one_line_and_keeps_its_output_in_the_log(tmp_path, command, status, out, err):
    log = tmp_path / "build" / "setup.log"
    result = bash(f'source "{STEPS}"; step "making it" bash -c {shlex.quote(command)}; echo after',
                  KELMORA_SETUP_LOG=str(log))
    stderr = re.sub(r"=== \S+Z:", "=== DATE:", seconds(result.stderr))
    assert (result.returncode, seconds(result.stdout), stderr) == (
        status, out + ("after\n" if status == 0 else ""), err.format(log=log, command=command))
    assert log.read_text().splitlines()[-2:] == (["quiet", "noisy"] if status == 0 else ["page 2", "the reason"])
