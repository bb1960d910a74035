// Compiled as a source of the stream engine is: no Windows types or codes from
// the toolkit's stand-in. Expected not to compile.
#include "stream/OggPage.h"

#include "platform/WinTypes.h"

DWORD UsesWindowsTypes()
{
    return 0;
}
