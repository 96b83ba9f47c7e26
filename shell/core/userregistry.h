// Stand-in for the current user's registry: an INI file
// "$XDG_CONFIG_HOME/Corvanix/registry.ini" (XDG_CONFIG_HOME defaulting to
// "$HOME/.config"). A section holds one key, named by its full path
// ("[AppEvents\Schemes\Apps\CorvanixWin\CorvanixError\.current]"); a key's
// default (unnamed) value is its entry "@" ("@=..." or "@=\"...\"").
// Key paths compare without regard to ASCII case, as in the registry. The
// program only reads it.
#pragma once

#include <optional>
#include <string>

namespace vestra {

// The path of the stand-in file.
std::string UserRegistryPath();

// True when the key, or any key below it, is present in the file at `path`.
bool UserRegistryKeyExists(const std::string& path, const std::string& key);

// The default value of `key` in the file at `path`, when the key is present
// and has one.
std::optional<std::string> UserRegistryDefaultValue(const std::string& path,
                                                    const std::string& key);

}  // namespace vestra
