// Any bytes as the settings file: they read without fault, and what is read
// is written back so that it reads the same again.
#include "FuzzCheck.h"
#include "platform/detail/IniText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using platform::detail::FormatIni;
using platform::detail::IniValues;
using platform::detail::ParseIni;

namespace {

// The text values alone: only those are written back.
IniValues TextValues(const IniValues& values)
{
    IniValues texts;
    for (const auto& [key, value] : values)
        if (value.isText)
            texts[key] = value;
    return texts;
}

bool SameTexts(const IniValues& a, const IniValues& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !j->second.isText || i->second.text != j->second.text)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const IniValues read = TextValues(ParseIni(std::string(reinterpret_cast<const char*>(data), size)));
    const std::string written = FormatIni(read);
    const IniValues readAgain = ParseIni(written);
    Require(SameTexts(read, readAgain));
    Require(FormatIni(readAgain) == written);
    return 0;
}
