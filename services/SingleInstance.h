#pragma once
// One running player per user: the first start holds a lock, a later one asks
// it to come forward and ends.
#include <string>
#include <system_error>

struct SingleInstanceClaim {
    enum class Outcome {
        Claimed,        // this process is the one player; it holds the lock until it ends
        HeldByAnother,  // another player runs
        Unsafe,         // no lock can be taken safely: error says why, path where
    };
    Outcome outcome = Outcome::Unsafe;
    std::error_code error;
    std::string path; // a path in the local file-name encoding
};

// Takes the lock <name>.lock in the user's runtime folder (files/UserFolders.h),
// used only when that folder is plainly the user's own: not a symbolic link,
// ours, and neither group nor others may write to it; it is made (0700) when
// missing. Calling it again in the holding process claims it again.
SingleInstanceClaim ClaimSingleInstance(const char* name);

// Asks the running player that holds the bus name for <name> to raise and
// activate its window, trying for up to waitMs while it may still be starting.
// False when no session bus or no such player answered.
bool RaiseRunningInstance(const char* name, int waitMs);
