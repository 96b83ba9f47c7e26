#!/usr/bin/env bash
# Fuzzing of the readers of outside input (libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer, built with clang):
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
#
# builds fuzz/ in build-fuzz (clang, VESTRA_FUZZ=ON), writes the seed files
# with the system's own writers, and runs each target (all when none is
# named) for SECONDS (default 60, or $FUZZ_SECONDS) on its own copy of the
# seeds, $FUZZ_PARALLEL targets at a time (default 1). A target with a
# dictionary (fuzz/TARGET.dict) gets it. Findings (crash-*, leak-*,
# timeout-*, oom-*) are kept in build-fuzz/findings/TARGET and make the
# script fail. Each target runs with a temporary folder of its own that the
# script removes afterwards, also when the target was killed. Leaks inside
# third-party libraries are suppressed by name (fuzz/lsan.supp). Needs the
# Debian packages clang-14 and libclang-rt-14-dev (libFuzzer and the
# sanitizer runtimes); as root it installs them when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
shift || true
jobs="${FUZZ_JOBS:-4}"
parallel="${FUZZ_PARALLEL:-1}"
all=(fuzz_request fuzz_rtf fuzz_fp3 fuzz_biff fuzz_workfile fuzz_staff fuzz_mixture fuzz_journal fuzz_chrom fuzz_undo fuzz_mark
     fuzz_settings)
targets=("$@")
((${#targets[@]})) || targets=("${all[@]}")

cc="$(command -v clang-14 || command -v clang || true)"
cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$cxx" ] || ! ls /usr/lib/llvm-14/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-14 libclang-rt-14-dev
    cc="$(command -v clang-14)"
    cxx="$(command -v clang++-14)"
  else
    echo "fuzz.sh: needs the packages clang-14 and libclang-rt-14-dev" >&2
    exit 2
  fi
fi

build=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_CXX_COMPILER="$cxx" -DVESTRA_FUZZ=ON -DVESTRA_TESTS=OFF -DVESTRA_BENCH=OFF "${launcher[@]}" >/dev/null
# The seed writer and the targets to run, no others.
cmake --build "$build" -j "$jobs" --target vestra_fuzz_seeds "${targets[@]}"

seeds="$build/seeds"
rm -rf "$seeds"
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$build/bin/vestra_fuzz_seeds" "$seeds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}"
export QT_QPA_PLATFORM=offscreen
# The targets' temporary folders, removed whatever ends a target or the script.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vestra-fuzz-run-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# Runs target $1; its outcome goes to build-fuzz/findings/$1.log and, on a
# finding, to build-fuzz/findings/$1.failed.
run_target() {
  local t="$1" seedname="${1#fuzz_}" corpus="$build/corpus/$1" findings="$build/findings/$1" dict=()
  mkdir -p "$corpus" "$findings" "$scratch/$t"
  rm -f "$build/findings/$t.failed"
  [ -d "$seeds/$seedname" ] && cp -n "$seeds/$seedname"/* "$corpus"/ 2>/dev/null || true
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  # libgsf and glib keep no frame pointers: only the slow unwinder carries a
  # leak's stack up to libgsf's frame that the suppression names.
  local asan="$ASAN_OPTIONS"
  case "$t" in fuzz_biff | fuzz_workfile) asan="$asan:fast_unwind_on_malloc=0" ;; esac
  if ! ASAN_OPTIONS="$asan" TMPDIR="$scratch/$t" "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 "${dict[@]}" -artifact_prefix="$findings/" "$corpus" \
      > "$build/findings/$t.log" 2>&1; then
    touch "$build/findings/$t.failed"
  fi
  rm -rf "${scratch:?}/$t"
}

report() {
  local t="$1"
  if [ -e "$build/findings/$t.failed" ]; then
    echo "== $t: FINDING (see $build/findings/$t.log)"
    tail -40 "$build/findings/$t.log"
    return 1
  fi
  echo "== $t: ${seconds}s"
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$build/findings/$t.log" | sed "s/^/   /"
}

running=0
for t in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || true
    running=$((running - 1))
  fi
  echo "== $t: started"
  run_target "$t" &
  running=$((running + 1))
done
wait
failed=0
for t in "${targets[@]}"; do
  report "$t" || failed=1
done
exit "$failed"
