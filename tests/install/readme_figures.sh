#!/usr/bin/env bash
# The README's quotes of the Debian packages against the packages
# (scripts/readme-package-figures.sh): the README gives the packages'
# files and their sizes, Installed-Size, Depends, Suggests, Breaks and
# Replaces as the build makes them (and the one install line of a machine
# that only builds the packages, the package check's), so that a change
# that moves one of them fails here, saying which figure and what the
# package says (apt's figures
# on a clean system are scripts/package-check.sh's); what the install
# section says a read of the Russian manual pages under the POSIX locale
# prints and keeps, and what whatis prints of the programs' names, is what
# man and whatis do with the package's pages; the messages the removal
# section quotes are the maintainer scripts'; a copy of the README
# with one figure changed fails; and the comparison finds each kind of
# drift in a README whose tables hold the packages' own figures but one.
#
#   readme_figures.sh BUILD SOURCE
#
# Makes the packages with cpack into a folder of its own. Skips (77) without
# cpack, dpkg-deb or dpkg-shlibdeps; fails without man-db or the
# ru_RU.UTF-8 locale, which scripts/setup.sh installs for the tests.
set -euo pipefail
build="$1"
source="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack could not make the packages"; exit 1; }
deb="$(ls "$work"/corvanix-vestra_*.deb | head -1)"
sound="$(ls "$work"/corvanix-vestra-sound_*.deb | head -1)"
check=(bash "$source/scripts/readme-package-figures.sh")
status=0

"${check[@]}" "$source/README.md" "$deb" "$sound" ||
  { echo "FAIL: the package table of README.md (\"1. Install the package\") is not the packages': set there the figures that the lines above give"; status=1; }

# The README's one install line for a machine that only builds the
# packages: the packages the package check installs for its builds.
build_only="apt-get install --no-install-recommends $(bash "$source/scripts/package-build-packages.sh")"
grep -qxF "    $build_only" "$source/README.md" ||
  { echo "FAIL: README.md (\"Building from source\") does not give the line that the package check installs for its builds: $build_only"; status=1; }

# What the install section says of the Russian manual pages as man-db reads
# them: each read with -L ru under the POSIX locale (the lines it keeps of
# the page read under ru_RU.UTF-8, troff's warnings, the name line, the
# warning quoted, no Cyrillic letter left), and the lines whatis prints of
# the programs' names, cut at 80 columns where its output is no terminal,
# under ru_RU.UTF-8 and C.UTF-8 (on an index of this test's own of the
# package's pages).
for tool in man mandb whatis; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (the package man-db: scripts/setup.sh installs it)"; exit 1; }
done
locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' ||
  { echo "FAIL: no locale ru_RU.UTF-8 (scripts/setup.sh makes it)"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
manpath="$work/root/usr/share/man"
# The README's text on one line, runs of spaces made one.
text="$(tr '\n' ' ' < "$source/README.md" | sed 's/  */ /g')"
readme_says() {  # readme_says WHAT TEXT: fails unless the README says TEXT
  grep -qF -- "$(sed 's/  */ /g' <<<"$2")" <<<"$text" ||
    { echo "FAIL: README.md (\"Install the package\") does not say $1 as man-db does: \"$2\""; status=1; }
}
declare -A kept=() whole=() warned=()
for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
  page="$manpath/ru/man1/$program.1.gz"
  env -i PATH="$PATH" man -l "$page" >"$work/posix.txt" 2>"$work/posix.err" || true
  kept[$program]="$(wc -l < "$work/posix.txt")"
  warned[$program]="$(wc -l < "$work/posix.err")"
  whole[$program]="$(env -i PATH="$PATH" LANG=ru_RU.UTF-8 man -l "$page" 2>/dev/null | wc -l)"
  ! LC_ALL=C.UTF-8 grep -qP '[\x{0400}-\x{04FF}]' "$work/posix.txt" ||
    { echo "FAIL: $program's page read under POSIX keeps Cyrillic letters, README.md says none"; status=1; }
  [ "$program" != CorvanixVestra ] || posix_name="$(sed -n 4p "$work/posix.txt" | sed 's/^ *//')"
  [ "$program" != CorvanixVestra ] || cp "$work/posix.err" "$work/warnings"
done
readme_says "what a POSIX read of CorvanixVestra's Russian page prints" \
  "\`CorvanixVestra\`'s page prints ${warned[CorvanixVestra]} warnings"
readme_says "what a POSIX read of CorvanixVestra's Russian page keeps" \
  "keeps ${kept[CorvanixVestra]} of its ${whole[CorvanixVestra]} lines, none of them with a Russian word, its name line \"$posix_name\""
readme_says "what a POSIX read of CorvanixPrintVestra's Russian page keeps" \
  "\`CorvanixPrintVestra\`'s keeps ${kept[CorvanixPrintVestra]} of its ${whole[CorvanixPrintVestra]} lines (${warned[CorvanixPrintVestra]} warnings)"
readme_says "what a POSIX read of CorvanixJournalGas's Russian page keeps" \
  "\`CorvanixJournalGas\`'s ${kept[CorvanixJournalGas]} of its ${whole[CorvanixJournalGas]} (${warned[CorvanixJournalGas]} warnings)"
quoted="$(grep -o '"troff: [^"]*"' <<<"$text" | head -1 | tr -d '"' || true)"
[ -n "$quoted" ] && grep -qxF -- "$quoted" <(sed 's/  */ /g' "$work/warnings") ||
  { echo "FAIL: README.md quotes ${quoted:+the warning \"$quoted\", }no warning that the POSIX read of CorvanixVestra's Russian page prints"; status=1; }
printf 'MANDB_MAP\t%s\t%s\n' "$manpath" "$work/index" > "$work/manpath.config"
mkdir "$work/index"
mandb -q -C "$work/manpath.config" -c "$manpath" >"$work/mandb.log" 2>&1 ||
  { cat "$work/mandb.log"; echo "FAIL: mandb could not index the package's manual pages"; status=1; }
whatis_says() {  # whatis_says LOCALE [-l] PROGRAM...: whatis's lines, as printed into a pipe
  local locale="$1"
  shift
  env -i PATH="$PATH" LANG="$locale" MANPATH="$manpath" whatis -C "$work/manpath.config" "$@" 2>&1 || true
}
readme_says "the line whatis prints of CorvanixVestra" "prints \"$(whatis_says ru_RU.UTF-8 CorvanixVestra)\""
counts=(none one two three)
ru_cut="$(whatis_says ru_RU.UTF-8 CorvanixVestra CorvanixPrintVestra CorvanixJournalGas | grep -c '\.\.\.$' || true)"
en_cut="$(whatis_says C.UTF-8 CorvanixVestra CorvanixPrintVestra CorvanixJournalGas | grep -c '\.\.\.$' || true)"
if [ "$ru_cut" -eq 3 ]; then
  readme_says "how many Russian names whatis cuts" "each of the three Russian names is cut so"
else
  echo "FAIL: whatis cuts ${counts[$ru_cut]} of the three Russian names, README.md says each"; status=1
fi
readme_says "how many English names whatis cuts" "(${counts[$en_cut]} of the English ones, under \`C.UTF-8\`, too)"
# With -l each line whole: the name as the page gives it.
long="$(whatis_says ru_RU.UTF-8 -l CorvanixVestra)"
[[ "$long" != *... ]] && [ "${#long}" -gt "$(whatis_says ru_RU.UTF-8 CorvanixVestra | wc -m)" ] ||
  { echo "FAIL: whatis -l prints \"$long\", cut as without it"; status=1; }

# A README whose tables hold the packages' own figures, and apt's figures.
names() { dpkg-deb -f "$1" "$2" | tr ',' '\n' | sed 's/([^)]*)//g; s/^ *//; s/ *$//' | grep -v '^$' | sed 's/.*/`&`/' | paste -sd, | sed 's/,/, /g'; }
megabytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f MB", b / 1e6 }'; }
kilobytes() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f kB", b / 1e3 }'; }
cat > "$work/README.md" <<EOF
Install with \`apt-get install ./$(basename "$deb") ./$(basename "$sound")\`.

| field | \`corvanix-vestra\` | \`corvanix-vestra-sound\` |
|---|---|---|
| package file | \`$(basename "$deb")\`, $(megabytes "$deb") | \`$(basename "$sound")\`, $(kilobytes "$sound") |
| \`Installed-Size\` (KiB) | $(dpkg-deb -f "$deb" Installed-Size) | $(dpkg-deb -f "$sound" Installed-Size) |
| \`Depends\` | $(names "$deb" Depends) | $(names "$sound" Depends) |
| \`Suggests\` | $(names "$deb" Suggests) | none |
| \`Breaks\` | none | \`$(dpkg-deb -f "$sound" Breaks)\` |
| \`Replaces\` | none | \`$(dpkg-deb -f "$sound" Replaces)\` |

| packages installed | packages | downloaded | on disk |
|---|---|---|---|
| \`corvanix-vestra\` | 188 | 105 MB | 437 MB |
| \`corvanix-vestra\` and \`corvanix-vestra-sound\` | 275 | 156 MB | 642 MB |

### 6. Remove and purge

Remove says "corvanix-vestra: remove leaves the empty data folder
/var/lib/corvanix-vestra in place" or "... in place with what it holds: ...
(settings, journals, archives)"; purge "purge removed the empty data folder ...".
EOF
printf 'corvanix-vestra\t188\t105 MB\t437 MB\ncorvanix-vestra corvanix-vestra-sound\t275\t156 MB\t642 MB\n' > "$work/figures"
installed="$(dpkg-deb -f "$deb" Installed-Size)"
version="$(dpkg-deb -f "$deb" Version)"

# One case: a change of that README (a sed expression; empty: none), the
# status the comparison must end with, and what its message must say.
drift() {
  local change="$1" expected="$2" said="$3" got=0
  sed "$change" "$work/README.md" > "$work/case.md"
  "${check[@]}" "$work/case.md" "$deb" "$sound" -- "$work/figures" > "$work/case.log" 2>&1 || got=$?
  if [ "$got" -ne "$expected" ] || { [ -n "$said" ] && ! grep -qF -- "$said" "$work/case.log"; }; then
    echo "FAIL: README changed by \"$change\": the comparison ended with $got (expected $expected, saying \"$said\"):"
    cat "$work/case.log"
    status=1
  fi
}
drift "" 0 ""
drift "s/| $installed |/| $((installed - 1)) |/" 1 "corvanix-vestra's Installed-Size is $installed, the README says $((installed - 1))"
drift "s/, $(megabytes "$deb") |/, 0.1 MB |/" 1 "corvanix-vestra's file is $(megabytes "$deb")"
drift "s/| \`Depends\` | \`/| \`Depends\` | \`libqt6multimedia6\`, \`/" 1 "corvanix-vestra's Depends is"
drift "s/| \`Suggests\` | \`corvanix-vestra-sound\` |/| \`Suggests\` | none |/" 1 \
  "corvanix-vestra's Suggests is \"corvanix-vestra-sound\", the README says \"\""
drift "s/\`, [0-9]* kB |\$/\`, 900 kB |/" 1 "corvanix-vestra-sound's file is"
# Breaks and Replaces with their versions: what the sound package takes over.
drift "s/^| \`Breaks\` | none | \`\(.*\) (<< [^)]*)\`/| \`Breaks\` | none | \`\\1 (<< 1.2.9)\`/" 1 \
  "corvanix-vestra-sound's Breaks is \"$(dpkg-deb -f "$sound" Breaks)\", the README says \"corvanix-vestra (<< 1.2.9)\""
drift "s/^| \`Replaces\` | none | .*/| \`Replaces\` | none | none |/" 1 \
  "corvanix-vestra-sound's Replaces is \"$(dpkg-deb -f "$sound" Replaces)\", the README says \"\""
drift "s/^| \`Breaks\` | none |/| \`Breaks\` | \`corvanix-vestra-sound\` |/" 1 \
  "corvanix-vestra's Breaks is \"\", the README says \"corvanix-vestra-sound\""
drift "1s/_${version}_/_0.9_/" 1 "it names the package file corvanix-vestra_0.9_"
# The file names as the README gives them, the commit's place as "<n>".
drift "s/_${version}_/_${version%%+*}+<n>_/g" 0 ""
drift "1s/_${version}_/_${version%%+*}+<n>0_/" 1 "it names the package file corvanix-vestra_${version%%+*}+<n>0_"
drift "s/| \`corvanix-vestra_${version}_/| \`corvanix-vestra_${version%%+*}.1+<n>_/" 1 "corvanix-vestra's file is $(basename "$deb")"
drift "s/| 188 |/| 274 |/" 1 "apt installs 188 packages for corvanix-vestra, the README says 274"
drift "s/| 642 MB |/| 660 MB |/" 1 "apt's disk size for corvanix-vestra corvanix-vestra-sound is 642 MB, the README says 660 MB"
# Sizes within 2 % of apt's, in any unit, are the same figure.
drift "s/| 642 MB |/| 0.64 GB |/" 0 ""
drift "s/| 105 MB |/| 107 MB |/" 0 ""
drift "/^| \`corvanix-vestra\` and/d" 1 "the install table has no row for corvanix-vestra corvanix-vestra-sound"
drift "/^| \`corvanix-vestra\` and/a| \`corvanix-vestra-sound\` | 90 | 53 MB | 210 MB |" 1 \
  "the install table's row for corvanix-vestra-sound is not among the figures measured"
# The removal section quotes the maintainer scripts' messages as they are.
drift 's/ in place" or/ in place (settings, journals, archives)" or/' 1 \
  "its removal section quotes \"corvanix-vestra: remove leaves the empty data folder /var/lib/corvanix-vestra in place (settings, journals, archives)\", which no maintainer script"
drift 's/purge "purge removed/purge "purge removes/' 1 "its removal section quotes \"purge removes the empty data folder ...\""
# A README whose table cannot be read fails rather than passes.
drift "s/^| field |/| name |/" 2 "no package table"
drift "/^| \`Suggests\`/d" 2 "does not have one cell per package"

# The README itself with one figure changed: the check that keeps it true
# fails on it and says which figure and what the package says.
real_size="$(awk -F'|' '$2 ~ /Installed-Size/ { gsub(/ /, "", $3); print $3; exit }' "$source/README.md")"
sed "s/^| \`Installed-Size\` (KiB) | $real_size |/| \`Installed-Size\` (KiB) | $((real_size + 100)) |/" "$source/README.md" > "$work/copy.md"
got=0
"${check[@]}" "$work/copy.md" "$deb" "$sound" > "$work/copy.log" 2>&1 || got=$?
if cmp -s "$source/README.md" "$work/copy.md" || [ "$got" -ne 1 ] ||
   ! grep -qF "corvanix-vestra's Installed-Size is $installed, the README says $((real_size + 100))" "$work/copy.log"; then
  echo "FAIL: a copy of README.md with corvanix-vestra's Installed-Size $((real_size + 100)) ended the check with $got:"
  cat "$work/copy.log"
  status=1
fi
[ "$status" -eq 0 ] && echo "readme figures: the README gives the packages' files, sizes and relations as they are; each drift of a figure is found"
exit "$status"
