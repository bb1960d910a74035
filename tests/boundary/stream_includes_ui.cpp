// Compiled as a source of the stream engine is: the engine knows nothing of
// the window. Expected not to compile.
#include "stream/OggPage.h"

#include "ui/QuorvaneDlg.h"

int UsesTheWindow()
{
    return sizeof(CQuorvaneDlg) > 0 ? 1 : 0;
}
