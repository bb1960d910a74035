// Compiled as a source of the stream engine is: the engine is used by the
// player's wrapper, never the other way round. Expected not to compile.
#include "stream/OggPage.h"

#include "player/StreamPlayer.h"

int UsesThePlayer()
{
    return sizeof(StreamPlayer) > 0 ? 1 : 0;
}
