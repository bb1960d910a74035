/*
 * Points the process's environment at a fresh temporary tree for as long as the object lives. The
 * constructor makes the tree and records the old variables before it overwrites them; the
 * destructor puts them back from that record and then deletes the tree. Two free functions beside
 * it let tests look at a file's contents and mode.
 */
#include "tests/support/TempUserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

TempUserFolders::TempUserFolders()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-user-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make the test's user folders in " + pattern);
    m_root = pattern;
    m_configHome = m_root + "/config";
    m_dataHome = m_root + "/data";
    m_cacheHome = m_root + "/cache";
    m_runtimeDir = m_root + "/run";
    // A constructor that throws never gets its destructor run, so the half-made tree has to be
    // removed here.
    if (::mkdir(m_runtimeDir.c_str(), 0700) != 0) {
        std::filesystem::remove_all(m_root);
        throw std::runtime_error("cannot make " + m_runtimeDir);
    }
    for (Saved& saved : m_saved) {
        const char* value = std::getenv(saved.name);
        // Unset and empty are kept apart, so that a variable that was missing is unset again
        // rather than left as "".
        saved.present = value != nullptr;
        saved.value = value ? value : "";
    }
    ::setenv("HOME", (m_root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
    ::setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", m_cacheHome.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
    // A bus address that leads nowhere: no autolaunched bus either.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + m_root + "/no-session-bus").c_str(), 1);
}

TempUserFolders::~TempUserFolders()
{
    for (const Saved& saved : m_saved) {
        if (saved.present)
            ::setenv(saved.name, saved.value.c_str(), 1);
        else
            ::unsetenv(saved.name);
    }
    if (m_root.empty())
        return;
    // Tests may have taken permissions away; give them back so all can go.
    std::error_code error;
    // A directory gets its mode back before the increment that descends into it, so one left
    // without permissions can be opened by then.
    for (auto it = std::filesystem::recursive_directory_iterator(m_root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
    std::filesystem::remove_all(m_root, error);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int FileMode(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    // The mask drops the file type and keeps the set-id and sticky bits: st_mode 0100600 gives
    // 0600.
    return static_cast<int>(info.st_mode & 07777);
}
