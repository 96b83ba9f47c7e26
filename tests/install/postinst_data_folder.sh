#!/usr/bin/env bash
# What the package's postinst does with the data folder on configure, run as
# dpkg runs it ("configure" and the version configured before): it makes the
# group and a missing folder (2775, root:vestra), leaves an existing folder
# and a symbolic link to a moved folder as they are, and stops at a link
# whose target is missing (the moved folder's disk not mounted) without
# making a folder of either, saying what the administrator does; once the
# target is back, the configure that dpkg runs again succeeds. The script
# runs in a mount namespace of its own with /etc and /var/lib of its own, so
# the machine's groups and folders stay untouched.
#
#   postinst_data_folder.sh SOURCE
#
# Skips (77) when not run as root or where no mount namespace can be had.
set -uo pipefail
postinst="$1/packaging/postinst"
data=/var/lib/corvanix-vestra
[ "$(id -u)" -eq 0 ] || { echo "skip: the configure step adds a group, which needs root"; exit 77; }
unshare -m true 2>/dev/null || { echo "skip: no mount namespace (unshare -m)"; exit 77; }

# run SETUP STEPS...: what each step said and how it ended, then the data
# folder, the moved folder and the group, in a fresh /var/lib prepared by
# SETUP and a copy of /etc. A step "mount" puts the moved folder (with a
# file) back, as mounting its disk does.
run() {
  local setup="$1"
  shift
  unshare -m --propagation private bash -c '
    set -e
    umask 022
    etc="$(mktemp -d)"
    cp -a /etc/. "$etc/"
    mount --bind "$etc" /etc
    mount -t tmpfs tmpfs /var/lib
    moved=/var/lib/moved
    case "$1" in
      folder) mkdir -m 750 "$3"; echo x > "$3/statevestra.dat" ;;
      link) mkdir "$moved"; echo x > "$moved/statevestra.dat"; ln -s "$moved" "$3" ;;
      link-nothing) ln -s "$moved" "$3" ;;
    esac
    postinst="$2"
    shift 3
    for step in "$@"; do
      if [ "$step" = mount ]; then mkdir "$moved"; echo x > "$moved/statevestra.dat"; continue; fi
      sh "$postinst" configure 1.2.10+700 2>&1 && echo "configure: ends with 0" || echo "configure: ends with $?"
    done
    if [ -L /var/lib/corvanix-vestra ]; then echo "link: stays, to $(readlink /var/lib/corvanix-vestra)"; fi
    if [ -d /var/lib/corvanix-vestra ]; then
      echo "folder: $(stat -L -c "%a %U %G" /var/lib/corvanix-vestra), holding: $(ls -A /var/lib/corvanix-vestra | tr "\n" " ")"
    else
      echo "folder: none"
    fi
    if [ -e "$moved" ]; then echo "moved folder: $(ls -A "$moved" | tr "\n" " ")"; fi
    getent group vestra >/dev/null && echo "group: vestra" || echo "group: none"
    umount /etc
    rm -rf "$etc"
  ' run "$setup" "$postinst" "$data" "$@"
}

status=0
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    status=1
  fi
}
missing="corvanix-vestra: the data folder $data is a symbolic link to /var/lib/moved, which is missing (is its disk not mounted?); the package neither creates it nor puts a folder in place of the link. Mount the disk that holds it (or restore the folder), then run: dpkg --configure -a"
check "no data folder" "configure: ends with 0
folder: 2775 root vestra, holding: 
group: vestra" "$(run none configure)"
check "a folder of the administrator's" "configure: ends with 0
folder: 750 root root, holding: statevestra.dat 
group: vestra" "$(run folder configure)"
check "a link to the moved folder" "configure: ends with 0
link: stays, to /var/lib/moved
folder: 755 root root, holding: statevestra.dat 
moved folder: statevestra.dat 
group: vestra" "$(run link configure)"
check "a link to a disk not mounted" "$missing
configure: ends with 1
link: stays, to /var/lib/moved
folder: none
group: vestra" "$(run link-nothing configure)"
check "a link to a disk not mounted, configured again after the mount" "$missing
configure: ends with 1
configure: ends with 0
link: stays, to /var/lib/moved
folder: 755 root root, holding: statevestra.dat 
moved folder: statevestra.dat 
group: vestra" "$(run link-nothing configure mount configure)"
[ "$status" -eq 0 ] && echo "postinst: the data folder made, kept, or left as a link; a link to a missing target stops the configure and says what to do"
exit "$status"
