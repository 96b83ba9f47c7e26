#!/usr/bin/env bash
# The dates the Debian packages carry are the commit's, so that two builds
# of one commit make the same packages: the changelog's date (of both
# packages), the manual pages' month, the build date the programs' "--version"
# shows, and the times of the files in the packages' archives and of the
# archives themselves (none later than the commit). The date is
# SOURCE_DATE_EPOCH where the build was configured with it (the third
# argument), else the date of the source's commit (git log -1 --format=%ct),
# else, for a source without history, the fixed date of
# packaging/packageversion.cmake.
#
#   package_dates.sh BUILD SOURCE [SOURCE_DATE_EPOCH]
#
# Makes the packages with cpack into a folder of its own. Skips (77) without
# cpack or dpkg-deb.
set -euo pipefail
build="$1"
source="$2"
given="${3:-}"
for tool in cpack dpkg-deb ar; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
export LC_ALL=C TZ=UTC
if [ -n "$given" ]; then
  epoch="$given"
  from="SOURCE_DATE_EPOCH"
elif epoch="$(git -c safe.directory="$(realpath "$source")" -C "$source" log -1 --format=%ct 2>/dev/null)" &&
     [ "$(realpath "$(git -c safe.directory="$(realpath "$source")" -C "$source" rev-parse --show-toplevel)")" = "$(realpath "$source")" ]; then
  from="the commit"
else
  epoch="$(sed -n 's/^set(VESTRA_SOURCE_DATE_FIXED \([0-9]*\)).*/\1/p' "$source/packaging/packageversion.cmake")"
  from="the fixed date of a source without history"
fi
[ -n "$epoch" ] || { echo "FAIL: no date of the source"; exit 1; }
echo "the build's date: $(date -d "@$epoch" '+%Y-%m-%d %H:%M:%S UTC') ($from)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$build" && env -u SOURCE_DATE_EPOCH cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; echo "FAIL: cpack could not make the packages"; exit 1; }
status=0
for deb in "$work"/*.deb; do
  name="$(basename "$deb")"
  package="$(dpkg-deb -f "$deb" Package)"
  dpkg-deb -x "$deb" "$work/root-$package"
  # The changelog's trailer line: " -- maintainer  Tue, 15 Dec 2026 05:19:31 +0000".
  trailer="$(zcat "$work/root-$package/usr/share/doc/$package/changelog.gz" | sed -n 's/^ -- .*  \(.*\)$/\1/p')"
  dated="$(date -d "$trailer" +%s 2>/dev/null || true)"
  [ "$dated" = "$epoch" ] || { echo "FAIL: $name: the changelog is dated \"$trailer\", not the build's date"; status=1; }
  # The archives' members (debian-binary, control.tar.*, data.tar.*) and the
  # files in the control and data archives.
  while read -r when what; do
    [ "$when" -le "$epoch" ] || { echo "FAIL: $name: $what is dated $(date -d "@$when" '+%Y-%m-%d %H:%M:%S'), after the build's date"; status=1; }
  done < <(
    ar tv "$deb" | while read -r _ _ _ month day time year member; do
      echo "$(date -d "$month $day $year $time" +%s) $member"
    done
    dpkg-deb --ctrl-tarfile "$deb" | tar -tv --full-time | awk '{ print $4 "T" $5, "control:" $6 }' |
      while read -r stamp member; do echo "$(date -d "${stamp/T/ }" +%s) $member"; done
    dpkg-deb --fsys-tarfile "$deb" | tar -tv --full-time | awk '{ print $4 "T" $5, $6 }' |
      while read -r stamp member; do echo "$(date -d "${stamp/T/ }" +%s) $member"; done
  )
done
month="$(date -d "@$epoch" '+%B %Y')"
day="$(date -d "@$epoch" '+%d.%m.%Y')"
for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
  for page in "$work/root-corvanix-vestra/usr/share/man/man1/$program.1.gz" "$work/root-corvanix-vestra/usr/share/man/ru/man1/$program.1.gz"; do
    if [ -e "$page" ]; then
      title="$(zcat "$page" | grep -m1 '^\.TH ')"
      [[ "$title" == *"\"$month\""* ]] || { echo "FAIL: the manual page ${page#*/usr/share/} is dated: $title, not \"$month\""; status=1; }
    fi
  done
  if [ -x "$build/bin/$program" ]; then
    said="$(LC_ALL=C.UTF-8 "$build/bin/$program" --version 2>&1 | sed -n 's/^сборка //p' || true)"
    [ "$said" = "$day" ] || { echo "FAIL: $program --version says the build date \"$said\", not $day"; status=1; }
  fi
done
[ "$status" -eq 0 ] && echo "package dates: the changelogs, manual pages, build dates and archive times are the build's date, $day"
exit "$status"
