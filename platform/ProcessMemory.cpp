/*
 * Returns freed heap memory to the system with malloc_trim when given the pseudo-handle and both
 * trim sizes.
 */
#include "platform/ProcessMemory.h"

#include <malloc.h>

namespace {
// Any value that is no address will do.
HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));
} // namespace

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}

BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum)
{
    const SIZE_T trim = static_cast<SIZE_T>(-1);
    if (process != kCurrentProcess || minimum != trim || maximum != trim)
        return FALSE;
    ::malloc_trim(0);
    // TRUE even when malloc_trim released nothing.
    return TRUE;
}
