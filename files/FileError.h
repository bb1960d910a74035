#pragma once
// Why a file or folder is not used, where errno alone cannot tell: what the
// checks of CheckedFolder refuse. Other failures come as errno values of
// std::generic_category.
#include <system_error>

enum class FileError {
    SymbolicLink = 1, // a symbolic link stands in the file's or folder's place
    NotOurs,          // another user owns the file or folder
    OthersMayWrite,   // group or others may change the folder
    OthersMayRead,    // group or others may read the file
    WrongKind,        // something else stands there: a folder for a file, a pipe, a device...
    TooLarge,         // larger than the reader takes
    BadName,          // not one plain file name, a path that is not absolute, or no folder open
};

const std::error_category& FileErrorCategory();
std::error_code make_error_code(FileError error);

template <>
struct std::is_error_code_enum<FileError> : std::true_type {};
