#pragma once
// Files only the current user may read: settings and the protection key.
#include <string>

namespace platform_detail {

// Creates every missing folder of dir with mode 0700 (existing ones keep their
// mode). True when dir is a folder afterwards.
bool MakePrivateDirectories(const std::string& dir);

// Makes sure path is a regular file of ours with mode 0600, creating it empty
// when absent. False when it cannot be (a folder in its place, no access, ...).
bool EnsurePrivateFile(const std::string& path);

// The folder part of path ("" when it has none).
std::string ParentDirectory(const std::string& path);

} // namespace platform_detail
