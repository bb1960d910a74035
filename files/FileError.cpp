/*
 * Gives FileError an error category of its own, so that refusals and errno values travel in the
 * same std::error_code. A function returning a bare FileError as an error_code converts it through
 * make_error_code.
 */
#include "files/FileError.h"

#include <string>

namespace {

class FileErrorCategoryImpl : public std::error_category {
public:
    const char* name() const noexcept override { return "files"; }

    std::string message(int value) const override
    {
        switch (static_cast<FileError>(value)) {
        case FileError::SymbolicLink:
            return "a symbolic link stands in its place";
        case FileError::NotOurs:
            return "another user owns it";
        case FileError::OthersMayWrite:
            return "others may change the folder";
        case FileError::OthersMayRead:
            return "others may read the file";
        case FileError::WrongKind:
            return "neither a regular file nor a folder of the kind wanted";
        case FileError::TooLarge:
            return "the file is too large";
        case FileError::BadName:
            return "not a name that can be used";
        }
        return "unknown file error";
    }
};

} // namespace

const std::error_category& FileErrorCategory()
{
    // Categories compare by address, so equal codes need this one shared object.
    static const FileErrorCategoryImpl category;
    return category;
}

std::error_code make_error_code(FileError error)
{
    // The enumerators start at 1, so no refusal becomes 0, which error_code tests as success.
    return {static_cast<int>(error), FileErrorCategory()};
}
