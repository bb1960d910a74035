#include "stream/SegmentStore.h"

#include "files/FileError.h"
#include "stream/OggHeaderPackets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr const char* kChannelPrefix = "channel-";
constexpr const char* kSegmentSuffix = ".ogg";
constexpr std::size_t kHexDigits = 16;
constexpr auto kLongestDrain = std::chrono::seconds(1);

bool IsHex(const std::string& text, std::size_t from, std::size_t count)
{
    if (text.size() < from + count)
        return false;
    for (std::size_t i = from; i < from + count; ++i)
        if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f')))
            return false;
    return true;
}

std::string Hex(std::uint64_t value)
{
    char text[kHexDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::uint64_t MicrosecondsNow()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// A segment file bigger than this is no segment of ours.
std::size_t LargestSegmentFile(const SegmentStore::Limits& limits)
{
    return std::max<std::size_t>(16u << 20, 4 * limits.segmentBytes);
}

// The whole pages from the start of a segment file that make a playable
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
        if (pages.empty() ? !page.IsFirst() : (page.IsFirst() || page.Serial() != pages.front().Serial()))
            break;
        if (!headersComplete) {
            headersComplete = headers.Add(page);
        } else {
            ++audioPages;
        }
        pages.push_back(std::move(page));
    }
    if (!headersComplete || audioPages == 0)
        pages.clear();
    return pages;
}

} // namespace

std::string SegmentStore::SegmentFileName(std::uint64_t segment)
{
    return Hex(segment) + kSegmentSuffix;
}

bool SegmentStore::ParseSegmentFileName(const std::string& name, std::uint64_t* segment)
{
    if (name.size() != kHexDigits + 4 || !IsHex(name, 0, kHexDigits) || name.compare(kHexDigits, 4, kSegmentSuffix) != 0)
        return false;
    *segment = std::stoull(name.substr(0, kHexDigits), nullptr, 16);
    return *segment != 0;
}

bool SegmentStore::IsChannelName(const std::string& name)
{
    const std::string prefix = kChannelPrefix;
    return name.size() == prefix.size() + kHexDigits && name.compare(0, prefix.size(), prefix) == 0 &&
           IsHex(name, prefix.size(), kHexDigits);
}

std::string SegmentStore::ChannelName(const std::string& url)
{
    // FNV-1a: the names need only tell the channels apart.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return kChannelPrefix + Hex(hash);
}

std::shared_ptr<SegmentStore> SegmentStore::Open(const std::string& path, const Limits& limits)
{
    if (path.empty() || limits.segmentBytes == 0)
        return nullptr;
    std::shared_ptr<SegmentStore> store(new SegmentStore(limits));
    if (store->m_top.Open(path, true))
        return nullptr;
    store->Scan();
    store->m_writer = std::thread(&SegmentStore::Run, store.get());
    return store;
}

SegmentStore::~SegmentStore()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
        // A slow disk does not hold the player's close up for long: what it
        // has not taken by then is lost, as a cache may be.
        m_giveUpAt = std::chrono::steady_clock::now() + kLongestDrain;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

// What earlier runs left. Only what is plainly ours is taken: our own files
// of no use are removed, anything else is left alone and never opened.
void SegmentStore::Scan()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const CheckedFolder::Entry& entry : m_top.List()) {
        if (entry.kind != CheckedFolder::Entry::Kind::Folder || !entry.ours || !entry.private_ ||
            !IsChannelName(entry.name))
            continue;
        CheckedFolder folder;
        if (folder.OpenChild(m_top, entry.name, false))
            continue;
        for (const CheckedFolder::Entry& file : folder.List()) {
            std::uint64_t segment = 0;
            if (!ParseSegmentFileName(file.name, &segment) || file.kind != CheckedFolder::Entry::Kind::File ||
                !file.ours)
                continue;
            if (!file.private_ || file.size == 0 || file.size > LargestSegmentFile(m_limits) ||
                m_records.count(segment)) {
                folder.RemoveFile(file.name);
                continue;
            }
            Record record;
            record.channel = entry.name;
            record.bytes = static_cast<std::size_t>(file.size);
            record.audio = true; // until read
            record.closed = true;
            m_totalBytes += record.bytes;
            m_records.emplace(segment, std::move(record));
            m_lastId = std::max(m_lastId, segment);
        }
        m_channels.insert(entry.name);
    }
    TrimLocked();
    // Nothing is written yet: the removals can be done here.
    for (Job& job : m_jobs)
        Do(job);
    m_jobs.clear();
}

bool SegmentStore::OpenChannel(const std::string& channel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_channels.count(channel))
        return true;
    if (!IsChannelName(channel))
        return false;
    CheckedFolder folder;
    if (folder.OpenChild(m_top, channel, true))
        return false;
    m_channels.insert(channel);
    return true;
}

std::uint64_t SegmentStore::Begin(const std::string& channel, const std::vector<OggPage>& headers)
{
    std::size_t size = 0;
    for (const OggPage& page : headers)
        size += page.Size();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stopping || !m_channels.count(channel) || headers.empty() || m_pendingBytes + size > m_limits.maxPendingBytes)
            return 0;
        // Ids grow with time, and always grow, whatever the clock does.
        const std::uint64_t segment = std::max(m_lastId + 1, MicrosecondsNow());
        m_lastId = segment;
        Record record;
        record.channel = channel;
        record.bytes = size;
        record.writing = true;
        record.checked = true;
        record.nextSequence = static_cast<std::uint32_t>(headers.size());
        m_records.emplace(segment, record);
        m_totalBytes += size;

        Job job{Job::Kind::Create, segment, channel, {}, 0};
        job.bytes.reserve(size);
        for (const OggPage& page : headers)
            job.bytes.insert(job.bytes.end(), page.Bytes().begin(), page.Bytes().end());
        m_pendingBytes += size;
        m_jobs.push_back(std::move(job));
        TrimLocked();
        m_wake.notify_one();
        return segment;
    }
}

bool SegmentStore::Append(std::uint64_t segment, const OggPage& page)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end() || !found->second.writing)
        return false;
    Record& record = found->second;
    if (m_stopping || m_pendingBytes + page.Size() > m_limits.maxPendingBytes) {
        // The disk is behind: this segment ends here.
        record.writing = false;
        m_jobs.push_back(Job{Job::Kind::Close, segment, record.channel, {}, 0});
        if (!record.audio)
            DropLocked(segment);
        m_wake.notify_one();
        return false;
    }
    record.bytes += page.Size();
    record.audio = true;
    m_totalBytes += page.Size();
    m_pendingBytes += page.Size();
    m_jobs.push_back(Job{Job::Kind::Write, segment, record.channel, page.Bytes(), record.nextSequence++});
    TrimLocked();
    m_wake.notify_one();
    return true;
}

void SegmentStore::End(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end() || !found->second.writing)
        return;
    found->second.writing = false;
    m_jobs.push_back(Job{Job::Kind::Close, segment, found->second.channel, {}, 0});
    // A segment that never got audio is of no use.
    if (!found->second.audio)
        DropLocked(segment);
    TrimLocked();
    m_wake.notify_one();
}

void SegmentStore::DropLocked(std::uint64_t segment)
{
    const auto found = m_records.find(segment);
    if (found == m_records.end())
        return;
    m_totalBytes -= found->second.bytes;
    m_jobs.push_back(Job{Job::Kind::Remove, segment, found->second.channel, {}, 0});
    m_records.erase(found);
}

// The oldest segments of all channels go first; those still written stay.
void SegmentStore::TrimLocked()
{
    for (auto it = m_records.begin(); m_totalBytes > m_limits.maxBytes && it != m_records.end();) {
        if (it->second.writing) {
            ++it;
            continue;
        }
        const std::uint64_t segment = it->first;
        ++it;
        DropLocked(segment);
    }
}

std::uint64_t SegmentStore::NextSegment(const std::string& channel, std::uint64_t after) const
{
    std::lock_guard<std::mutex> guard(m_lock);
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
        channel = found->second.channel;
    }
    // Through the folder held open and checked again, never a link.
    CheckedFolder folder;
    std::error_code error = folder.OpenChild(m_top, channel, false);
    std::vector<std::uint8_t> bytes;
    if (!error)
        error = folder.ReadFile(SegmentFileName(segment), FileLimits{LargestSegmentFile(m_limits), false}, bytes);
    *pages = PlayablePages(bytes);
    std::lock_guard<std::mutex> guard(m_lock);
    const auto found = m_records.find(segment);
    if (found == m_records.end()) {
        pages->clear();
        return false;
    }
    if (!pages->empty())
        found->second.checked = true;
    // A segment still written may not have reached the disk yet.
    if (pages->empty() && found->second.closed) {
        // Ours and of no use, or gone: removed. Anything else is only forgotten.
        if (!error || error == std::errc::no_such_file_or_directory || error == FileError::TooLarge ||
            error == FileError::OthersMayRead) {
            DropLocked(segment);
        } else {
            m_totalBytes -= found->second.bytes;
            m_records.erase(found);
        }
        m_wake.notify_one();
    }
    return !pages->empty();
}

void SegmentStore::Flush()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_jobs.empty() && !m_busy; });
}

void SegmentStore::Run()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty() || (m_stopping && std::chrono::steady_clock::now() > m_giveUpAt)) {
            if (m_stopping)
                break;
            continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        const std::size_t size = job.bytes.size();
        m_busy = true;
        guard.unlock();
        const bool done = Do(job);
        guard.lock();
        m_busy = false;
        m_pendingBytes -= std::min(m_pendingBytes, size);
        Settle(job, done);
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_open.clear();
}

// What a job's outcome means for its segment; under the lock.
void SegmentStore::Settle(const Job& job, bool done)
{
    const auto found = m_records.find(job.segment);
    if (found == m_records.end())
        return;
    Record& record = found->second;
    if (job.kind == Job::Kind::Close) {
        record.closed = true;
    } else if (!done && job.kind == Job::Kind::Create) {
        record.writing = false;
        record.closed = true;
        DropLocked(job.segment);
    } else if (!done && job.kind == Job::Kind::Write && record.writing) {
        // A full disk, say: the segment ends here.
        record.writing = false;
        m_jobs.push_back(Job{Job::Kind::Close, job.segment, record.channel, {}, 0});
    }
}

// On the writer's thread, without the lock. A channel's folder is opened
// (and checked) again for each file made or removed: only the cache folder
// and the files being written are held open.
bool SegmentStore::Do(Job& job)
{
    const std::string name = SegmentFileName(job.segment);
    if (job.kind == Job::Kind::Remove)
        m_open.erase(job.segment);
    CheckedFolder folder;
    if ((job.kind == Job::Kind::Create || job.kind == Job::Kind::Remove) && folder.OpenChild(m_top, job.channel, false))
        return false;
    switch (job.kind) {
    case Job::Kind::Create: {
        AppendingFile& file = m_open[job.segment];
        if (!file.Create(folder, name) && !file.Append(job.bytes.data(), job.bytes.size()))
            return true;
        m_open.erase(job.segment);
        return false;
    }
    case Job::Kind::Write: {
        const auto found = m_open.find(job.segment);
        if (found == m_open.end())
            return false;
        OggPage page(std::move(job.bytes));
        page.SetSequence(job.firstSequence);
        page.UpdateChecksum();
        if (!found->second.Append(page.Bytes().data(), page.Size()))
            return true;
        m_open.erase(found);
        return false;
    }
    case Job::Kind::Close:
        m_open.erase(job.segment);
        return true;
    case Job::Kind::Remove:
        return !folder.RemoveFile(name);
    }
    return false;
}
