#pragma once
// Gives each test its own home, configuration, data, cache and runtime folders
// in a fresh temporary folder, so that nothing a test does reaches the real
// user's files, and no session bus: a player started by the test holds its
// one-instance lock there and publishes nothing on any bus. The environment
// is given back and the folders removed on destruction.
#include <string>

class TempUserFolders {
public:
    // Throws std::runtime_error when the folders cannot be made.
    TempUserFolders();
    ~TempUserFolders();
    TempUserFolders(const TempUserFolders&) = delete;
    TempUserFolders& operator=(const TempUserFolders&) = delete;

    const std::string& Root() const { return m_root; }             // removed with everything in it
    const std::string& ConfigHome() const { return m_configHome; } // XDG_CONFIG_HOME, not created
    const std::string& DataHome() const { return m_dataHome; }     // XDG_DATA_HOME, not created
    const std::string& CacheHome() const { return m_cacheHome; }   // XDG_CACHE_HOME, not created
    const std::string& RuntimeDir() const { return m_runtimeDir; } // XDG_RUNTIME_DIR, created with mode 0700

private:
    std::string m_root;
    std::string m_configHome;
    std::string m_dataHome;
    std::string m_cacheHome;
    std::string m_runtimeDir;

    struct Saved {
        const char* name;
        bool present = false;
        std::string value;
    };
    Saved m_saved[6] = {{"HOME", false, {}},           {"XDG_CONFIG_HOME", false, {}},
                        {"XDG_DATA_HOME", false, {}},  {"XDG_CACHE_HOME", false, {}},
                        {"XDG_RUNTIME_DIR", false, {}}, {"DBUS_SESSION_BUS_ADDRESS", false, {}}};
};

// Whole contents of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
// Permission bits of path, or -1 when it does not exist.
int FileMode(const std::string& path);
