/*
 * Decodes a path from Qt's local file-name encoding to UTF-16, stopping at an embedded null.
 */
#include "platform/detail/LocalPath.h"

#include <QFile>

namespace platform::detail {

CString FromLocal(const std::string& path)
{
    return CString(QFile::decodeName(path.c_str()).toStdU16String());
}

} // namespace platform::detail
