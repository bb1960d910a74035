#pragma once
// Where the player is found on the session bus, for the controls it publishes
// there and for a second start asking the first to come forward.
#include <QString>

namespace mpris {

inline const char* const kObjectPath = "/org/mpris/MediaPlayer2";
inline const char* const kRootInterface = "org.mpris.MediaPlayer2";

inline QString BusNameFor(const char* name)
{
    return QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromUtf8(name);
}

} // namespace mpris
