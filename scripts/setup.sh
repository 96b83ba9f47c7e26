#!/usr/bin/env bash
# Set-up of a fresh Debian 12 machine (as root): installs what is missing,
# builds, and either runs the demo (`demo`) or every test (`test`).
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-test}"
jobs="$(nproc)"

# What the tests alone need; the build's own packages (compiler, CMake,
# Ninja, GoogleTest, ...) are those of scripts/packages/build.list. man-db:
# the package tests read the manual pages' names as mandb indexes them
# (lexgrog) and find the programs with whatis and apropos.
PACKAGES=(
  locales unrtf faketime man-db
)

# The packages of the build and of each part of the system:
# scripts/packages/*.list (one package a line, "#" starts a comment).
for list in scripts/packages/*.list; do
  [ -e "$list" ] || continue
  while read -r p _; do
    [ -n "$p" ] && [ "${p#\#}" = "$p" ] && PACKAGES+=("$p")
  done < "$list"
done

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
  # Number texts are tested under a Russian locale as well as under C.
  if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf8$'; then
    sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null
  fi
}

build() {  # build DIR [cmake options...]
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

install_missing

case "$mode" in
  demo)
    # Only what the demo runs: the main program with its window and
    # calculation libraries, the printing program, the journal viewer and
    # chromsim (no tests, no benchmarks). The build's lines go to a log.
    log=build/demo-build.log
    mkdir -p build
    echo "Сборка программ демонстрации (CorvanixVestra, CorvanixPrintVestra, CorvanixJournalGas, chromsim); журнал сборки: $log"
    if ! { cmake -S . -B build -G Ninja && \
           cmake --build build -j "$jobs" --target CorvanixVestra CorvanixPrintVestra CorvanixJournalGas chromsim; } \
         > "$log" 2>&1; then
      tail -30 "$log"
      echo "Сборка не удалась; журнал сборки: $log" >&2
      exit 1
    fi
    echo "Сборка завершена."
    bash scripts/demo.sh build
    ;;
  test)
    # CI: a warning fails the build (both builds below).
    build build -DVESTRA_WERROR=ON
    # Every #include against the layer table of the design notes.
    bash scripts/check-layers.sh
    LC_ALL=C ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
    # The programs installed into a temporary prefix, run from there.
    bash scripts/install-check.sh build
    # Everything that needs no Qt again under AddressSanitizer and
    # UndefinedBehaviorSanitizer, and under the Russian locale: the libraries,
    # the engine, the main program and its automatic run, chromsim and the
    # end-to-end tests that run them (no benchmarks). A sanitized process
    # takes a second to start, so each suite runs as one process rather than
    # one per test. The end-to-end tests preload faketime after the
    # sanitizer's runtime, so the order of preloaded libraries is not checked.
    build build-asan -DVESTRA_WERROR=ON -DVESTRA_SANITIZE=ON -DVESTRA_QT=OFF -DCMAKE_BUILD_TYPE=Debug
    export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1
    mkdir -p build-asan/suite-logs
    failed=0
    # The write-back's table stops a run at each of its steps times each
    # outside action, over a thousand runs: sanitized, each run's start alone
    # would outlast the pass. Its six runs at once still run sanitized; the
    # table itself runs above, unsanitized, and the sanitized suites hold the
    # same write-back paths in their own end-to-end tests.
    for suite in build-asan/bin/tests_*; do
      name="$(basename "$suite")"
      filter=()
      [ "$name" = tests_sharedstate_writetable ] && filter=(--gtest_filter=-WriteBackTable.EveryStepTimesEveryOutsideAction)
      ( LC_ALL=ru_RU.UTF-8 timeout 1200 "$suite" "${filter[@]}" > "build-asan/suite-logs/$name.log" 2>&1 \
          && echo "sanitizer pass: $name passed" ) \
        || { echo "sanitizer pass: $name FAILED"; cat "build-asan/suite-logs/$name.log"; exit 1; } &
    done
    for job in $(jobs -p); do wait "$job" || failed=1; done
    exit "$failed"
    ;;
  *)
    echo "usage: $0 demo|test" >&2
    exit 2
    ;;
esac
