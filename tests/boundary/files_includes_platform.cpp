// Compiled as a source of files/ is: its failures are
// std::error_code, never the stand-in's Windows codes. Expected not to compile.
#include "files/CheckedFolder.h"

#include "platform/WinTypes.h"

DWORD UsesWindowsTypes()
{
    return 0;
}
