#!/usr/bin/env bash
# The demo on bundled data: makes the demo chromatograms (demo/*.txt) with
# chromsim and shows them.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
out="$build/demo"
mkdir -p "$out"
if [ ! -x "$build/bin/chromsim" ]; then
  echo "chromsim is not built yet" >&2
  exit 1
fi
for desc in demo/*.txt; do
  name="$(basename "$desc" .txt)"
  "$build/bin/chromsim" make "$desc" "$out/$name.chr"
  echo "=== $out/$name.chr (from $desc)"
  "$build/bin/chromsim" dump "$out/$name.chr"
  echo
done
