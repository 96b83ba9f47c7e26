#!/usr/bin/env bash
# The README's quotes of the Debian packages against the packages
# (scripts/readme-package-figures.sh): the README gives the packages'
# files and their sizes, Installed-Size, Depends, Suggests, Breaks and
# Replaces as the build makes them (and the one install line of a machine
# that only builds the packages, the package check's), so that a change
# that moves one of them fails here, saying which figure and what the
# package says (apt's figures
# on a clean system are scripts/package-check.sh's); a copy of the README
# with one figure changed fails; and the comparison finds each kind of
# drift in a README whose tables hold the packages' own figures but one.
#
#   readme_figures.sh BUILD SOURCE
#
# Makes the packages with cpack into a folder of its own. Skips (77) without
# cpack, dpkg-deb or dpkg-shlibdeps.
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
