#!/usr/bin/env bash
# The Debian packages' version (packaging/packageversion.cmake): the
# project's version and the commit's place in the history, so that the
# package of every later commit is a higher version than the one before
# and than the plain "1.2.10" of the earlier builds; a source without its
# history (no .git, a shallow clone, a folder inside another repository)
# says so, above the earlier builds and below every build whose place is
# known. A clone of another account's (root builds it) is placed as any;
# a history that git cannot read gives the version of no history and git's
# words why. The build at hand carries its source's version: the packages
# cpack makes and the programs' "--version". The sources' dates, which
# every date of a build comes from, are their commits' or, without
# history, a fixed one; SOURCE_DATE_EPOCH where given.
#
#   package_version.sh BUILD SOURCE
#
# Skips (77) without git or dpkg.
set -uo pipefail
build="$1"
source="$2"
for tool in git dpkg; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed"; exit 77; }
done
base="$(sed -n 's/^project(CorvanixVestra VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")"
[ -n "$base" ] || { echo "FAIL: no project version in $source/CMakeLists.txt"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0
version_of() { cmake -DSOURCE="$1" -DBASE="$base" -P "$source/packaging/packageversion.cmake" 2>&1; }
commit() { git -C "$1" -c user.name=test -c user.email=test@example.org commit -q --allow-empty -m "$2"; }
# `older A B`: Debian orders version A below version B.
older() {
  dpkg --compare-versions "$1" lt "$2" || { echo "FAIL: $1 is not below $2 in Debian's order"; status=1; }
}

# A history of three commits, then a fourth.
repo="$work/repo"
git init -q "$repo"
for n in 1 2 3; do commit "$repo" "commit $n"; done
third="$(version_of "$repo")"
commit "$repo" "commit 4"
fourth="$(version_of "$repo")"
git clone -q "$repo" "$work/clone"
git clone -q --depth 1 "file://$repo" "$work/shallow"
mkdir "$work/archive"
git -C "$repo" archive HEAD | tar -x -C "$work/archive"
mkdir "$repo/unpacked"
# A clone of another account's, which root builds as it is.
git clone -q "$repo" "$work/owned"
owner=""
if [ "$(id -u)" -eq 0 ] && getent passwd nobody >/dev/null; then
  chown -R nobody "$work/owned"
  owner=nobody
fi
# A history that git cannot read: the source says why, in git's words.
git clone -q "$repo" "$work/broken"
echo "not a commit" > "$work/broken/.git/HEAD"

# Each source folder and the version it must give.
while read -r folder expected; do
  got="$(version_of "$work/$folder")"
  [ "$got" = "$expected" ] || { echo "FAIL: the source in $folder gives \"$got\", not \"$expected\""; status=1; }
done <<EOF
repo $base+4
clone $base+4
shallow $base+0+unknown
archive $base+0+unknown
repo/unpacked $base+0+unknown
owned $base+4
EOF
[ -n "$owner" ] || echo "note: not root, so the clone of another account is the test's own"
broken="$(cmake -DSOURCE="$work/broken" -DBASE="$base" -P "$source/packaging/packageversion.cmake" 2>"$work/broken.log")"
[ "$broken" = "$base+0+unknown" ] || { echo "FAIL: a broken history gives \"$broken\", not \"$base+0+unknown\""; status=1; }
grep -q "git cannot read the source's" "$work/broken.log" && sed 's/^ *//' "$work/broken.log" | grep -qxF "$work/broken: fatal: not a git repository (or any of the parent directories): .git" ||
  { echo "FAIL: a broken history does not say why in git's words on a line of their own:"; cat "$work/broken.log"; status=1; }
# Sources that git reads, or that have no history of their own, say nothing.
for folder in repo owned shallow archive repo/unpacked; do
  said="$(cmake -DSOURCE="$work/$folder" -DBASE="$base" -P "$source/packaging/packageversion.cmake" 2>&1 >/dev/null)"
  [ -z "$said" ] || { echo "FAIL: the source in $folder gives a message: $said"; status=1; }
done
[ "$third" = "$base+3" ] || { echo "FAIL: three commits give \"$third\", not \"$base+3\""; status=1; }

# Why a source is "+0+unknown", as the configure step says it after the
# version; nothing for a placed one.
cat > "$work/why.cmake" <<EOF
include("$source/packaging/packageversion.cmake")
vestra_package_version(version depends why "\${SOURCE}" "$base")
execute_process(COMMAND \${CMAKE_COMMAND} -E echo "\${why}")
EOF
why_of() { cmake -DSOURCE="$1" -P "$work/why.cmake" 2>/dev/null; }
while IFS='|' read -r folder expected; do
  got="$(why_of "$work/$folder")"
  [ "$got" = "$expected" ] || { echo "FAIL: the source in $folder says why it is not placed: \"$got\", not \"$expected\""; status=1; }
done <<EOF
repo|
shallow|the source is a shallow clone, whose history is cut, so its commits cannot be counted (git fetch --unshallow gives it its place)
archive|the source has no history (no .git: an archive or a copy of the files)
repo/unpacked|the source folder has no history of its own: it lies inside the repository $(realpath "$repo"), whose commits are not its own
broken|git cannot read the source's history
EOF
without_git="$(env PATH=/nonexistent "$(command -v cmake)" -DSOURCE="$repo" -P "$work/why.cmake" 2>/dev/null)"
[[ "$without_git" == "git is not installed"* ]] ||
  { echo "FAIL: without git the source says \"$without_git\", not that git is not installed"; status=1; }

# The build's date (seconds since the epoch): the commit's for a source
# placed in its history; every source whose version is "+0+unknown" (a
# shallow clone, an archive, a folder inside another repository) the fixed
# date, so that one version names one package whichever way the source
# came; SOURCE_DATE_EPOCH where given.
fixed="$(sed -n 's/^set(VESTRA_SOURCE_DATE_FIXED \([0-9]*\)).*/\1/p' "$source/packaging/packageversion.cmake")"
committed="$(git -C "$repo" log -1 --format=%ct)"
date_of() { env -u SOURCE_DATE_EPOCH cmake -DSOURCE="$1" -DDATE=ON -P "$source/packaging/packageversion.cmake" 2>&1; }
while read -r folder expected; do
  got="$(date_of "$work/$folder")"
  [ "$got" = "$expected" ] || { echo "FAIL: the source in $folder is dated \"$got\", not \"$expected\""; status=1; }
done <<EOF
repo $committed
clone $committed
shallow $fixed
archive $fixed
repo/unpacked $fixed
EOF
given="$(SOURCE_DATE_EPOCH=1234567890 cmake -DSOURCE="$repo" -DDATE=ON -P "$source/packaging/packageversion.cmake" 2>&1)"
[ "$given" = 1234567890 ] || { echo "FAIL: with SOURCE_DATE_EPOCH=1234567890 the source is dated \"$given\""; status=1; }

# Debian's order: the earlier builds, a build without history, then the
# builds of the history commit by commit (9 below 10 as numbers).
older "$base" "$base+0+unknown"
older "$base+0+unknown" "$base+1"
older "$third" "$fourth"
older "$base+9" "$base+10"

# The build at hand: its packages' version and the programs' --version.
own="$(version_of "$source")"
if [ -d "$source/.git" ] || [ -f "$source/.git" ]; then
  count="$(git -C "$source" rev-list --count HEAD 2>/dev/null || true)"
  [ "$(git -C "$source" rev-parse --is-shallow-repository 2>/dev/null)" = false ] && [ -n "$count" ] &&
    { [ "$own" = "$base+$count" ] || { echo "FAIL: the source's version is \"$own\", not \"$base+$count\""; status=1; }; }
fi
packaged="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
[ "$packaged" = "$own" ] || { echo "FAIL: the build's packages are version \"$packaged\", its source's is \"$own\""; status=1; }
if [ -x "$build/bin/CorvanixVestra" ]; then
  said="$("$build/bin/CorvanixVestra" --version | head -1)"
  [ "$said" = "CorvanixVestra $own" ] || { echo "FAIL: CorvanixVestra --version says \"$said\", not \"CorvanixVestra $own\""; status=1; }
fi
[ "$status" -eq 0 ] && echo "package version: $own; every later commit a higher version, a source without history $base+0+unknown below them"
exit "$status"
