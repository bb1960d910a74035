#pragma once
// The text of a desktop entry (the freedesktop.org Desktop Entry format) that
// starts one program, and the folder autostart entries live in.
#include <optional>
#include <string>

namespace desktop_entry {

// The first character of program that not every autostart runner passes on
// as written: '"', '\'', '`', '$', '\\', '%' and control characters. One runner
// undoes no escapes and hands Exec to a shell, so an escaped '$' or '`' there
// runs a command; another refuses quotes and backslashes in a program's name;
// the format doubles '%', which not every runner halves before it looks.
// None when program has no such character.
std::optional<char> UnsafeExecCharacter(const std::string& program);

// The Exec value that starts program, an absolute path, with no arguments:
// quoted whole, with nothing escaped. False when program is not absolute, not
// UTF-8, or holds a character UnsafeExecCharacter names.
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

} // namespace desktop_entry
