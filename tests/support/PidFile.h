#pragma once
// Pid files as the test tools write them: "pid starttime", the start in clock
// ticks after boot (field 22 of /proc/<pid>/stat). With its start time a pid
// names one process for good; the pid alone may since have been given to any
// other process.
#include <cstdint>
#include <string>
#include <sys/types.h>

// When process pid started; 0 when there is no such process.
std::uint64_t ProcessStartTime(pid_t pid);

// Whether process pid still runs (a zombie has ended).
bool ProcessRuns(pid_t pid);

// Writes pid and its start time to pidFile; false when it cannot.
bool WritePidFile(const std::string& pidFile, pid_t pid);

// The process the pid file names, while that very process runs; 0 when the
// file is missing or damaged, names pid 0, or the process is gone.
pid_t PidFrom(const std::string& pidFile);

// Sends signal to the process the pid file names: kill's result, -1 with
// errno ESRCH when it names none. Never signals pid 0 (the caller's own group).
int SignalPidFile(const std::string& pidFile, int signal);
