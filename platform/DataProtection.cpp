#include "platform/DataProtection.h"

#include "files/CheckedFolder.h"
#include "files/PathParts.h"
#include "platform/LastError.h"
#include "platform/detail/LocalPath.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Stands in for the per-user data protection of Windows: a random secretbox key
// in $XDG_DATA_HOME/Quorvane/protection.key (0600, folder 0700, both ours and
// not a symbolic link, or the key is not used) guards the text,
// so it holds against other users and copies of the settings, not against
// anyone who can read the user's own files.
// Protected form: "qvp1:" + base64(24-byte nonce || secretbox of the UTF-8 text).

namespace {

const std::u16string kPrefix = u"qvp1:";
constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacBytes = crypto_secretbox_MACBYTES;
constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Bytes wiped when they go out of scope; sized once, never grown, and never
// a null pointer even when empty.
class SecretBytes {
public:
    explicit SecretBytes(std::size_t size) : m_bytes(size ? size : 1), m_size(size) {}
    ~SecretBytes() { sodium_memzero(m_bytes.data(), m_bytes.size()); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    unsigned char* data() { return m_bytes.data(); }
    const unsigned char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_size; }

private:
    std::vector<unsigned char> m_bytes;
    std::size_t m_size;
};

std::string KeyFilePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return {};
    return QFile::encodeName(base + QStringLiteral("/Quorvane/protection.key")).toStdString();
}

// Why the key cannot be used, with the file or folder that stands in the way.
struct KeyProblem {
    DWORD code = ERROR_SUCCESS;
    std::string path;
    void Report() const { SetLastErrorFile(code, platform::detail::FromLocal(path)); }
};

// Only a regular file of ours that no one else may read, holding exactly one
// key, in a folder only we may change, counts; anything else is left alone and
// makes protection fail rather than be replaced. ERROR_FILE_NOT_FOUND: no key yet.
KeyProblem LoadKey(const std::string& path, SecretBytes& key)
{
    if (path.empty())
        return {ERROR_CANT_RESOLVE_FILENAME, path};
    CheckedFolder folder;
    const std::string folderPath = ParentFolderOf(path);
    DWORD code = ErrorFromErrorCode(folder.Open(folderPath, false));
    if (code != ERROR_SUCCESS)
        return {code, code == ERROR_FILE_NOT_FOUND ? path : folderPath};
    std::size_t size = 0;
    code = ErrorFromErrorCode(folder.ReadFile(FileNameOf(path), FileLimits{kKeyBytes, false}, key.data(), size));
    if (code == ERROR_FILE_TOO_LARGE || (code == ERROR_SUCCESS && size != kKeyBytes))
        code = ERROR_INVALID_DATA;
    return {code, path};
}

// The key is written in full to a private temporary file and then linked to its
// name, which fails if another process got there first: nobody ever reads a
// half-written key, and the first key made is never overwritten.
KeyProblem CreateKey(const std::string& path)
{
    CheckedFolder folder;
    const std::string folderPath = ParentFolderOf(path);
    const DWORD code = ErrorFromErrorCode(folder.Open(folderPath, true));
    if (code != ERROR_SUCCESS)
        return {code, folderPath};
    SecretBytes key(kKeyBytes);
    randombytes_buf(key.data(), key.size());
    return {ErrorFromErrorCode(folder.WriteFile(FileNameOf(path), key.data(), key.size(), false)), path};
}

// UTF-16 to UTF-8 into out, which has room for three bytes per unit; returns
// the bytes written. A lone surrogate is kept as its own three-byte sequence so
// that every text comes back exactly.
std::size_t EncodeUtf8(const std::u16string& text, unsigned char* out)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out[n++] = static_cast<unsigned char>(cp);
        } else if (cp < 0x800) {
            out[n++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out[n++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        } else {
            out[n++] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            out[n++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        }
    }
    return n;
}

bool DecodeUtf8(const unsigned char* bytes, std::size_t size, std::u16string& out)
{
    out.clear();
    out.reserve(size);
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        std::size_t extra = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, cp = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, cp = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, cp = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (size - i - 1 < extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF)
            return false;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += 1 + extra;
    }
    return true;
}

} // namespace

bool IsProtectedText(const CString& text)
{
    return text.str().compare(0, kPrefix.size(), kPrefix) == 0;
}

CString ProtectionKeyPath()
{
    return platform::detail::FromLocal(KeyFilePath());
}

bool ProtectText(const CString& clear, CString& protectedText)
{
    if (!SodiumReady())
        return false;
    const std::string path = KeyFilePath();
    SecretBytes key(kKeyBytes);
    KeyProblem problem = LoadKey(path, key);
    if (problem.code == ERROR_FILE_NOT_FOUND) {
        const KeyProblem made = CreateKey(path);
        problem = LoadKey(path, key);
        // Another process's key, linked first, is as good as ours.
        if (problem.code == ERROR_FILE_NOT_FOUND && made.code != ERROR_SUCCESS)
            problem = made;
    }
    if (problem.code != ERROR_SUCCESS) {
        problem.Report();
        return false;
    }

    SecretBytes plain(clear.str().size() * 3);
    const std::size_t plainSize = EncodeUtf8(clear.str(), plain.data());
    std::vector<unsigned char> sealed(kNonceBytes + kMacBytes + plainSize);
    randombytes_buf(sealed.data(), kNonceBytes);
    if (crypto_secretbox_easy(sealed.data() + kNonceBytes, plain.data(), plainSize, sealed.data(), key.data()) != 0)
        return false;

    std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), kBase64), '\0');
    sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(), kBase64);
    encoded.resize(encoded.size() - 1); // the terminating NUL
    protectedText = CString(kPrefix + std::u16string(encoded.begin(), encoded.end()));
    return true;
}

bool UnprotectText(const CString& protectedText, CString& clear)
{
    clear.Empty();
    if (!SodiumReady() || !IsProtectedText(protectedText))
        return false;
    const std::u16string& text = protectedText.str();
    std::string encoded;
    encoded.reserve(text.size() - kPrefix.size());
    for (std::size_t i = kPrefix.size(); i < text.size(); ++i) {
        if (text[i] >= 0x80)
            return false;
        encoded.push_back(static_cast<char>(text[i]));
    }
    std::vector<unsigned char> sealed(encoded.size() / 4 * 3 + 3);
    std::size_t sealedSize = 0;
    const char* end = nullptr;
    if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &sealedSize, &end,
                          kBase64) != 0
        || end != encoded.data() + encoded.size() || sealedSize < kNonceBytes + kMacBytes)
        return false;

    SecretBytes key(kKeyBytes);
    if (LoadKey(KeyFilePath(), key).code != ERROR_SUCCESS)
        return false;
    SecretBytes plain(sealedSize - kNonceBytes - kMacBytes);
    if (crypto_secretbox_open_easy(plain.data(), sealed.data() + kNonceBytes, sealedSize - kNonceBytes,
                                   sealed.data(), key.data()) != 0)
        return false;
    std::u16string decoded;
    if (!DecodeUtf8(plain.data(), plain.size(), decoded))
        return false;
    clear = CString(std::move(decoded));
    return true;
}

CString SecretFromStoredText(const CString& stored)
{
    if (!IsProtectedText(stored))
        return stored;
    CString clear;
    UnprotectText(stored, clear);
    return clear;
}

bool StoredTextFromSecret(const CString& clear, CString& stored)
{
    if (clear.IsEmpty()) {
        stored.Empty();
        return true;
    }
    return ProtectText(clear, stored);
}
