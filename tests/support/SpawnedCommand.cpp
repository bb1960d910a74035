/*
 * Runs a program by fork and exec with pipes on its standard streams, and collects what it writes.
 * The constructor returns only once the exec has succeeded and the input has been written. After
 * that Drain moves output from the pipes into strings and Reap records the end; Running, Wait and
 * the destructor are built from these two. Output is read only during those calls, so an owner
 * that makes none of them can leave a talkative child blocked on a full pipe.
 */
#include "tests/support/SpawnedCommand.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// An entry without an equals sign is its own name, since find then gives npos and substr takes it
// whole.
std::string NameOf(const std::string& entry)
{
    return entry.substr(0, entry.find('='));
}

// An inherited variable that the options also set is left out, so the child does not see two
// values for it. With replaceEnvironment nothing is inherited.
std::vector<std::string> EnvironmentFor(const CommandOptions& options)
{
    std::vector<std::string> entries;
    if (!options.replaceEnvironment) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (const std::string& added : options.environment)
                replaced = replaced || NameOf(added) == NameOf(entry);
            if (!replaced)
                entries.push_back(entry);
        }
    }
    entries.insert(entries.end(), options.environment.begin(), options.environment.end());
    return entries;
}

// Folders usually carry the execute permission too, hence the check for a regular file.
bool IsExecutableFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program's path, found as a shell finds it; "" when there is none.
std::string ProgramPath(const std::string& name, const std::vector<std::string>& environment)
{
    // A name with a slash skips the search and is not checked here; if it cannot be run, execve
    // reports why.
    if (name.find('/') != std::string::npos)
        return name;
    // The search uses the PATH the child will get, not this process's own; this default serves
    // when the child has none.
    std::string path = "/usr/local/bin:/usr/bin:/bin";
    for (const std::string& entry : environment)
        if (NameOf(entry) == "PATH")
            path = entry.substr(5);
    // An empty part means the current folder: "/a::/b" tries /a, then ".", then /b. The <= lets a
    // trailing colon or an empty PATH count as such a part too.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string folder = end == start ? "." : path.substr(start, end - start);
        if (IsExecutableFile(folder + "/" + name))
            return folder + "/" + name;
        start = end + 1;
    }
    return "";
}

// The pointers lead into texts, which must outlive them unchanged. execve finds the end of the
// list by the null pointer.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writes all of text; a reader that has gone is no failure, and no SIGPIPE
// reaches the test.
void WriteIgnoringAGoneReader(int fd, const std::string& text)
{
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // While blocked, a SIGPIPE raised by write stays pending on this thread instead of ending the
    // process.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    bool brokenPipe = false;
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            brokenPipe = errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The pending signal is taken away without waiting before the old mask returns; otherwise it
    // would be delivered at that moment.
    if (brokenPipe) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Setting fd to -1 makes a second call harmless and tells Drain to leave it out.
void CloseIfOpen(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

SpawnedCommand::SpawnedCommand(const std::vector<std::string>& argv, const CommandOptions& options)
    : m_name(argv.empty() ? std::string() : argv[0]), m_ownSession(options.ownSession)
{
    if (argv.empty())
        throw std::runtime_error("cannot run an empty command");
    // Everything is made before the fork: the child of a process with threads may only exec.
    std::vector<std::string> environment = EnvironmentFor(options);
    const std::string program = ProgramPath(argv[0], environment);
    if (program.empty())
        throw std::runtime_error("cannot run " + m_name + ": not found in PATH");
    std::vector<std::string> arguments = argv;
    const std::vector<char*> argumentPointers = Pointers(arguments);
    const std::vector<char*> environmentPointers = Pointers(environment);

    // errors stays at -1 when standard error has no pipe of its own. O_CLOEXEC closes the spare
    // ends in the child at exec; if it kept the write end of its own input, it would never see
    // that input end.
    int input[2], output[2], errors[2] = {-1, -1}, execError[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(execError, O_CLOEXEC) != 0 ||
        (!options.errorsIntoOutput && options.outputFile.empty() && ::pipe2(errors, O_CLOEXEC) != 0))
        throw std::runtime_error("cannot run " + m_name + ": no pipe: " + std::strerror(errno));
    int outputTarget = output[1];
    int errorsTarget = errors[1] >= 0 ? errors[1] : output[1];
    if (!options.outputFile.empty()) {
        outputTarget = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (outputTarget < 0)
            throw std::runtime_error("cannot run " + m_name + ": cannot open " + options.outputFile + ": " +
                                     std::strerror(errno));
        errorsTarget = outputTarget;
    }

    // Taken before the fork, for the child to compare with.
    const pid_t parent = ::getpid();
    m_pid = ::fork();
    if (m_pid == 0) {
        if (options.endsWithThisProcess) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl took effect, no signal would ever come; a changed
            // parent pid shows that.
            if (::getppid() != parent)
                ::_exit(127);
        }
        // The child becomes leader of a new process group whose id is its pid, which is what lets
        // the destructor signal the whole group through -m_pid.
        if (options.ownSession)
            ::setsid();
        ::dup2(input[0], 0);
        ::dup2(outputTarget, 1);
        ::dup2(errorsTarget, 2);
        ::execve(program.c_str(), argumentPointers.data(), environmentPointers.data());
        // Sent through the pipe because the child's errno is out of the parent's reach.
        const int error = errno;
        (void)!::write(execError[1], &error, sizeof error);
        ::_exit(127);
    }
    // Kept now, as the close calls below may change errno.
    const int forkError = errno;
    // The parent must give up its copies of the write ends, or the pipes would never report their
    // end and the read from execError would wait forever.
    for (int fd : {input[0], output[1], errors[1], execError[1]})
        if (fd >= 0)
            ::close(fd);
    if (outputTarget != output[1])
        ::close(outputTarget);
    m_outputFd = output[0];
    m_errorsFd = errors[0];
    if (!options.outputFile.empty())
        CloseIfOpen(m_outputFd);

    int execFailure = 0;
    // A successful exec closes the last write end, so read gives 0; a failed one delivers its
    // errno first. Either way this waits until the outcome is known.
    const bool started = m_pid > 0 && ::read(execError[0], &execFailure, sizeof execFailure) == 0;
    ::close(execError[0]);
    if (!started) {
        ::close(input[1]);
        // Collects the child that failed to exec, so that no zombie stays behind.
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_ended = true;
        throw std::runtime_error("cannot run " + program + ": " + std::strerror(m_pid > 0 ? execFailure : forkError));
    }
    WriteIgnoringAGoneReader(input[1], options.input);
    ::close(input[1]);
}

SpawnedCommand::~SpawnedCommand()
{
    // A negative pid addresses the whole process group.
    const pid_t target = m_ownSession ? -m_pid : m_pid;
    if (!m_ended && m_pid > 0) {
        // Asked first, so that it may tidy up; then no more asking.
        ::kill(target, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!m_ended && std::chrono::steady_clock::now() < deadline) {
            // Reading goes on meanwhile, so a child blocked on a full pipe can still finish; the
            // 20 ms wait also paces the loop.
            Drain(20);
            Reap(WNOHANG);
        }
        if (!m_ended) {
            ::kill(target, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this waits without a time limit.
            Reap(0);
        }
    }
    // Whatever of its group outlived it. Its pid stays taken while the group
    // has members; a process that has the pid now is another's, leading
    // another group, which is left alone.
    if (m_ownSession && m_pid > 0 && ::access(("/proc/" + std::to_string(m_pid)).c_str(), F_OK) != 0)
        ::kill(target, SIGKILL);
    CloseIfOpen(m_outputFd);
    CloseIfOpen(m_errorsFd);
}

// With WNOHANG a child that still runs leaves everything unchanged; with 0 this blocks until it
// ends. Once m_ended is set, waitpid is not called again. An exit with 3 gives status 3 and signal
// 0, an end by SIGTERM status -1 and that signal.
void SpawnedCommand::Reap(int options)
{
    if (m_ended)
        return;
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(m_pid, &status, options);
    } while (reaped < 0 && errno == EINTR);
    if (reaped != m_pid)
        return;
    m_ended = true;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

bool SpawnedCommand::Drain(int timeoutMs)
{
    pollfd fds[2];
    // Remembers which member each polled entry came from, so that the loop below can close it and
    // choose the right string.
    int* owners[2];
    nfds_t count = 0;
    for (int* fd : {&m_outputFd, &m_errorsFd}) {
        if (*fd >= 0) {
            fds[count] = {*fd, POLLIN, 0};
            owners[count++] = fd;
        }
    }
    if (count == 0) {
        // Nothing to read from (its output goes to a file): only the wait.
        if (timeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    if (::poll(fds, count, timeoutMs) <= 0)
        return false;
    for (nfds_t i = 0; i < count; ++i) {
        // A hang-up shows here too, without POLLIN being asked for; the read then returns 0 and
        // the pipe is closed.
        if (fds[i].revents == 0)
            continue;
        char buffer[65536];
        const ssize_t got = ::read(*owners[i], buffer, sizeof buffer);
        if (got > 0)
            (owners[i] == &m_outputFd ? m_output : m_errors).append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            CloseIfOpen(*owners[i]);
    }
    return true;
}

bool SpawnedCommand::Running()
{
    Drain(0);
    Reap(WNOHANG);
    return !m_ended;
}

int SpawnedCommand::Wait(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A negative timeout puts the deadline in the past, but it is not consulted then. Running
    // comes first, so a timeout of 0 still checks once. Drain returns early when output arrives,
    // so the pipes keep being emptied.
    while (Running() && (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline))
        Drain(50);
    // Whatever it wrote last; a child it left running may hold a pipe open,
    // so reading stops once nothing more comes for a moment.
    while (m_ended && (m_outputFd >= 0 || m_errorsFd >= 0) && Drain(200)) {
    }
    return m_ended && m_signal == 0 ? m_status : -1;
}
