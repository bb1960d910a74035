#include "stream/SegmentFiles.h"

#include "files/FileError.h"
#include "stream/SegmentNames.h"

namespace {

constexpr auto kLongestDrain = std::chrono::seconds(1);

} // namespace

std::unique_ptr<SegmentFiles> SegmentFiles::Open(const std::string& path, std::size_t segmentBytes,
                                                 std::size_t maxPendingBytes)
{
    std::unique_ptr<SegmentFiles> files(new SegmentFiles(segmentBytes, maxPendingBytes));
    if (path.empty() || files->m_top.Open(path, true))
        return nullptr;
    return files;
}

SegmentFiles::~SegmentFiles()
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

// Our own files of no use are removed here; the store asks for the rest.
SegmentStorage::Earlier SegmentFiles::Scan()
{
    Earlier earlier;
    for (const CheckedFolder::Entry& entry : m_top.List()) {
        if (entry.kind != CheckedFolder::Entry::Kind::Folder || !entry.ours || !entry.private_ ||
            !SegmentNames::IsChannel(entry.name))
            continue;
        CheckedFolder folder;
        if (folder.OpenChild(m_top, entry.name, false))
            continue;
        for (const CheckedFolder::Entry& file : folder.List()) {
            std::uint64_t segment = 0;
            if (!SegmentNames::ParseFile(file.name, &segment) || file.kind != CheckedFolder::Entry::Kind::File ||
                !file.ours)
                continue;
            if (!file.private_ || file.size == 0 || file.size > m_largestFile || earlier.segments.count(segment)) {
                folder.RemoveFile(file.name);
                continue;
            }
            earlier.segments[segment] = Earlier::Segment{entry.name, static_cast<std::size_t>(file.size)};
        }
        earlier.channels.insert(entry.name);
    }
    return earlier;
}

void SegmentFiles::Start(Listener* listener)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_listener = listener;
    // Nothing is written yet: the removals asked for so far can be done here.
    for (Job& job : m_jobs)
        Do(job);
    m_jobs.clear();
    m_pendingBytes = 0;
    m_writer = std::thread(&SegmentFiles::Run, this);
}

bool SegmentFiles::OpenChannel(const std::string& channel)
{
    CheckedFolder folder;
    return !folder.OpenChild(m_top, channel, true);
}

bool SegmentFiles::HasRoomLocked(std::size_t bytes) const
{
    return !m_stopping && m_pendingBytes + bytes <= m_maxPendingBytes;
}

void SegmentFiles::PushLocked(Job job)
{
    m_pendingBytes += job.bytes.size();
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
}

bool SegmentFiles::Create(std::uint64_t segment, const std::string& channel, const std::vector<OggPage>& headers)
{
    Job job{Job::Kind::Create, segment, channel, {}, 0};
    for (const OggPage& page : headers)
        job.bytes.insert(job.bytes.end(), page.Bytes().begin(), page.Bytes().end());
    std::lock_guard<std::mutex> guard(m_lock);
    if (!HasRoomLocked(job.bytes.size()))
        return false;
    PushLocked(std::move(job));
    return true;
}

bool SegmentFiles::Write(std::uint64_t segment, const OggPage& page, std::uint32_t sequence)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The disk is behind.
    if (!HasRoomLocked(page.Size()))
        return false;
    PushLocked(Job{Job::Kind::Write, segment, {}, page.Bytes(), sequence});
    return true;
}

bool SegmentFiles::Close(std::uint64_t segment)
{
    std::lock_guard<std::mutex> guard(m_lock);
    PushLocked(Job{Job::Kind::Close, segment, {}, {}, 0});
    return false;
}

void SegmentFiles::Remove(std::uint64_t segment, const std::string& channel)
{
    std::lock_guard<std::mutex> guard(m_lock);
    PushLocked(Job{Job::Kind::Remove, segment, channel, {}, 0});
}

SegmentStorage::Reading SegmentFiles::Read(const std::string& channel, std::uint64_t segment,
                                           std::vector<std::uint8_t>* bytes) const
{
    // Through the folder held open and checked again, never a link.
    CheckedFolder folder;
    std::error_code error = folder.OpenChild(m_top, channel, false);
    if (!error)
        error = folder.ReadFile(SegmentNames::File(segment), FileLimits{m_largestFile, false}, *bytes);
    // Ours, or gone. Anything else is left alone.
    if (!error || error == std::errc::no_such_file_or_directory || error == FileError::TooLarge ||
        error == FileError::OthersMayRead)
        return Reading::Ours;
    return Reading::Foreign;
}

void SegmentFiles::Flush()
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [this] { return m_jobs.empty() && !m_busy; });
}

void SegmentFiles::Run()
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
        // Still busy: what the store does on hearing it is in the queue before a flush ends.
        Tell(job, done);
        guard.lock();
        m_busy = false;
        m_pendingBytes -= std::min(m_pendingBytes, size);
        if (m_jobs.empty())
            m_idle.notify_all();
    }
    m_open.clear();
}

// What a job's outcome means for its segment; without the lock, as the
// listener may call in again.
void SegmentFiles::Tell(const Job& job, bool done)
{
    if (job.kind == Job::Kind::Close)
        m_listener->Closed(job.segment);
    else if (!done && job.kind == Job::Kind::Create)
        m_listener->NotMade(job.segment);
    else if (!done && job.kind == Job::Kind::Write)
        m_listener->NotWritten(job.segment); // a full disk, say
}

// On the writer's thread, without the lock. A channel's folder is opened
// (and checked) again for each file made or removed: only the cache folder
// and the files being written are held open.
bool SegmentFiles::Do(Job& job)
{
    const std::string name = SegmentNames::File(job.segment);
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
        page.SetSequence(job.sequence);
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
