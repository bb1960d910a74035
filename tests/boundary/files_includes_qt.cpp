// Compiled as a source of files/ is: standard C++ and POSIX only, so
// Qt is not found. Expected not to compile.
#include "files/CheckedFolder.h"

#include <QString>

int UsesQt()
{
    return QString().isEmpty() ? 1 : 0;
}
