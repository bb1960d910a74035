#pragma once
// Wiping secrets from memory, and keeping the process's memory out of core
// dumps and other processes' reach.
#include <cstddef>

// Fills the block with zeros in a way the compiler cannot drop.
void SecureZeroMemory(void* block, std::size_t size);

// Marks the process non-dumpable: no core file, no ptrace attach and no
// /proc/<pid>/mem reading by other processes of the same user.
void ProtectProcessMemory();
