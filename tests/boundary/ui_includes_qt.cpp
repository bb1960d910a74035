// Compiled as the player's own code is (ui/, player/, app/): it must not find
// Qt, which only platform/ may use. The build test expects this not to compile.
#include "platform/CWnd.h"

#include <QWidget>

int UsesQt()
{
    return sizeof(QWidget) > 0 ? 1 : 0;
}
