#!/usr/bin/env bash
# Makes sure Python 3.14 is on this machine: the release interpreter with its
# headers, and with `--with-debug` the debug interpreter too (only the tests use it).
# Installs from Debian's unstable suite, pinned low so nothing else is upgraded.
# The unstable source is the machine's own Debian archive entry (its address and
# keyring, so whatever mirror or proxy the machine uses) with only the suite
# changed. Sourcing this file defines the functions without running anything.
set -euo pipefail

# Prints every active source entry of a sources.list file and a folder of
# *.list and deb822 *.sources files, one line each, fields separated by tabs:
# types, URIs, suites, components, Signed-By (its lines joined by \x1e).
source_entries() {  # sources.list, sources.list.d
  local list=$1 dir=$2 f
  local one_line=() deb822=()
  [ -f "$list" ] && one_line+=("$list")
  for f in "$dir"/*.list; do [ -f "$f" ] && one_line+=("$f"); done
  for f in "$dir"/*.sources; do [ -f "$f" ] && deb822+=("$f"); done
  if [ ${#one_line[@]} -gt 0 ]; then
    awk '
      { sub(/#.*/, "") }
      $1 != "deb" && $1 != "deb-src" { next }
      {
        type = $1; i = 2; signed = ""
        if ($2 ~ /^\[/) {  # options in brackets: [arch=amd64 signed-by=/path]
          opts = ""
          for (; i <= NF; i++) { opts = opts " " $i; if ($i ~ /\]$/) { i++; break } }
          gsub(/[\[\]]/, "", opts)
          n = split(opts, o, " ")
          for (k = 1; k <= n; k++) if (tolower(o[k]) ~ /^signed-by=/) signed = substr(o[k], 11)
        }
        uri = $i; suite = $(i + 1); comps = ""
        for (k = i + 2; k <= NF; k++) comps = comps (comps == "" ? "" : " ") $k
        if (uri != "" && suite != "") printf "%s\t%s\t%s\t%s\t%s\n", type, uri, suite, comps, signed
      }' "${one_line[@]}"
  fi
  if [ ${#deb822[@]} -gt 0 ]; then
    awk '
      function flush() {
        if (("types" in f) && ("uris" in f) && ("suites" in f) && tolower(f["enabled"]) != "no")
          printf "%s\t%s\t%s\t%s\t%s\n", f["types"], f["uris"], f["suites"], f["components"], f["signed-by"]
        delete f; key = ""
      }
      FNR == 1 { flush() }
      /^#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/ {  # a continuation line of the field before
        if (key == "") next
        line = $0; sub(/^[ \t]/, "", line)
        if (key == "signed-by") f[key] = f[key] "\036" line
        else { sub(/^[ \t]+/, "", line); f[key] = f[key] (f[key] == "" ? "" : " ") line }
        next
      }
      {
        key = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
        sub(/^[ \t]+/, "", value); sub(/[ \t]+$/, "", value)
        if (key != "signed-by") gsub(/[ \t]+/, " ", value)
        f[key] = value
      }
      END { flush() }' "${deb822[@]}"
  fi
}

# Succeeds when an active entry already names the unstable suite.
has_unstable() {  # sources.list, sources.list.d
  source_entries "$1" "$2" | awk -F'\t' '
    { n = split($3, s, " "); for (i = 1; i <= n; i++) if (s[i] == "sid" || s[i] == "unstable") found = 1 }
    END { exit !found }'
}

# Prints a deb822 entry for the unstable suite, made from the machine's Debian
# archive entry: the entry of binary packages with component main and a release
# suite (no -updates, -security, ... ending), preferring one whose suite is this
# machine's codename, then one signed by the Debian archive keyring, then one
# whose address ends in /debian. Fails when there is no such entry.
unstable_source() {  # sources.list, sources.list.d, codename (may be empty)
  source_entries "$1" "$2" | awk -F'\t' -v codename="${3:-}" '
    function has(list, word,    n, w, i) {
      n = split(list, w, " "); for (i = 1; i <= n; i++) if (w[i] == word) return 1; return 0
    }
    has($1, "deb") && has($4, "main") {
      n = split($3, s, " "); release = ""
      for (i = 1; i <= n; i++) if (s[i] !~ /-/ && s[i] !~ /\//) { release = s[i]; break }
      if (release == "") next
      score = 1
      if (codename != "" && has($3, codename)) score += 8
      if ($5 ~ /debian-archive-keyring/) score += 4
      split($2, u, " "); if (u[1] ~ /\/debian\/?$/) score += 2
      if (score > best) { best = score; uris = $2; signed = $5 }
    }
    END {
      if (!best) exit 1
      print "Types: deb"
      print "URIs: " uris
      print "Suites: sid"
      print "Components: main"
      if (signed != "") { gsub(/\036/, "\n ", signed); print "Signed-By: " signed }
    }'
}

PIN='Package: *
Pin: release n=sid
Pin-Priority: 100'

main() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  # shellcheck source=steps.sh
  source "$here/steps.sh"
  have() { command -v "$1" >/dev/null 2>&1; }
  # KELMORA_APT_ROOT and KELMORA_PYTHON_MISSING let the tests run these steps
  # against a folder of their own and a stand-in apt-get.
  local debug=0
  [ "${1:-}" = "--with-debug" ] && debug=1
  local need=${KELMORA_PYTHON_MISSING:-0}
  { have python3.14 && python3.14 -c 'import venv, ensurepip' 2>/dev/null; } || need=1
  [ -f /usr/include/python3.14/Python.h ] || need=1
  [ "$debug" -eq 0 ] || have python3.14-dbg || need=1
  [ "$need" -eq 0 ] && return 0

  local SUDO="" apt=${KELMORA_APT_ROOT:-/etc/apt} codename="" status=0
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  if ! has_unstable "$apt/sources.list" "$apt/sources.list.d"; then
    codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || true
    local entry
    if ! entry=$(unstable_source "$apt/sources.list" "$apt/sources.list.d" "$codename"); then
      echo "no Debian archive entry with component main in $apt/sources.list or $apt/sources.list.d" >&2
      exit 1
    fi
    printf '%s\n' "$entry" | $SUDO tee "$apt/sources.list.d/sid.sources" >/dev/null
    echo "unstable suite added from this machine's own archive entry ($apt/sources.list.d/sid.sources)"
  fi
  if [ "$(cat "$apt/preferences.d/sid-low" 2>/dev/null)" != "$PIN" ]; then
    printf '%s\n' "$PIN" | $SUDO tee "$apt/preferences.d/sid-low" >/dev/null
  fi

  export DEBIAN_FRONTEND=noninteractive
  step "apt: package lists updated" $SUDO apt-get update
  local pkgs=(python3.14-dev python3.14-venv python3-pip-whl)
  [ "$debug" -eq 0 ] || pkgs+=(python3.14-dbg)
  local what="apt: ${pkgs[*]} installed from unstable"
  run_logged $SUDO apt-get install -y -t sid "${pkgs[@]}" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "$what ($step_seconds s)"
    return 0
  fi
  # On a fresh machine the first install from unstable conflicts with an
  # installed package; letting apt mend the dependencies and trying again works.
  local first=$step_seconds
  run_logged $SUDO apt-get -f install -y || true
  local mend=$step_seconds
  status=0
  run_logged $SUDO apt-get install -y -t sid "${pkgs[@]}" || status=$?
  [ "$status" -eq 0 ] || step_failed "$what (after apt-get -f install)" "$status"
  echo "$what: the first try conflicted with an installed package, apt-get -f install mended it," \
    "the second try worked ($first + $mend + $step_seconds s)"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
fi
