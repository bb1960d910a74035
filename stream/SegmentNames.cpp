/*
 * Builds the fixed-form names of channels and segment files, and checks names against those same
 * forms. Both kinds carry one 64-bit value as sixteen lower-case hex digits, written by Hex and
 * checked by IsHex.
 */
#include "stream/SegmentNames.h"

#include <cstdio>

namespace {

constexpr const char* kChannelPrefix = "channel-";
constexpr const char* kSegmentSuffix = ".ogg";
constexpr std::size_t kHexDigits = 16;

bool IsHex(const std::string& text, std::size_t from, std::size_t count)
{
    // Must come first, as the loop indexes without further bounds checks.
    if (text.size() < from + count)
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')))
            return false;
    return true;
}

std::string Hex(std::uint64_t value)
{
    // Sixteen digits and the terminating null. Zero padding gives names of equal length, so they
    // sort as their numbers do: 255 becomes 00000000000000ff.
    char text[kHexDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

namespace SegmentNames {

std::string Channel(const std::string& url)
{
    // FNV-1a: the names need only tell the channels apart.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return kChannelPrefix + Hex(hash);
}

bool IsChannel(const std::string& name)
{
    const std::string prefix = kChannelPrefix;
    return name.size() == prefix.size() + kHexDigits && name.compare(0, prefix.size(), prefix) == 0 &&
           IsHex(name, prefix.size(), kHexDigits);
}

std::string File(std::uint64_t segment)
{
    return Hex(segment) + kSegmentSuffix;
}

bool ParseFile(const std::string& name, std::uint64_t* segment)
{
    // The 4 is the length of the suffix, so a name has exactly 20 characters. Sixteen hex digits
    // fit 64 bits, so stoull cannot throw here.
    if (name.size() != kHexDigits + 4 || !IsHex(name, 0, kHexDigits) ||
        name.compare(kHexDigits, 4, kSegmentSuffix) != 0)
        return false;
    *segment = std::stoull(name.substr(0, kHexDigits), nullptr, 16);
    // Zero is refused because the store uses it for "no segment".
    return *segment != 0;
}

} // namespace SegmentNames
