/*
 * Reads, checks and edits Ogg pages directly in their bytes. MeasureAt finds out whether a whole,
 * intact page starts at a place in a buffer; the accessors then read fixed offsets without
 * checking, so they need at least a full header. Edits leave the stored checksum stale until
 * UpdateChecksum, except in Closing, which returns a finished page.
 */
#include "stream/OggPage.h"

#include <array>
#include <cstring>

namespace {

// Table for a CRC taken highest bit first: entry i is byte i after eight shift steps, so entry 1
// is the polynomial itself, 0x04C11DB7.
std::array<std::uint32_t, 256> MakeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

// Takes the highest byte first, from the end: 0x80 0xBB gives 0xBB80.
std::uint64_t ReadLittle(const std::uint8_t* p, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

void WriteLittle(std::uint8_t* p, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        p[i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

std::uint32_t OggPage::Checksum(const std::uint8_t* data, std::size_t size)
{
    static const std::array<std::uint32_t, 256> table = MakeTable();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The checksum field itself counts as zero.
        const std::uint8_t byte = (i >= 22 && i < 26) ? 0 : data[i];
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

std::size_t OggPage::MeasureAt(const std::uint8_t* data, std::size_t size, bool* invalid)
{
    *invalid = false;
    // Compares only the bytes that are there: "Og" at the end of the data may still become a page,
    // while "Ox" is invalid at once.
    const std::size_t prefix = size < 4 ? size : 4;
    if (std::memcmp(data, "OggS", prefix) != 0 || (size > 4 && data[4] != 0)) {
        *invalid = true;
        return 0;
    }
    if (size < kHeaderSize)
        return 0;
    const std::size_t segments = data[26];
    if (size < kHeaderSize + segments)
        return 0;
    // Header, lacing table and the sum of the lacings: two segments of 255 and 10 give 27 + 2 +
    // 265 = 294 bytes.
    std::size_t length = kHeaderSize + segments;
    for (std::size_t i = 0; i < segments; ++i)
        length += data[kHeaderSize + i];
    if (size < length)
        return 0;
    // Checked last, since the checksum covers the whole page.
    if (Checksum(data, length) != static_cast<std::uint32_t>(ReadLittle(data + 22, 4))) {
        *invalid = true;
        return 0;
    }
    return length;
}

std::int64_t OggPage::Granule() const
{
    return static_cast<std::int64_t>(ReadLittle(m_bytes.data() + 6, 8));
}

std::uint32_t OggPage::Serial() const
{
    return static_cast<std::uint32_t>(ReadLittle(m_bytes.data() + 14, 4));
}

std::uint32_t OggPage::Sequence() const
{
    return static_cast<std::uint32_t>(ReadLittle(m_bytes.data() + 18, 4));
}

void OggPage::SetGranule(std::int64_t granule)
{
    WriteLittle(m_bytes.data() + 6, static_cast<std::uint64_t>(granule), 8);
}

void OggPage::SetSerial(std::uint32_t serial)
{
    WriteLittle(m_bytes.data() + 14, serial, 4);
}

void OggPage::SetSequence(std::uint32_t sequence)
{
    WriteLittle(m_bytes.data() + 18, sequence, 4);
}

void OggPage::UpdateChecksum()
{
    WriteLittle(m_bytes.data() + 22, Checksum(m_bytes.data(), m_bytes.size()), 4);
}

void OggPage::DropContinuedPart()
{
    if (!IsContinued())
        return;
    const int segments = SegmentCount();
    int dropSegments = 0;
    std::size_t dropBytes = 0;
    // Lacings 255, 40, 100 drop two segments and 295 bytes and leave one segment. When all are
    // 255, the packet goes on past this page and no segment is left.
    while (dropSegments < segments) {
        const std::uint8_t lacing = Lacing(dropSegments++);
        dropBytes += lacing;
        if (lacing < 255)
            break;
    }
    // Built as a copy, because Body and the offsets below still rely on the old segment count in
    // m_bytes.
    std::vector<std::uint8_t> bytes(m_bytes.begin(), m_bytes.begin() + kHeaderSize);
    bytes[26] = static_cast<std::uint8_t>(segments - dropSegments);
    bytes.insert(bytes.end(), m_bytes.begin() + kHeaderSize + dropSegments, m_bytes.begin() + kHeaderSize + segments);
    const std::uint8_t* end = m_bytes.data() + m_bytes.size();
    bytes.insert(bytes.end(), Body() + dropBytes, end);
    m_bytes.swap(bytes);
    SetFlags(Flags() & ~kContinued);
}

bool OggPage::CloseOpenPacket()
{
    // The segment count is a single byte, so 255 is the most a page can have.
    if (SegmentCount() >= 255)
        return false;
    // A lacing of 0 ends the open packet without adding data, so the body stays as it is; the
    // continued flag ties this segment to the earlier page's packet.
    m_bytes.insert(m_bytes.begin() + kHeaderSize, 0);
    m_bytes[26] = static_cast<std::uint8_t>(m_bytes[26] + 1);
    SetFlags(Flags() | kContinued);
    return true;
}

OggPage OggPage::Closing(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, bool closePacket,
                         bool endOfStream)
{
    std::vector<std::uint8_t> bytes(kHeaderSize, 0);
    std::memcpy(bytes.data(), "OggS", 4);
    if (closePacket) {
        bytes[26] = 1; // one empty segment
        bytes.push_back(0);
    }
    OggPage page(std::move(bytes));
    page.SetFlags(static_cast<std::uint8_t>((closePacket ? kContinued : 0) | (endOfStream ? kLast : 0)));
    page.SetSerial(serial);
    page.SetSequence(sequence);
    // A granule of -1 says that no packet ends on this page.
    page.SetGranule(closePacket ? granule : -1);
    page.UpdateChecksum();
    return page;
}
