/*
 * Splits a path at its last slash: "/a/b" gives "/a" and "b", while "/a/" gives "/a" and "".
 */
#include "files/PathParts.h"

std::string ParentFolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
