/*
 * Treats the week as a circle of 10080 minutes from Monday 00:00 and compares blocks by forward
 * distance on it, so a span across Sunday midnight is measured like the others. An edit checks the
 * block, then looks for an overlap, and changes the stored list only when both pass. The lookups
 * lean on that absence of overlaps and stop at the first hit. A block is named by its position, so
 * a removal shifts the indexes after it.
 */
#include "player/Schedule.h"

using schedule::kDaysPerWeek;
using schedule::kMinutesPerDay;
using schedule::kMinutesPerWeek;

namespace {

int WeekMinute(int weekday, int minute)
{
    return weekday * kMinutesPerDay + minute;
}

// Minutes from a forward to b on the week's circle, 0..kMinutesPerWeek-1.
int Forward(int a, int b)
{
    // The remainder keeps the sign of the dividend, so a week is added before the second one: from
    // 10070 to 10 gives -10060, then 20.
    return ((b - a) % kMinutesPerWeek + kMinutesPerWeek) % kMinutesPerWeek;
}

bool StartsOn(const ScheduleBlock& block, int weekday)
{
    return (block.weekdays & schedule::WeekdayBit(weekday)) != 0;
}

// Two spans of the week's circle, each from its start for its length, share a minute.
bool SpansMeet(int startA, int lengthA, int startB, int lengthB)
{
    // Ends are exclusive: with 600 for 60 minutes and 660 for 60, the distances are 60 and 10020,
    // so touching blocks do not meet. Both directions count because either span may start inside
    // the other.
    return Forward(startA, startB) < lengthA || Forward(startB, startA) < lengthB;
}

bool BlocksMeet(const ScheduleBlock& a, const ScheduleBlock& b)
{
    for (int dayA = 0; dayA < kDaysPerWeek; ++dayA) {
        if (!StartsOn(a, dayA))
            continue;
        for (int dayB = 0; dayB < kDaysPerWeek; ++dayB) {
            if (StartsOn(b, dayB)
                && SpansMeet(WeekMinute(dayA, a.startMinute), a.Length(), WeekMinute(dayB, b.startMinute), b.Length()))
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::size_t> Schedule::FindOverlap(const ScheduleBlock& block, std::optional<std::size_t> except) const
{
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        // An empty except differs from each index, so Add skips nothing.
        if (i != except && BlocksMeet(block, m_blocks[i]))
            return i;
    }
    return std::nullopt;
}

ScheduleEdit Schedule::Add(const ScheduleBlock& block)
{
    if (!block.IsValid())
        return {ScheduleEdit::Result::Invalid};
    if (const auto met = FindOverlap(block))
        return {ScheduleEdit::Result::Overlaps, *met};
    m_blocks.push_back(block);
    return {};
}

ScheduleEdit Schedule::Replace(std::size_t index, const ScheduleBlock& block)
{
    if (index >= m_blocks.size())
        return {ScheduleEdit::Result::NoSuchBlock};
    if (!block.IsValid())
        return {ScheduleEdit::Result::Invalid};
    if (const auto met = FindOverlap(block, index))
        return {ScheduleEdit::Result::Overlaps, *met};
    m_blocks[index] = block;
    return {};
}

ScheduleEdit Schedule::Remove(std::size_t index)
{
    if (index >= m_blocks.size())
        return {ScheduleEdit::Result::NoSuchBlock};
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(index));
    return {};
}

std::optional<ScheduleOccurrence> Schedule::OccurrenceAt(int weekday, int minute) const
{
    const int now = WeekMinute(weekday, minute);
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const ScheduleBlock& block = m_blocks[i];
        // The block's start today, or yesterday for its part past midnight.
        for (const int day : {weekday, (weekday + kDaysPerWeek - 1) % kDaysPerWeek}) {
            // Monday 20:00-02:00 asked on Tuesday 01:00: the start is 1200, now is 1500, and 300
            // is below the length of 360, so day 0 is returned.
            if (StartsOn(block, day) && Forward(WeekMinute(day, block.startMinute), now) < block.Length())
                return ScheduleOccurrence{i, day};
        }
    }
    return std::nullopt;
}

// Every start and end of every block, as minutes of the week.
std::vector<int> Schedule::Edges() const
{
    std::vector<int> edges;
    for (const ScheduleBlock& block : m_blocks)
        for (int day = 0; day < kDaysPerWeek; ++day)
            if (StartsOn(block, day)) {
                const int start = WeekMinute(day, block.startMinute);
                edges.push_back(start);
                // Sunday 20:00-02:00 starts at 9840 and ends at 10200, which wraps to 120, Monday
                // 02:00.
                edges.push_back((start + block.Length()) % kMinutesPerWeek);
            }
    return edges;
}

std::optional<ScheduleBoundary> Schedule::NextBoundary(int weekday, int minute) const
{
    const int now = WeekMinute(weekday, minute);
    std::optional<int> nearest; // minutes ahead, 1..kMinutesPerWeek
    for (const int edge : Edges()) {
        // An edge falling on now lies a full week ahead, which keeps the answer strictly later.
        const int ahead = Forward(now, edge) == 0 ? kMinutesPerWeek : Forward(now, edge);
        if (!nearest || ahead < *nearest)
            nearest = ahead;
    }
    if (!nearest)
        return std::nullopt;
    const int at = (now + *nearest) % kMinutesPerWeek;
    ScheduleBoundary boundary;
    boundary.weekday = at / kMinutesPerDay;
    boundary.minute = at % kMinutesPerDay;
    // Asked at the edge itself: an ending block no longer counts and a starting one does, so no
    // hit means silence.
    if (const auto occurrence = OccurrenceAt(boundary.weekday, boundary.minute))
        boundary.block = occurrence->block;
    return boundary;
}

std::optional<int> Schedule::MinutesSinceBoundary(int weekday, int minute) const
{
    const int now = WeekMinute(weekday, minute);
    std::optional<int> nearest;
    for (const int edge : Edges())
        if (!nearest || Forward(edge, now) < *nearest)
            nearest = Forward(edge, now);
    return nearest;
}
