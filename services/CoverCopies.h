#pragma once
// The desktop is given a channel's cover as a file: a copy in the user's cache
// folder, for the user alone.
#include <cstddef>
#include <string>

// A copy of the picture's bytes at $XDG_CACHE_HOME/<folder>/<fileName>, folder
// being one or more names joined by '/' (the first is the player's cache
// folder, which the stream cache uses too). Every folder on the way below the
// user's cache folder is checked as the stream cache checks its own, and made
// 0700 when missing; the copy is 0600, written whole, and only when no copy
// of that size is there yet. Its absolute path, "" when it cannot be made.
std::string CoverCopy(const void* bytes, std::size_t size, const std::string& folder, const std::string& fileName);
