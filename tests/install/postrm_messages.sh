#!/usr/bin/env bash
# What the package's postrm tells the administrator about the data folder,
# run as dpkg runs it: "remove" alone, and "remove" then "purge" for a purge,
# with the folder empty, holding files (at its top or in folders), holding
# only folders, or absent, or moved elsewhere and
# left as a symbolic link (to a folder with files, to an empty one, to
# nothing: a disk not mounted, which both steps name), or a disk's mount
# point itself (named in /etc/fstab, with its disk not mounted, or mounted
# and empty or holding files). Each step says what it did (remove: whether
# the folder it leaves is empty, and how many files it holds), ends with 0, and
# the folder is left or removed as it says; a link stays with what it
# points to, a mount point stays whatever it holds. The script runs in a
# mount namespace of its own with an empty /var/lib and an /etc/fstab of
# its own, so the machine's folders, mounts and file system table stay
# untouched.
#
#   postrm_messages.sh SOURCE
#
# Skips (77) where no user and mount namespace can be had.
set -uo pipefail
postrm="$1/packaging/postrm"
data=/var/lib/corvanix-vestra
unshare -mr true 2>/dev/null || { echo "skip: no user and mount namespace (unshare -mr)"; exit 77; }

# run SETUP STEPS...: the messages of the steps and whether the folder
# stayed, in a fresh /var/lib prepared by SETUP (none, empty, files, a
# link, or the data folder as a disk's mount point: in fstab with no disk,
# with an empty disk or one with files mounted, or mounted and not in
# fstab). A disk is a tmpfs.
run() {
  local setup="$1"
  shift
  unshare -mr bash -c '
    set -e
    mount -t tmpfs tmpfs /var/lib
    fstab=/var/lib/fstab
    : > "$fstab"
    if [ ! -e /etc/fstab ]; then
      # No table to stand in for: a copy of /etc that has one.
      mkdir /var/lib/etc
      cp -a /etc/. /var/lib/etc/ 2>/dev/null || true
      : > /var/lib/etc/fstab
      mount --bind /var/lib/etc /etc
    fi
    mount --bind "$fstab" /etc/fstab
    moved=/var/lib/moved
    case "$1" in
      empty) mkdir "$3" ;;
      files) mkdir "$3"; echo x > "$3/statevestra.dat" ;;
      tree) mkdir -p "$3/Journal" "$3/Archive"; echo x > "$3/statevestra.dat"; echo x > "$3/Journal/j1.jrn" ;;
      folders) mkdir -p "$3/Journal" "$3/Archive" ;;
      link-files) mkdir "$moved"; echo x > "$moved/statevestra.dat"; ln -s "$moved" "$3" ;;
      link-empty) mkdir "$moved"; ln -s "$moved" "$3" ;;
      link-nothing) ln -s "$moved" "$3" ;;
      disk-unmounted) mkdir "$3"; echo "UUID=0f1e2d3c $3 ext4 defaults 0 2" > "$fstab" ;;
      disk-empty) mkdir "$3"; echo "UUID=0f1e2d3c $3/ ext4 defaults 0 2" > "$fstab"; mount -t tmpfs disk "$3" ;;
      disk-files) mkdir "$3"; echo "UUID=0f1e2d3c $3 ext4 defaults 0 2" > "$fstab"; mount -t tmpfs disk "$3"; echo x > "$3/statevestra.dat" ;;
      disk-not-in-fstab) mkdir "$3"; mount -t tmpfs disk "$3" ;;
    esac
    postrm="$2"
    shift 3
    for step in "$@"; do sh "$postrm" "$step" 2>&1 || echo "exit status $? of $step"; done
    if [ -d /var/lib/corvanix-vestra ]; then echo "folder: stays"; else echo "folder: gone"; fi
    if [ -L /var/lib/corvanix-vestra ]; then echo "link: stays, to $(readlink /var/lib/corvanix-vestra)"; fi
    if [ -d "$moved" ]; then echo "moved folder: stays, holding: $(ls -A "$moved" | tr "\n" " ")"; fi
    if mountpoint -q /var/lib/corvanix-vestra; then echo "disk: mounted, holding: $(ls -A /var/lib/corvanix-vestra | tr "\n" " ")"; fi
  ' run "$setup" "$postrm" "$data" "$@"
}

status=0
check() {  # NAME EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then
    printf 'FAIL: %s\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$3"
    status=1
  fi
}
# Remove says what the folder it leaves holds: nothing, or how many files.
remove="corvanix-vestra: remove leaves the empty data folder $data in place"
removeFiles="corvanix-vestra: remove leaves the data folder $data in place with what it holds: 1 file (settings, journals, archives)"
check "remove, folder with files" "$removeFiles
folder: stays" "$(run files remove)"
check "remove, folder with files in folders" "corvanix-vestra: remove leaves the data folder $data in place with what it holds: 2 files (settings, journals, archives)
folder: stays" "$(run tree remove)"
check "remove, folder with folders and no files" "corvanix-vestra: remove leaves the data folder $data in place with what it holds: folders without files (settings, journals, archives)
folder: stays" "$(run folders remove)"
check "remove, empty folder" "$remove
folder: stays" "$(run empty remove)"
check "purge, empty folder" "$remove
corvanix-vestra: purge removed the empty data folder $data
folder: gone" "$(run empty remove purge)"
check "purge, folder with files" "$removeFiles
corvanix-vestra: purge keeps the data folder $data: it still holds files (settings, journals, archives); remove it by hand if they are no longer needed
folder: stays" "$(run files remove purge)"
check "purge, no folder" "folder: gone" "$(run none remove purge)"
# A data folder moved to a larger disk and left as a symbolic link.
removeLink="corvanix-vestra: remove leaves the data folder $data, a symbolic link to /var/lib/moved, in place with what it points to: 1 file (settings, journals, archives)"
removeLinkEmpty="corvanix-vestra: remove leaves the data folder $data, a symbolic link to /var/lib/moved, in place with the empty folder it points to"
purgeLink="corvanix-vestra: purge keeps the data folder $data, a symbolic link to /var/lib/moved, and what it points to; remove them by hand if they are no longer needed"
check "remove, link to a folder with files" "$removeLink
folder: stays
link: stays, to /var/lib/moved
moved folder: stays, holding: statevestra.dat " "$(run link-files remove)"
check "purge, link to a folder with files" "$removeLink
$purgeLink
folder: stays
link: stays, to /var/lib/moved
moved folder: stays, holding: statevestra.dat " "$(run link-files remove purge)"
check "purge, link to an empty folder" "$removeLinkEmpty
$purgeLink
folder: stays
link: stays, to /var/lib/moved
moved folder: stays, holding: " "$(run link-empty remove purge)"
# A link whose target is missing (the moved folder's disk not mounted): both
# steps say so, and neither makes the target nor a folder in the link's place.
removeMissing="corvanix-vestra: remove leaves the data folder $data, a symbolic link to /var/lib/moved, which is missing (is its disk not mounted?), in place"
purgeMissing="corvanix-vestra: purge keeps the data folder $data, a symbolic link to /var/lib/moved, which is missing (is its disk not mounted?); remove the link by hand if it is no longer needed"
check "remove, link to nothing" "$removeMissing
folder: gone
link: stays, to /var/lib/moved" "$(run link-nothing remove)"
check "purge, link to nothing" "$removeMissing
$purgeMissing
folder: gone
link: stays, to /var/lib/moved" "$(run link-nothing remove purge)"
# The data folder as a disk's mount point (against the advice to keep the
# data in a folder inside the disk): purge removes neither the mount point
# that fstab names, whose disk mounting needs it, nor a folder a disk is
# mounted on, empty or not; it says so and ends with 0.
purgeUnmounted="corvanix-vestra: purge keeps the data folder $data: it is a mount point named in /etc/fstab, with no disk mounted on it now, which mounting its disk needs; remove the folder and its line in /etc/fstab by hand if they are no longer needed"
purgeMounted="corvanix-vestra: purge keeps the data folder $data: a disk is mounted on it, and the package neither unmounts it nor removes what it holds; unmount the disk and remove the folder by hand if they are no longer needed"
check "purge, fstab mount point with no disk mounted" "$remove
$purgeUnmounted
folder: stays" "$(run disk-unmounted remove purge)"
check "purge, fstab mount point with an empty disk mounted" "$remove
$purgeMounted
folder: stays
disk: mounted, holding: " "$(run disk-empty remove purge)"
check "purge, fstab mount point with a disk holding files" "$removeFiles
$purgeMounted
folder: stays
disk: mounted, holding: statevestra.dat " "$(run disk-files remove purge)"
check "purge, a disk mounted that fstab does not name" "$remove
$purgeMounted
folder: stays
disk: mounted, holding: " "$(run disk-not-in-fstab remove purge)"
[ "$status" -eq 0 ] && echo "postrm: remove and purge each say what they did with the data folder"
exit "$status"
