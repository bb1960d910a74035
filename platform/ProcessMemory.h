#pragma once
// The process's hold on memory.
#include "platform/WinTypes.h"

using HANDLE = void*;

// Stands for the calling process.
HANDLE GetCurrentProcess();

// With both sizes (SIZE_T)-1: what the process freed but the allocator still
// holds goes back to the system. No other sizes are kept; FALSE for another
// process or other sizes.
BOOL SetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum);
