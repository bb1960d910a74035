#include "tests/support/SoundServer.h"

#include "tests/support/ServerProbe.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

SoundServer::SoundServer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-sound-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no folder for the sound server");
    m_dir = pattern;
    const std::string socket = m_dir + "/native";

    // Everything prepared before fork: the child may only exec.
    std::vector<std::string> arguments = {
        "pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
        "--disallow-exit=yes", "--disallow-module-loading=yes", "--log-target=file:" + m_dir + "/daemon.log",
        "--load=module-null-sink sink_name=quiet",
        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
    };
    std::vector<std::string> environment = {
        "HOME=" + m_dir, "XDG_RUNTIME_DIR=" + m_dir, "PULSE_RUNTIME_PATH=" + m_dir + "/runtime",
        "PULSE_STATE_PATH=" + m_dir + "/state", "PATH=/usr/bin:/bin",
    };
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("cannot start the sound server");
    if (m_pid == 0) {
        // Goes with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(1);
        execve("/usr/bin/pulseaudio", argv.data(), envp.data());
        _exit(127);
    }

    const char* saved = std::getenv("PULSE_SERVER");
    m_hadServer = saved != nullptr;
    m_savedServer = saved ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    int status = 0;
    const bool ready = PollUntil(
        [&] {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            int exit = 1;
            CommandOutput("pactl info >/dev/null 2>&1", &exit);
            return exit == 0;
        },
        20s);
    if (!ready || m_pid < 0) {
        const std::string log = CommandOutput("cat " + ShellQuoted(m_dir + "/daemon.log") + " 2>&1");
        Shutdown();
        throw std::runtime_error("the sound server did not start:\n" + log);
    }
}

SoundServer::~SoundServer()
{
    Shutdown();
}

void SoundServer::Shutdown()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    if (m_hadServer)
        setenv("PULSE_SERVER", m_savedServer.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    std::error_code ignored;
    if (!m_dir.empty())
        std::filesystem::remove_all(m_dir, ignored);
    m_dir.clear();
}

std::vector<SoundServer::Stream> SoundServer::Streams() const
{
    std::vector<Stream> streams;
    std::istringstream listing(CommandOutput("LC_ALL=C pactl list sink-inputs 2>/dev/null"));
    for (std::string line; std::getline(listing, line);) {
        const size_t text = line.find_first_not_of(" \t");
        if (text == std::string::npos)
            continue;
        line.erase(0, text);
        if (line.rfind("Sink Input #", 0) == 0) {
            streams.emplace_back();
        } else if (streams.empty()) {
            continue;
        } else if (line.rfind("Volume:", 0) == 0) {
            // "Volume: front-left: 26214 /  40% / -23.88 dB,   front-right: ..."
            const size_t percent = line.find('%');
            const size_t slash = line.rfind('/', percent);
            if (percent != std::string::npos && slash != std::string::npos)
                streams.back().volumePercent = std::atoi(line.c_str() + slash + 1);
        } else if (line.rfind("Corked:", 0) == 0) {
            streams.back().corked = line.find("yes") != std::string::npos;
        } else if (line.rfind("application.name = ", 0) == 0) {
            std::string name = line.substr(19);
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            streams.back().application = name;
        }
    }
    return streams;
}
