// Linked into every test program: run as root, the process takes a network of
// its own, with only its loopback up, before any thread starts. Its port 8000
// (the port the channel addresses name) is then its own, so tests that serve
// the channels run side by side instead of one after another, and nothing a
// test serves or asks for meets anything else on the machine. Without the
// privilege the process stays on the machine's network, where the port's lock
// keeps such tests apart.
#include "tests/support/ChannelPortLock.h"
#include "tests/support/each_test/ProcessFolder.h"

#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <optional>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP | IFF_RUNNING;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return up;
}

bool TakePrivateNetwork()
{
    if (::geteuid() != 0)
        return false;
    const int machines = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    if (machines < 0)
        return false;
    bool taken = ::unshare(CLONE_NEWNET) == 0;
    // A network without a working loopback would fail every test in it.
    if (taken && !BringLoopbackUp())
        taken = ::setns(machines, CLONE_NEWNET) != 0;
    ::close(machines);
    return taken;
}

// The port's lock then belongs to this network alone: a folder of its own,
// which the process's children find as it does.
const std::optional<ProcessFolder> g_network =
    TakePrivateNetwork() ? std::optional<ProcessFolder>(std::in_place, "quorvane-test-network", kOwnTestNetwork)
                         : std::nullopt;

} // namespace
