#!/usr/bin/env bash
# What the Debian packages tell an administrator before and after the
# install: the programs' Depends names each package once (the linked
# libraries come from dpkg-shlibdeps with their versions, the rest from
# runtime.list, and every package of runtime.list is there but those of the
# sound package); the error sound's player is in a package of its own,
# corvanix-vestra-sound, which alone depends on Qt Multimedia and on the
# programs' package of its version, and which the programs' package only
# suggests; each package's Installed-Size is what dpkg-gencontrol counts on
# its tree, maintainer scripts included; the sound package takes the player over from
# the programs' packages that held it before it had a package of its own (Replaces and
# Breaks of the versions below the first without it, the earlier "1.2.10"
# among them); every program and library is built hardened as Debian's own
# (relocations read-only and bound at load, executables position-independent,
# fortified calls); and each program has a Russian manual page in
# share/man/ru/man1 and an English one, ASCII alone, in share/man/man1,
# each naming the data folder, its group and the command that adds an
# account to it, with a synopsis made from the program's usage lines, the
# English one the options of the program's help, and each reads without a
# warning of man (the English one under the POSIX locale too). Each page's
# NAME line gives the program's name in its language as written (Cyrillic
# in the Russian page), lexgrog (man-db) reads the same of it, and whatis
# and apropos, on an index that mandb makes of the package's pages, find
# the programs by those names under ru_RU.UTF-8 and C.UTF-8.
#
#   package_fields.sh BUILD SOURCE
#
# Makes the package with cpack into a folder of its own. Skips (77) without
# cpack, dpkg-deb or dpkg-shlibdeps, or when the build holds no manual pages
# (no help2man); fails without man-db or the ru_RU.UTF-8 locale, which
# scripts/setup.sh installs for the tests.
set -euo pipefail
build="$1"
source="$2"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
for tool in lexgrog mandb whatis apropos; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (the package man-db: scripts/setup.sh installs it)"; exit 1; }
done
locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$' ||
  { echo "FAIL: no locale ru_RU.UTF-8 (scripts/setup.sh makes it)"; exit 1; }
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

# Installed-Size: what dpkg-gencontrol itself counts on the package's tree
# as a Debian build hands it over: the installed files and DEBIAN/ with the
# maintainer scripts, before the control file and md5sums are made.
installed_size() {  # installed_size DEB: dpkg-gencontrol's count
  local at="$work/gencontrol"
  rm -rf "$at"
  mkdir -p "$at/debian"
  dpkg-deb -R "$1" "$at/tree"
  rm -f "$at/tree/DEBIAN/control" "$at/tree/DEBIAN/md5sums"
  printf 'Source: counted\nMaintainer: Counted <counted@example.org>\n\nPackage: counted\nArchitecture: any\nDescription: counted\n counted\n' > "$at/debian/control"
  printf 'counted (1) unstable; urgency=low\n\n  * counted\n\n -- Counted <counted@example.org>  Thu, 01 Jan 2026 00:00:00 +0000\n' > "$at/debian/changelog"
  (cd "$at" && dpkg-gencontrol -pcounted -P"$at/tree" -O 2>/dev/null) | awk '/^Installed-Size:/ { print $2 }'
}
for package in "$deb" ${sound_deb:+"$sound_deb"}; do
  counted="$(installed_size "$package")"
  said="$(dpkg-deb -f "$package" Installed-Size)"
  [ -n "$counted" ] && [ "$said" = "$counted" ] ||
    { echo "FAIL: $(basename "$package") says Installed-Size $said KiB, dpkg-gencontrol counts ${counted:-nothing} KiB on its tree with its maintainer scripts"; status=1; }
done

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
# The manual pages as Debian keeps them: Russian in share/man/ru/man1,
# English in share/man/man1. The English page is ASCII alone (readable
# under the POSIX locale, where man shows no other letter) and names the
# options that the program's own help names, as the Russian page does.
# The option names of a page: the tags of the .TP paragraphs of its
# options (help2man's OPTIONS section of the English page, the
# subsection "Параметры:" of the Russian one), up to the next paragraph.
options_of() {
  awk '/^\.SH OPTIONS$|^\.SS "Параметры:"$/ { inside = 1; next }
       inside && /^\.(PP|SH|SS)/ { exit }
       inside && tag { print; tag = 0 }
       inside && /^\.TP/ { tag = 1 }' <<<"$1" | sed 's/\\f[BIRP]//g; s/\\-/-/g' | sort
}
# What each page's NAME line says after the program's name, in Russian and
# in English.
declare -A names=(
  [ru CorvanixVestra]="рабочее место газового анализа: работа в окне и автоматический расчет после анализа"
  [ru CorvanixPrintVestra]="программа печати отчетов рабочего места газового анализа"
  [ru CorvanixJournalGas]="просмотр журнала событий рабочего места газового анализа"
  [en CorvanixVestra]="gas-analysis workstation: window run and automatic run after an analysis"
  [en CorvanixPrintVestra]="report printing program of the gas-analysis workstation"
  [en CorvanixJournalGas]="event journal viewer of the gas-analysis workstation"
)
for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
  ru="$work/root/usr/share/man/ru/man1/$program.1.gz"
  en="$work/root/usr/share/man/man1/$program.1.gz"
  for page in "$ru" "$en"; do
    [ -e "$page" ] || { echo "FAIL: no manual page ${page#"$work/root"} in the package"; status=1; continue 2; }
  done
  ru_text="$(zcat "$ru")"
  en_text="$(zcat "$en")"
  for said in "/var/lib/corvanix-vestra" "группа vestra" "группой vestra" "adduser"; do
    grep -qF -- "$said" <<<"$ru_text" || { echo "FAIL: the Russian manual page of $program does not say \"$said\""; status=1; }
  done
  for said in "/var/lib/corvanix-vestra" "group vestra" "the group vestra" "adduser" "VESTRA_HOME"; do
    grep -qF -- "$said" <<<"$en_text" || { echo "FAIL: the English manual page of $program does not say \"$said\""; status=1; }
  done
  if LC_ALL=C grep -q '[^ -~]' <<<"$en_text"; then
    echo "FAIL: the English manual page of $program holds characters that are not ASCII: $(LC_ALL=C grep -m1 '[^ -~]' <<<"$en_text")"
    status=1
  fi
  # The usage lines make the synopsis, which names the program; the
  # description holds no usage line.
  for lang in ru en; do
    if [ "$lang" = ru ]; then text="$ru_text"; usage="Использование"; else text="$en_text"; usage="Usage:"; fi
    synopsis="$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' <<<"$text")"
    grep -qx "\.B $program" <<<"$synopsis" || { echo "FAIL: the $lang manual page of $program has no synopsis naming it"; status=1; }
    if grep -q "$usage" <<<"$text"; then
      echo "FAIL: the $lang manual page of $program keeps its usage lines in the description"
      status=1
    fi
  done
  # The NAME line as written in the page (the line after ".SH NAME"), and
  # as lexgrog reads it for mandb's index, the Russian one in Cyrillic.
  for lang in ru en; do
    if [ "$lang" = ru ]; then text="$ru_text"; page="$ru"; else text="$en_text"; page="$en"; fi
    name="${names[$lang $program]}"
    line="$(sed -n '/^\.SH NAME$/{n;p;q}' <<<"$text")"
    [ "$line" = "$program \\- $name" ] ||
      { echo "FAIL: the $lang manual page of $program has the NAME line \"$line\", not \"$program \\- $name\""; status=1; }
    read_name="$(LC_ALL=C.UTF-8 lexgrog "$page" 2>&1 || true)"
    [ "$read_name" = "$page: \"$program - $name\"" ] ||
      { echo "FAIL: lexgrog reads the $lang manual page of $program as ${read_name#"$page: "}, not \"$program - $name\""; status=1; }
  done
  ru_options="$(options_of "$ru_text" | paste -sd' ')"
  en_options="$(options_of "$en_text" | paste -sd' ')"
  [ -n "$ru_options" ] && [ "$(sed 's/файл/file/g' <<<"$ru_options")" = "$en_options" ] ||
    { echo "FAIL: the English manual page of $program names the options \"$en_options\", its help \"$ru_options\""; status=1; }
  # Each page reads without a warning of man: the English one under the
  # POSIX locale too.
  if command -v man >/dev/null; then
    for read in "C.UTF-8 $ru" "C.UTF-8 $en" "C $en"; do
      warnings="$(LC_ALL="${read%% *}" MANWIDTH=80 man --warnings -l "${read#* }" 2>&1 >/dev/null)"
      [ -z "$warnings" ] || { echo "FAIL: man under ${read%% *} warns about ${read#*"$work/root"}: $warnings"; status=1; }
    done
  fi
done
# whatis and apropos on mandb's index of the package's pages (an index of
# this test's own, the manual page path the package's alone): each program
# found by its name, and all three by a word of their Russian names under
# a Russian locale, by a word of their English ones under C.UTF-8.
manpath="$work/root/usr/share/man"
printf 'MANDB_MAP\t%s\t%s\n' "$manpath" "$work/index" > "$work/manpath.config"
mkdir "$work/index"
mandb -q -C "$work/manpath.config" -c "$manpath" >"$work/mandb.log" 2>&1 ||
  { cat "$work/mandb.log"; echo "FAIL: mandb could not index the package's manual pages"; status=1; }
index_says() {  # index_says LOCALE whatis|apropos ARGUMENT: its lines, spaces squeezed, sorted
  env -u LANGUAGE -u LC_ALL LANG="$1" MANPATH="$manpath" "$2" -l -C "$work/manpath.config" "$3" 2>&1 |
    sed 's/  */ /g' | sort || true
}
for lang_locale in "ru ru_RU.UTF-8 газового" "en C.UTF-8 gas-analysis"; do
  read -r lang locale word <<<"$lang_locale"
  listed=""
  for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
    expected="$program (1) - ${names[$lang $program]}"
    said="$(index_says "$locale" whatis "$program")"
    [ "$said" = "$expected" ] ||
      { echo "FAIL: whatis $program under $locale says \"$said\", not \"$expected\""; status=1; }
    listed+="$expected"$'\n'
  done
  listed="$(sort <<<"${listed%$'\n'}")"
  said="$(index_says "$locale" apropos "$word")"
  [ "$said" = "$listed" ] ||
    { printf 'FAIL: apropos %s under %s lists\n%s\ninstead of\n%s\n' "$word" "$locale" "$said" "$listed"; status=1; }
done
[ "$status" -eq 0 ] && echo "package fields: Depends names each package once; the sound player is in corvanix-vestra-sound, which the programs' package suggests; the Russian and English manual pages name the data folder and the group vestra, and whatis and apropos find the programs by their names in both languages"
exit "$status"
