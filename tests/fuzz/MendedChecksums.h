#pragma once
// Mutated pages almost never keep a right checksum, so a fuzzer would stop at
// the check and never reach what reads a page's contents. Targets behind the
// check take their input with every page's checksum made right (the splitter's
// own target takes the bytes as they are).
#include "stream/OggPage.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<std::uint8_t> WithMendedChecksums(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    std::size_t at = 0;
    while (at + OggPage::kHeaderSize <= size) {
        const std::uint8_t* page = bytes.data() + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0) {
            ++at;
            continue;
        }
        std::size_t length = OggPage::kHeaderSize + page[26];
        for (std::size_t i = 0; i < page[26] && OggPage::kHeaderSize + i < size - at; ++i)
            length += page[OggPage::kHeaderSize + i];
        if (length > size - at) {
            ++at;
            continue;
        }
        const std::uint32_t checksum = OggPage::Checksum(page, length);
        for (int i = 0; i < 4; ++i)
            bytes[at + 22 + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
        at += length;
    }
    return bytes;
}
