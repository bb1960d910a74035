#pragma once
// The real player on a virtual display of its own, driven from outside through
// tools/drive-player.sh: one session per test, ended on destruction.
#include <initializer_list>
#include <string>
#include <vector>

class PlayerSession {
public:
    // Starts the session's display in directory, then runs the further steps
    // (a window manager, a bus...); the display goes with this process should
    // it die first. Throws std::runtime_error with the driver's message when a
    // step fails.
    explicit PlayerSession(std::string directory, const std::vector<std::string>& steps = {});
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Runs steps of the driver; a failing step is reported as a test failure
    // with the driver's message and ends the call with false.
    [[nodiscard]] bool Drive(std::initializer_list<std::string> steps);
    [[nodiscard]] bool Drive(const std::vector<std::string>& steps);
    // What the last call printed on its standard output.
    const std::string& Output() const { return m_output; }

    // Ends the player and the display, whatever they were doing.
    void End();

    // The message boxes up now; -1 when the driver could not tell.
    int Boxes();
    // No message box is up from now until seconds have passed (looked at every 200 ms).
    [[nodiscard]] bool NoBoxFor(double seconds);

    // The session bus's address, for the desktop's own clients such as
    // playerctl; "" before the bus step.
    std::string BusAddress() const;

    // A screenshot of the whole display, under the build folder's screenshots/.
    std::string Screenshot(const std::string& name);

private:
    // The driver's result for steps, without reporting anything.
    bool Run(const std::vector<std::string>& steps, std::string* report);

    std::string m_directory;
    std::string m_output;
};
