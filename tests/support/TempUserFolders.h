#pragma once
// Gives each test its own home, configuration and data folders in a fresh
// temporary folder, so that nothing a test does reaches the real user's files.
#include <gtest/gtest.h>

#include <string>

class TempUserFolders : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string m_root;       // removed with everything in it after the test
    std::string m_configHome; // XDG_CONFIG_HOME, not created
    std::string m_dataHome;   // XDG_DATA_HOME, not created

private:
    struct Saved {
        const char* name;
        bool present = false;
        std::string value;
    };
    Saved m_saved[3] = {{"HOME", false, {}}, {"XDG_CONFIG_HOME", false, {}}, {"XDG_DATA_HOME", false, {}}};
};

// Whole contents of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
// Permission bits of path, or -1 when it does not exist.
int FileMode(const std::string& path);
