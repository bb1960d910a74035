/*
 * Works out base folders from the environment, with the user database as fallback, and returns
 * them as plain strings. Nothing is created or checked here, so a returned path need not exist.
 */
#include "files/UserFolders.h"

#include "files/detail/Descriptors.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::string AbsoluteVariable(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path)
{
    // "/tmp/" becomes "/tmp", and "/" becomes "", so that appending a slash and a name gives
    // "/name" rather than "//name".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path == "/" ? std::string() : path;
}

} // namespace

std::string XdgFolder(const char* variable, const char* underHome)
{
    if (std::string value = AbsoluteVariable(variable); !value.empty())
        return value;
    std::string home = AbsoluteVariable("HOME");
    // Without an absolute HOME, the home folder comes from the effective user's entry in the user
    // database.
    if (home.empty()) {
        if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir && user->pw_dir[0] == '/')
            home = user->pw_dir;
    }
    return home.empty() ? std::string() : home + underHome;
}

std::string UserCachePath(const std::string& name)
{
    const std::string base = XdgFolder("XDG_CACHE_HOME", "/.cache");
    if (base.empty() || !files::detail::IsPlainName(name))
        return {};
    return WithoutTrailingSlashes(base) + "/" + name;
}

std::string UserRuntimeFolder()
{
    if (std::string runtime = AbsoluteVariable("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime;
    std::string user;
    // A user without a named entry is told apart by number: user id 1000 gives "runtime-1000".
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name && entry->pw_name[0])
        user = entry->pw_name;
    else
        user = std::to_string(::geteuid());
    const std::string tmpdir = AbsoluteVariable("TMPDIR");
    return (tmpdir.empty() ? std::string("/tmp") : WithoutTrailingSlashes(tmpdir)) + "/runtime-" + user;
}
