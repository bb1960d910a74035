#include "services/DesktopStart.h"

#include "platform/CString.h"
#include "platform/LastError.h"
#include "services/DesktopEntryText.h"
#include "platform/detail/PrivateFiles.h"

#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Stands in for the value under HKEY_CURRENT_USER\...\CurrentVersion\Run: a
// desktop entry in the user's autostart folder, which desktops following the
// XDG autostart convention start at login. The folder is used only when it is
// the user's own and others may not change it, the entry is replaced whole
// through a new file, and a symbolic link in its place is never followed.

namespace {

using namespace platform::detail;

// Entries are small; anything larger is not one of ours.
constexpr FileLimits kLimits{64 * 1024, true};

std::string Utf8(LPCWSTR text)
{
    return text ? ToUtf8(CString(text)) : std::string();
}

std::string EntryFileName(const DesktopStartEntry& entry)
{
    return QFile::encodeName(QString::fromStdU16String(entry.id ? entry.id : u"") + QStringLiteral(".desktop"))
        .toStdString();
}

CString FromLocal(const std::string& path)
{
    return CString(QFile::decodeName(path.c_str()).toStdU16String());
}

BOOL Fail(DWORD code, const std::string& path)
{
    SetLastErrorFile(code, FromLocal(path));
    return FALSE;
}

bool PlainName(const std::string& name)
{
    return name.size() > 8 && name[0] != '.' && name.find('/') == std::string::npos;
}

} // namespace

BOOL IsStartedWithDesktop(const DesktopStartEntry& entry)
{
    const std::string folderPath = AutostartFolder();
    const std::string name = EntryFileName(entry);
    std::string exec;
    if (folderPath.empty() || !PlainName(name) || !DesktopExecValue(RunningExecutable(), &exec))
        return FALSE;
    PrivateFolder folder;
    if (folder.Open(folderPath, false) != ERROR_SUCCESS)
        return FALSE;
    std::string text;
    if (ReadPrivateFile(folder, name, kLimits, text) != ERROR_SUCCESS)
        return FALSE;
    std::string value;
    if (DesktopEntryValue(text, "Hidden", &value) && value == "true")
        return FALSE;
    return DesktopEntryValue(text, "Exec", &value) && value == exec;
}

BOOL SetStartedWithDesktop(const DesktopStartEntry& entry, BOOL start)
{
    const std::string folderPath = AutostartFolder();
    const std::string name = EntryFileName(entry);
    const std::string path = folderPath + "/" + name;
    if (folderPath.empty() || !PlainName(name))
        return Fail(ERROR_CANT_RESOLVE_FILENAME, path);
    PrivateFolder folder;
    if (!start) {
        const DWORD opened = folder.Open(folderPath, false);
        if (opened == ERROR_FILE_NOT_FOUND)
            return TRUE;
        if (opened != ERROR_SUCCESS)
            return Fail(opened, folderPath);
        // Whatever stands there goes; a link is removed, not what it points at.
        if (::unlinkat(folder.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
            return Fail(errno == EISDIR || errno == EPERM ? ERROR_NOT_REGULAR_FILE : ErrorFromErrno(errno), path);
        (void)::fsync(folder.fd());
        return TRUE;
    }
    const std::string program = RunningExecutable();
    if (program.empty())
        return Fail(ERROR_CANT_RESOLVE_FILENAME, path);
    std::string text;
    const DesktopEntryFields fields{Utf8(entry.name), Utf8(entry.comment), Utf8(entry.icon)};
    if (!DesktopEntryText(fields, program, &text))
        return Fail(ERROR_INVALID_NAME, program);
    if (const DWORD opened = folder.Open(folderPath, true); opened != ERROR_SUCCESS)
        return Fail(opened, folderPath);
    if (const DWORD written = WritePrivateFile(folder, name, text.data(), text.size(), true); written != ERROR_SUCCESS)
        return Fail(written, path);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
