// Compiled as a source of the desktop services is: they serve the player
// without reaching into the window stand-in. Expected not to compile.
#include "services/MediaControls.h"

#include "platform/CWnd.h"

int UsesAWindow()
{
    return sizeof(CWnd) > 0 ? 1 : 0;
}
