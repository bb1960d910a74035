// Linked into every test program: the process gets a cache folder of its own
// (XDG_CACHE_HOME), empty at the start and removed at the end, so that the
// stream cache one test leaves never plays in another, nor in the user's
// own player, nor the user's in a test.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PrivateCacheHome {
public:
    PrivateCacheHome() : m_owner(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-test-cache-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
        ::setenv("XDG_CACHE_HOME", m_path.c_str(), 1);
    }
    ~PrivateCacheHome()
    {
        // A forked child leaves the folder to its parent.
        if (::getpid() != m_owner)
            return;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
        std::filesystem::remove_all(m_path, error);
    }

private:
    pid_t m_owner;
    std::string m_path;
};

const PrivateCacheHome g_cacheHome;

} // namespace
