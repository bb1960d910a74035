/*
 * Turns INI bytes in Qt's settings style into a map from "section/name" keys to values, and back.
 * Reading goes line by line: a heading sets the current section, and each later key is unescaped,
 * joined to it and normalised before its value is decoded. Writing groups the keys by their first
 * part and escapes what the reader would otherwise take as syntax. Lists and typed values are only
 * marked as no text, and the writer skips them, so reading and writing back drops them, as it does
 * comments.
 */
#include "platform/detail/IniText.h"

#include "platform/CString.h"

namespace platform::detail {

namespace {

std::u16string FromUtf8Bytes(const std::string& bytes)
{
    return FromUtf8(bytes).str();
}

std::string ToUtf8Bytes(const std::u16string& text)
{
    return ToUtf8(CString(text));
}

// Gives -1 for anything but a hex digit, which callers use to reject an escape or to find its end.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Taking off "\r" as well lets lines that end in CR LF read like those that end in LF.
std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The name that stands for the top level, in any case.
bool IsGeneral(const std::u16string& section)
{
    // Only ASCII letters are folded, as ParseIni does with headings, so both agree on which names
    // mean the top level.
    static const std::u16string kGeneral = u"general";
    if (section.size() != kGeneral.size())
        return false;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char16_t c = section[i];
        if ((c >= u'A' && c <= u'Z' ? c - u'A' + u'a' : c) != kGeneral[i])
            return false;
    }
    return true;
}

// "%XX" and "%UXXXX" escapes and "\" for "/", the rest as UTF-8.
std::u16string UnescapedKey(const std::string& key)
{
    std::u16string out;
    std::string run;
    // Plain bytes gather in run so that a multi-byte UTF-8 character is decoded whole. An escape
    // must flush them before adding its own character, or the order would change.
    auto flush = [&] {
        out += FromUtf8Bytes(run);
        run.clear();
    };
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '\\') {
            flush();
            out += u'/';
            continue;
        }
        if (c == '%') {
            // "%41" gives "A" and "%U0142" gives U+0142. Only a capital "U" starts the long form.
            const bool wide = i + 1 < key.size() && key[i + 1] == 'U';
            const std::size_t digits = wide ? 4 : 2;
            const std::size_t start = i + (wide ? 2 : 1);
            unsigned value = 0;
            // A "%" without enough hex digits after it fails this check and stays in the key as a
            // plain character.
            bool ok = start + digits <= key.size();
            for (std::size_t k = 0; ok && k < digits; ++k) {
                const int d = HexDigit(key[start + k]);
                ok = d >= 0;
                value = value * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
            }
            if (ok) {
                flush();
                out += static_cast<char16_t>(value);
                // Stops on the last digit, since the loop's own step moves past it.
                i = start + digits - 1;
                continue;
            }
        }
        run += c;
    }
    flush();
    return out;
}

// The reverse of UnescapedKey: a blank becomes "%20" and U+0142 becomes "%U0142". A surrogate pair
// is written as two "%U" escapes, which are read back as the same two units. Escaping "=" and "]"
// also keeps ParseIni from ending a key or a heading too early.
std::string EscapedKey(const std::u16string& key)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char16_t c : key) {
        if (c == u'/') {
            out += '\\';
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                   || c == u'-' || c == u'.') {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += digits[(c >> shift) & 15];
        }
    }
    return out;
}

// A value: quoted and unquoted runs, backslash escapes, "," between the items
// of a list and ";" starting a comment outside quotes.
IniValue ParseValue(const std::string& raw)
{
    IniValue value;
    std::u16string current;
    std::string run;      // UTF-8 bytes not yet decoded
    std::size_t keep = 0; // length of current that trailing blanks may not eat
    bool quoted = false;
    bool list = false;
    auto flush = [&] {
        current += FromUtf8Bytes(run);
        run.clear();
    };
    // Trailing blanks go only as far back as keep, so those from quotes or escapes stay: a quoted
    // "a " followed by two blanks has keep at 2 and still ends as "a" and one blank.
    auto endItem = [&] {
        flush();
        while (current.size() > keep && (current.back() == u' ' || current.back() == u'\t'))
            current.pop_back();
    };
    std::size_t i = raw.find_first_not_of(" \t");
    if (i == std::string::npos)
        i = raw.size();
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            flush();
            quoted = !quoted;
            // Set at the opening quote too, so blanks between an unquoted run and a quoted one
            // also stay.
            keep = current.size();
        } else if (c == '\\' && i + 1 < raw.size()) {
            // What came before must be decoded first, so that the escaped character lands after
            // it.
            flush();
            const char e = raw[++i];
            switch (e) {
            case 'a': current += u'\a'; break;
            case 'b': current += u'\b'; break;
            case 'f': current += u'\f'; break;
            case 'n': current += u'\n'; break;
            case 'r': current += u'\r'; break;
            case 't': current += u'\t'; break;
            case 'v': current += u'\v'; break;
            case 'x': {
                // Takes as many hex digits as follow and keeps the low 16 bits: "\x12345" gives
                // 0x2345. FormatText has to allow for this greed when a hex digit comes next.
                unsigned code = 0;
                while (i + 1 < raw.size() && HexDigit(raw[i + 1]) >= 0)
                    code = (code * 16 + static_cast<unsigned>(HexDigit(raw[++i]))) & 0xFFFF;
                current += static_cast<char16_t>(code);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Octal, also of open length: "\101" goes 1, 8, 65 and gives "A".
                    unsigned code = static_cast<unsigned>(e - '0');
                    while (i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7')
                        code = (code * 8 + static_cast<unsigned>(raw[++i] - '0')) & 0xFFFF;
                    current += static_cast<char16_t>(code);
                } else {
                    // Other escaped characters stand for themselves, such as a quote or a
                    // backslash. The byte goes to run because it may begin a UTF-8 character whose
                    // other bytes follow.
                    run += e;
                }
            }
            // The escaped character may still wait in run, so its decoded length counts as well.
            keep = current.size() + FromUtf8Bytes(run).size();
        } else if (!quoted && c == ',') {
            // One comma outside quotes makes the whole value a list; the items' texts are not
            // kept.
            list = true;
            endItem();
            current.clear();
            keep = 0;
            const auto next = raw.find_first_not_of(" \t", i + 1);
            // One short of the next item's first non-blank byte, because the loop steps on.
            i = (next == std::string::npos ? raw.size() : next) - 1;
        } else if (!quoted && c == ';') {
            break;
        } else {
            run += c;
        }
    }
    endItem();
    if (list) {
        value.isText = false;
        return value;
    }
    // "@@" stands for one "@"; "@Type(...)" is a typed value, no text.
    if (!current.empty() && current[0] == u'@') {
        if (current.size() > 1 && current[1] == u'@') {
            current.erase(0, 1);
        } else if (current.back() == u')') {
            // Text such as "@home", or with a prefix not listed here, stays plain text.
            static const char16_t* const kTyped[] = {u"@ByteArray(", u"@String(", u"@Variant(", u"@DateTime(",
                                                     u"@Rect(",      u"@Size(",   u"@Point(",   u"@Invalid("};
            for (const char16_t* prefix : kTyped) {
                if (current.rfind(prefix, 0) == 0) {
                    value.isText = false;
                    return value;
                }
            }
        }
    }
    value.text = std::move(current);
    return value;
}

// Always quoted, so that blanks, "," and ";" stay part of the text.
std::string FormatText(const std::u16string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    // ParseValue looks for "@" after removing the quotes, so quoting alone does not protect it.
    // "@Size(1 2)" is written with "@@" in front and read back with one.
    if (!text.empty() && text[0] == u'@')
        out += '@';
    bool escapeHexDigit = false; // a hex digit right after "\x..." would be read as part of it
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool isHex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00
            && text[i + 1] <= 0xDFFF;
        // Half of a surrogate pair has no UTF-8 form, so it is written as a "\x" escape; a full
        // pair is encoded together as one character.
        const bool lone = !pair && c >= 0xD800 && c <= 0xDFFF;
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += static_cast<char>(c);
            escapeHexDigit = false;
        } else if (c == u'\n') {
            out += "\\n";
            escapeHexDigit = false;
        } else if (c == u'\t') {
            out += "\\t";
            escapeHexDigit = false;
        } else if (c == u'\r') {
            out += "\\r";
            escapeHexDigit = false;
        } else if (c < 0x20 || c == 0x7F || lone || (escapeHexDigit && isHex)) {
            out += "\\x";
            bool started = false;
            for (int shift = 12; shift >= 0; shift -= 4) {
                const int d = (c >> shift) & 15;
                // Leading zeros are left out, but the last digit is written even when zero: 0x001F
                // gives "\x1f" and NUL gives "\x0".
                if (d != 0 || started || shift == 0) {
                    out += digits[d];
                    started = true;
                }
            }
            // Stays set through a run of hex digits: U+0001 followed by "b2g" is written
            // "\x1\x62\x32g", and the "g" ends the run.
            escapeHexDigit = true;
        } else if (pair) {
            out += ToUtf8Bytes(text.substr(i, 2));
            ++i;
            escapeHexDigit = false;
        } else {
            out += ToUtf8Bytes(std::u16string(1, c));
            escapeHexDigit = false;
        }
    }
    return out + "\"";
}

} // namespace

// Makes different spellings of a path one key: "\a//b/" becomes "a/b". Repeated separators are
// skipped while copying, so at most one is left at the end to remove.
std::u16string NormalizedKey(const std::u16string& key)
{
    std::u16string out;
    for (char16_t c : key) {
        if (c == u'\\')
            c = u'/';
        if (c == u'/' && (out.empty() || out.back() == u'/'))
            continue;
        out += c;
    }
    if (!out.empty() && out.back() == u'/')
        out.pop_back();
    return out;
}

IniValues ParseIni(const std::string& bytes)
{
    IniValues values;
    std::u16string section; // with its trailing "/", empty at the top level
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        const std::string line = Trimmed(bytes.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            // A heading without "]" takes its name from the rest of the line.
            const auto close = line.find(']');
            const std::string name = line.substr(1, (close == std::string::npos ? line.size() : close) - 1);
            std::string lower;
            for (char c : name)
                lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // The name is compared before unescaping, because the "%" in "%General" is a mark and
            // not an escape. That heading puts keys under "General/", while a plain "[General]"
            // goes back to the top level.
            if (lower == "general")
                section.clear();
            else if (lower == "%general")
                section = FromUtf8Bytes(name.substr(1)) + u'/';
            else
                section = NormalizedKey(UnescapedKey(name)) + u'/';
            // A name that normalises to nothing, as in "[]", leaves just the slash and means the
            // top level.
            if (section == u"/")
                section.clear();
            continue;
        }
        // The first "=" ends the key, so the value may hold more of them; a line without one is
        // skipped.
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        const std::u16string key = NormalizedKey(section + UnescapedKey(Trimmed(line.substr(0, equals))));
        if (key.empty())
            continue;
        // When a key comes twice, the later line wins.
        values[key] = ParseValue(line.substr(equals + 1));
    }
    return values;
}

std::string FormatIni(const IniValues& values)
{
    // Grouped by the first part of the key, as Qt writes its sections.
    std::map<std::u16string, std::string> sections;
    for (const auto& [key, value] : values) {
        if (!value.isText)
            continue;
        // Only the first slash splits: "a/b/c" goes under "[a]" as "b\c", which reads back as the
        // same key.
        const auto slash = key.find(u'/');
        const std::u16string section = slash == std::u16string::npos ? std::u16string() : key.substr(0, slash);
        const std::u16string name = slash == std::u16string::npos ? key : key.substr(slash + 1);
        sections[section] += EscapedKey(name) + "=" + FormatText(value.text) + "\n";
    }
    std::string out;
    // The empty name sorts first, so top-level keys come before the named sections.
    for (const auto& [section, lines] : sections) {
        if (!out.empty())
            out += "\n";
        if (section.empty())
            out += "[General]\n";
        else if (IsGeneral(section))
            out += "[%" + EscapedKey(section) + "]\n"; // "[general]" in any case would read as the top level
        else
            out += "[" + EscapedKey(section) + "]\n";
        out += lines;
    }
    return out;
}

} // namespace platform::detail
