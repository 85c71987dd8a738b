# Sourced by the set-up scripts: runs each step with its output going to a log
# under build/ and prints one line per step, what it did and how long it took.
# On failure the end of the log is printed and the script exits non-zero.
KELMORA_SETUP_LOG=${KELMORA_SETUP_LOG:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/setup.log"}
export KELMORA_SETUP_LOG

# Runs a command with its output appended to the log; returns its exit status
# and leaves the seconds it took in $step_seconds.
run_logged() {
  mkdir -p "$(dirname "$KELMORA_SETUP_LOG")"
  printf '\n=== %s: %s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$*" >> "$KELMORA_SETUP_LOG"
  local start=$EPOCHREALTIME status=0
  "$@" >> "$KELMORA_SETUP_LOG" 2>&1 || status=$?
  step_seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
  return "$status"
}

# Prints the line of a step that failed and the end of the log, then exits.
step_failed() {  # what, exit status
  echo "$1: failed (exit status $2, ${step_seconds:-0} s); the end of $KELMORA_SETUP_LOG:" >&2
  tail -n 40 "$KELMORA_SETUP_LOG" | sed 's/^/  | /' >&2
  exit "$2"
}

# One step: what it does (printed), then the command.
step() {
  local what=$1 status=0
  shift
  run_logged "$@" || status=$?
  [ "$status" -eq 0 ] || step_failed "$what" "$status"
  echo "$what (${step_seconds} s)"
}
