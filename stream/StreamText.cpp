/*
 * Takes text one UTF-8 sequence at a time: Sequence decodes and checks it, IsControl judges the
 * code point, and CleanStreamText copies what passes byte for byte. The limit counts characters,
 * not bytes, so the result may be longer than maxCharacters in bytes. No state is kept between
 * calls.
 */
#include "stream/StreamText.h"

#include <cstdint>

namespace {

// The length of the UTF-8 sequence at text[i] and its code point; 0 when it
// is not a well-formed one.
std::size_t Sequence(const std::string& text, std::size_t i, std::uint32_t* codePoint)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t lead = byte(i);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t smallest = 0;
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is malformed; checked before the loop reads its
    // further bytes.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms fail here: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    // Surrogates fail too.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *codePoint = value;
    return length;
}

bool IsControl(std::uint32_t codePoint)
{
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

} // namespace

std::string CleanStreamText(const std::string& text, std::size_t maxCharacters)
{
    std::string clean;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && characters < maxCharacters;) {
        std::uint32_t codePoint = 0;
        const std::size_t length = Sequence(text, i, &codePoint);
        if (length == 0) {
            // One byte only, so a good character after a broken lead survives: C3 followed by "A"
            // keeps the "A".
            ++i;
            continue;
        }
        if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r') {
            // Leading breaks vanish and a run makes one space: "a\r\n\tb" becomes "a b".
            if (!clean.empty() && clean.back() != ' ') {
                clean += ' ';
                ++characters;
            }
        } else if (!IsControl(codePoint)) {
            clean.append(text, i, length);
            ++characters;
        }
        i += length;
    }
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean;
}
