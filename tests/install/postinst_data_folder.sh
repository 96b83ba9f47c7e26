#!/usr/bin/env bash
# What the package's postinst does with the data folder on configure, run as
# dpkg runs it ("configure" and the version configured before): it makes the
# group and a missing folder (2775, root:vestra), leaves an existing folder
# and a symbolic link to a moved folder as they are, and stops at a link
# whose target is missing (the moved folder's disk not mounted) without
# making a folder of either, saying what the administrator does; once the
# target is back, the configure that dpkg runs again succeeds. It stops as
# well where the data folder (or the link's target) is a mount point of
# /etc/fstab with nothing mounted on it, writing nothing into the empty
# folder, and where the data folder's name leads to something that is not a
# folder (a file, a link to a file), each in its own words. The script runs
# in a mount namespace of its own with /etc and /var/lib of its own (the
# fstab that of the copy of /etc), so the machine's groups, folders and
# mounts stay untouched.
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
# file) back, as mounting its disk does; a step "mount-disk" mounts the
# disk of the fstab's mount point /var/lib/disk (a tmpfs with a file).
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
    disk=/var/lib/disk
    case "$1" in
      folder) mkdir -m 750 "$3"; echo x > "$3/statevestra.dat" ;;
      link) mkdir "$moved"; echo x > "$moved/statevestra.dat"; ln -s "$moved" "$3" ;;
      link-nothing) ln -s "$moved" "$3" ;;
      link-disk) mkdir "$disk"; ln -s "$disk" "$3"; echo "UUID=0f1e2d3c $disk ext4 defaults 0 2" >> /etc/fstab ;;
      folder-disk) mkdir "$3"; echo "UUID=0f1e2d3c $3/ ext4 defaults 0 2" >> /etc/fstab ;;
      none-disk) echo "UUID=0f1e2d3c $3 ext4 defaults 0 2" >> /etc/fstab ;;
      link-file) echo x > "$moved"; ln -s "$moved" "$3" ;;
      file) echo x > "$3" ;;
    esac
    postinst="$2"
    shift 3
    for step in "$@"; do
      if [ "$step" = mount ]; then mkdir "$moved"; echo x > "$moved/statevestra.dat"; continue; fi
      if [ "$step" = mount-disk ]; then mount -t tmpfs disk "$disk"; echo x > "$disk/statevestra.dat"; continue; fi
      sh "$postinst" configure 1.2.10+700 2>&1 && echo "configure: ends with 0" || echo "configure: ends with $?"
    done
    if [ -L /var/lib/corvanix-vestra ]; then echo "link: stays, to $(readlink /var/lib/corvanix-vestra)"; fi
    if [ -d /var/lib/corvanix-vestra ]; then
      echo "folder: $(stat -L -c "%a %U %G" /var/lib/corvanix-vestra), holding: $(ls -A /var/lib/corvanix-vestra | tr "\n" " ")"
    else
      echo "folder: none"
    fi
    if [ -e /var/lib/corvanix-vestra ] && [ ! -d /var/lib/corvanix-vestra ]; then
      echo "not a folder: $(stat -L -c %F /var/lib/corvanix-vestra), holding: $(cat /var/lib/corvanix-vestra)"
    fi
    if [ -d "$moved" ]; then echo "moved folder: $(ls -A "$moved" | tr "\n" " ")"; fi
    if [ -d "$disk" ]; then echo "disk folder: $(ls -A "$disk" | tr "\n" " ")"; fi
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
unmounted="corvanix-vestra: the data folder $data is a symbolic link to /var/lib/disk, a mount point in /etc/fstab with no disk mounted on it (is its disk not mounted?); the package takes no folder there for the data folder. Mount its disk (mount /var/lib/disk), then run: dpkg --configure -a"
check "a link to an fstab mount point with no disk mounted" "$unmounted
configure: ends with 1
link: stays, to /var/lib/disk
folder: 755 root root, holding: 
disk folder: 
group: vestra" "$(run link-disk configure)"
check "a link to an fstab mount point, configured again after the mount" "$unmounted
configure: ends with 1
configure: ends with 0
link: stays, to /var/lib/disk
folder: 1777 root root, holding: statevestra.dat 
disk folder: statevestra.dat 
group: vestra" "$(run link-disk configure mount-disk configure)"
check "a data folder that is an fstab mount point with no disk mounted" "corvanix-vestra: the data folder $data is a mount point in /etc/fstab with no disk mounted on it (is its disk not mounted?); the package takes no folder there for the data folder. Mount its disk (mount $data), then run: dpkg --configure -a
configure: ends with 1
folder: 755 root root, holding: 
group: vestra" "$(run folder-disk configure)"
check "no data folder where fstab names a mount point with no disk mounted" "corvanix-vestra: the data folder $data is a mount point in /etc/fstab with no disk mounted on it (is its disk not mounted?); the package takes no folder there for the data folder. Mount its disk (mount $data), then run: dpkg --configure -a
configure: ends with 1
folder: none
group: vestra" "$(run none-disk configure)"
check "a link to a file" "corvanix-vestra: the data folder $data is a symbolic link to /var/lib/moved, which is a regular file, not a folder; the package neither replaces the link nor changes what it leads to. Point the link at the data folder (or remove it, and the package makes the folder), then run: dpkg --configure -a
configure: ends with 1
link: stays, to /var/lib/moved
folder: none
not a folder: regular file, holding: x
group: vestra" "$(run link-file configure)"
check "a file" "corvanix-vestra: the data folder $data is a regular file, not a folder; the package does not replace it. Move it away (and the package makes the folder) or put the data folder in its place, then run: dpkg --configure -a
configure: ends with 1
folder: none
not a folder: regular file, holding: x
group: vestra" "$(run file configure)"
[ "$status" -eq 0 ] && echo "postinst: the data folder made, kept, or left as a link; a link to a missing target, an fstab mount point with no disk mounted and a data path that is no folder stop the configure and say what to do"
exit "$status"
