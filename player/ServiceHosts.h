#pragma once
#include "stream/StreamHosts.h"

// The hosts of the subscription's streaming service: the one the channel
// addresses name and its relays, fixed when the player is built. The only
// hosts the stream engine ever gives the subscriber's credentials to.
StreamHosts ServiceHosts();
