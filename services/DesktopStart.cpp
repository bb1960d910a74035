#include "services/DesktopStart.h"

#include "files/CheckedFolder.h"
#include "files/FileError.h"
#include "services/DesktopEntryText.h"

#include <QFile>
#include <QString>

// Stands in for the value under HKEY_CURRENT_USER\...\CurrentVersion\Run: a
// desktop entry in the user's autostart folder, which desktops following the
// XDG autostart convention start at login. The folder is used only when it is
// the user's own and others may not change it, the entry is replaced whole
// through a new file, and a symbolic link in its place is never followed.

namespace {

using namespace desktop_entry;

// Entries are small; anything larger is not one of ours.
constexpr FileLimits kLimits{64 * 1024, true};

std::string Utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

std::string EntryFileName(const DesktopStartEntry& entry)
{
    return QFile::encodeName(QString::fromStdU16String(entry.id) + QStringLiteral(".desktop")).toStdString();
}

bool PlainName(const std::string& name)
{
    return name.size() > 8 && name[0] != '.' && name.find('/') == std::string::npos;
}

} // namespace

bool IsStartedWithDesktop(const DesktopStartEntry& entry)
{
    const std::string folderPath = AutostartFolder();
    const std::string name = EntryFileName(entry);
    std::string exec;
    if (folderPath.empty() || !PlainName(name) || !DesktopExecValue(RunningExecutable(), &exec))
        return false;
    CheckedFolder folder;
    std::string text;
    if (folder.Open(folderPath, false) || folder.ReadFile(name, kLimits, text))
        return false;
    std::string value;
    if (DesktopEntryValue(text, "Hidden", &value) && value == "true")
        return false;
    return DesktopEntryValue(text, "Exec", &value) && value == exec;
}

DesktopStartResult SetStartedWithDesktop(const DesktopStartEntry& entry, bool start)
{
    const std::string folderPath = AutostartFolder();
    const std::string name = EntryFileName(entry);
    const std::string path = folderPath + "/" + name;
    if (folderPath.empty() || !PlainName(name))
        return {FileError::BadName, path};
    CheckedFolder folder;
    if (!start) {
        const std::error_code opened = folder.Open(folderPath, false);
        if (opened == std::errc::no_such_file_or_directory)
            return {};
        if (opened)
            return {opened, folderPath};
        // Whatever stands there goes; a link is removed, not what it points at.
        const std::error_code removed = folder.RemoveFile(name);
        if (removed && removed != std::errc::no_such_file_or_directory)
            return {removed, path};
        (void)folder.Sync();
        return {};
    }
    const std::string program = RunningExecutable();
    if (program.empty())
        return {FileError::BadName, path};
    std::string text;
    const DesktopEntryFields fields{Utf8(entry.name), Utf8(entry.comment), Utf8(entry.icon)};
    // A path no entry can carry.
    if (!DesktopEntryText(fields, program, &text))
        return {std::make_error_code(std::errc::illegal_byte_sequence), program};
    if (const std::error_code opened = folder.Open(folderPath, true))
        return {opened, folderPath};
    if (const std::error_code written = folder.WriteFile(name, text.data(), text.size(), true))
        return {written, path};
    return {};
}
