/*
 * Keeps the index of segments, ordered by id, and a running byte total, while a SegmentStorage
 * holds the bytes themselves. A segment is made by Begin, grows through Append and is finished by
 * End, and each of them may drop older segments to get back under the cap. The storage reports
 * later outcomes through Closed, NotMade and NotWritten, which take m_lock themselves. Segments of
 * earlier runs enter the index unread, and Read settles whether they play.
 */
#include "stream/SegmentStore.h"

#include "stream/OggHeaderPackets.h"
#include "stream/SegmentFiles.h"
#include "stream/SegmentMemory.h"
#include "stream/SegmentNames.h"

#include <algorithm>
#include <chrono>

namespace {

// Uses the system clock, not a steady one, because ids are compared with those of earlier runs.
std::uint64_t MicrosecondsNow()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// The whole pages from the start of a segment's bytes that make a playable
// segment: one chain's complete header pages, then its audio pages, up to the
// first damage.
std::vector<OggPage> PlayablePages(const std::vector<std::uint8_t>& bytes)
{
    std::vector<OggPage> pages;
    OggHeaderPackets headers;
    bool headersComplete = false;
    std::size_t audioPages = 0;
    std::size_t at = 0;
    while (at < bytes.size()) {
        bool invalid = false;
        const std::size_t length = OggPage::MeasureAt(bytes.data() + at, bytes.size() - at, &invalid);
        if (length == 0)
            break;
        OggPage page(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                               bytes.begin() + static_cast<std::ptrdiff_t>(at + length)));
        at += length;
        // The first page must open a logical stream; each later one must not, and must carry the
        // same serial. A second chain therefore ends the segment.
        if (pages.empty() ? !page.IsFirst() : (page.IsFirst() || page.Serial() != pages.front().Serial()))
            break;
        if (!headersComplete) {
            // The page that completes the headers is not counted as audio; counting starts with
            // the next one.
            headersComplete = headers.Add(page);
        } else {
            ++audioPages;
        }
        pages.push_back(std::move(page));
    }
    // Headers alone do not play: three header pages with nothing after them give an empty result.
    if (!headersComplete || audioPages == 0)
        pages.clear();
    return pages;
}

} // namespace

std::string SegmentStore::SegmentFileName(std::uint64_t segment)
{
    return SegmentNames::File(segment);
}

bool SegmentStore::ParseSegmentFileName(const std::string& name, std::uint64_t* segment)
{
    return SegmentNames::ParseFile(name, segment);
}

bool SegmentStore::IsChannelName(const std::string& name)
{
    return SegmentNames::IsChannel(name);
}

std::string SegmentStore::ChannelName(const std::string& url)
{
    return SegmentNames::Channel(url);
}

SegmentStore::SegmentStore(const Limits& limits, std::unique_ptr<SegmentStorage> storage)
    : m_limits(limits), m_storage(std::move(storage))
{
}

std::shared_ptr<SegmentStore> SegmentStore::Open(const std::string& path, const Limits& limits)
{
    if (limits.segmentBytes == 0)
        return nullptr;
    std::unique_ptr<SegmentFiles> files = SegmentFiles::Open(path, limits.segmentBytes, limits.maxPendingBytes);
    if (!files)
        return nullptr;
    return Over(std::move(files), limits);
}

std::shared_ptr<SegmentStore> SegmentStore::InMemory(const Limits& limits)
{
    if (limits.segmentBytes == 0)
        return nullptr;
    return Over(std::make_unique<SegmentMemory>(), limits);
}

std::shared_ptr<SegmentStore> SegmentStore::Over(std::unique_ptr<SegmentStorage> storage, const Limits& limits)
{
    // The constructor is private, so make_shared cannot be used. TakeEarlier must run before
    // Start, since the storage expects removals of earlier segments to be asked for first.
    std::shared_ptr<SegmentStore> store(new SegmentStore(limits, std::move(storage)));
    store->TakeEarlier();
    store->m_storage->Start(store.get());
    return store;
}

// Members are destroyed in reverse order, which would end m_lock and m_records before m_storage.
// Resetting the storage first keeps them alive for its last callbacks.
SegmentStore::~SegmentStore()
{
    // Its writer may still tell the store of what it does.
    m_storage.reset();
}

// What earlier runs left, as far as the cap keeps it.
void SegmentStore::TakeEarlier()
{
    SegmentStorage::Earlier earlier = m_storage->Scan();
    std::lock_guard<std::mutex> guard(m_lock);
    m_channels = std::move(earlier.channels);
    for (auto& [segment, found] : earlier.segments) {
        Record record;
        record.channel = std::move(found.channel);
        record.bytes = found.bytes;
        // Assumed, while checked stays false, so CheckAudio reads the segment before relying on
        // it.
        record.audio = true; // until read
        record.closed = true;
        m_totalBytes += record.bytes;
        m_records.emplace(segment, std::move(record));
        // Keeps new ids above every earlier one, even if the clock has since been set back.
        m_lastId = std::max(m_lastId, segment);
    }
    TrimLocked();
}

bool SegmentStore::OpenChannel(const std::string& channel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_channels.count(channel))
        return true;
    // Only well-formed channel names reach the storage. A refusal is not remembered, so a later
    // call asks again.
    if (!IsChannelName(channel) || !m_storage->OpenChannel(channel))
        return false;
    m_channels.insert(channel);
    return true;
}

std::uint64_t SegmentStore::Begin(const std::string& channel, const std::vector<OggPage>& headers)
{
    std::size_t size = 0;
    for (const OggPage& page : headers)
        size += page.Size();
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_channels.count(channel) || headers.empty())
        return 0;
    // Ids grow with time, and always grow, whatever the clock does.
    const std::uint64_t segment = std::max(m_lastId + 1, MicrosecondsNow());
    // On failure nothing has been recorded yet, and m_lastId stays as it was.
    if (!m_storage->Create(segment, channel, headers))
        return 0;
    m_lastId = segment;
    Record record;
    record.channel = channel;
    record.bytes = size;
    // Set before TrimLocked runs, which would otherwise be free to drop the segment just made.
    record.writing = true;
    record.checked = true;
    // Audio is numbered on from the headers: after three header pages the first audio page gets 3.
    record.nextSequence = static_cast<std::uint32_t>(headers.size());
    m_records.emplace(segment, record);
    m_totalBytes += size;
    TrimLocked();
    return segment;
}

bool SegmentStore::Append(std::uint64_t segment, const OggPage& page)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end() || !found->second.writing)
        return false;
    Record& record = found->second;
    // EndLocked may erase the record, so the reference must not be used after that call.
    if (!m_storage->Write(segment, page, record.nextSequence)) {
        // The storage is behind: this segment ends here.
        EndLocked(segment, record);
        return false;
    }
    ++record.nextSequence;
    record.bytes += page.Size();
    record.audio = true;
    m_totalBytes += page.Size();
    // The segment being written is spared here, so the total can stay above the cap when nothing
    // else is left to drop.
    TrimLocked();
    return true;
}

void SegmentStore::End(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end() || !found->second.writing)
        return;
    EndLocked(segment, found->second);
    // The segment has just become one that may be dropped, so a total still above the cap can come
    // down now.
    TrimLocked();
}

// The caller holds m_lock. When Close gives false, the closed flag is set later by Closed. A
// segment without audio is dropped here, which leaves the caller's record reference dangling.
void SegmentStore::EndLocked(std::uint64_t segment, Record& record)
{
    record.writing = false;
    record.closed = m_storage->Close(segment);
    // A segment that never got audio is of no use.
    if (!record.audio)
        DropLocked(segment);
}

// The caller holds m_lock. The byte count and the channel are taken from the record, so it is
// erased last.
void SegmentStore::DropLocked(std::uint64_t segment)
{
    const auto found = m_records.find(segment);
    if (found == m_records.end())
        return;
    m_totalBytes -= found->second.bytes;
    m_storage->Remove(segment, found->second.channel);
    m_records.erase(found);
}

// The oldest segments of all channels go first; those still written stay.
void SegmentStore::TrimLocked()
{
    // With a cap of 100 and segments of 40, 50 (being written) and 30 bytes, the total is 120;
    // dropping the first leaves 80 and the loop stops.
    for (auto it = m_records.begin(); m_totalBytes > m_limits.maxBytes && it != m_records.end();) {
        if (it->second.writing) {
            ++it;
            continue;
        }
        const std::uint64_t segment = it->first;
        // Steps on before the drop, because erasing a map entry invalidates the iterators to it.
        ++it;
        DropLocked(segment);
    }
}

void SegmentStore::Closed(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found != m_records.end())
        found->second.closed = true;
}

// Begin has already handed out the id and counted the header bytes. Dropping the record takes them
// off the total, and later Append calls for the id return false.
void SegmentStore::NotMade(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end())
        return;
    found->second.writing = false;
    found->second.closed = true;
    DropLocked(segment);
}

// Unlike NotMade, this keeps the record, as the pages before the failed one may still play. The
// next Append finds writing false and is refused.
void SegmentStore::NotWritten(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found != m_records.end() && found->second.writing) {
        found->second.writing = false;
        found->second.closed = m_storage->Close(segment);
    }
}

std::uint64_t SegmentStore::NextSegment(const std::string& channel, std::uint64_t after) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Looks for ids strictly above the given one, which need not exist any more, so a walk goes on
    // after its current segment is dropped.
    for (auto it = m_records.upper_bound(after); it != m_records.end(); ++it)
        if (it->second.channel == channel)
            return it->first;
    return 0;
}

std::size_t SegmentStore::SegmentCount(const std::string& channel) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t count = 0;
    for (const auto& [segment, record] : m_records)
        count += record.channel == channel ? 1 : 0;
    return count;
}

// Also true for segments of earlier runs that nobody has read yet; CheckAudio gives the tested
// answer.
bool SegmentStore::HasAudio(const std::string& channel) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [segment, record] : m_records)
        if (record.channel == channel && record.audio)
            return true;
    return false;
}

bool SegmentStore::CheckAudio(const std::string& channel)
{
    // Walks by id instead of by iterator, because Read takes m_lock itself and may erase the
    // segment.
    for (std::uint64_t segment = NextSegment(channel, 0); segment != 0; segment = NextSegment(channel, segment)) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_records.find(segment);
            if (found != m_records.end() && found->second.audio && found->second.checked)
                return true;
        }
        std::vector<OggPage> pages;
        if (Read(segment, &pages))
            return true;
    }
    return false;
}

std::size_t SegmentStore::Bytes(const std::string& channel) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::size_t bytes = 0;
    for (const auto& [segment, record] : m_records)
        bytes += record.channel == channel ? record.bytes : 0;
    return bytes;
}

std::size_t SegmentStore::TotalBytes() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_totalBytes;
}

bool SegmentStore::Read(std::uint64_t segment, std::vector<OggPage>* pages)
{
    pages->clear();
    std::string channel;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_records.find(segment);
        if (found == m_records.end())
            return false;
        // Copied so that the storage can be read without m_lock, and a slow file does not hold up
        // other callers.
        channel = found->second.channel;
    }
    std::vector<std::uint8_t> bytes;
    const SegmentStorage::Reading reading = m_storage->Read(channel, segment, &bytes);
    *pages = PlayablePages(bytes);
    std::lock_guard<std::mutex> guard(m_lock);
    // Looked up again, since the segment may have been dropped during the read; its pages are then
    // discarded.
    const auto found = m_records.find(segment);
    if (found == m_records.end()) {
        pages->clear();
        return false;
    }
    if (!pages->empty())
        found->second.checked = true;
    // A segment still written may not have reached its storage yet.
    if (pages->empty() && found->second.closed) {
        if (reading == SegmentStorage::Reading::Ours) {
            DropLocked(segment);
        } else {
            // A Foreign segment leaves the index and the total, but Remove is not called for it.
            m_totalBytes -= found->second.bytes;
            m_records.erase(found);
        }
    }
    return !pages->empty();
}

void SegmentStore::Flush()
{
    // Called without m_lock: the storage's thread may need that lock for a listener call while
    // this waits, and holding it could deadlock.
    m_storage->Flush();
}
