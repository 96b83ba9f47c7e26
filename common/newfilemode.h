// Permission bits of the files and folders the programs create. A folder
// that its group may write and others may not is shared by the accounts of
// that group, as a laboratory shares its data folder: what the programs
// create in it is readable and writable by the group whatever the creating
// account's umask, and never writable by others, so that every operator of
// the group goes on writing the journal, the archive, the settings and the
// staff file that another one made. Elsewhere (a folder only its owner may
// write, or one everybody may write, such as /tmp) the umask decides, as for
// any program.
//
// The umask masks the mode given to open() and mkdir(), so a new entry of a
// shared folder gets its bits by an explicit fchmod after it is made.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vestra {

// The process umask.
mode_t CurrentUmask();

// True for a folder (as `folder` describes it) that its group may write and
// others may not.
bool SharedByGroup(const struct stat& folder);

// The permission bits of a new entry asked for with `wanted` (0666 for a
// file, 0777 for a folder) in `folder` when the umask is `mask`: `wanted`
// less the umask; in a folder shared by its group the group gets the bits
// `wanted` gives the owner, the owner keeps them, and others never write.
mode_t NewEntryMode(const struct stat& folder, mode_t wanted, mode_t mask);

// The same for a new entry at `path` (its folder looked at now, links
// followed; a folder that cannot be looked at is no shared one) with the
// process umask.
mode_t NewFileMode(const std::string& path, mode_t wanted = 0666);

// Makes the folder `path` (one level) as mkdir does and gives it the bits of
// NewFileMode(path, 0777), keeping the setgid bit it took from its parent.
// 0, or -1 with errno (EEXIST when something is there already, which is
// left as it is).
int MakeFolder(const std::string& path);

// Opens `name` in the folder `dir` (a descriptor of it, or AT_FDCWD with
// `name` a path) with `flags` (O_CREAT and O_EXCL are added as needed): an
// existing file is opened as it is; a file made by this call gets the bits of
// NewEntryMode for that folder and `wanted`. The descriptor, or -1 with
// errno.
int OpenCreating(int dir, const std::string& name, int flags, mode_t wanted);

}  // namespace vestra
