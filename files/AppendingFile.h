#pragma once
// A new file (0600) in a checked folder, made there exclusively; whatever is
// written goes to its end. Closed on destruction.
#include "files/CheckedFolder.h"

#include <cstddef>
#include <string>
#include <system_error>

class AppendingFile {
public:
    AppendingFile() = default;
    ~AppendingFile() { Close(); }
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;

    // Fails (EEXIST) when name exists already, whatever it is.
    std::error_code Create(const CheckedFolder& folder, const std::string& name);
    std::error_code Append(const void* bytes, std::size_t size);
    bool IsOpen() const { return m_fd >= 0; }
    void Close();

private:
    int m_fd = -1;
};
