#!/usr/bin/env bash
# The test command: sets up what is missing, then runs the whole test suite,
# including the reference-leak check under the debug interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export KELMORA_DEBUG_PYTHON="$PWD/.venv-dbg/bin/python"
exec .venv/bin/python -m pytest -q "$@"
