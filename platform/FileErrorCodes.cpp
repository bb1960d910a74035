/*
 * Turns a std::error_code into one of the toolkit's last-error codes. The error's category is
 * looked at before its value: the project's own file errors have their own table, errno values get
 * a few direct answers and otherwise go to ErrorFromErrno. SetLastErrorFile runs this conversion
 * and records the result with the path.
 */
#include "platform/LastError.h"

#include "files/FileError.h"
#include "platform/detail/LocalPath.h"

#include <cerrno>

// The project's own file code (files/) answers with std::error_code; the toolkit's
// operations with the codes of its last error, as Windows does.

DWORD ErrorFromErrorCode(const std::error_code& error)
{
    if (!error)
        return ERROR_SUCCESS;
    // The category must be tested first, because the same number can be a FileError in one
    // category and an errno in another.
    if (error.category() == FileErrorCategory()) {
        switch (static_cast<FileError>(error.value())) {
        case FileError::SymbolicLink:
            return ERROR_SYMBOLIC_LINK;
        case FileError::NotOurs:
            return ERROR_NOT_OWNER_FILE;
        case FileError::OthersMayWrite:
            return ERROR_FOLDER_NOT_PRIVATE;
        case FileError::OthersMayRead:
            return ERROR_FILE_NOT_PRIVATE;
        case FileError::WrongKind:
            return ERROR_NOT_REGULAR_FILE;
        case FileError::TooLarge:
            return ERROR_FILE_TOO_LARGE;
        case FileError::BadName:
            return ERROR_CANT_RESOLVE_FILENAME;
        }
        // Reached only by a value that matches none of the cases above.
        return ERROR_INVALID_DATA;
    }
    if (error.category() != std::generic_category() && error.category() != std::system_category())
        return ERROR_INVALID_DATA;
    switch (error.value()) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EILSEQ:
        return ERROR_INVALID_NAME;
    default:
        return ErrorFromErrno(error.value());
    }
}

void SetLastErrorFile(const std::error_code& error, const std::string& path)
{
    SetLastErrorFile(ErrorFromErrorCode(error), platform::detail::FromLocal(path));
}
