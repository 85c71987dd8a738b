#!/usr/bin/env bash
# Brings this checkout to a state where it runs: Python 3.14 (release and debug),
# a virtual environment for each with the build tools and pytest, and the build
# itself installed in both. Skips what is already there; rebuilds when the
# sources changed since the last build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/ensure-python.sh

tools=(scikit-build-core pytest hypothesis cmake ninja)
make_venv() {  # interpreter, folder
  if [ ! -x "$2/bin/python" ]; then
    "$1" -m venv "$2"
  fi
  if ! "$2/bin/python" -c 'import scikit_build_core, pytest, hypothesis, cmake, ninja' 2>/dev/null; then
    "$2/bin/pip" install -q --disable-pip-version-check "${tools[@]}"
  fi
}

# A hash of everything the build reads; the build is redone when it changes.
sources_hash() {
  find src platform CMakeLists.txt pyproject.toml -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.py' \
    -o -name '*.txt' -o -name '*.toml' \) -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1
}

install_build() {  # venv folder, build folder, extra pip options
  local stamp="$1/.kelmora-build" want
  want=$(sources_hash)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    "$1/bin/pip" install -q --disable-pip-version-check --no-build-isolation \
      --config-settings=build-dir="$2" "${@:3}" "$root"
    echo "$want" > "$stamp"
  fi
}

make_venv python3.14 .venv
install_build .venv build/release
# The same build with AddressSanitizer and UndefinedBehaviorSanitizer.
make_venv python3.14 .venv-asan
install_build .venv-asan build/asan --config-settings=cmake.define.KELMORA_SANITIZE=ON
if command -v python3.14-dbg >/dev/null 2>&1; then
  make_venv python3.14-dbg .venv-dbg
  install_build .venv-dbg build/debug
fi
