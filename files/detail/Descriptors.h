#pragma once
// What the checked folder, its appending files and its lock files share: the
// checks of an open descriptor and the one loop that writes everything.
#include <cstddef>
#include <string>
#include <system_error>

struct FileLimits;

namespace files::detail {

// One name within a folder: not empty, not "." or "..", no '/' and no NUL.
bool IsPlainName(const std::string& name);

std::error_code ErrnoCode(int error);

// What a failed open or mkdir of name in dirFd (errno error) comes to: a
// symbolic link and a thing that is not what was asked for are told apart.
std::error_code OpenFailure(int error, int dirFd, const char* name);

// A folder, ours, and neither group nor others may write to it.
std::error_code CheckFolder(int fd);

// A regular file of ours within limits; its size in *size.
std::error_code CheckFile(int fd, const FileLimits& limits, std::size_t* size);

// Writes all size bytes, however many calls it takes.
std::error_code WriteAll(int fd, const void* bytes, std::size_t size);

} // namespace files::detail
