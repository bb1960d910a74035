#include "platform/SecureMemory.h"

#include <cstdlib>
#include <sodium.h>
#include <sys/prctl.h>

void SecureZeroMemory(void* block, std::size_t size)
{
    if (block && size > 0)
        sodium_memzero(block, size);
}

// Windows writes no core file of a desktop process by default; on Linux the
// process opts out itself.
void ProtectProcessMemory()
{
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#if defined(__SANITIZE_ADDRESS__)
    // The leak check at exit stops the threads through ptrace, which a
    // non-dumpable process refuses; instrumented builds allow it again at the end.
    std::atexit([] { prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); });
#endif
}
