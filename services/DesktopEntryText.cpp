/*
 * Builds and reads the text of a desktop entry, and finds the autostart folder and the running
 * program's path. Writing goes from the program path through DesktopExecValue, which may refuse
 * it, and only then into the assembled entry. Reading scans line by line for one key and hands
 * back its raw text, so an Exec value can be compared directly with a freshly built one. The
 * functions share no state.
 */
#include "services/DesktopEntryText.h"

#include "files/UserFolders.h"

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace desktop_entry {

namespace {

bool IsUtf8(const std::string& text)
{
    // Decoding replaces malformed bytes with U+FFFD, so bad input does not come back as the same
    // bytes.
    const QByteArray bytes = QByteArray::fromStdString(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

std::string DesktopStringValue(const std::string& text)
{
    // Built in one pass into a new string, so a backslash added here is never escaped again.
    std::string value;
    for (char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c; break;
        }
    }
    // A leading space would be taken for the space around '='.
    if (!value.empty() && value[0] == ' ')
        value.replace(0, 1, "\\s");
    return value;
}

std::optional<char> UnsafeExecCharacter(const std::string& program)
{
    for (char c : program) {
        // Where char is signed, the bytes of a non-ASCII letter are negative and would pass for
        // control characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return c;
        switch (c) {
        case '"': case '\'': case '`': case '$': case '\\': case '%': return c;
        default: break;
        }
    }
    return std::nullopt;
}

bool DesktopExecValue(const std::string& program, std::string* value)
{
    if (program.empty() || program[0] != '/' || !IsUtf8(program) || UnsafeExecCharacter(program))
        return false;
    // Quoted whole, so spaces and the shell's other characters (';', '&', '(', '*'...) are
    // plain; nothing inside needs a backslash, so runners that undo no escapes, or one
    // level too many, read the same path.
    *value = "\"" + program + "\"";
    return true;
}

bool DesktopEntryText(const DesktopEntryFields& fields, const std::string& program, std::string* text)
{
    // The program is checked before anything is assembled, so on failure *text keeps what it held.
    std::string exec;
    if (!DesktopExecValue(program, &exec))
        return false;
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Version=1.1\n"
                        "Name=" + DesktopStringValue(fields.name) + "\n";
    if (!fields.comment.empty())
        entry += "Comment=" + DesktopStringValue(fields.comment) + "\n";
    entry += "Exec=" + exec + "\n";
    if (!fields.icon.empty())
        entry += "Icon=" + DesktopStringValue(fields.icon) + "\n";
    entry += "Terminal=false\n";
    *text = entry;
    return true;
}

bool DesktopEntryValue(const std::string& text, const std::string& key, std::string* value)
{
    bool inEntryGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline still counts; start then lands past the end and the loop
        // stops.
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntryGroup || equals == std::string::npos)
            continue;
        // Spaces before '=' are not part of the key. "Exec = x" has '=' at 5 and keyEnd 4, so it
        // matches "Exec"; "Name[de]=x" gives 8 and does not match "Name".
        std::size_t keyEnd = equals;
        while (keyEnd > 0 && line[keyEnd - 1] == ' ')
            --keyEnd;
        if (line.compare(0, keyEnd, key) != 0 || keyEnd != key.size())
            continue;
        std::size_t valueStart = equals + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;
        *value = line.substr(valueStart);
        return true;
    }
    return false;
}

std::string AutostartFolder()
{
    const std::string config = XdgFolder("XDG_CONFIG_HOME", "/.config");
    return config.empty() ? std::string() : config + "/autostart";
}

std::string RunningExecutable()
{
    char buffer[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(length));
    // Replaced while running (an upgrade): the new file at the old name is the one to start.
    const std::string deleted = " (deleted)";
    // The suffix is cut only when no file has the full name, so a program really called "x
    // (deleted)" keeps its name.
    struct stat info {};
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0 &&
        ::stat(path.c_str(), &info) != 0)
        path.resize(path.size() - deleted.size());
    return path[0] == '/' ? path : std::string();
}

} // namespace desktop_entry
