#pragma once
// The real player on a virtual display of its own, driven from outside through
// tools/drive-player.sh: one session per test, ended on destruction.
#include <initializer_list>
#include <string>
#include <vector>

class PlayerSession {
public:
    // The session lives in directory; its display goes with this process.
    explicit PlayerSession(std::string directory);
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Runs steps of the driver; a failing step is reported as a test failure
    // with the driver's message and ends the call with false.
    [[nodiscard]] bool Drive(std::initializer_list<std::string> steps);
    [[nodiscard]] bool Drive(const std::vector<std::string>& steps);
    // What the last call printed (stdout and stderr).
    const std::string& Output() const { return m_output; }

    // The message boxes up now; -1 when the driver could not tell.
    int Boxes();
    // No message box is up from now until seconds have passed (looked at every 200 ms).
    [[nodiscard]] bool NoBoxFor(double seconds);

    // A screenshot of the whole display, under the build folder's screenshots/.
    std::string Screenshot(const std::string& name);

private:
    std::string m_directory;
    std::string m_output;
};
