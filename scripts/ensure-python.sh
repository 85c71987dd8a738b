#!/usr/bin/env bash
# Makes sure Python 3.14 (release and debug interpreters) is on this machine.
# Installs from Debian's unstable suite, pinned low so nothing else is upgraded.
set -euo pipefail
have() { command -v "$1" >/dev/null 2>&1; }
need_pkgs=()
have python3.14 && python3.14 -c 'import venv, ensurepip' 2>/dev/null || need_pkgs+=(python3.14-dev python3.14-venv python3-pip-whl)
[ -f /usr/include/python3.14/Python.h ] || need_pkgs+=(python3.14-dev)
have python3.14-dbg || need_pkgs+=(python3.14-dbg)
[ ${#need_pkgs[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! grep -rqs "Suites: sid\|unstable\| sid " /etc/apt/sources.list /etc/apt/sources.list.d/; then
  $SUDO tee /etc/apt/sources.list.d/sid.sources >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: sid
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $SUDO tee /etc/apt/preferences.d/sid-low >/dev/null <<'PIN'
Package: *
Pin: release n=sid
Pin-Priority: 100
PIN
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
pkgs=(python3.14-dev python3.14-venv python3-pip-whl python3.14-dbg)
if ! $SUDO apt-get install -y -qq -t sid "${pkgs[@]}"; then
  $SUDO apt-get -f install -y -qq || true
  $SUDO apt-get install -y -qq -t sid "${pkgs[@]}"
fi
