#include "tests/support/ProcessCounts.h"

#include "tests/support/WindowDriver.h"

#include <dirent.h>
#include <fstream>
#include <string>

namespace {

int EntriesOf(const char* path)
{
    int count = 0;
    if (DIR* dir = opendir(path)) {
        // Skips "." and "..". The descriptor opendir itself holds is counted in each reading, so
        // it cancels out when two are compared.
        while (const dirent* entry = readdir(dir))
            count += entry->d_name[0] == '.' ? 0 : 1;
        closedir(dir);
    }
    return count;
}

// Qt's own pool (image scaling and conversion) keeps up to a thread a core
// for half a minute after its last job, each with its event dispatcher's
// wake-up descriptor: bounded, and none of ours.
bool QtPoolThread(const char* task)
{
    std::ifstream comm(std::string("/proc/self/task/") + task + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == "Thread (pooled)";
}

} // namespace

ProcessCounts CountsOfThisProcess()
{
    int threads = 0;
    int pool = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            ++(QtPoolThread(entry->d_name) ? pool : threads);
        }
        closedir(dir);
    }
    return {threads, EntriesOf("/proc/self/fd") - pool};
}

bool SettlesBackTo(const ProcessCounts& before, ProcessCounts* after, int milliseconds)
{
    return WaitUntil(
        [&] {
            *after = CountsOfThisProcess();
            return after->threads <= before.threads + 2 && after->descriptors <= before.descriptors + 4;
        },
        milliseconds);
}
