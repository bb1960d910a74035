#include "player/ServiceHosts.h"

// Built on its own with the build's hosts: nothing read at run time (the
// environment, the settings) may add a host the credentials go to.
#ifndef QUORVANE_STREAM_HOST
#error "QUORVANE_STREAM_HOST must name the streaming server"
#endif
#ifndef QUORVANE_STREAM_RELAYS
#error "QUORVANE_STREAM_RELAYS must list its relays (empty for none)"
#endif
#ifndef QUORVANE_STREAM_SCHEME
#error "QUORVANE_STREAM_SCHEME must name the service's scheme"
#endif

StreamHosts ServiceHosts()
{
    return StreamHosts(QUORVANE_STREAM_HOST, StreamHosts::ParseList(QUORVANE_STREAM_RELAYS), QUORVANE_STREAM_SCHEME);
}
