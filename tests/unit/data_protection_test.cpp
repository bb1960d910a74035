/*
 * Checks that secrets are stored only in a protected form, which opens with one key file kept in
 * the user's data folder. The first protection creates the key, later ones reuse it, and reading
 * never creates it. A key that is missing, of the wrong length or open to others makes protecting
 * fail with the output untouched, and unprotecting fail with the output emptied. Each test runs in
 * temporary user folders, so the key and the settings file start out absent. The profile functions
 * are tested on top of this, down to the bytes of the settings file.
 */
#include "platform/DataProtection.h"
#include "platform/LastError.h"
#include "platform/ProfileStore.h"

#include "tests/support/TempUserFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The length macro counts the closing zero that sodium writes, which is cut off again: three bytes
// need 5 places and leave 4 characters.
std::string Base64(const std::string& bytes)
{
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

std::string Hex(const std::string& bytes, bool upper)
{
    // Two digits a byte and one place for the closing zero, which is removed below.
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.resize(out.size() - 1);
    if (upper)
        for (char& c : out)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Fails when haystack shows secret in any of the plain forms it could leak in.
void ExpectHidden(const std::string& haystack, const std::string& secret)
{
    // The secret must not be empty, since an empty text is found in any other.
    EXPECT_EQ(haystack.find(secret), std::string::npos) << "clear text";
    // Base64 without its padding, since the secret may sit inside longer data.
    std::string base64 = Base64(secret);
    base64.erase(base64.find_last_not_of('=') + 1);
    // The last character is dropped too, because its bits may depend on the bytes that follow. For
    // "ab" the encoding is "YWI=", of which "YW" is certain to appear in longer data that starts
    // with it at a group boundary.
    EXPECT_EQ(haystack.find(base64.substr(0, base64.size() - 1)), std::string::npos) << "base64";
    EXPECT_EQ(haystack.find(Hex(secret, false)), std::string::npos) << "hex";
    EXPECT_EQ(haystack.find(Hex(secret, true)), std::string::npos) << "hex";
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test its own data and config folders and a settings store inside them. The helpers
// hold the two outcomes that most tests need: a protection that must work and an unprotection that
// must fail.
class DataProtectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_keyPath = ToUtf8(ProtectionKeyPath());
        // Stops the test before anything is written if the key would lie outside the temporary
        // folders.
        ASSERT_EQ(m_keyPath, m_folders.DataHome() + "/Quorvane/protection.key");
        m_store.SetRegistryKey(u"Quorvane", u"Quorvane");
    }

    CString Protect(const CString& clear)
    {
        CString protectedText;
        EXPECT_TRUE(ProtectText(clear, protectedText));
        return protectedText;
    }

    // Unprotecting must fail and leave nothing of a former result behind.
    void ExpectUnprotectFails(const CString& protectedText)
    {
        // Starts with old text in the output, so a failure that merely left it alone would be
        // noticed.
        CString clear(u"stale");
        EXPECT_FALSE(UnprotectText(protectedText, clear));
        EXPECT_TRUE(clear.IsEmpty());
        // Text in the protected form that can't be opened reads as empty; it must not be handed
        // back as if it were a password in the clear.
        EXPECT_TRUE(SecretFromStoredText(protectedText).IsEmpty());
    }

    // Declared first, so the folders are in place before the store is made and are removed after
    // it is gone.
    TempUserFolders m_folders;
    std::string m_keyPath;
    ProfileStore m_store;
};

TEST_F(DataProtectionTest, ProtectedTextComesBackAndShowsNothingOfTheClearText)
{
    // Besides plain and accented text, the list has characters outside the basic plane, half of a
    // surrogate pair, which has no valid UTF-8 form, a long text and an empty one.
    const CString secrets[] = {
        u"s3cret-Pass",
        u"Hasło zażółć gęślą",
        u"🎵 music 🎵",
        CString(std::u16string(u"lone \xD800 surrogate")),
        CString(std::u16string(2000, u'x')),
        CString(),
    };
    for (const CString& secret : secrets) {
        SCOPED_TRACE(ToUtf8(secret).substr(0, 40));
        const CString first = Protect(secret);
        const CString second = Protect(secret);
        EXPECT_TRUE(IsProtectedText(first));
        EXPECT_NE(first, second) << "each protection takes a fresh nonce";
        // An empty secret is left out because ExpectHidden would find it anywhere.
        if (!secret.IsEmpty())
            ExpectHidden(ToUtf8(first), ToUtf8(secret));
        for (const CString& protectedText : {first, second}) {
            CString clear;
            EXPECT_TRUE(UnprotectText(protectedText, clear));
            // Compared as UTF-16 units, so that even the lone surrogate must come back unchanged.
            EXPECT_EQ(clear.str(), secret.str());
            EXPECT_EQ(SecretFromStoredText(protectedText).str(), secret.str());
        }
    }
}

TEST_F(DataProtectionTest, AlteredOrMalformedProtectedTextReadsAsEmpty)
{
    const CString good = Protect(u"s3cret-Pass");
    const std::u16string text = good.str();
    std::u16string flipped = text;
    const std::size_t middle = text.size() / 2;
    // The middle character is swapped for another Base64 letter. The text still decodes, so only
    // the check on the decrypted content can refuse it.
    flipped[middle] = flipped[middle] == u'A' ? u'B' : u'A';
    // The rest are cut short or lengthened by one Base64 group, hold characters outside the
    // alphabet, or have little or nothing after the prefix. The last decodes to 45 zero bytes,
    // well formed but not made with this key.
    const CString cases[] = {
        CString(flipped),
        CString(text.substr(0, text.size() - 4)),
        CString(text + u"AAAA"),
        CString(text.substr(0, 5) + u"!!" + text.substr(5)),
        CString(text.substr(0, 5) + u"\u0142" + text.substr(6)),
        CString(u"qvp1:"),
        CString(u"qvp1:AAAA"),
        CString(u"qvp1:" + std::u16string(60, u'A')),
    };
    for (const CString& stored : cases) {
        SCOPED_TRACE(ToUtf8(stored));
        ExpectUnprotectFails(stored);
    }
    // The unaltered text still opens, so the failures above came from the changes and not from a
    // lost key.
    EXPECT_EQ(SecretFromStoredText(good).str(), u"s3cret-Pass");
}

TEST_F(DataProtectionTest, TextWithoutTheProtectedFormIsTakenAsClearText)
{
    // Near misses of the prefix: wrong case, no colon, a space in front. Only an exact "qvp1:" at
    // the start marks protected text.
    const CString clearValues[] = {u"plain password", u"", u"QVP1:upper case", u"qvp1", u" qvp1:x"};
    for (const CString& stored : clearValues) {
        SCOPED_TRACE(ToUtf8(stored));
        EXPECT_FALSE(IsProtectedText(stored));
        EXPECT_EQ(SecretFromStoredText(stored).str(), stored.str());
        CString clear(u"stale");
        EXPECT_FALSE(UnprotectText(stored, clear));
        EXPECT_TRUE(clear.IsEmpty());
    }
    EXPECT_FALSE(std::filesystem::exists(m_keyPath)) << "reading creates no key";
}

TEST_F(DataProtectionTest, KeyIsPrivateAndKeptApartFromTheSettings)
{
    EXPECT_FALSE(std::filesystem::exists(m_keyPath));
    Protect(u"s3cret-Pass");
    // The file is the bare key, with no header or line end.
    EXPECT_EQ(std::filesystem::file_size(m_keyPath), static_cast<std::uintmax_t>(crypto_secretbox_KEYBYTES));
    EXPECT_EQ(FileMode(m_keyPath), 0600);
    EXPECT_EQ(FileMode(m_folders.DataHome() + "/Quorvane"), 0700);
    // The search can match only at position 0, so npos means the key's path does not start with
    // the config folder.
    EXPECT_EQ(m_keyPath.rfind(m_folders.ConfigHome(), 0), std::string::npos);
    const std::string settingsFolder = ToUtf8(m_store.GetFilePath());
    EXPECT_NE(settingsFolder.substr(0, settingsFolder.rfind('/')), m_keyPath.substr(0, m_keyPath.rfind('/')));
    // Only the key is left in its folder.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.DataHome() + "/Quorvane"))
        left.push_back(entry.path().filename().string());
    // Any temporary file used while writing the key must be gone as well.
    EXPECT_EQ(left, std::vector<std::string>{"protection.key"});
    // Later protections keep the key.
    const std::string key = ReadWholeFile(m_keyPath);
    Protect(u"other");
    EXPECT_EQ(ReadWholeFile(m_keyPath), key);
}

TEST_F(DataProtectionTest, AnotherKeyCannotUnprotect)
{
    const CString stored = Protect(u"s3cret-Pass");
    const std::string ownKey = ReadWholeFile(m_keyPath);
    std::string otherKey(crypto_secretbox_KEYBYTES, '\0');
    // A random key of the right length, so nothing but its content sets it apart from the real
    // one.
    randombytes_buf(otherKey.data(), otherKey.size());
    WriteBytes(m_keyPath, otherKey);
    ExpectUnprotectFails(stored);
    // With the first key back the same text opens again, which shows that the failed attempt
    // spoiled neither.
    WriteBytes(m_keyPath, ownKey);
    EXPECT_EQ(SecretFromStoredText(stored).str(), u"s3cret-Pass");
}

TEST_F(DataProtectionTest, MissingKeyMakesStoredSecretsUnreadableAndIsNotRecreatedByReading)
{
    const CString stored = Protect(u"s3cret-Pass");
    ASSERT_TRUE(std::filesystem::remove(m_keyPath));
    ExpectUnprotectFails(stored);
    // A key made while reading could not open the old value anyway, and would hide that the real
    // one is lost.
    EXPECT_FALSE(std::filesystem::exists(m_keyPath));
    // Protecting again makes a new key, which does not open the old value.
    const CString fresh = Protect(u"new-Pass");
    EXPECT_TRUE(std::filesystem::exists(m_keyPath));
    EXPECT_EQ(SecretFromStoredText(fresh).str(), u"new-Pass");
    ExpectUnprotectFails(stored);
}

TEST_F(DataProtectionTest, UnusableKeyFileIsLeftAloneAndNothingIsProtected)
{
    // Empty, one byte short and one byte long, around the 32 bytes of a key.
    const std::string contents[] = {"", std::string(31, 'k'), std::string(33, 'k')};
    for (const std::string& keyBytes : contents) {
        SCOPED_TRACE(keyBytes.size());
        std::filesystem::create_directories(m_folders.DataHome() + "/Quorvane");
        WriteBytes(m_keyPath, keyBytes);
        CString protectedText(u"untouched");
        EXPECT_FALSE(ProtectText(u"s3cret-Pass", protectedText));
        EXPECT_EQ(protectedText.str(), u"untouched");
        // The file must not be replaced by a new key, since that would destroy whatever it held.
        EXPECT_EQ(ReadWholeFile(m_keyPath), keyBytes);
        ExpectUnprotectFails(CString(u"qvp1:") + CString(std::u16string(60, u'A')));
    }
    std::filesystem::remove(m_keyPath);
    // A folder in the key's place can't be read as a file and must not be cleared away either.
    std::filesystem::create_directories(m_keyPath);
    CString protectedText;
    EXPECT_FALSE(ProtectText(u"s3cret-Pass", protectedText));
    EXPECT_TRUE(std::filesystem::is_directory(m_keyPath));
}

// Several processes find no key and protect at the same moment. Whoever creates the key, all must
// end up using the same one, or some of the texts could not be opened later.
TEST_F(DataProtectionTest, ProcessesProtectingAtOnceShareOneKey)
{
    constexpr int kProcesses = 6;
    // The starting signal: each child blocks on reading it until the last write end closes. That
    // is why every child closes its own copy and the parent closes its one only after all forks.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    struct Child {
        pid_t pid;
        int output;
    };
    std::vector<Child> children;
    for (int i = 0; i < kProcesses; ++i) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child reports through its pipe and leaves with _exit, so it runs neither the rest of
        // the test nor the fixture's clean-up, which would remove the shared folders.
        if (pid == 0) {
            ::close(out[0]);
            ::close(start[1]);
            char go;
            (void)::read(start[0], &go, 1); // all start together once the pipe closes
            CString protectedText;
            // A failure sends nothing, which the parent sees as an empty text.
            const std::string text = ProtectText(u"s3cret-Pass", protectedText) ? ToUtf8(protectedText) : "";
            (void)::write(out[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(out[1]);
        children.push_back({pid, out[0]});
    }
    ::close(start[0]);
    ::close(start[1]);
    for (const Child& child : children) {
        std::string text;
        char buffer[512];
        // Reads until the child's end closes. The parent closed its own copy of that end before
        // the next fork; otherwise this loop would not end.
        for (ssize_t got; (got = ::read(child.output, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        ::close(child.output);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        ASSERT_FALSE(text.empty()) << "a process could not protect";
        // Opened here with the key now on disk, so a child that had used a key of its own would
        // fail.
        EXPECT_EQ(SecretFromStoredText(FromUtf8(text)).str(), u"s3cret-Pass");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_folders.DataHome() + "/Quorvane"))
        left.push_back(entry.path().filename().string());
    // The processes that did not create the key must leave no files of their own behind.
    EXPECT_EQ(left, std::vector<std::string>{"protection.key"});
}

TEST_F(DataProtectionTest, ProfileKeepsOnlyTheProtectedForm)
{
    const CString secret(u"Hasło-s3cret");
    ASSERT_TRUE(WriteProtectedProfileString(m_store, u"", u"Hasło", secret));
    const CString stored = m_store.GetProfileStringW(u"", u"Hasło");
    EXPECT_TRUE(IsProtectedText(stored));
    // Searches the whole settings file, not just the value, so a copy under another name would be
    // found too.
    ExpectHidden(ReadWholeFile(ToUtf8(m_store.GetFilePath())), ToUtf8(secret));
    EXPECT_EQ(ReadProtectedProfileString(m_store, u"", u"Hasło").str(), secret.str());

    // Forgetting stores an empty value, which reads as no password.
    ASSERT_TRUE(WriteProtectedProfileString(m_store, u"", u"Hasło", CString()));
    // The default "absent" would come back if the entry were missing, so an empty result means
    // that an empty value is stored.
    EXPECT_EQ(m_store.GetProfileStringW(u"", u"Hasło", u"absent").str(), u"");
    EXPECT_TRUE(ReadProtectedProfileString(m_store, u"", u"Hasło").IsEmpty());

    // A password stored in the clear by someone else is still read.
    ASSERT_TRUE(m_store.WriteProfileStringW(u"", u"Hasło", u"typed-in"));
    EXPECT_EQ(ReadProtectedProfileString(m_store, u"", u"Hasło").str(), u"typed-in");
    EXPECT_TRUE(ReadProtectedProfileString(m_store, u"", u"Absent").IsEmpty());
}

TEST_F(DataProtectionTest, ProfileKeepsTheOldValueWhenTheSecretCannotBeProtected)
{
    ASSERT_TRUE(WriteProtectedProfileString(m_store, u"", u"Hasło", CString(u"old-Pass")));
    const CString before = m_store.GetProfileStringW(u"", u"Hasło");
    // Five bytes are no key, so the next write can't be protected.
    WriteBytes(m_keyPath, "short");
    EXPECT_FALSE(WriteProtectedProfileString(m_store, u"", u"Hasło", CString(u"new-Pass")));
    EXPECT_EQ(m_store.GetProfileStringW(u"", u"Hasło"), before);
    // The failed write must not fall back to storing the password in the clear.
    EXPECT_EQ(ReadWholeFile(ToUtf8(m_store.GetFilePath())).find("new-Pass"), std::string::npos);
    // Forgetting needs no key.
    EXPECT_TRUE(WriteProtectedProfileString(m_store, u"", u"Hasło", CString()));
    EXPECT_EQ(m_store.GetProfileStringW(u"", u"Hasło", u"absent").str(), u"");
}

// A key that others could have read, swapped or planted is not used, neither
// to protect nor to unprotect, and is left exactly as it was.
TEST_F(DataProtectionTest, KeyOthersCouldReadOrChangeIsRefused)
{
    namespace fs = std::filesystem;
    const CString stored = Protect(u"s3cret-Pass");
    const std::string key = ReadWholeFile(m_keyPath);
    const std::string folder = m_folders.DataHome() + "/Quorvane";
    // Lies outside the key's folder, so the loop has to remove it separately for each case.
    const std::string elsewhere = m_folders.Root() + "/elsewhere.key";
    // Each case spoils one thing about a working key. The flags tell whether the error should name
    // the folder instead of the key file, and whether the change needs root.
    const struct {
        const char* what;
        std::function<void()> spoil;
        DWORD code;
        bool namesFolder;
        bool needsRoot;
    } cases[] = {
        {"a symbolic link to a valid key",
         [&] {
             // The link leads to the real key with its bytes, owner and mode unchanged, so the
             // link alone is the reason for the refusal.
             fs::rename(m_keyPath, elsewhere);
             fs::create_symlink(elsewhere, m_keyPath);
         },
         ERROR_SYMBOLIC_LINK, false, false},
        {"a key of another user", [&] { ASSERT_EQ(::chown(m_keyPath.c_str(), 65534, 65534), 0); },
         ERROR_NOT_OWNER_FILE, false, true},
        {"a key its group may read", [&] { ASSERT_EQ(::chmod(m_keyPath.c_str(), 0640), 0); },
         ERROR_FILE_NOT_PRIVATE, false, false},
        {"a key everyone may read", [&] { ASSERT_EQ(::chmod(m_keyPath.c_str(), 0644), 0); },
         ERROR_FILE_NOT_PRIVATE, false, false},
        {"a key folder everyone may write to", [&] { ASSERT_EQ(::chmod(folder.c_str(), 0777), 0); },
         ERROR_FOLDER_NOT_PRIVATE, true, false},
        {"a key folder of another user", [&] { ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0); },
         ERROR_NOT_OWNER_FILE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped without root, who alone may give files away: %s\n", c.what);
            continue;
        }
        std::error_code ignored;
        // The error code form doesn't throw, so a file that is not there yet in the first round
        // does no harm.
        fs::remove(elsewhere, ignored);
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        // Set outright, because the mode of a new folder or file depends on the umask.
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        WriteBytes(m_keyPath, key);
        ASSERT_EQ(::chmod(m_keyPath.c_str(), 0600), 0);
        // The key as it stands works until it is spoilt.
        ASSERT_EQ(SecretFromStoredText(stored).str(), u"s3cret-Pass");
        c.spoil();
        struct stat before {};
        // lstat looks at a link itself and not at its target, so a link replaced by a file would
        // be noticed below.
        ASSERT_EQ(::lstat(m_keyPath.c_str(), &before), 0);

        ::SetLastError(ERROR_SUCCESS);
        CString protectedText(u"untouched");
        EXPECT_FALSE(ProtectText(u"s3cret-Pass", protectedText));
        EXPECT_EQ(protectedText.str(), u"untouched");
        // The last error was cleared just before the call, so this code comes from the refusal.
        EXPECT_EQ(::GetLastError(), c.code) << ToUtf8(FormatErrorMessage(::GetLastError()));
        EXPECT_EQ(ToUtf8(GetLastErrorFile()), c.namesFolder ? folder : m_keyPath);
        ExpectUnprotectFails(stored);

        struct stat after {};
        ASSERT_EQ(::lstat(m_keyPath.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        // The same inode means the same file: a key put in its place by a rename would have
        // another, even with equal bytes and mode.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(ReadWholeFile(m_keyPath), key);
    }
}

} // namespace
