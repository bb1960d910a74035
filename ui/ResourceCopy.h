#pragma once
// Pictures of the executable given to the desktop as files.
#include <string>

// A copy of a resource of the executable in the user's cache folder
// ($XDG_CACHE_HOME/<folder>/<fileName>, see services/CoverCopies.h). Its
// absolute path, "" when there is no such resource or it cannot be made.
std::string CachedResourceCopy(const char16_t* type, int id, const char* folder, const char* fileName);
