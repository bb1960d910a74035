/*
 * Keeps each segment as one byte vector in a map, with the header pages joined first and
 * renumbered audio pages appended after them. Write and Read find the vector by id alone, and
 * m_lock covers each use of the map.
 */
#include "stream/SegmentMemory.h"

bool SegmentMemory::Create(std::uint64_t segment, const std::string&, const std::vector<OggPage>& headers)
{
    std::vector<std::uint8_t> bytes;
    for (const OggPage& page : headers)
        bytes.insert(bytes.end(), page.Bytes().begin(), page.Bytes().end());
    std::lock_guard<std::mutex> guard(m_lock);
    m_segments[segment] = std::move(bytes);
    return true;
}

bool SegmentMemory::Write(std::uint64_t segment, const OggPage& page, std::uint32_t sequence)
{
    // Works on a copy since the caller's page is const. An Ogg checksum covers the sequence
    // number, so it must be updated after the number is set.
    OggPage numbered = page;
    numbered.SetSequence(sequence);
    numbered.UpdateChecksum();
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_segments.find(segment);
    if (found == m_segments.end())
        return false;
    found->second.insert(found->second.end(), numbered.Bytes().begin(), numbered.Bytes().end());
    return true;
}

void SegmentMemory::Remove(std::uint64_t segment, const std::string&)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_segments.erase(segment);
}

SegmentStorage::Reading SegmentMemory::Read(const std::string&, std::uint64_t segment,
                                            std::vector<std::uint8_t>* bytes) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_segments.find(segment);
    // An unknown id leaves *bytes as it was and still gives Ours.
    if (found != m_segments.end())
        *bytes = found->second;
    return Reading::Ours;
}
