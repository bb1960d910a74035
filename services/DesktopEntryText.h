#pragma once
// The text of a desktop entry (the freedesktop.org Desktop Entry format) that
// starts one program, and the folder autostart entries live in.
#include <string>

namespace platform::detail {

// The Exec value that starts program, an absolute path, with no arguments:
// quoted whole, with '"', '`', '$' and '\' escaped inside the quotes, '%'
// doubled, then written as a string value (backslash, tab, newline and
// carriage return escaped). False when program is not absolute, not UTF-8, or
// holds another control character, which no entry can carry.
bool DesktopExecValue(const std::string& program, std::string* value);

// A string or localestring value written as the format wants it.
std::string DesktopStringValue(const std::string& text);

struct DesktopEntryFields {
    std::string name;    // UTF-8
    std::string comment; // UTF-8; empty: none
    std::string icon;    // empty: none
};

// The whole entry, an application started with no arguments; false as DesktopExecValue.
bool DesktopEntryText(const DesktopEntryFields& fields, const std::string& program, std::string* text);

// The value of key in the [Desktop Entry] group, as written (not unescaped);
// false when the key is not there.
bool DesktopEntryValue(const std::string& text, const std::string& key, std::string* value);

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset or not absolute.
std::string AutostartFolder();

// The running executable's absolute path ("" when it cannot be told).
std::string RunningExecutable();

} // namespace platform::detail
