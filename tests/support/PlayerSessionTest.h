#pragma once
// A test that drives the real player in a session of tools/drive-player.sh of
// its own, with the test's own user folders; the session ends with the test.
#include "tests/support/TempUserFolders.h"

#include <initializer_list>
#include <string>

class PlayerSessionTest : public TempUserFolders {
protected:
    // Starts the session's display, which goes with this process should it
    // die first, then runs the further steps (a window manager, a bus).
    bool StartSession(const std::string& driverPath, std::initializer_list<std::string> steps);
    void TearDown() override;
    bool Drive(std::initializer_list<std::string> steps);

    std::string m_session;
    std::string m_output; // what the last steps printed
private:
    std::string m_driver;
};
