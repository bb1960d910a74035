#pragma once
// The user's base folders of the XDG layout.
#include <string>

namespace platform::detail {

// $variable when it holds an absolute path (a relative one is ignored, as if
// unset), else the user's home followed by underHome; "" when there is no home.
std::string XdgFolder(const char* variable, const char* underHome);

} // namespace platform::detail
