#!/usr/bin/env bash
# Compares what the README quotes of the Debian packages with the packages
# themselves, so that the two cannot drift apart:
#
# - the package table of the README's install section: one column per
#   package (its header names the package in backticks), rows "package
#   file" (the file name and its size), "`Installed-Size`" (KiB), "`Depends`"
#   and "`Suggests`" (package names in backticks, in the package's order,
#   without versions; "none" for an empty field), "`Breaks`" and
#   "`Replaces`" (each relation whole, with its version, in backticks;
#   "none" for an empty field);
# - every package file name the README gives with a version: it must be one
#   of the packages'. The README names the files as cpack names them, the
#   commit's place in the history as "<n>" (corvanix-vestra_1.2.10+<n>_amd64.deb,
#   packaging/packageversion.cmake): "<n>" stands for what follows the
#   project's version and "+" in the packages' version;
# - the messages of the packages' maintainer scripts that the README's
#   "Remove and purge" section quotes (each text in double quotes there
#   that begins with "corvanix-vestra: ", "remove ", "purge " or "..."):
#   each must be one a script prints, "..." standing for any part of it
#   (the scripts' $(...) and variables other than the data folder's are
#   such parts);
# - with a figures file, the install table: one row per set of packages
#   (their names in backticks in the first cell), then the number of
#   packages apt installs on a minimal Debian 12, the size it downloads and
#   the size it adds on disk. The figures file holds what apt said there,
#   one line per set: the names separated by spaces, TAB, the count, TAB,
#   the download size, TAB, the disk size (sizes as apt gives them, "156
#   MB"). Counts must be equal; sizes may differ by 2 % (Debian's point
#   releases change the sizes of a few packages a little).
#
#   readme-package-figures.sh [--names-only] README DEB... [-- FIGURES]
#
# --names-only compares the file names and the relations but not the sizes.
# Says each difference, naming the figure, what the package says and what
# the README says, and ends with 1 when there is one, with 2 when the
# README lacks a table.
set -euo pipefail
names_only=0
if [ "${1:-}" = "--names-only" ]; then names_only=1; shift; fi
readme="$1"
shift
debs=()
figures=""
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then figures="$2"; break; fi
  debs+=("$1")
  shift
done
[ -r "$readme" ] || { echo "readme figures: cannot read $readme" >&2; exit 2; }
[ ${#debs[@]} -gt 0 ] || { echo "usage: $0 [--names-only] README DEB... [-- FIGURES]" >&2; exit 2; }

status=0
differs() { echo "README differs from the package: $*" >&2; status=1; }

# The backticked names of a table cell, one a line.
ticked() { grep -o '`[^`]*`' <<<"$1" | tr -d '`' || true; }
# Bytes of a size "2.2 MB", "14 kB", "1,234 kB", "0 B" (apt's and the
# README's decimal units).
bytes() {
  local n unit
  read -r n unit <<<"${1//,/}"
  case "$unit" in
    B) echo "$n" ;;
    kB) awk -v n="$n" 'BEGIN { printf "%.0f", n * 1e3 }' ;;
    MB) awk -v n="$n" 'BEGIN { printf "%.0f", n * 1e6 }' ;;
    GB) awk -v n="$n" 'BEGIN { printf "%.0f", n * 1e9 }' ;;
    *) echo "" ;;
  esac
}
# The size in the README's way: as many digits after the point as the
# README's figure has, in its unit.
size_like() {  # size_like BYTES "2.2 MB"
  local n unit decimals=0 divisor fraction
  read -r n unit <<<"$2"
  if [[ "$n" == *.* ]]; then fraction="${n#*.}"; decimals=${#fraction}; fi
  case "$unit" in kB) divisor=1e3 ;; MB) divisor=1e6 ;; GB) divisor=1e9 ;; *) divisor=1 ;; esac
  awk -v b="$1" -v d="$divisor" -v p="$decimals" -v u="$unit" 'BEGIN { printf "%.*f %s", p, b / d, u }'
}
# The value of the field $2 of the control text $1 (the fields that are
# compared here are one line each).
field() { awk -v f="$2" 'index($0, f ": ") == 1 { print substr($0, length(f) + 3); exit }' <<<"$1"; }
# The cells of a table row of the README whose first cell matches $1
# (an extended regular expression), one a line, trimmed.
row_cells() {
  awk -v key="$1" -F'|' '
    /^\|/ { cell = $2; gsub(/^ +| +$/, "", cell)
            if (cell ~ "^(" key ")$") { for (i = 2; i < NF; i++) { c = $i; gsub(/^ +| +$/, "", c); print c }; exit } }' "$readme"
}

# The package table: its header row names the packages.
header="$(grep -m1 '^| *field *|.*`corvanix-vestra`' "$readme" || true)"
[ -n "$header" ] || { echo "readme figures: no package table (| field | \`corvanix-vestra\` | ...) in $readme" >&2; exit 2; }
mapfile -t columns < <(awk -F'|' '{ for (i = 3; i < NF; i++) { c = $i; gsub(/^ +| +$|`/, "", c); print c } }' <<<"$header")
mapfile -t file_cells < <(row_cells 'package file')
mapfile -t size_cells < <(row_cells '`Installed-Size` [(]KiB[)]')
mapfile -t depends_cells < <(row_cells '`Depends`')
mapfile -t suggests_cells < <(row_cells '`Suggests`')
mapfile -t breaks_cells < <(row_cells '`Breaks`')
mapfile -t replaces_cells < <(row_cells '`Replaces`')
for row in file_cells size_cells depends_cells suggests_cells breaks_cells replaces_cells; do
  declare -n row_ref="$row"
  [ ${#row_ref[@]} -eq $((${#columns[@]} + 1)) ] ||
    { echo "readme figures: the package table's row ${row%_cells} does not have one cell per package" >&2; exit 2; }
  unset -n row_ref
done

# Each package's control fields, read once.
declare -A deb_of=() control_of=()
place=""
for deb in "${debs[@]}"; do
  control="$(dpkg-deb -f "$deb")" || { echo "readme figures: cannot read $deb" >&2; exit 2; }
  name="$(field "$control" Package)"
  deb_of["$name"]="$deb"
  control_of["$name"]="$control"
  version="$(field "$control" Version)"
  [[ "$version" != *+* ]] || place="${version#*+}"
done
# A file name as the README gives it, with the commit's place filled in.
filled() { if [ -n "$place" ]; then sed "s/<n>/$place/g" <<<"$1"; else echo "$1"; fi; }
for name in "${!deb_of[@]}"; do
  found=0
  for c in "${columns[@]}"; do [ "$c" = "$name" ] && found=1; done
  [ "$found" -eq 1 ] || differs "the package table has no column for $name"
done

# Names of a relation field (Depends, Suggests) of the control text $1, one
# a line, versions left out.
field_names() {
  field "$1" "$2" | tr ',' '\n' | sed 's/([^)]*)//g; s/^ *//; s/ *$//; s/  */ /g' | grep -v '^$' || true
}
for i in "${!columns[@]}"; do
  name="${columns[$i]}"
  deb="${deb_of[$name]:-}"
  [ -n "$deb" ] || { differs "the package table names $name, which is not among the packages checked"; continue; }
  cell=$((i + 1))
  file="$(basename "$deb")"
  [ "$(filled "$(ticked "${file_cells[$cell]}" | head -1)")" = "$file" ] ||
    differs "$name's file is $file, the README says $(ticked "${file_cells[$cell]}" | head -1)"
  if [ "$names_only" -eq 0 ]; then
    said="$(sed 's/.*`, *//' <<<"${file_cells[$cell]}")"
    real="$(size_like "$(stat -c %s "$deb")" "$said")"
    [ "$real" = "$said" ] || differs "$name's file is $real ($(stat -c %s "$deb") bytes), the README says $said"
    installed="$(field "${control_of[$name]}" Installed-Size)"
    [ "$installed" = "${size_cells[$cell]}" ] ||
      differs "$name's Installed-Size is $installed, the README says ${size_cells[$cell]}"
  fi
  for field in Depends Suggests; do
    if [ "$field" = Depends ]; then said="${depends_cells[$cell]}"; else said="${suggests_cells[$cell]}"; fi
    real="$(field_names "${control_of[$name]}" "$field" | paste -sd' ')"
    if [ "$said" = "none" ]; then said=""; else said="$(ticked "$said" | paste -sd' ')"; fi
    [ "$real" = "$said" ] || differs "$name's $field is \"$real\", the README says \"$said\""
  done
  # Breaks and Replaces whole: their versions are what they are about.
  for field in Breaks Replaces; do
    if [ "$field" = Breaks ]; then said="${breaks_cells[$cell]}"; else said="${replaces_cells[$cell]}"; fi
    real="$(field "${control_of[$name]}" "$field" | tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' | paste -sd'|' || true)"
    if [ "$said" = "none" ]; then said=""; else said="$(ticked "$said" | paste -sd'|')"; fi
    [ "$real" = "$said" ] || differs "$name's $field is \"${real//|/, }\", the README says \"${said//|/, }\""
  done
done

# Every package file named with a version is one of the packages.
while read -r named; do
  known=0
  for deb in "${debs[@]}"; do [ "$(basename "$deb")" = "$(filled "$named")" ] && known=1; done
  [ "$known" -eq 1 ] || differs "it names the package file $named, which is not among $(for d in "${debs[@]}"; do basename "$d"; done | paste -sd' ')"
done < <(grep -oE 'corvanix-vestra[a-z-]*_[0-9][0-9.]*(\+[^_ `]*)?_[a-z0-9]*\.deb' "$readme" | sort -u)

# The maintainer scripts' messages that the removal section quotes.
scripts_dir="$(mktemp -d)"
trap 'rm -rf "$scripts_dir"' EXIT
messages=()
for deb in "${debs[@]}"; do
  dpkg-deb -e "$deb" "$scripts_dir/$(basename "$deb")"
  for script in "$scripts_dir/$(basename "$deb")"/{preinst,postinst,prerm,postrm}; do
    [ -r "$script" ] || continue
    data="$(sed -n 's/^DATA=//p' "$script" | head -1)"
    # Each message with the data folder's name filled in and every other
    # part the script fills in at run time as a TAB, which no quote holds.
    while IFS= read -r message; do
      messages+=("$message")
    done < <(grep -h 'echo "corvanix-vestra: ' "$script" |
      sed -E 's/^[[:space:]]*echo "//; s/"[[:space:]]*(>&2)?[[:space:]]*$//' |
      awk -v data="$data" '{ gsub(/\$DATA/, data); gsub(/\$\([^)]*\)/, "\t"); gsub(/\$[A-Za-z_]+/, "\t"); print }')
  done
done
# Whether the quote $1 is one of the messages, "..." standing for any part.
quoted_message() {
  local message rest piece found q="$1"
  local -a pieces=()
  while [[ "$q" == *...* ]]; do pieces+=("${q%%...*}"); q="${q#*...}"; done
  pieces+=("$q")
  for message in "${messages[@]}"; do
    rest="$message"
    found=1
    for piece in "${pieces[@]}"; do
      piece="${piece#"${piece%%[! ]*}"}"
      piece="${piece%"${piece##*[! ]}"}"
      [ -n "$piece" ] || continue
      if [[ "$rest" == *"$piece"* ]]; then rest="${rest#*"$piece"}"; else found=0; break; fi
    done
    [ "$found" -eq 0 ] || return 0
  done
  return 1
}
while IFS= read -r quote; do
  quoted_message "$quote" ||
    differs "its removal section quotes \"$quote\", which no maintainer script of the packages prints"
done < <(awk '/^#+ .*Remove and purge/ { inside = 1; next } inside && /^#/ { exit } inside' "$readme" |
  tr '\n' ' ' | sed 's/  */ /g' | grep -o '"[^"]*"' | tr -d '"' |
  grep -E '^(corvanix-vestra: |remove |purge |\.\.\.)' || true)

# The install table against what apt said on the minimal Debian 12.
if [ -n "$figures" ]; then
  grep -q '^| *packages installed *| *packages *| *downloaded *| *on disk *|' "$readme" ||
    { echo "readme figures: no install table (| packages installed | packages | downloaded | on disk |) in $readme" >&2; exit 2; }
  # Every row of the install table is one that was measured.
  while read -r row; do
    cut -f1 "$figures" | grep -qxF -- "$row" ||
      differs "the install table's row for $row is not among the figures measured"
  done < <(awk -F'|' '
    /^\| *packages installed *\|/ { table = 1; next }
    table && !/^\|/ { exit }
    table && !/^\|[-|]*$/ { first = $2; names = ""
      while (match(first, /`[^`]*`/)) { names = names (names == "" ? "" : " ") substr(first, RSTART + 1, RLENGTH - 2); first = substr(first, RSTART + RLENGTH) }
      print names }' "$readme")
  while IFS=$'\t' read -r set count download disk; do
    [ -n "$set" ] || continue
    mapfile -t cells < <(awk -v set="$set" -F'|' '
      /^\|/ { first = $2; names = ""
              while (match(first, /`[^`]*`/)) { names = names (names == "" ? "" : " ") substr(first, RSTART + 1, RLENGTH - 2); first = substr(first, RSTART + RLENGTH) }
              if (names == set) { for (i = 3; i < NF; i++) { c = $i; gsub(/^ +| +$/, "", c); print c }; exit } }' "$readme")
    if [ ${#cells[@]} -ne 3 ]; then
      differs "the install table has no row for $set (apt: $count packages, $download, $disk)"
      continue
    fi
    [ "${cells[0]}" = "$count" ] || differs "apt installs $count packages for $set, the README says ${cells[0]}"
    for pair in "download:$download:${cells[1]}" "disk:$disk:${cells[2]}"; do
      IFS=: read -r what real said <<<"$pair"
      rb="$(bytes "$real")"
      sb="$(bytes "$said")"
      if [ -z "$rb" ] || [ -z "$sb" ] ||
         ! awk -v r="$rb" -v s="$sb" 'BEGIN { exit !(s >= r * 0.98 && s <= r * 1.02) }'; then
        differs "apt's $what size for $set is $real, the README says $said"
      fi
    done
  done < "$figures"
fi
exit "$status"
