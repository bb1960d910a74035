// Compiled as a source of the stream engine is: the engine feeds libVLC through
// player/StreamPlayer and never calls it itself. Expected not to compile.
#include "stream/OggPage.h"

#include <vlc/vlc.h>

int UsesVlc()
{
    return libvlc_get_version() != nullptr ? 1 : 0;
}
