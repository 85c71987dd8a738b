#!/usr/bin/env bash
# Brings this checkout to a state where it runs: Python 3.14, a virtual
# environment with the build tools and pytest, the platform stand-in (platform/,
# a distribution of its own) and the build itself installed in it. With `--tests`
# also what only the tests use: the debug interpreter and its environment, and
# the environment of the sanitizer build. Skips what is already there; rebuilds or reinstalls when the sources
# changed since the last time. Each step's output goes to build/setup.log; one
# line per step is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/steps.sh

tests=0
[ "${1:-}" = "--tests" ] && tests=1
if [ "$tests" -eq 1 ]; then bash scripts/ensure-python.sh --with-debug; else bash scripts/ensure-python.sh; fi

tools=(scikit-build-core flit_core pytest hypothesis cmake ninja)
make_venv() {  # interpreter, folder
  if [ ! -x "$2/bin/python" ]; then
    step "$2: virtual environment made with $1" "$1" -m venv "$2"
  fi
  if ! "$2/bin/python" -c 'import scikit_build_core, flit_core, pytest, hypothesis, cmake, ninja' 2>/dev/null; then
    step "$2: ${tools[*]} installed" "$2/bin/pip" install --disable-pip-version-check "${tools[@]}"
  fi
}

# A hash of the files under the given paths that a build reads; what is built
# from them is redone when it changes.
sources_hash() {
  find "$@" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.py' -o -name '*.txt' -o -name '*.toml' \) \
    -not -path '*/__pycache__/*' -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
}

install_build() {  # venv folder, build folder, extra pip options
  local stamp="$1/.kelmora-build" want
  want=$(sources_hash src CMakeLists.txt pyproject.toml)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    step "$1: the four modules built in $2 and installed" "$1/bin/pip" install --disable-pip-version-check \
      --no-build-isolation --config-settings=build-dir="$2" "${@:3}" "$root"
    echo "$want" > "$stamp"
  fi
}

# The platform stand-in, installed after the build: replacing an earlier build
# that still shipped the stand-in's files removes them, and this puts them back.
install_platform() {  # venv folder
  local stamp="$1/.kelmora-platform" want
  want=$(sources_hash platform)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ] \
      || ! "$1/bin/python" -c 'import kelmora.core, kelmora.external.external_program, kelmora._local.pelvor' \
        2>/dev/null; then
    step "$1: platform stand-in installed" "$1/bin/pip" install --disable-pip-version-check --no-build-isolation \
      --no-deps --force-reinstall "$root/platform"
    echo "$want" > "$stamp"
  fi
}

make_venv python3.14 .venv
install_build .venv build/release
install_platform .venv
[ "$tests" -eq 1 ] || exit 0
# The same build with AddressSanitizer and UndefinedBehaviorSanitizer.
make_venv python3.14 .venv-asan
install_build .venv-asan build/asan --config-settings=cmake.define.KELMORA_SANITIZE=ON
install_platform .venv-asan
if command -v python3.14-dbg >/dev/null 2>&1; then
  make_venv python3.14-dbg .venv-dbg
  install_build .venv-dbg build/debug
  install_platform .venv-dbg
fi
