// Compiled as a source of player/ is: the player core reaches Qt only through
// the stand-in, so Qt's headers are not found here. Expected not to compile.
#include "platform/CString.h"

#include <QString>

int UsesQt()
{
    return QString().isEmpty() ? 1 : 0;
}
