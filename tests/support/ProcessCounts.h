#pragma once
// What this process holds right now, to see that repeated work leaves nothing behind.
struct ProcessCounts {
    int threads = 0;
    int descriptors = 0;
};

ProcessCounts CountsOfThisProcess();
