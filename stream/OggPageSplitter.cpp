/*
 * Cuts a byte stream that arrives in arbitrary pieces into whole Ogg pages, skipping whatever is
 * not a valid page. After each Append the caller can repeat Next until it returns false; m_start
 * marks how far the buffer has been used.
 */
#include "stream/OggPageSplitter.h"

#include <cstring>

void OggPageSplitter::Append(const std::uint8_t* data, std::size_t size)
{
    // Used bytes are erased only once they make up half the buffer, so an erase never moves more
    // bytes than it frees.
    if (m_start > 0 && m_start * 2 >= m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
}

bool OggPageSplitter::Next(OggPage* page)
{
    while (m_start < m_buffer.size()) {
        const std::uint8_t* data = m_buffer.data() + m_start;
        const std::size_t size = m_buffer.size() - m_start;
        bool invalid = false;
        const std::size_t length = OggPage::MeasureAt(data, size, &invalid);
        if (length > 0) {
            *page = OggPage(std::vector<std::uint8_t>(data, data + length));
            m_start += length;
            return true;
        }
        // The page is incomplete: m_start stays, and the next call measures it again with more
        // data.
        if (!invalid)
            return false;
        // Look for the next capture pattern after this byte.
        const void* next = size > 1 ? std::memchr(data + 1, 'O', size - 1) : nullptr;
        m_start = next ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - m_buffer.data())
                       : m_buffer.size();
    }
    return false;
}
