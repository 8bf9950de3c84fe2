#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, where they are missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev libicu-dev binutils python3 pkg-config)
pkgs+=(halibut)  # writes help files of the viewer's format, for kvhelp's tests
pkgs+=(libmimalloc-dev)  # the allocator the memory benchmark compares with (loaded with dlopen)
pkgs+=(libgtk-3-dev xvfb)  # the dialogs' GTK backend, and the X server its tests start
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
