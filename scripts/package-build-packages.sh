#!/usr/bin/env bash
# The Debian packages that a machine needs to build the packages alone
# (configure, build without tests and benchmarks, cpack), on one line:
# the tools of scripts/packages/build.list (not its test libraries, the
# -dev packages), those of package.list, and the -dev packages of the
# libraries' lists. The package check installs exactly these in its clean
# build system, and the README's "Building from source" gives them as one
# apt-get line:
#
#   apt-get install --no-install-recommends $(bash scripts/package-build-packages.sh)
set -euo pipefail
lists="$(dirname "$0")/packages"
list_names() { sed 's/#.*//' "$@" | tr -s ' \t' '\n' | grep -v '^$' || true; }
{
  list_names "$lists/build.list" | grep -v -- '-dev$' || true
  list_names "$lists/package.list"
  for list in "$lists"/*.list; do
    case "$list" in */build.list|*/package.list) ;; *) list_names "$list" | grep -E -- '-dev(-tools)?$' || true ;; esac
  done
} | sort -u | paste -sd' '
