#pragma once
// The per-user profile behind the application object's profile operations.
#include "platform/CString.h"
#include "platform/WinTypes.h"

// Holds no values in memory: every read goes to the file and every write is
// stored before it returns. Without a key set, reads give their defaults and
// writes fail.
class ProfileStore {
public:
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
    std::string m_filePath; // local 8-bit file name
};
