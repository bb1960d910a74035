/*
 * Puts a block of bytes in a file below the user's cache folder and returns the file's path. The
 * first name in the folder string goes through UserCachePath; each later one is opened relative to
 * the checked folder before it.
 */
#include "services/CoverCopies.h"

#include "files/CheckedFolder.h"
#include "files/UserFolders.h"

#include <utility>
#include <vector>

namespace {

std::vector<std::string> NamesOf(const std::string& folder)
{
    // "a/b" gives "a" and "b"; an empty string still gives one empty name, so names.front() has
    // something to return.
    std::vector<std::string> names;
    std::size_t from = 0;
    for (std::size_t slash = folder.find('/'); ; slash = folder.find('/', from)) {
        names.push_back(folder.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos)
            return names;
        from = slash + 1;
    }
}

} // namespace

std::string CoverCopy(const void* bytes, std::size_t size, const std::string& folder, const std::string& fileName)
{
    if (!bytes || size == 0)
        return {};
    const std::vector<std::string> names = NamesOf(folder);
    std::string path = UserCachePath(names.front());
    CheckedFolder at;
    if (path.empty() || at.Open(path, true))
        return {};
    for (std::size_t i = 1; i < names.size(); ++i) {
        CheckedFolder child;
        if (child.OpenChild(at, names[i], true))
            return {};
        at = std::move(child);
        path += "/" + names[i];
    }
    std::size_t found = 0;
    if (!at.CheckFile(fileName, FileLimits{size, false}, &found) && found == size)
        return path + "/" + fileName;
    if (at.WriteFile(fileName, bytes, size, true))
        return {};
    return path + "/" + fileName;
}
