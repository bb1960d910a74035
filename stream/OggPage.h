#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One whole Ogg page, kept as its bytes. Setters change the bytes in place;
// call UpdateChecksum after the last change.
class OggPage {
public:
    static constexpr std::size_t kHeaderSize = 27;
    static constexpr std::uint8_t kContinued = 0x01;
    static constexpr std::uint8_t kFirst = 0x02;
    static constexpr std::uint8_t kLast = 0x04;

    OggPage() = default;
    explicit OggPage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    // Length of the page that starts at data, or 0 while it is incomplete or
    // is not a page (no capture pattern, wrong version, wrong checksum): the
    // second case is told apart by Invalid.
    static std::size_t MeasureAt(const std::uint8_t* data, std::size_t size, bool* invalid);
    static std::uint32_t Checksum(const std::uint8_t* data, std::size_t size);

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Size() const { return m_bytes.size(); }

    std::uint8_t Flags() const { return m_bytes[5]; }
    bool IsFirst() const { return Flags() & kFirst; }
    bool IsLast() const { return Flags() & kLast; }
    bool IsContinued() const { return Flags() & kContinued; }
    std::int64_t Granule() const;
    std::uint32_t Serial() const;
    std::uint32_t Sequence() const;
    int SegmentCount() const { return m_bytes[26]; }
    std::uint8_t Lacing(int index) const { return m_bytes[kHeaderSize + index]; }
    const std::uint8_t* Body() const { return m_bytes.data() + kHeaderSize + SegmentCount(); }
    std::size_t BodySize() const { return m_bytes.size() - kHeaderSize - SegmentCount(); }
    // Whether the page's last packet goes on into the next page.
    bool EndsInsidePacket() const { return SegmentCount() > 0 && Lacing(SegmentCount() - 1) == 255; }

    void SetFlags(std::uint8_t flags) { m_bytes[5] = flags; }
    void SetGranule(std::int64_t granule);
    void SetSerial(std::uint32_t serial);
    void SetSequence(std::uint32_t sequence);
    // Drops the leading part of a packet begun on an earlier page.
    void DropContinuedPart();
    void UpdateChecksum();

    // Puts an empty segment first, closing a packet that an earlier page left
    // open; false when the page has no room for one more segment.
    bool CloseOpenPacket();
    // A page with no packet of its own: it closes a packet left open, or ends
    // the logical stream, or both.
    static OggPage Closing(std::uint32_t serial, std::uint32_t sequence, std::int64_t granule, bool closePacket,
                           bool endOfStream);

private:
    std::vector<std::uint8_t> m_bytes;
};
