#pragma once
// The autostart runners Debian ships, run as a desktop runs them at login over
// the user's autostart folder ($XDG_CONFIG_HOME/autostart), with no system-wide
// entries. A runner that is not installed is a failure that says what installs it.
#include <gtest/gtest.h>

#include <string>

// GLib's launcher (gio launch, GDesktopAppInfo) starting the entry in file.
testing::AssertionResult LaunchWithGio(const std::string& file);

// openbox's runner (pyxdg, each Exec through /bin/sh) starting every entry in
// the autostart folder, with workFolder as the current folder; returns once
// everything it started has ended or let go of its output.
testing::AssertionResult RunOpenboxAutostart(const std::string& workFolder);

// systemd's generator making a user service of the autostart entry <id>.desktop
// into unitFolder; *execStart is the service's ExecStart value, which systemd's
// own unit checker (systemd-analyze verify) has read and found the program of.
// False, with why, when no service was made or the checker refused it.
testing::AssertionResult SystemdAutostartService(const std::string& unitFolder, const std::string& id,
                                                 std::string* execStart);
