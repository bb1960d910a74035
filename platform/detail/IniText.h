#pragma once
// The text form of the profile file: the INI dialect Qt's settings use, so
// that files written before, or by hand, read the same.
#include <map>
#include <string>

namespace platform::detail {

struct IniValue {
    bool isText = true;  // false: a list or a typed value ("@Rect(...)"), kept only as present
    std::u16string text;
};

// Keys are paths: groups and the name joined with "/" ("Window/Width"); a key
// at the top level has no "/".
using IniValues = std::map<std::u16string, IniValue>;

// Lines that cannot be read are skipped; anything may be given.
IniValues ParseIni(const std::string& bytes);
// Text values only: other values cannot be written back and are left out.
std::string FormatIni(const IniValues& values);

// A key as the file keeps it: "\" taken as "/", no empty, leading or trailing
// group. Empty when nothing is left.
std::u16string NormalizedKey(const std::u16string& key);

} // namespace platform::detail
