#pragma once
// The user's base folders of the XDG layout.
#include <string>

// $variable when it holds an absolute path (a relative one is ignored, as if
// unset), else the user's home followed by underHome; "" when there is no home.
std::string XdgFolder(const char* variable, const char* underHome);

// The user's folder for cached files followed by /name, name being one plain
// file name; "" when the user has none.
std::string UserCachePath(const std::string& name);

// The user's folder for runtime files: $XDG_RUNTIME_DIR when absolute, else,
// as desktops without one agree, runtime-<user name> in the temporary folder
// ($TMPDIR when absolute, else /tmp). Whoever got that name first may own it:
// it is to be used only through CheckedFolder.
std::string UserRuntimeFolder();
