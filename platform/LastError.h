#pragma once
// The calling thread's last error, as the toolkit's failed operations leave it.
#include "platform/CString.h"
#include "platform/WinTypes.h"

#include <string>
#include <system_error>

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Codes of this toolkit's own (the customer bit set, as Windows leaves to
// applications) for what makes a private file or folder unfit to use.
constexpr DWORD ERROR_FOLDER_NOT_PRIVATE = 0x20000001; // others may change the folder
constexpr DWORD ERROR_NOT_OWNER_FILE = 0x20000002;     // another user owns the file or folder
constexpr DWORD ERROR_SYMBOLIC_LINK = 0x20000003;      // a symbolic link stands in the file's or folder's place
constexpr DWORD ERROR_FILE_NOT_PRIVATE = 0x20000004;   // others may read it
constexpr DWORD ERROR_NOT_REGULAR_FILE = 0x20000005;   // something else stands in the file's or folder's place
// A system error number e of the C library, as a code.
constexpr DWORD ERROR_FROM_ERRNO_BASE = 0x20010000;
inline DWORD ErrorFromErrno(int e) { return ERROR_FROM_ERRNO_BASE + static_cast<DWORD>(e); }

DWORD GetLastError();
void SetLastError(DWORD code);

// Unlike Windows, a failed file operation also names its file: the profile and
// data-protection operations set both, so a caller can tell the user which
// file could not be used. SetLastError alone clears the file.
void SetLastErrorFile(DWORD code, const CString& path);
CString GetLastErrorFile();

// What a failure of the project's own file code (files/: errno values, or
// their own reasons a file or folder is refused) comes to as a code.
DWORD ErrorFromErrorCode(const std::error_code& error);
// Sets both from such a failure; path is in the local file-name encoding.
void SetLastErrorFile(const std::error_code& error, const std::string& path);

// The reason a code stands for, in words a user can read (as FormatMessage
// gives the system's text for a code), without a final full stop.
CString FormatErrorMessage(DWORD code);
