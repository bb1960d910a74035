#pragma once
// What this process holds right now, to see that repeated work leaves nothing
// behind. Threads of Qt's own pool, and the descriptor each holds, are not counted.
struct ProcessCounts {
    int threads = 0;
    int descriptors = 0;
};

ProcessCounts CountsOfThisProcess();

// Waits until this process holds no more than `before` plus what the engine
// keeps for itself once it has played (a couple of threads, a few descriptors);
// `after` holds the last counts read, for the failure message.
[[nodiscard]] bool SettlesBackTo(const ProcessCounts& before, ProcessCounts* after, int milliseconds);
