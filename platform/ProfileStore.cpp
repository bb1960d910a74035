/*
 * Keeps a map of settings in step with one file on disk. Setting the key fixes the path and drops
 * what was loaded; the getters then turn section and entry into one map key and call Refresh,
 * which parses the file again only if the stamp taken by Look differs from the last one. The
 * writers hand a small change to Write, which refreshes, applies it to a copy of the map, stores
 * the whole file and only then adopts the copy.
 */
#include "platform/ProfileStore.h"

#include "files/CheckedFolder.h"
#include "files/FileError.h"
#include "files/PathParts.h"
#include "platform/LastError.h"
#include "platform/detail/LocalPath.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cstdint>
#include <sys/stat.h>

// Stands in for the registry under HKEY_CURRENT_USER\Software\<company>\<application>:
// one INI file $XDG_CONFIG_HOME/<company>/<application>.conf, replaced whole
// through a new mode 0600 file in a folder only we may change. Unlike the
// registry, a read never creates the key, numbers are kept as decimal text,
// "/" or "\" in a name separate groups as they would subkeys, and a file that
// is not safe to trust (a link in its place, another owner, a folder others
// may change, more than 1 MiB) is neither read nor replaced.

namespace {

using namespace platform::detail;

constexpr FileLimits kLimits{ProfileStore::kMaxFileSize, true};

std::u16string ToText(LPCWSTR text)
{
    return text ? std::u16string(text) : std::u16string();
}

bool IsPlainFileName(const std::u16string& name)
{
    return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos
        && name.find(u'\0') == std::u16string::npos;
}

// An empty result means there is no usable entry name: the getters answer with the default, the
// writers fail with ERROR_INVALID_DATA.
std::u16string KeyOf(LPCWSTR section, LPCWSTR entry)
{
    const std::u16string name = ToText(entry);
    if (name.empty())
        return {};
    return NormalizedKey(ToText(section) + u'/' + name);
}

} // namespace

// One differing field is enough for a new read. The inode catches a file replaced by another of
// the same size and time; the modes and owners catch a change of permissions that leaves the
// content alone.
bool ProfileStore::Seen::operator==(const Seen& o) const
{
    return folder == o.folder && file == o.file && folderDev == o.folderDev && fileDev == o.fileDev
        && folderIno == o.folderIno && fileIno == o.fileIno && folderMode == o.folderMode && fileMode == o.fileMode
        && folderUid == o.folderUid && fileUid == o.fileUid && fileSize == o.fileSize && fileMtimeNs == o.fileMtimeNs;
}

void ProfileStore::SetRegistryKey(LPCWSTR company, LPCWSTR application)
{
    // Cleared before the names are checked, so a rejected name leaves no key rather than the
    // former one. An old m_refusal may stay: Write stops at the empty path first, and with a new
    // path Refresh resets it because m_loaded is false.
    m_filePath.clear();
    m_loaded = false;
    m_values.clear();
    const std::u16string companyName = ToText(company);
    const std::u16string applicationName = ToText(application);
    if (!IsPlainFileName(companyName) || !IsPlainFileName(applicationName))
        return;
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return;
    const QString path = base + u'/' + QString::fromStdU16String(companyName) + u'/'
        + QString::fromStdU16String(applicationName) + QStringLiteral(".conf");
    m_filePath = QFile::encodeName(path).toStdString();
}

CString ProfileStore::GetFilePath() const
{
    return FromLocal(m_filePath);
}

// Uses lstat, so a link is recorded as itself and not as its target. What is missing leaves its
// flag false and its fields zero, so two looks at an absent file compare equal.
ProfileStore::Seen ProfileStore::Look() const
{
    Seen seen;
    struct stat info {};
    if (::lstat(ParentFolderOf(m_filePath).c_str(), &info) == 0) {
        seen.folder = true;
        seen.folderDev = info.st_dev;
        seen.folderIno = info.st_ino;
        seen.folderMode = info.st_mode;
        seen.folderUid = info.st_uid;
    }
    if (::lstat(m_filePath.c_str(), &info) == 0) {
        seen.file = true;
        seen.fileDev = info.st_dev;
        seen.fileIno = info.st_ino;
        seen.fileMode = info.st_mode;
        seen.fileUid = info.st_uid;
        seen.fileSize = info.st_size;
        seen.fileMtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    }
    return seen;
}

void ProfileStore::Refresh() const
{
    if (m_filePath.empty())
        return;
    // The stamp is taken before the read: a change made while reading then differs at the next
    // look and is read again. Taken afterwards, it would hide that change.
    const Seen seen = Look();
    if (m_loaded && seen == m_seen)
        return;
    // Set before anything can fail, so a missing or refused file is remembered too and not tried
    // again until its stamp changes.
    m_loaded = true;
    m_seen = seen;
    m_values.clear();
    m_refusal = ERROR_SUCCESS;
    m_refusedPath.Empty();

    const std::string folderPath = ParentFolderOf(m_filePath);
    CheckedFolder folder;
    std::error_code error = folder.Open(folderPath, false);
    // A missing folder or file is no refusal: the map stays empty, reads give defaults and Write
    // may go on to make the file.
    if (error == std::errc::no_such_file_or_directory)
        return;
    if (error) {
        m_refusal = ErrorFromErrorCode(error);
        m_refusedPath = FromLocal(folderPath);
        return;
    }
    std::string bytes;
    error = folder.ReadFile(FileNameOf(m_filePath), kLimits, bytes);
    if (error == std::errc::no_such_file_or_directory)
        return;
    if (error) {
        m_refusal = ErrorFromErrorCode(error);
        m_refusedPath = FromLocal(m_filePath);
        return;
    }
    m_values = ParseIni(bytes);
}

template <class Change>
BOOL ProfileStore::Write(Change change)
{
    if (m_filePath.empty()) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return FALSE;
    }
    // The whole file is rewritten from the map, so entries that others stored since the last read
    // must be loaded first or they would be lost.
    Refresh();
    if (m_refusal != ERROR_SUCCESS) {
        SetLastErrorFile(m_refusal, m_refusedPath);
        return FALSE;
    }
    const std::string folderPath = ParentFolderOf(m_filePath);
    const std::string name = FileNameOf(m_filePath);
    CheckedFolder folder;
    std::error_code error = folder.Open(folderPath, true);
    if (error) {
        SetLastErrorFile(error, folderPath);
        return FALSE;
    }
    // Whatever took the file's place since it was read is not replaced.
    error = folder.CheckFile(name, kLimits);
    if (error && error != std::errc::no_such_file_or_directory) {
        SetLastErrorFile(error, m_filePath);
        return FALSE;
    }
    // Changing a copy keeps m_values equal to the file if storing fails.
    IniValues next = m_values;
    change(next);
    const std::string bytes = FormatIni(next);
    // Text of exactly 1048576 bytes still passes; one byte more fails here, before the old file is
    // touched.
    error = bytes.size() > kMaxFileSize ? FileError::TooLarge
                                        : folder.WriteFile(name, bytes.data(), bytes.size(), true);
    if (error) {
        SetLastErrorFile(error, m_filePath);
        return FALSE;
    }
    m_values = std::move(next);
    // Without a new stamp, the next access would take this write for a foreign change and parse
    // the file again.
    m_seen = Look();
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

UINT ProfileStore::GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue) const
{
    const std::u16string key = KeyOf(section, entry);
    if (key.empty())
        return static_cast<UINT>(defaultValue);
    Refresh();
    const auto found = m_values.find(key);
    if (found == m_values.end() || !found->second.isText)
        return static_cast<UINT>(defaultValue);
    const QString text = QString::fromStdU16String(found->second.text);
    bool ok = false;
    // Parsed in 64 bits so that values beyond 32 bits can be told apart: 4294967296 gives the
    // default instead of wrapping to 0.
    const qlonglong number = text.toLongLong(&ok, 10);
    // Either reading of 32 bits is a number: -1 and 4294967295 are the same value.
    if (!ok || number < INT32_MIN || number > static_cast<qlonglong>(UINT32_MAX))
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(number);
}

CString ProfileStore::GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue) const
{
    const std::u16string key = KeyOf(section, entry);
    if (key.empty())
        return CString(defaultValue);
    Refresh();
    const auto found = m_values.find(key);
    if (found == m_values.end() || !found->second.isText)
        return CString(defaultValue);
    return CString(found->second.text);
}

BOOL ProfileStore::WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value)
{
    const std::u16string key = KeyOf(section, entry);
    if (key.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Stored as text, so GetProfileStringW reads the number too: -5 comes back as "-5". Capturing
    // by reference works because Write runs the change before it returns.
    return Write([&](IniValues& values) { values[key] = IniValue{true, QString::number(value).toStdU16String()}; });
}

BOOL ProfileStore::WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value)
{
    if (!entry) {
        const std::u16string group = NormalizedKey(ToText(section));
        if (group.empty()) {
            SetLastError(ERROR_INVALID_DATA);
            return FALSE;
        }
        return Write([&](IniValues& values) {
            for (auto it = values.begin(); it != values.end();) {
                // The added slash keeps the match to whole names: for group "a", the keys "a" and
                // "a/b" go while "ab" stays.
                const bool inGroup = it->first == group || it->first.rfind(group + u'/', 0) == 0;
                // Continues from the iterator that erase returns, since the erased one may not be
                // advanced.
                it = inGroup ? values.erase(it) : std::next(it);
            }
        });
    }
    const std::u16string key = KeyOf(section, entry);
    if (key.empty()) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    // Removing an entry that is absent still rewrites the file and returns TRUE if that succeeds.
    if (!value)
        return Write([&](IniValues& values) { values.erase(key); });
    const std::u16string text = value;
    return Write([&](IniValues& values) { values[key] = IniValue{true, text}; });
}
