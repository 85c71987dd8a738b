#!/usr/bin/env bash
# The test command: sets up what is missing, then runs the whole test suite
# (with the reference-leak check under the debug interpreter), and once more
# against the build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
export KELMORA_DEBUG_PYTHON="$PWD/.venv-dbg/bin/python"
.venv/bin/python -m pytest -q "$@"
echo "--- again under AddressSanitizer and UndefinedBehaviorSanitizer"
LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)" \
  PYTHONMALLOC=malloc ASAN_OPTIONS=detect_leaks=0:max_free_fill_size=4096 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  KELMORA_DEBUG_PYTHON= .venv-asan/bin/python -m pytest -q -p no:cacheprovider "$@"
