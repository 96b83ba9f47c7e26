#!/usr/bin/env bash
# The programs and libraries that the system ships look for the libraries
# they need in their own folder and the system's, never in the current
# folder: no entry of their search path (RUNPATH or RPATH) may be empty or
# relative, since the loader takes such an entry from the folder the
# program was started in, where any file could stand.
#   search_paths.sh BIN_FOLDER
set -euo pipefail
bin="$1"
bad=0
checked=0
for f in "$bin"/CorvanixVestra "$bin"/CorvanixPrintVestra "$bin"/CorvanixJournalGas "$bin"/lib*.so; do
  [ -e "$f" ] || continue
  checked=$((checked + 1))
  paths="$(readelf -d "$f" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')"
  [ -n "$paths" ] || continue
  IFS=':' read -r -a entries <<< "$paths:"
  for e in "${entries[@]}"; do
    case "$e" in
      /* | '$ORIGIN' | '$ORIGIN/'*) ;;
      *) echo "$(basename "$f"): search path \"$paths\" has the entry \"$e\", which names the current folder"
         bad=1
         break ;;
    esac
  done
done
[ "$checked" -gt 0 ] || { echo "nothing to check in $bin"; exit 1; }
exit "$bad"
