#!/usr/bin/env bash
# Runs the layer check over small trees, one include each, and compares its
# verdict with the layer table.
set -uo pipefail
check="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# file | include line | expected (pass/fail)
cases=(
  'common/a.h|#include "calclib/core/b.h"|fail'
  'common/a.h|#include "common/b.h"|pass'
  'common/a.h|#include <QString>|fail'
  'calclib/core/a.cpp|#include "engine/b.h"|fail'
  'calclib/core/a.cpp|#include "common/b.h"|pass'
  'engine/a.cpp|#include "shell/core/b.h"|fail'
  'engine/a.cpp|#include "calclib/core/b.h"|pass'
  'engine/a.cpp|#include <gsf/gsf.h>|fail'
  'shell/core/a.cpp|#include "desktop/b.h"|fail'
  'shell/core/a.cpp|#include "engine/b.h"|pass'
  'shell/window/a.cpp|#include "shell/core/b.h"|pass'
  'desktop/a.cpp|#include "engine/b.h"|fail'
  'printer/report/a.cpp|#include "printer/export/b.h"|fail'
  'printer/export/a.cpp|#include "printer/report/b.h"|pass'
  'printer/xls/a.cpp|#include "printer/handover/b.h"|fail'
  'printer/excel/a.cpp|#include "printer/xls/b.h"|pass'
  'printer/handover/a.cpp|#include "engine/b.h"|fail'
  'tools/x/a.cpp|#include "engine/calcdriver.h"|fail'
  'tools/x/a.cpp|#include "engine/chromstore/chromfile.h"|pass'
  'tests/x/a.cpp|#include "shell/core/b.h"|pass'
  'calclib/core/a.cpp|#include "../../engine/b.h"|fail'
)

failed=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$c"
  n=$((n + 1))
  tree="$tmp/$n"
  mkdir -p "$tree/$(dirname "$file")" "$tree/engine"
  printf '%s\n' "$line" >"$tree/$file"
  touch "$tree/engine/b.h"
  if bash "$check" "$tree" >"$tree.out" 2>&1; then got=pass; else got=fail; fi
  if [[ "$got" != "$expected" ]]; then
    echo "$file with '$line': expected $expected, got $got"
    cat "$tree.out"
    failed=1
  fi
done
exit "$failed"
