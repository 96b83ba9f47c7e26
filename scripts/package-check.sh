#!/usr/bin/env bash
# Checks the Debian packages on a clean Debian 12: builds the two packages
# twice from the commit checked out, with the lists' packages alone (see
# below: corvanix-vestra, and corvanix-vestra-sound with the error sound's
# player), compares the two builds byte for byte, compares what the README quotes of them (file names and
# sizes, Installed-Size, Depends, Suggests) with the packages, makes a
# minimal Debian 12 system in a folder (debootstrap), measures what apt
# installs there for the programs alone and with the sound package and
# compares that with the README's figures too, then installs the programs
# alone with apt (which fetches the run-time packages they depend on) and
# lets chromsim play the demo's data system against the installed main
# program inside that system. Its automatic runs calculate the analyses
# and hand the archive entries to the installed printing program. Before
# the install lintian checks both packages (no error allowed, and with
# --pedantic -I no note but the help's); after it two
# normal users of the group "vestra" play the data system without
# VESTRA_HOME, so that both runs share the package's data folder, into a
# chromatogram folder set up as the README tells the administrator (group
# "vestra", 2775, the data system started with the umask 002). The main
# window then runs under Xvfb on a free display, as operators with the
# umask a login gives (/etc/login.defs: 022): a third operator's window
# lists the chromatograms the data system wrote and calculates two of them
# with F9; in a demo folder two analyses are calculated with F9 and the
# report previewed; then the second user's window reads the staff file the
# first one's made, opens the settings and, with the error sound switched
# on, refuses a key there: without the sound package the window beeps and
# goes on; with it installed, the same key opens the sound player (Qt
# Multimedia) in the window, which goes on as well. lintian finds no binary
# without Debian's hardening. A purge with the data folder moved and left as
# a symbolic link keeps both. The programs come over a package of the
# layout before the sound package (a single corvanix-vestra 1.2.10 holding
# the player, made from the two), installed first on the clean system, by
# the README's step; apt-get autoremove then frees what the README says, and
# the sound package comes later. Last, that package again, and both
# packages at once. Then an upgrade with the data folder's link pointing to
# nothing (its disk not mounted) stops, saying so, until the folder is back
# and dpkg --configure -a finishes it.
#
# The packages are built first, in a clean Debian 12 of their own that has
# only what the README's lists name for them: the tools of
# scripts/packages/build.list (not its test libraries), those of
# package.list and the libraries' -dev packages of the other lists,
# installed without recommended packages, so that a name missing from a
# list fails here (the line of scripts/package-build-packages.sh). They are
# built twice from the commit checked out (HEAD; changes not committed are
# not built), one build after the other: from a clone, in its build folder,
# then from a second clone made after that build with every file dated
# then, in a build folder outside it; the two builds' package files must be
# byte for byte the same. The rest of the check takes the first build's
# packages.
#
#   scripts/package-check.sh
#
# Run as root on a Debian machine with debootstrap, lintian and git and
# access to a Debian mirror (VESTRA_DEBIAN_MIRROR, default
# http://deb.debian.org/debian). Not part of the test command: it downloads
# a whole system. The builds run VESTRA_PACKAGE_JOBS compilers at once
# (default: the number of processors; the two builds run one after the
# other, so that the check never runs more). The screenshots of the windows go to
# VESTRA_PACKAGE_SHOTS (default: a folder of the check's own, removed at its
# end). lintian runs as the user nobody.
set -euo pipefail
cd "$(dirname "$0")/.."
mirror="${VESTRA_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
jobs="${VESTRA_PACKAGE_JOBS:-$(nproc)}"
for tool in debootstrap lintian git; do
  command -v "$tool" >/dev/null || { echo "package check: $tool is not installed (apt-get install $tool)" >&2; exit 1; }
done
commit="$(git -c safe.directory="$PWD" rev-parse HEAD)"
if [ -n "$(git -c safe.directory="$PWD" status --porcelain --untracked-files=no)" ]; then
  echo "package check: the working tree has changes that are not committed: the packages are those of the commit $commit" >&2
fi

# What the builds install: build.list's tools (its test libraries, -dev
# packages, are for the tests), package.list, and the -dev packages of the
# libraries' lists (the README's one line for a machine that only builds
# the packages).
build_packages="$(bash scripts/package-build-packages.sh)"

root="$(mktemp -d /var/tmp/vestra-clean-XXXXXX)"
builder="$root.build"
shots="${VESTRA_PACKAGE_SHOTS:-$root.shots}"
mkdir -p "$shots"
# The clean system's root folder, readable for its normal users.
chmod 755 "$root"
# The file systems a system needs mounted: /proc, /dev/shm, and /dev/pts of
# its own (apt and dpkg write their log through a terminal of it).
mount_system() {
  mount -t proc proc "$1/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$1/dev/shm"
  mkdir -p "$1/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$1/dev/pts"
  touch "$1/dev/ptmx"
  mount --bind "$1/dev/pts/ptmx" "$1/dev/ptmx"
}
umount_system() {
  local m
  for m in dev/ptmx dev/pts dev/shm proc; do
    mountpoint -q "$1/$m" 2>/dev/null && umount "$1/$m"
  done
  return 0
}
cleanup() {
  # The processes started inside the clean systems (compilers, X server,
  # window, printing program) end before their file systems go.
  local p r
  for r in "$root" "$builder"; do
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$r" ] && kill "${p#/proc/}" 2>/dev/null
    done
  done
  sleep 1
  for r in "$root" "$builder"; do
    umount_system "$r" || true
    rm -rf --one-file-system "$r"
  done
  rm -f "$root.figures" "$root.log"
  [ -n "${VESTRA_PACKAGE_SHOTS:-}" ] || rm -rf "$root.shots"
}
trap cleanup EXIT
# The processes whose command line matches $1 and that run inside the clean
# system (a program of the machine itself, or of another check, is none of
# ours).
pids_in_root() {
  local p
  for p in $(pgrep -f "$1" || true); do
    [ "$(readlink "/proc/$p/root" 2>/dev/null)" = "$root" ] && echo "$p"
  done
  return 0
}

echo "package check: a clean Debian 12 in $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.log" 2>&1 ||
  { tail -20 "$root.log"; echo "package check: debootstrap failed" >&2; exit 1; }
rm -f "$root.log"

# The builds' system: a copy of the clean one with the lists' packages.
cp -a "$root" "$builder"
mount_system "$builder"
echo "package check: the builds' system in $builder: apt-get install --no-install-recommends $build_packages"
chroot "$builder" apt-get update -qq
# shellcheck disable=SC2086
chroot "$builder" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $build_packages \
  > "$builder/tmp/apt.log" 2>&1 ||
  { cat "$builder/tmp/apt.log"; echo "package check: the lists' packages do not install" >&2; exit 1; }
# clone_commit FOLDER: a clone of the commit checked out in FOLDER of the
# builds' system, its files dated by their checkout, as anyone's clone is.
clone_commit() {
  git -c safe.directory="$PWD" clone -q --no-checkout "$PWD" "$builder$1"
  git -C "$builder$1" checkout -q --detach "$commit"
}
# build_packages_in SOURCE FOLDER: configures and builds the packages'
# programs of SOURCE in FOLDER of the builds' system (without tests and
# benchmarks), in an environment of its own, with VESTRA_PACKAGE_JOBS
# compilers, and makes the packages there with cpack.
build_packages_in() {
  local log
  log="$builder/tmp/build$(tr / - <<<"$2").log"
  echo "package check: build $(date -u +%H:%M:%S) of $1 in $2"
  chroot "$builder" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root sh -c 'cd "$1" &&
    cmake -S . -B "$2" -G Ninja -DVESTRA_TESTS=OFF -DVESTRA_BENCH=OFF -DVESTRA_WERROR=ON &&
    cmake --build "$2" -j "$3" && cd "$2" && cpack -G DEB' _ "$1" "$2" "$jobs" > "$log" 2>&1 ||
    { tail -40 "$log"; echo "package check: the packages do not build in $2 with the lists' packages alone" >&2; exit 1; }
  echo "package check: built $(date -u +%H:%M:%S) in $2"
}
# Two builds of the commit, one after the other (so that the check never
# runs more than VESTRA_PACKAGE_JOBS compilers): the first in the build
# folder of a clone, the second from a clone of its own, made once the
# first build is done and every file of it dated then (as a clone made
# later, elsewhere), into a build folder outside that clone. Every
# date a build writes must come from the commit, none from the files'
# times or the build's own.
first_source=/src/corvanix-vestra
first=$first_source/build
second_source=/var/tmp/second-clone-of-the-commit
second=/var/tmp/second-build-of-the-commit
clone_commit "$first_source"
build_packages_in "$first_source" "$first"
clone_commit "$second_source"
find "$builder$second_source" -path "$builder$second_source/.git" -prune -o -print0 |
  xargs -0 touch -h
echo "package check: the second clone's files dated $(date -u -r "$builder$second_source/CMakeLists.txt" '+%H:%M:%S'), the first's $(date -u -r "$builder$first_source/CMakeLists.txt" '+%H:%M:%S')"
build_packages_in "$second_source" "$second"
umount_system "$builder"
# Two builds of one commit: the same package files, byte for byte.
for f in "$builder$first"/*.deb; do
  other="$builder$second/$(basename "$f")"
  if ! cmp "$f" "$other"; then
    mkdir -p "$builder/tmp/one" "$builder/tmp/two"
    dpkg-deb -R "$f" "$builder/tmp/one"
    dpkg-deb -R "$other" "$builder/tmp/two"
    diff -r "$builder/tmp/one" "$builder/tmp/two" || true
    dpkg-deb -c "$f" > "$builder/tmp/one.list"
    dpkg-deb -c "$other" > "$builder/tmp/two.list"
    diff "$builder/tmp/one.list" "$builder/tmp/two.list" || true
    echo "package check: two builds of the commit $commit from two clones made different $(basename "$f")" >&2
    exit 1
  fi
done
echo "package check: two builds of $commit from two clones, byte for byte the same: $(cd "$builder$first" && ls *.deb | paste -sd' ')"

# From here on: the first build's packages and tools.
build="$builder$first"
deb="$(ls "$build"/corvanix-vestra_*.deb | head -1)"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
sound_deb="$build/corvanix-vestra-sound_${version}_$arch.deb"
[ -e "$sound_deb" ] || { echo "package check: cpack did not make $(basename "$sound_deb")" >&2; exit 1; }
# lintian as a user without privileges (it warns when run as root), so
# that an "E:" in its output is always an error of the packages.
lint() { runuser -u nobody -- env HOME=/tmp lintian "$@"; }
echo "package check: lintian $(basename "$deb") $(basename "$sound_deb")"
lint --fail-on error --tag-display-limit 0 "$deb" "$sound_deb" ||
  { echo "package check: lintian reports errors" >&2; exit 1; }
lintian_allowed="package-contains-documentation-outside-usr-share-doc [usr/lib/corvanix-vestra/corvanixvestra.html]"
notes="$(lint --pedantic -I --tag-display-limit 0 "$deb" "$sound_deb" 2>&1 || true)"
# Debian's hardening (lintian's informational tags hardening-no-*: relro,
# bind-now, fortified functions, PIE) on every binary of both packages.
unhardened="$(grep 'hardening-no-' <<<"$notes" || true)"
[ -z "$unhardened" ] || { echo "$unhardened"; echo "package check: binaries built without Debian's hardening" >&2; exit 1; }
# No other note either, pedantic and informational ones included, but for
# the operator's help that lies beside the program, where F1 opens it.
notes="$(grep -vF "$lintian_allowed" <<<"$notes" || true)"
[ -z "$notes" ] || { echo "$notes"; echo "package check: lintian --pedantic -I has notes on the packages" >&2; exit 1; }
# What the README quotes of the packages, before anything is downloaded.
bash scripts/readme-package-figures.sh README.md "$deb" "$sound_deb" ||
  { echo "package check: the README's figures of the packages are not the packages' (README.md, \"Install the package\")" >&2; exit 1; }
mount_system "$root"

cp "$deb" "$sound_deb" "$root/tmp/"
# A package of the layout before the sound package had one of its own: a
# single corvanix-vestra of version 1.2.10 that holds the sound player too
# and depends on what both packages depend on, made from these two.
old_deb="$root/tmp/corvanix-vestra_1.2.10_$arch.deb"
single="$(mktemp -d)"
dpkg-deb -R "$deb" "$single"
dpkg-deb -x "$sound_deb" "$single"
rm -rf "$single/usr/share/doc/corvanix-vestra-sound"
sound_libs="$(dpkg-deb -f "$sound_deb" Depends | tr ',' '\n' | sed 's/^ *//' | grep -v '^corvanix-vestra ' | paste -sd, | sed 's/,/, /g')"
sed -i -e 's/^Version: .*/Version: 1.2.10/' -e "s/^Depends: .*/&, $sound_libs/" -e '/^Suggests:/d' "$single/DEBIAN/control"
(cd "$single" && find usr -type f -exec md5sum {} +) > "$single/DEBIAN/md5sums"
dpkg-deb --root-owner-group -b "$single" "$old_deb" >/dev/null
rm -rf "$single"
chroot "$root" apt-get update -qq
# What apt would install on the minimal system, for the programs alone and
# with the sound package (apt says it and stops at its question), against
# the README's figures.
apt_figures() {  # apt_figures PACKAGE_NAMES DEB_FILES...
  local names="$1" out count download disk
  shift
  out="$(chroot "$root" env LANG=C DEBIAN_FRONTEND=noninteractive apt-get install --assume-no "$@" 2>&1 || true)"
  count="$(sed -n 's/^[0-9]* upgraded, \([0-9]*\) newly installed.*/\1/p' <<<"$out")"
  # "Need to get 105 MB/107 MB of archives.": the first figure is what apt
  # fetches from the mirror, the second all the archives, the package files
  # given included.
  download="$(sed -n 's/^Need to get \([0-9.,]* [kMG]*B\).* of archives\./\1/p' <<<"$out")"
  disk="$(sed -n 's/^After this operation, \([0-9.,]* [kMG]*B\) of additional disk space will be used\./\1/p' <<<"$out")"
  if [ -z "$count" ] || [ -z "$download" ] || [ -z "$disk" ]; then
    echo "$out" >&2
    echo "package check: apt did not say what it would install for $names" >&2
    exit 1
  fi
  printf '%s\t%s\t%s\t%s\n' "$names" "$count" "$download" "$disk"
}
figures="$root.figures"
{
  apt_figures "corvanix-vestra" "/tmp/$(basename "$deb")"
  apt_figures "corvanix-vestra corvanix-vestra-sound" "/tmp/$(basename "$deb")" "/tmp/$(basename "$sound_deb")"
} > "$figures"
echo "package check: on a minimal Debian 12 apt installs (packages, download, on disk):"
sed 's/^/  /' "$figures"
bash scripts/readme-package-figures.sh README.md "$deb" "$sound_deb" -- "$figures" ||
  { echo "package check: the README's figures of the install on a minimal Debian 12 are not apt's (README.md, \"Install the package\")" >&2; exit 1; }
rm -f "$figures"

folder=/usr/lib/corvanix-vestra
install_debs() {
  chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --allow-downgrades "$@" > "$root/tmp/apt.log" 2>&1 ||
    { cat "$root/tmp/apt.log"; echo "package check: apt-get install $* failed" >&2; exit 1; }
}
player_owner() { chroot "$root" dpkg -S "$folder/libVestraSound.so" 2>/dev/null | cut -d: -f1 || true; }
installed_version() { chroot "$root" dpkg-query -W -f '${Version}' "$1" 2>/dev/null || true; }
# The package of the earlier layout (1.2.10 with the player) on the clean
# system, installed with apt as the README told then.
install_old() {
  install_debs "/tmp/$(basename "$old_deb")"
  [ "$(installed_version corvanix-vestra)" = 1.2.10 ] && [ "$(player_owner)" = corvanix-vestra ] ||
    { echo "package check: the package of the earlier layout is not installed with its player" >&2; exit 1; }
}
install_old

# The programs alone, installed by the README's step over the package of
# the earlier layout: the newer programs replace it and its player, and
# apt-get autoremove frees what the player had pulled in, as the README
# says; then no sound player, and none of Qt Multimedia.
echo "package check: from corvanix-vestra 1.2.10 with the player: apt install $(basename "$deb")"
install_debs "/tmp/$(basename "$deb")"
[ "$(installed_version corvanix-vestra)" = "$version" ] && [ ! -e "$root$folder/libVestraSound.so" ] ||
  { echo "package check: the programs' package $version did not replace 1.2.10 and its player" >&2; exit 1; }
out="$(chroot "$root" env LANG=C apt-get autoremove --assume-no 2>&1 || true)"
count="$(sed -n 's/^[0-9]* upgraded, [0-9]* newly installed, \([0-9]*\) to remove.*/\1/p' <<<"$out")"
freed="$(sed -n 's/^After this operation, \([0-9.,]* [kMG]*B\) disk space will be freed\./\1/p' <<<"$out")"
echo "package check: apt-get autoremove frees $count packages, $freed"
said="$(tr '\n' ' ' < README.md | sed 's/  */ /g' | grep -o 'on a minimal Debian 12, [0-9]* packages and [0-9.]* MB' | head -1 || true)"
said_count="$(awk '{ print $6 }' <<<"$said")"
said_size="$(awk '{ print $9 }' <<<"$said")"
if [ "$said_count" != "$count" ] || [[ "$freed" != *" MB" ]] ||
   ! awk -v r="${freed% MB}" -v s="$said_size" 'BEGIN { exit !(s >= r * 0.98 && s <= r * 1.02) }'; then
  echo "package check: README says \"$said\" of apt-get autoremove after the upgrade, apt frees $count packages, $freed" >&2
  exit 1
fi
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get autoremove -y -qq >/dev/null
for f in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas libVestraWindow.so; do
  [ -e "$root$folder/$f" ] || { echo "package check: $folder/$f is not installed" >&2; exit 1; }
done
if [ -e "$root$folder/libVestraSound.so" ] || chroot "$root" dpkg -s libqt6multimedia6 >/dev/null 2>&1; then
  echo "package check: the programs' package brought the sound player or Qt Multimedia" >&2
  exit 1
fi

# The demo's data system inside the clean system, against the installed program.
mkdir -p "$root/tmp/demo/demo"
cp "$build/bin/chromsim" "$root/tmp/demo/"
cp -r demo/sequence "$root/tmp/demo/demo/"
sed "s|^program=.*|program=$folder/CorvanixVestra|; s|^home=.*|home=/tmp/home|; s|^folder=.*|folder=/tmp/Хроматограф 1|" \
  demo/sequence/sequence.txt > "$root/tmp/demo/sequence.txt"
chroot "$root" env LANG=C.UTF-8 sh -c 'cd /tmp/demo && ./chromsim play sequence.txt' ||
  { echo "package check: the data system's sequence failed" >&2; exit 1; }
if [ -z "$(find "$root/tmp/home/Archives_Vestra" -name 'Work*.xls' 2>/dev/null)" ]; then
  echo "package check: no archive work file: the installed printing program did not serve the runs" >&2
  exit 1
fi

# What an administrator finds: links, manual pages, the desktop entry, the
# version, and the data folder of group "vestra" (setgid, 2775).
for f in /usr/bin/CorvanixVestra /usr/bin/CorvanixPrintVestra /usr/bin/CorvanixJournalGas \
         /usr/share/man/man1/CorvanixVestra.1.gz /usr/share/man/man1/CorvanixPrintVestra.1.gz \
         /usr/share/man/man1/CorvanixJournalGas.1.gz /usr/share/man/ru/man1/CorvanixVestra.1.gz \
         /usr/share/man/ru/man1/CorvanixPrintVestra.1.gz /usr/share/man/ru/man1/CorvanixJournalGas.1.gz \
         /usr/share/applications/corvanix-vestra.desktop \
         /usr/share/icons/hicolor/scalable/apps/corvanix-vestra.svg /usr/share/doc/corvanix-vestra/copyright \
         /usr/share/doc/corvanix-vestra/changelog.gz; do
  [ -e "$root$f" ] || { echo "package check: $f is not installed" >&2; exit 1; }
done
chroot "$root" CorvanixVestra --version | grep -qx "CorvanixVestra $version" ||
  { echo "package check: CorvanixVestra --version does not say $version" >&2; exit 1; }
data=/var/lib/corvanix-vestra
[ "$(chroot "$root" stat -c '%a %U %G' "$data")" = "2775 root vestra" ] ||
  { echo "package check: $data is not root:vestra 2775: $(chroot "$root" stat -c '%a %U %G' "$data")" >&2; exit 1; }
# The manual pages read with man once man-db is there, as the README tells
# (a minimal Debian 12 has no man): the English pages of
# /usr/share/man/man1 under the POSIX and C.UTF-8 locales, the Russian ones
# of /usr/share/man/ru/man1 under ru_RU.UTF-8 (generated as the README
# tells, with the package locales) and with man -L ru under C.UTF-8. man-db
# keeps the first formatting of a page for every account (/var/cache/man,
# one folder per language), so root reads first under POSIX, as on a
# minimal system without LANG, and each locale must still get its own page
# as written. Each output is taken whole before it is searched.
if chroot "$root" sh -c 'command -v man' >/dev/null 2>&1; then
  echo "package check: the minimal system has man: the README's word on man-db needs a look" >&2
  exit 1
fi
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq man-db locales >/dev/null
sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' "$root/etc/locale.gen"
chroot "$root" locale-gen >/dev/null
cyrillic='[абвгдеёжзийклмнопрстуфхцчшщъыьэюяАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ]'
# read_page NAME LOCALE-ENVIRONMENT... -- MAN-ARGUMENTS...: the page as man
# shows it, in $root/tmp/man-NAME.txt, its warnings in .err.
read_page() {
  local name="$1" environment=()
  shift
  while [ "$1" != "--" ]; do environment+=("$1"); shift; done
  shift
  chroot "$root" env -u LANG -u LANGUAGE -u LC_ALL "${environment[@]}" MANWIDTH=80 man -P cat "$@" \
    > "$root/tmp/man-$name.txt" 2> "$root/tmp/man-$name.err" || true
}
# page_is NAME english|russian: the page read shows that language whole,
# the data folder and the group named, and man gave no warning.
page_is() {
  local text
  text="$(cat "$root/tmp/man-$1.txt")"
  if [ -s "$root/tmp/man-$1.err" ] || ! grep -q "/var/lib/corvanix-vestra" <<<"$text" ||
     { [ "$2" = english ] && { grep -q "$cyrillic" <<<"$text" || ! grep -q "group vestra" <<<"$text"; }; } ||
     { [ "$2" = russian ] && ! grep -q "группа vestra" <<<"$text"; }; then
    head -20 "$root/tmp/man-$1.txt" "$root/tmp/man-$1.err"
    return 1
  fi
}
read_page posix -- CorvanixVestra
read_page ru LANG=ru_RU.UTF-8 -- CorvanixVestra
read_page c-utf8 LANG=C.UTF-8 -- CorvanixVestra
read_page c-utf8-ru LANG=C.UTF-8 -- -L ru CorvanixVestra
read_page posix-again -- CorvanixJournalGas
read_page ru-journal LANG=ru_RU.UTF-8 -- CorvanixJournalGas
for read in posix:english ru:russian c-utf8:english c-utf8-ru:russian posix-again:english ru-journal:russian; do
  page_is "${read%%:*}" "${read#*:}" ||
    { echo "package check: man under the locale of $root/tmp/man-${read%%:*}.txt does not show the ${read#*:} page whole and without warnings (English under POSIX and C.UTF-8, Russian under ru_RU.UTF-8 and with -L ru)" >&2; exit 1; }
done
# The Russian pages' NAME lines: in Cyrillic as written (the line after
# ".SH NAME"), read the same by lexgrog, which gives mandb the name and
# description of each page; after mandb, whatis finds each program by its
# name under ru_RU.UTF-8 with its Russian description (under POSIX with its
# English one), and apropos finds the three by a word of their Russian names.
declare -A russian_names=(
  [CorvanixVestra]="рабочее место газового анализа: работа в окне и автоматический расчет после анализа"
  [CorvanixPrintVestra]="программа печати отчетов рабочего места газового анализа"
  [CorvanixJournalGas]="просмотр журнала событий рабочего места газового анализа"
)
declare -A english_names=(
  [CorvanixVestra]="gas-analysis workstation: window run and automatic run after an analysis"
  [CorvanixPrintVestra]="report printing program of the gas-analysis workstation"
  [CorvanixJournalGas]="event journal viewer of the gas-analysis workstation"
)
chroot "$root" mandb -q
found=""
for program in CorvanixVestra CorvanixPrintVestra CorvanixJournalGas; do
  page="/usr/share/man/ru/man1/$program.1.gz"
  name="${russian_names[$program]}"
  line="$(zcat "$root$page" | sed -n '/^\.SH NAME$/{n;p;q}')"
  [ "$line" = "$program \\- $name" ] ||
    { echo "package check: the NAME line of $page is \"$line\", not \"$program \\- $name\"" >&2; exit 1; }
  said="$(chroot "$root" env -u LANG -u LANGUAGE LC_ALL=C.UTF-8 lexgrog "$page" 2>&1 || true)"
  [ "$said" = "$page: \"$program - $name\"" ] ||
    { echo "package check: lexgrog reads $page as ${said#"$page: "}, not \"$program - $name\"" >&2; exit 1; }
  for read in "ru_RU.UTF-8:$name" "POSIX:${english_names[$program]}"; do
    said="$(chroot "$root" env -u LANGUAGE -u LC_ALL LANG="${read%%:*}" whatis -l "$program" 2>&1 | sed 's/  */ /g' || true)"
    [ "$said" = "$program (1) - ${read#*:}" ] ||
      { echo "package check: whatis $program under ${read%%:*} after mandb says \"$said\", not \"$program (1) - ${read#*:}\"" >&2; exit 1; }
  done
  found+="$program (1) - $name"$'\n'
done
said="$(chroot "$root" env -u LANGUAGE -u LC_ALL LANG=ru_RU.UTF-8 apropos -l газового 2>&1 | sed 's/  */ /g' | sort || true)"
[ "$said" = "$(sort <<<"${found%$'\n'}")" ] ||
  { echo "package check: apropos газового under ru_RU.UTF-8 after mandb lists \"$said\", not the three programs with their Russian names" >&2; exit 1; }

# Two normal users of group "vestra" play the data system one after the
# other into one chromatogram folder; the program runs without VESTRA_HOME,
# so both keep their settings, journal and archive in the package's data
# folder. The chromatogram folder and the data system's start-up are as the
# README tells the administrator: the folder belongs to the group, setgid,
# 2775, and the data system runs with the umask 002, so that its files are
# group-writable. Operators run with the umask of a login on that system
# (UMASK of /etc/login.defs, 022 on Debian).
login_umask="$(awk '$1 == "UMASK" { print $2 }' "$root/etc/login.defs" 2>/dev/null | tail -1)"
login_umask="${login_umask:-022}"
data_system_umask=002
for user in vestra-a vestra-b vestra-c; do
  chroot "$root" useradd --create-home --groups vestra "$user"
done
mkdir -p "$root/srv/lab"
chroot "$root" chgrp vestra /srv/lab
chmod 2775 "$root/srv/lab"
chroots="/srv/lab/Хроматограф 1"
mkdir "$root$chroots"
chroot "$root" chgrp vestra "$chroots"
chmod 2775 "$root$chroots"
printf '#!/bin/sh\nexec env -u VESTRA_HOME /usr/bin/CorvanixVestra "$@"\n' > "$root/tmp/demo/without-home"
chmod 755 "$root/tmp/demo/without-home"
# Each user has a runtime folder of its own, as a login session gives it
# (the printing hand-over's lock lies there).
runtime_of() {
  local uid
  uid="$(chroot "$root" id -u "$1")"
  mkdir -p "$root/run/user/$uid"
  chroot "$root" chown "$1:$1" "/run/user/$uid"
  chmod 700 "$root/run/user/$uid"
  echo "/run/user/$uid"
}
for part in a:1,2 b:3,4; do
  user="vestra-${part%%:*}"
  runtime="$(runtime_of "$user")"
  grep -v '^analysis=' "$root/tmp/demo/sequence.txt" |
    sed "s|^program=.*|program=/tmp/demo/without-home|; s|^home=.*|home=$data|; s|^folder=.*|folder=$chroots|" \
    > "$root/tmp/demo/$user.txt"
  for n in $(echo "${part#*:}" | tr , ' '); do
    sed -n "s|^analysis=demo/sequence/analysis-$n.txt |analysis=demo/sequence/analysis-$n.txt |p" demo/sequence/sequence.txt >> "$root/tmp/demo/$user.txt"
  done
  chroot --userspec="$user:$user" --groups=vestra "$root" env LANG=C.UTF-8 HOME="/home/$user" XDG_RUNTIME_DIR="$runtime" \
    sh -c 'umask "$1" && cd /tmp/demo && ./chromsim play "$0"' "$user.txt" "$data_system_umask" > "$root/tmp/demo/$user.log" 2>&1 ||
    { cat "$root/tmp/demo/$user.log"; echo "package check: the data system's sequence as $user failed" >&2; exit 1; }
  # A lost journal line or archive row is said on the error output and in
  # the block's message ("Не записаны: ...").
  if grep -q "CorvanixVestra: \|Не записаны" "$root/tmp/demo/$user.log" ||
     [ "$(grep -c '^=== Анализ' "$root/tmp/demo/$user.log")" -ne 2 ]; then
    cat "$root/tmp/demo/$user.log"; echo "package check: the runs of $user reported failures" >&2; exit 1
  fi
done
if [ -z "$(find "$root$data/Archives_Vestra" -name 'Work*.xls' 2>/dev/null)" ]; then
  cat "$root/tmp/demo/vestra-b.log"
  echo "package check: no archive work file in $data from the normal users' runs" >&2
  exit 1
fi

# The main window under Xvfb, as operators of group "vestra" with the umask
# of a login.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xvfb xdotool x11-apps >/dev/null
mkdir -p "$root/tmp/demo/scripts" "$root/tmp/demo/build/bin"
cp scripts/make-window-demo.sh "$root/tmp/demo/scripts/"
cp "$build/bin/chromsim" "$root/tmp/demo/build/bin/"
cp -r demo/mixtures demo/controls demo/calibration.txt "$root/tmp/demo/demo/"
chroot "$root" bash /tmp/demo/scripts/make-window-demo.sh /tmp/demo/build /srv/lab/window >/dev/null
# A data folder of the group, as an administrator sets one up (2775, and
# what is in it writable by the group).
chroot "$root" chown -R vestra-a:vestra /srv/lab/window
chmod -R g+rwX,o-w "$root/srv/lab/window"
find "$root/srv/lab/window" -type d -exec chmod g+s {} +
# A free display: Xvfb takes the first display number that no X server of
# this machine listens on (the abstract sockets of X servers belong to the
# machine, not to the clean system) and writes it to descriptor 3.
chroot "$root" Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$root/tmp/demo/display" >/dev/null 2>&1 &
xvfb=$!
display=""
for _ in $(seq 1 150); do
  display="$(head -1 "$root/tmp/demo/display" 2>/dev/null || true)"
  [ -n "$display" ] || ! kill -0 "$xvfb" 2>/dev/null && break
  sleep 0.2
done
[ -n "$display" ] || { echo "package check: Xvfb found no free display" >&2; exit 1; }
display=":$display"
echo "package check: the main window on display $display"
x11() { chroot "$root" env DISPLAY="$display" xdotool "$@"; }
# A command as operator $1 of group "vestra" on the display, with the umask
# of a login.
as_user() {
  local user="$1" runtime
  shift
  runtime="$(runtime_of "$user")"
  chroot --userspec="$user:$user" --groups=vestra "$root" \
    env DISPLAY="$display" LANG=C.UTF-8 HOME="/home/$user" XDG_RUNTIME_DIR="$runtime" \
    sh -c 'umask "$0" && exec "$@"' "$login_umask" "$@"
}
# Waits until no process of the clean system matches $1.
wait_gone() {
  for _ in $(seq 1 100); do
    [ -z "$(pids_in_root "$1")" ] && return 0
    sleep 0.1
  done
  return 1
}
# The main window of operator $1 (the rest: the command), its log in $log;
# sets wid and the window's geometry (X, Y).
open_window() {
  local user="$1"
  shift
  as_user "$user" "$@" > "$log" 2>&1 &
  wid="$(timeout 30 chroot "$root" env DISPLAY="$display" xdotool search --sync --onlyvisible --class CorvanixVestra | head -1)" ||
    return 1
  [ -n "$wid" ] || return 1
  eval "$(x11 getwindowgeometry --shell "$wid")"
  # The keys go to the window once it holds the input focus. No window
  # manager runs here, and a click does not move the focus without one:
  # xdotool sets it with the X server's current time (asked again until the
  # window holds it).
  for _ in $(seq 1 150); do
    [ "$(x11 getwindowfocus 2>/dev/null)" = "$wid" ] && return 0
    x11 windowfocus "$wid" >/dev/null 2>&1 || true
    sleep 0.2
  done
  echo "package check: the window $wid did not take the input focus (held by $(x11 getwindowfocus 2>/dev/null))" >&2
  return 1
}
close_window() {
  local p
  for p in $(pids_in_root "CorvanixVestra /N=0"); do kill "$p" 2>/dev/null || true; done
  wait_gone "CorvanixVestra /N=0"
}
# The journal lines (decoded) of the data folder $1 that the window wrote
# (the automatic run's lines begin with "Расчет после анализа").
window_lines() {
  find "$root$1/Journals_Vestra" -name '*.g_log' -exec "$build/bin/chromsim" journal {} \; 2>/dev/null |
    grep -v "Расчет после анализа" || true
}
# In the open window: the first two chromatograms of the calculation tab
# selected and calculated with F9, then the report previewed by the
# printing program (Ctrl+R, offered only once a result is shown). Waits for
# the calculation's journal line in the data folder $1, then for the
# preview; a screenshot goes to $2. Sets preview (empty when none opened).
calculate_and_preview() {
  local home="$1" shot="$2" before printer
  before="$(window_lines "$home" | grep -c "Выполнен расчет" || true)"
  x11 mousemove $((X + 60)) $((Y + 127)) click 1
  x11 key --delay 100 shift+Down F9
  for _ in $(seq 1 150); do
    [ "$(window_lines "$home" | grep -c "Выполнен расчет" || true)" -gt "$before" ] && break
    sleep 0.2
  done
  x11 key ctrl+r
  # The preview: a window of the printing program that the main program
  # started (found by its process, as its window class is the toolkit's own).
  preview=""
  for _ in $(seq 1 150); do
    printer="$(pids_in_root "CorvanixPrintVestra [0-9]" | head -1)"
    [ -n "$printer" ] && preview="$(x11 search --onlyvisible --pid "$printer" 2>/dev/null | head -1 || true)"
    [ -n "$preview" ] && break
    sleep 0.2
  done
  chroot "$root" env DISPLAY="$display" xwd -root -silent > "$shot" || true
  x11 key --window "${preview:-$wid}" Escape >/dev/null 2>&1 || true
  wait_gone "CorvanixPrintVestra [0-9]" || true
}
# True when the window journalled a calculation in the data folder $1 and
# no failure after it.
window_calculated() {
  local lines
  lines="$(window_lines "$1")"
  grep -q "Выполнен расчет" <<<"$lines" && ! grep -q "Нет доступа\|Ошибка" <<<"$lines"
}

# A third operator, who never played the data system, opens the window
# without VESTRA_HOME: the calculation tab shows the chromatograms the data
# system wrote into its folder, and two of them are calculated with F9 and
# previewed. The operator has chosen that folder in the settings (chromsim
# stores it as the folder dialog would).
as_user vestra-c /tmp/demo/chromsim settings "$data" 3 "$chroots" >/dev/null ||
  { echo "package check: the operator could not store the chromatogram folder in the settings of $data" >&2; exit 1; }
log="$root/tmp/demo/window-data-system.log"
open_window vestra-c CorvanixVestra /N=0 ||
  { cat "$log"; echo "package check: the operator's window on the data system's folder did not open" >&2; exit 1; }
calculate_and_preview "$data" "$shots/data-system.xwd"
close_window
if [ -z "$preview" ] || ! window_calculated "$data"; then
  cat "$log"
  window_lines "$data"
  ls -la "$root$chroots"
  echo "package check: the operator's window did not list and calculate the data system's chromatograms in $chroots" >&2
  exit 1
fi

# The demo's window folder, as an operator of group "vestra": two analyses
# calculated with F9, then the report previewed by the printing program.
log="$root/tmp/demo/window.log"
open_window vestra-a env VESTRA_HOME=/srv/lab/window CorvanixVestra /N=0 ||
  { cat "$log"; echo "package check: the main window did not open" >&2; exit 1; }
calculate_and_preview /srv/lab/window "$shots/window.xwd"
close_window
if [ -z "$preview" ] || ! window_calculated /srv/lab/window; then
  cat "$log"
  window_lines /srv/lab/window
  echo "package check: the window did not calculate with F9 or the preview did not open" >&2
  exit 1
fi

# The second operator's window on the same folder: it reads the staff file
# that the first one's window made (no "Ошибка чтения файла сотрудников")
# and its settings open (Alt+Enter). With the input-error signal switched
# on (the general block's Sound byte of the settings file), a letter typed
# into the settings' number field "Хранить журнал, дни" (the fourth control
# after the page tree) is refused with the signal: without the sound
# package the window beeps and goes on; the sound player stays unloaded.
sound_offset=48142
printf '\001' | dd of="$root/srv/lab/window/statevestra.dat" bs=1 seek="$sound_offset" conv=notrunc status=none
# True when the open window has loaded the file $1 (a library).
window_loaded() {
  local p
  for p in $(pids_in_root "CorvanixVestra /N=0"); do
    grep -qF "$1" "/proc/$p/maps" 2>/dev/null && return 0
  done
  return 1
}
# Opens the settings in the open window and types a letter into the number
# field, then Escape; sets settings (empty when the dialog did not open).
# The dialog's closing tells that the window has taken the letter.
refuse_a_key() {
  x11 key alt+Return
  settings="$(timeout 15 chroot "$root" env DISPLAY="$display" xdotool search --sync --onlyvisible --name "Настройки программы" | head -1 || true)"
  [ -n "$settings" ] || return 0
  for _ in $(seq 1 100); do
    [ "$(x11 getwindowfocus 2>/dev/null)" = "$settings" ] && break
    sleep 0.1
  done
  x11 key --delay 200 Home Tab Tab Tab Tab x Escape >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do
    x11 search --onlyvisible --name "Настройки программы" >/dev/null 2>&1 || break
    sleep 0.1
  done
}
log="$root/tmp/demo/window-b.log"
open_window vestra-b env VESTRA_HOME=/srv/lab/window CorvanixVestra /N=0 ||
  { cat "$log"; echo "package check: the second user's main window did not open" >&2; exit 1; }
refuse_a_key
loaded=no
window_loaded libVestraSound.so && loaded=yes
alive=no
[ -n "$(pids_in_root "CorvanixVestra /N=0")" ] && alive=yes
close_window
if [ -z "$settings" ] || window_lines /srv/lab/window | grep -q "Ошибка чтения файла сотрудников"; then
  cat "$log"
  ls -l "$root/srv/lab/window"
  echo "package check: the second user's window could not read the staff file or open the settings" >&2
  exit 1
fi
if [ "$alive" != yes ] || [ "$loaded" != no ]; then
  cat "$log"
  echo "package check: without the sound package the window's input-error signal did not leave it running without the player (running: $alive, player loaded: $loaded)" >&2
  exit 1
fi

# The sound package added: its player is installed beside the programs with
# every library it links, and the same refused key opens it (and Qt
# Multimedia behind it) in the window, which goes on. The minimal system
# has no audio output, so the signal is still the bell.
echo "package check: apt install $(basename "$sound_deb")"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$sound_deb")" >/dev/null
[ -e "$root$folder/libVestraSound.so" ] && [ "$(player_owner)" = corvanix-vestra-sound ] &&
  [ "$(installed_version corvanix-vestra-sound)" = "$version" ] ||
  { echo "package check: $folder/libVestraSound.so is not installed from corvanix-vestra-sound $version" >&2; exit 1; }
missing="$(chroot "$root" ldd "$folder/libVestraSound.so" | grep "not found" || true)"
[ -z "$missing" ] || { echo "package check: the sound player's libraries are missing: $missing" >&2; exit 1; }
open_window vestra-b env VESTRA_HOME=/srv/lab/window CorvanixVestra /N=0 ||
  { cat "$log"; echo "package check: the main window did not open with the sound package" >&2; exit 1; }
refuse_a_key
loaded=no
window_loaded libVestraSound.so && window_loaded libQt6Multimedia && loaded=yes
alive=no
[ -n "$(pids_in_root "CorvanixVestra /N=0")" ] && alive=yes
close_window
if [ -z "$settings" ] || [ "$alive" != yes ] || [ "$loaded" != yes ]; then
  cat "$log"
  echo "package check: with the sound package the window's input-error signal did not open the player and go on (settings: ${settings:-none}, running: $alive, player loaded: $loaded)" >&2
  exit 1
fi
# The data folder moved to a larger disk and left as a symbolic link: the
# purge keeps the link and what it points to, says so and succeeds.
mv "$root$data" "$root/srv/vestra-data"
ln -s /srv/vestra-data "$root$data"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq corvanix-vestra-sound corvanix-vestra \
  > "$root/tmp/purge.log" 2>&1 || { cat "$root/tmp/purge.log"; echo "package check: the purge failed with the data folder a symbolic link" >&2; exit 1; }
if ! grep -q "purge keeps the data folder $data, a symbolic link to /srv/vestra-data" "$root/tmp/purge.log" ||
   [ ! -L "$root$data" ] || [ -z "$(ls -A "$root/srv/vestra-data")" ] ||
   chroot "$root" dpkg-query -W -f '${Status}' corvanix-vestra 2>/dev/null | grep -q "config-files\|installed"; then
  cat "$root/tmp/purge.log"
  echo "package check: the purge did not keep and name the data folder's link and what it points to" >&2
  exit 1
fi

# The earlier layout again, then both packages at once by the README's
# step: the sound package takes the player over while the programs are
# upgraded.
install_old
echo "package check: from corvanix-vestra 1.2.10 with the player: apt install $(basename "$deb") $(basename "$sound_deb")"
install_debs "/tmp/$(basename "$deb")" "/tmp/$(basename "$sound_deb")"
if [ "$(installed_version corvanix-vestra)" != "$version" ] || [ "$(installed_version corvanix-vestra-sound)" != "$version" ] ||
   [ "$(player_owner)" != corvanix-vestra-sound ] || ! chroot "$root" dpkg --verify corvanix-vestra corvanix-vestra-sound ||
   ! chroot "$root" CorvanixVestra --version | grep -qx "CorvanixVestra $version"; then
  cat "$root/tmp/apt.log"
  echo "package check: from 1.2.10 with both packages at once, $version of both is not what is installed (player of: $(player_owner))" >&2
  exit 1
fi
# The data folder's link whose target is missing at an upgrade (the disk of
# the moved folder not mounted): the set-up stops, says so and what to do,
# and makes neither a folder in the link's place nor the target; with the
# folder back, dpkg --configure -a finishes the install.
mv "$root/srv/vestra-data" "$root/srv/vestra-data.unmounted"
if chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --reinstall "/tmp/$(basename "$deb")" \
     > "$root/tmp/unmounted.log" 2>&1; then
  cat "$root/tmp/unmounted.log"
  echo "package check: the install succeeded with the data folder a link to a missing target" >&2
  exit 1
fi
if ! grep -qF "the data folder $data is a symbolic link to /srv/vestra-data, which is missing" "$root/tmp/unmounted.log" ||
   ! grep -qF "then run: dpkg --configure -a" "$root/tmp/unmounted.log" ||
   [ ! -L "$root$data" ] || [ -e "$root/srv/vestra-data" ]; then
  cat "$root/tmp/unmounted.log"
  echo "package check: with the data folder a link to a missing target, the install did not stop and say so, or made a folder" >&2
  exit 1
fi
mv "$root/srv/vestra-data.unmounted" "$root/srv/vestra-data"
chroot "$root" dpkg --configure -a > "$root/tmp/configure.log" 2>&1 &&
  [ "$(chroot "$root" dpkg-query -W -f '${Status}' corvanix-vestra)" = "install ok installed" ] &&
  [ "$(chroot "$root" dpkg-query -W -f '${Status}' corvanix-vestra-sound)" = "install ok installed" ] &&
  [ -L "$root$data" ] && [ -n "$(ls -A "$root/srv/vestra-data")" ] ||
  { cat "$root/tmp/configure.log"; echo "package check: dpkg --configure -a did not finish the install once the data folder was back" >&2; exit 1; }
echo "package check passed: the lists alone build the packages, and two builds of the commit from two clones are byte for byte the same; lintian --pedantic -I has no note on both packages but the help's, and the README quotes them as they are; on a clean Debian 12 apt installs what the README says, with and without the sound package; the programs installed alone: their automatic runs calculated the sequence and wrote the archive, also as two normal users of group vestra in $data; an operator's window listed and calculated what the data system wrote; the window calculated with F9 and previewed the report under Xvfb; the second user's window read the staff file and opened the settings; the input-error signal beeped without the sound package and opened its player with it; man shows the English pages under POSIX and C.UTF-8 and the Russian ones under ru_RU.UTF-8 and with -L ru, whichever read first, and after mandb whatis and apropos find the programs by their Russian names in Cyrillic under ru_RU.UTF-8; no binary lacks Debian's hardening; a purge keeps a data folder left as a symbolic link, and an upgrade stops at one whose target is missing until dpkg --configure -a; from the single package 1.2.10 with the player, $version upgrades it by the programs' package (autoremove freeing what the README says) with the sound package later, and by both at once"
