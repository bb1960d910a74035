/*
 * Keeps one error record for each thread: a code and, for file operations, the path that failed.
 * The setters here write both fields together, so an old path is not left beside a newer code.
 * Turning a code into words uses none of this state: known codes have fixed Polish texts, and
 * wrapped errno values get the C library's.
 */
#include "platform/LastError.h"

#include <cstring>

namespace {

struct LastError {
    DWORD code = ERROR_SUCCESS;
    CString file;
};

LastError& Current()
{
    // Made on a thread's first use, with ERROR_SUCCESS and no file, so one thread's failure does
    // not show in another.
    thread_local LastError error;
    return error;
}

} // namespace

DWORD GetLastError()
{
    return Current().code;
}

void SetLastError(DWORD code)
{
    Current().code = code;
    Current().file.Empty();
}

void SetLastErrorFile(DWORD code, const CString& path)
{
    Current().code = code;
    Current().file = path;
}

CString GetLastErrorFile()
{
    return Current().file;
}

CString FormatErrorMessage(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS:
        return u"operacja zakończyła się powodzeniem";
    case ERROR_FILE_NOT_FOUND:
        return u"nie można odnaleźć pliku";
    case ERROR_ACCESS_DENIED:
        return u"odmowa dostępu";
    case ERROR_INVALID_DATA:
        return u"plik nie zawiera prawidłowych danych";
    case ERROR_INVALID_NAME:
        return u"nazwa zawiera znaki, których nie można tu zapisać";
    case ERROR_FILE_TOO_LARGE:
        return u"plik jest większy niż 1 MiB";
    case ERROR_CANT_RESOLVE_FILENAME:
        return u"nie można ustalić nazwy pliku";
    case ERROR_FOLDER_NOT_PRIVATE:
        return u"inni użytkownicy mogą zmieniać zawartość folderu";
    case ERROR_NOT_OWNER_FILE:
        return u"należy do innego użytkownika";
    case ERROR_SYMBOLIC_LINK:
        return u"w tym miejscu jest dowiązanie symboliczne";
    case ERROR_FILE_NOT_PRIVATE:
        return u"plik mogą czytać inni użytkownicy";
    case ERROR_NOT_REGULAR_FILE:
        return u"w tym miejscu nie ma zwykłego pliku ani folderu, których można użyć";
    default:
        break;
    }
    // The distance from the base is the errno value: base + 13 gives 13. The base itself stands
    // for no error number and falls through to the numbered text below.
    if (code > ERROR_FROM_ERRNO_BASE && code < ERROR_FROM_ERRNO_BASE + 0x10000) {
        char buffer[256];
        const int e = static_cast<int>(code - ERROR_FROM_ERRNO_BASE);
        // The GNU form returns its text, which may not be the buffer.
        const char* text = strerror_r(e, buffer, sizeof buffer);
        return FromUtf8(text ? text : "");
    }
    CString text;
    text.Format(u"błąd %u", static_cast<unsigned>(code));
    return text;
}
