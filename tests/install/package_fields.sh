#!/usr/bin/env bash
# What the Debian packages tell an administrator before and after the
# install: the programs' Depends names each package once (the linked
# libraries come from dpkg-shlibdeps with their versions, the rest from
# runtime.list, and every package of runtime.list is there but those of the
# sound package); the error sound's player is in a package of its own,
# corvanix-vestra-sound, which alone depends on Qt Multimedia and on the
# programs' package of its version, and which the programs' package only
# suggests; the sound package takes the player over from the programs'
# packages that held it before it had a package of its own (Replaces and
# Breaks of the versions below the first without it, the earlier "1.2.10"
# among them); every program and library is built hardened as Debian's own
# (relocations read-only and bound at load, executables position-independent,
# fortified calls); and each program's manual page names the data folder, its group
# and the command that adds an account to it, has a synopsis made from the
# program's usage lines, and reads without a warning of man.
#
#   package_fields.sh BUILD SOURCE
#
# Makes the package with cpack into a folder of its own. Skips (77) without
# cpack, dpkg-deb or dpkg-shlibdeps, or when the build holds no manual pages
# (no help2man).
set -euo pipefail
build="$1"
source="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
[ -e "$build/packaging/man/CorvanixVestra.1.gz" ] || { echo "skip: no manual pages in the build (help2man)"; exit 77; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack could not make the package"; exit 1; }
deb="$(ls "$work"/corvanix-vestra_*.deb | head -1)"
sound_deb="$(ls "$work"/corvanix-vestra-sound_*.deb 2>/dev/null | head -1 || true)"
status=0

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
names="$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | grep -v '^$')"
twice="$(echo "$names" | sort | uniq -d)"
if [ -n "$twice" ]; then
  echo "FAIL: Depends names these packages more than once: $(echo $twice)"
  status=1
fi
sound_names=()
while read -r p rest; do
  [ -n "$p" ] && [ "${p#\#}" = "$p" ] || continue
  if [[ "$rest" == *"sound package"* ]]; then
    sound_names+=("$p")
    ! grep -qx -- "$p" <<<"$names" || { echo "FAIL: the programs' Depends names $p, which only the sound player needs"; status=1; }
  else
    grep -qx -- "$p" <<<"$names" || { echo "FAIL: Depends lacks $p of runtime.list"; status=1; }
  fi
done < "$source/scripts/packages/runtime.list"
if dpkg-deb -c "$deb" | awk '{ print $6 }' | grep 'libVestraSound\.so' >/dev/null; then
  echo "FAIL: the programs' package holds the sound player"
  status=1
fi
suggests="$(dpkg-deb -f "$deb" Suggests)"
[ "$suggests" = "corvanix-vestra-sound" ] || { echo "FAIL: the programs' package suggests \"$suggests\", not corvanix-vestra-sound"; status=1; }
if [ -z "$sound_deb" ]; then
  echo "FAIL: cpack made no package corvanix-vestra-sound"
  status=1
else
  sound_depends="$(dpkg-deb -f "$sound_deb" Depends)"
  echo "corvanix-vestra-sound Depends: $sound_depends"
  version="$(dpkg-deb -f "$deb" Version)"
  [[ "$sound_depends" == "corvanix-vestra (= $version), "* ]] ||
    { echo "FAIL: the sound package does not depend on corvanix-vestra (= $version) first"; status=1; }
  for p in "${sound_names[@]}"; do
    [[ "$sound_depends" == *"$p ("* ]] || { echo "FAIL: the sound package's Depends lacks $p"; status=1; }
  done
  # The first version whose programs' package lacks the player: above the
  # single package of the earlier builds, not above this build's.
  breaks="$(dpkg-deb -f "$sound_deb" Breaks)"
  replaces="$(dpkg-deb -f "$sound_deb" Replaces)"
  echo "corvanix-vestra-sound Breaks: $breaks; Replaces: $replaces"
  split="$(sed -n 's/^corvanix-vestra (<< \([^)]*\))$/\1/p' <<<"$breaks")"
  if [ -z "$split" ] || [ "$replaces" != "$breaks" ]; then
    echo "FAIL: the sound package does not break and replace corvanix-vestra (<< version) alone"
    status=1
  elif ! dpkg --compare-versions 1.2.10 lt "$split" || ! dpkg --compare-versions "$split" le "$version" ||
       ! dpkg --compare-versions "$split" le "${version%%+*}+0+unknown"; then
    echo "FAIL: the sound package breaks corvanix-vestra below $split: not above 1.2.10 and up to this build's $version"
    status=1
  fi
  files="$(dpkg-deb -c "$sound_deb" | awk '$1 !~ /^d/ { print $6 }' | sort | paste -sd' ')"
  [ "$files" = "./usr/lib/corvanix-vestra/libVestraSound.so ./usr/share/doc/corvanix-vestra-sound/changelog.gz ./usr/share/doc/corvanix-vestra-sound/copyright" ] ||
    { echo "FAIL: the sound package holds $files"; status=1; }
fi

dpkg-deb -x "$deb" "$work/root"
[ -z "$sound_deb" ] || dpkg-deb -x "$sound_deb" "$work/root"
# Hardening of every shared object and executable of the packages.
fortified=0
while read -r elf; do
  name="${elf#"$work/root"}"
  dynamic="$(readelf -dW "$elf")"
  grep -qE 'FLAGS.*\bBIND_NOW\b|FLAGS_1.*\bNOW\b' <<<"$dynamic" || { echo "FAIL: $name is not linked with bind-now"; status=1; }
  # Each tool's whole output is taken before it is searched: a grep -q that
  # ends at its first match would leave a long output's writer to SIGPIPE,
  # which pipefail counts as a failure.
  grep -q GNU_RELRO <<<"$(readelf -lW "$elf")" || { echo "FAIL: $name has no read-only relocations (relro)"; status=1; }
  if [ "$(readelf -hW "$elf" | awk '/Type:/ { print $2 }')" != DYN ]; then
    echo "FAIL: $name is not position-independent"
    status=1
  fi
  grep -qE ' UND __[a-z0-9_]+_chk(@|$)' <<<"$(readelf --dyn-syms -W "$elf")" && fortified=$((fortified + 1))
done < <(find "$work/root/usr/lib/corvanix-vestra" -type f -exec sh -c 'head -c4 "$1" | grep -q ELF' _ {} \; -print)
[ "$fortified" -gt 0 ] || { echo "FAIL: no program or library of the packages calls a fortified function (_FORTIFY_SOURCE)"; status=1; }
for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
  page="$work/root/usr/share/man/man1/$program.1.gz"
  [ -e "$page" ] || { echo "FAIL: no manual page $program.1.gz in the package"; status=1; continue; }
  text="$(zcat "$page")"
  for said in "/var/lib/corvanix-vestra" "группа vestra" "группой vestra" "adduser"; do
    grep -qF -- "$said" <<<"$text" || { echo "FAIL: the manual page of $program does not say \"$said\""; status=1; }
  done
  # The usage lines make the synopsis, which names the program; the
  # description holds no usage line.
  synopsis="$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' <<<"$text")"
  grep -qx "\.B $program" <<<"$synopsis" || { echo "FAIL: the manual page of $program has no synopsis naming it"; status=1; }
  if grep -q "Использование" <<<"$text"; then
    echo "FAIL: the manual page of $program keeps its usage lines in the description"
    status=1
  fi
  if command -v man >/dev/null; then
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || { echo "FAIL: man warns about the page of $program: $warnings"; status=1; }
  fi
done
[ "$status" -eq 0 ] && echo "package fields: Depends names each package once; the sound player is in corvanix-vestra-sound, which the programs' package suggests; the manual pages name the data folder and the group vestra"
exit "$status"
