/*
 * Starts a private PulseAudio daemon, points PULSE_SERVER at its socket and waits until pactl gets
 * an answer from it. Streams then reads the daemon's view of each client by parsing pactl's
 * listing. The environment variable belongs to the whole process, so two of these alive together
 * would have to end in reverse order to restore it properly. Shutdown undoes everything, both for
 * the destructor and for a failed start.
 */
#include "tests/support/SoundServer.h"

#include "tests/support/RunCommand.h"
#include "tests/support/ServerProbe.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

SoundServer::SoundServer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-sound-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so pattern is the real folder
    // only after this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no folder for the sound server");
    m_dir = pattern;
    const std::string socket = m_dir + "/native";

    // Goes with the test, however the test ends.
    m_daemon = std::make_unique<SpawnedCommand>(
        std::vector<std::string>{
            "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
            "--disallow-exit=yes", "--disallow-module-loading=yes", "--log-target=file:" + m_dir + "/daemon.log",
            "--load=module-null-sink sink_name=quiet",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
        CommandOptions()
            .OnlyEnvironment({"HOME=" + m_dir, "XDG_RUNTIME_DIR=" + m_dir, "PULSE_RUNTIME_PATH=" + m_dir + "/runtime",
                              "PULSE_STATE_PATH=" + m_dir + "/state", "PATH=/usr/bin:/bin"})
            .OutputTo(m_dir + "/console.log")
            .EndsWithThisProcess());

    // Saved before it is overwritten; a variable that was unset is told apart from an empty one,
    // so that Shutdown can put back either.
    const char* saved = std::getenv("PULSE_SERVER");
    m_hadServer = saved != nullptr;
    m_savedServer = saved ? saved : "";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    bool ended = false;
    // A daemon that has already ended also stops the polling, so a failed start is reported at
    // once instead of after 20 seconds.
    const bool ready = PollUntil(
        [&] {
            ended = !m_daemon->Running();
            return ended || RunCommand({"pactl", "info"}).status == 0;
        },
        20s);
    if (!ready || ended) {
        // The logs are read first because Shutdown deletes their folder. It is called by hand
        // because a constructor that throws gets no destructor call.
        const std::string log = Contents(m_dir + "/console.log") + Contents(m_dir + "/daemon.log");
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
    // The daemon goes first, so that it is not still writing in the folder while that is removed.
    m_daemon.reset();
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
    // The labels compared below are English, so pactl runs in the C locale.
    std::istringstream listing(
        RunCommand({"pactl", "list", "sink-inputs"}, CommandOptions().Environment({"LC_ALL=C"})).output);
    for (std::string line; std::getline(listing, line);) {
        const size_t text = line.find_first_not_of(" \t");
        if (text == std::string::npos)
            continue;
        line.erase(0, text);
        if (line.rfind("Sink Input #", 0) == 0) {
            streams.emplace_back();
        } else if (streams.empty()) {
            // Lines before the first "Sink Input" heading belong to no stream, and back() needs
            // one to exist.
            continue;
        } else if (line.rfind("Volume:", 0) == 0) {
            // "Volume: front-left: 26214 /  40% / -23.88 dB,   front-right: ..."
            const size_t percent = line.find('%');
            // The first percent sign belongs to the first channel; searching back from it finds
            // the slash before "  40%", and atoi skips the spaces and stops at the sign, giving
            // 40.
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
