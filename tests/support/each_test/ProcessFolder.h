#pragma once
// A folder of this test process's own, named in an environment variable so
// that its children find it: made empty, and removed with everything in it
// when the process ends.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class ProcessFolder {
public:
    ProcessFolder(const char* prefix, const char* variable) : m_owner(::getpid())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_path = pattern;
        ::setenv(variable, m_path.c_str(), 1);
    }
    ~ProcessFolder()
    {
        // A forked child leaves the folder to its parent.
        if (::getpid() != m_owner)
            return;
        // Tests take rights away from what they made; they are given back so
        // that all of it goes.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), it->is_directory() ? 0700 : 0600);
        std::filesystem::remove_all(m_path, error);
    }
    ProcessFolder(const ProcessFolder&) = delete;
    ProcessFolder& operator=(const ProcessFolder&) = delete;

private:
    pid_t m_owner;
    std::string m_path;
};
