#pragma once
// Gives each test its own home, configuration, data, cache and runtime folders
// in a fresh temporary folder, so that nothing a test does reaches the real
// user's files, and no session bus: a player started by the test holds its
// one-instance lock there and publishes nothing on any bus.
#include <gtest/gtest.h>

#include <string>

class TempUserFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string m_root;       // removed with everything in it after the test
    std::string m_configHome; // XDG_CONFIG_HOME, not created
    std::string m_dataHome;   // XDG_DATA_HOME, not created
    std::string m_cacheHome;  // XDG_CACHE_HOME, not created
    std::string m_runtimeDir; // XDG_RUNTIME_DIR, created with mode 0700

private:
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
