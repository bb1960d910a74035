/*
 * Counts threads and open descriptors as entries under /proc/self, and polls until they are back
 * near an earlier count.
 */
#include "tests/support/ProcessCounts.h"

#include "tests/support/WindowDriver.h"

#include <dirent.h>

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

} // namespace

ProcessCounts CountsOfThisProcess()
{
    return {EntriesOf("/proc/self/task"), EntriesOf("/proc/self/fd")};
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
