// The folder for this account's own lock files and sockets (the hand-over's
// lock, the journal viewer's socket): a folder that no other account can
// write, so that no one else can plant or take their names.
#pragma once

#include <string>

namespace vestra {

// $XDG_RUNTIME_DIR when it is usable: a folder (not a link) owned by this
// user (effective id) that group and others cannot write; an inherited one
// of another account (su without a login) is not. Otherwise "vestra-run-<user
// id>" in the temporary folder ($TMPDIR, else /tmp), created with mode 0700
// when missing and used only when it is such a folder of this user (a link
// there, or someone else's folder, is refused). Ends in "/"; empty when
// neither is usable.
std::string PrivateRuntimeFolder();

}  // namespace vestra
