// Compiled as a source of the stream engine is: standard C++, libcurl and the
// project's file helpers only, so Qt is not found. Expected not to compile.
#include "stream/OggPage.h"

#include <QString>

int UsesQt()
{
    return QString().isEmpty() ? 1 : 0;
}
