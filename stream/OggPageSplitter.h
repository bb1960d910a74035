#pragma once
#include "stream/OggPage.h"

#include <cstdint>
#include <vector>

// Cuts a byte stream into whole, checked Ogg pages. Bytes that belong to no
// page (a cut-off start, damage) are skipped up to the next page.
class OggPageSplitter {
public:
    void Append(const std::uint8_t* data, std::size_t size);
    // The next whole page, if one is complete.
    bool Next(OggPage* page);
    void Clear() { m_buffer.clear(); m_start = 0; }
    std::size_t Pending() const { return m_buffer.size() - m_start; }

private:
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0;
};
