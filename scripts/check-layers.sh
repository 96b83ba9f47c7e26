#!/usr/bin/env bash
# Checks every #include of the project's folders against the dependency
# table of the design notes: a layer includes only itself and the layers
# below it. Prints each upward include and fails when there is one.
#
#   scripts/check-layers.sh [ROOT]      (ROOT: the source tree, default: this checkout)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

# Layers by folder, the most specific first: "folder: allowed layers".
# The engine's file layer (what chromsim may use) is named by its headers.
engine_files="engine/chromstore/chromfile.h engine/chromstore/chromrecords.h engine/globals.h engine/dataall.h engine/pathnames.h"
rules=(
  "common/: common/"
  "calclib/: calclib/ common/"
  "engine/chromstore/: engine/chromstore/ engine/globals.h common/"
  "engine/: engine/ calclib/ common/"
  "printers/: printers/ common/"
  "shell/core/: shell/core/ printers/ engine/ calclib/ common/"
  "shell/window/: shell/window/ shell/core/ desktop/ printers/ engine/ calclib/ common/"
  "shell/: shell/ desktop/ printers/ engine/ calclib/ common/"
  "desktop/: desktop/ common/"
  "printer/handover/: printer/handover/ desktop/ printers/ common/"
  "printer/report/: printer/report/ desktop/ common/"
  "printer/export/: printer/export/ printer/report/ printer/xls/ desktop/ common/"
  "printer/reports/: printer/reports/ printer/export/ printer/report/ printer/handover/ desktop/ printers/ common/"
  "printer/xls/: printer/xls/ desktop/ common/"
  "printer/excel/: printer/excel/ printer/xls/ printer/handover/ desktop/ common/"
  "printer/: printer/ desktop/ printers/ common/"
  "tools/: tools/ common/ ${engine_files}"
)

# Includes that the table does not allow but the code has today, each with
# its reason ("file include"); they are reported, not failed, until moved.
# None is left.
exceptions=(
)

# Folders whose code has no Qt, libgsf or CUPS dependency.
lean="common/ calclib/ engine/ shell/core/"
# Folders that may include any layer: tests, benchmarks, the demo.
free="tests/ bench/ demo/ build"

top_layers="common calclib engine shell desktop printers printer tools tests bench"

allowed_for() {  # file -> allowed list, or "*" for a free folder, "" for none
  local f="$1" r
  for r in $free; do [[ "$f" == "$r"* ]] && { echo "*"; return; }; done
  for r in "${rules[@]}"; do
    [[ "$f" == "${r%%:*}"* ]] && { echo "${r#*: }"; return; }
  done
  echo "*"
}

is_exception() {
  local e
  for e in "${exceptions[@]}"; do [[ "$e" == "$1 $2" ]] && return 0; done
  return 1
}

failures=0
noted=0
while IFS= read -r -d '' file; do
  allowed="$(allowed_for "$file")"
  [[ "$allowed" == "*" ]] && continue
  dir="$(dirname "$file")"
  while IFS= read -r inc; do
    case "$inc" in
      \<*)
        name="${inc:1:${#inc}-2}"
        for l in $lean; do
          if [[ "$file" == "$l"* && ( "$name" == Q* || "$name" == gsf/* || "$name" == cups/* ) ]]; then
            echo "$file: #include $inc: $l has no Qt, libgsf or CUPS dependency"
            failures=$((failures + 1))
          fi
        done
        continue ;;
    esac
    path="${inc:1:${#inc}-2}"
    first="${path%%/*}"
    # A name of no top folder is relative to the including file.
    if [[ " $top_layers " != *" $first "* ]]; then
      [[ -e "$dir/$path" ]] && path="$dir/$path"
      path="$(realpath -m --relative-to=. "$path")"
    fi
    ok=0
    for a in $allowed; do
      if [[ "$a" == */ ]]; then [[ "$path" == "$a"* ]] && ok=1
      else [[ "$path" == "$a" ]] && ok=1
      fi
      [[ $ok == 1 ]] && break
    done
    [[ $ok == 1 ]] && continue
    if is_exception "$file" "$path"; then
      noted=$((noted + 1))
      continue
    fi
    echo "$file: #include \"$path\" is not allowed (allowed: $allowed)"
    failures=$((failures + 1))
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\(["<][^">]*[">]\).*/\1/p' "$file")
done < <(if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
           git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp'
         else
           find . \( -name '*.h' -o -name '*.cpp' \) -print0 | sed -z 's|^\./||'
         fi)

if ((failures)); then
  echo "check-layers: $failures include(s) against the layer table" >&2
  exit 1
fi
echo "check-layers: every include follows the layer table ($noted listed exception(s))"
