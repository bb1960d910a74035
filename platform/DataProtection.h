#pragma once
// Protection of secrets kept in the user's profile, such as a remembered password,
// with a key only this user can read.
#include "platform/CString.h"
#include "platform/WinTypes.h"

// True when text has the protected form (whether or not it can be unprotected).
bool IsProtectedText(const CString& text);

// Encrypts clear with the user's key, creating the key on first use. False when
// no usable key can be had; protectedText is then left unchanged, and
// GetLastError with GetLastErrorFile (platform/LastError.h) tell why and where.
bool ProtectText(const CString& clear, CString& protectedText);

// Undoes ProtectText. False, with clear emptied, for text not in protected form,
// altered text, text protected with another key, or when the key is missing or
// unusable. Never creates a key.
bool UnprotectText(const CString& protectedText, CString& clear);

// Where the user's key is kept.
CString ProtectionKeyPath();

// A secret as read from its stored text: protected text unprotected, other text
// taken as the clear secret, protected text that cannot be unprotected as empty.
CString SecretFromStoredText(const CString& stored);

// The text to store for a secret: empty stays empty, so forgetting a secret needs
// no key; anything else in protected form. False, with stored left unchanged,
// when the secret cannot be protected: it is then never stored in the clear.
bool StoredTextFromSecret(const CString& clear, CString& stored);

// For the owner of the profile operations (the application object or a
// ProfileStore): reads and writes a secret kept in protected form.
template <class Profile>
CString ReadProtectedProfileString(Profile& profile, LPCWSTR section, LPCWSTR entry)
{
    return SecretFromStoredText(CString(profile.GetProfileStringW(section, entry)));
}

// When the secret cannot be protected nothing is written, the stored value
// stays as it was and the last error names the key's problem.
template <class Profile>
BOOL WriteProtectedProfileString(Profile& profile, LPCWSTR section, LPCWSTR entry, const CString& clear)
{
    CString stored;
    if (!StoredTextFromSecret(clear, stored))
        return FALSE;
    return profile.WriteProfileStringW(section, entry, stored.GetString());
}
