#pragma once
// The two parts of a path a checked folder needs: the folder to open and the
// name within it.
#include <string>

// The folder part of path ("" when it has none, "/" for a name at the root).
std::string ParentFolderOf(const std::string& path);
// The last part of path.
std::string FileNameOf(const std::string& path);
