// Compiled as a source of ui/ is: the window's code reaches Qt only through the
// stand-in, so Qt's headers are not found here. Expected not to compile.
#include "platform/CWnd.h"

#include <QWidget>

int UsesQt()
{
    return sizeof(QWidget) > 0 ? 1 : 0;
}
