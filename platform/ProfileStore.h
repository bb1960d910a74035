#pragma once
// The per-user profile behind the application object's profile operations.
#include "platform/CString.h"
#include "platform/WinTypes.h"
#include "platform/detail/IniText.h"

#include <sys/types.h>

// Reads its file once and again only when the file has changed; every write is
// stored in the file before it returns. A failed write returns FALSE and leaves
// the reason in GetLastError and the file in GetLastErrorFile (platform/LastError.h).
// Without a key set, reads give their defaults and writes fail.
class ProfileStore {
public:
    // Files larger than this are never read, nor replaced.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    ProfileStore() = default;

    // From here on values live under company/application; an empty name, or
    // one that is not a plain file name, leaves the store without a key.
    void SetRegistryKey(LPCWSTR company, LPCWSTR application);
    bool HasKey() const { return !m_filePath.empty(); }
    // The file holding the values ("" without a key); it need not exist yet.
    CString GetFilePath() const;

    // Section "" (or null) names no group: the values lie directly in the key.
    // The stored 32-bit number; the default when absent or not a number.
    UINT GetProfileIntW(LPCWSTR section, LPCWSTR entry, int defaultValue) const;
    // The stored text; the default (null: empty) when absent or not a text.
    CString GetProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR defaultValue = nullptr) const;
    BOOL WriteProfileInt(LPCWSTR section, LPCWSTR entry, int value);
    // An empty text is stored as empty. A null value removes the entry; a null
    // entry removes the whole (non-empty) section.
    BOOL WriteProfileStringW(LPCWSTR section, LPCWSTR entry, LPCWSTR value);

private:
    // What identifies the folder and the file as last read.
    struct Seen {
        bool folder = false, file = false;
        dev_t folderDev = 0, fileDev = 0;
        ino_t folderIno = 0, fileIno = 0;
        mode_t folderMode = 0, fileMode = 0;
        uid_t folderUid = 0, fileUid = 0;
        off_t fileSize = 0;
        long long fileMtimeNs = 0;
        bool operator==(const Seen& other) const;
    };
    Seen Look() const;
    // Reads the file again when it is not the one last read.
    void Refresh() const;
    template <class Change>
    BOOL Write(Change change);

    std::string m_filePath; // local 8-bit file name
    mutable bool m_loaded = false;
    mutable Seen m_seen;
    // ERROR_SUCCESS, or why the file may not be used: then reads give their
    // defaults and writes fail without touching it.
    mutable DWORD m_refusal = 0;
    mutable CString m_refusedPath;
    mutable platform::detail::IniValues m_values;
};
