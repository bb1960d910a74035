#pragma once
// File names as the system keeps them (bytes in the local encoding) as text.
#include "platform/CString.h"

#include <string>

namespace platform::detail {

CString FromLocal(const std::string& path);

} // namespace platform::detail
